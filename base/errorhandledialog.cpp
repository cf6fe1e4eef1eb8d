#include "errorhandledialog.h"

// Placeholder until the dialog's form lands; keeps the log system linkable.
namespace Ui {
class ErrorHandleDialog {};
}

ErrorHandleDialog::ErrorHandleDialog(QWidget* parent) : QDialog(parent), ui(nullptr) {}
ErrorHandleDialog::~ErrorHandleDialog() = default;
void ErrorHandleDialog::addFolderToZip(QString name, QString path) { folderMap.insert(name, path); }
bool ErrorHandleDialog::zipWriter(QString, QString) { return true; }
void ErrorHandleDialog::on_btnSave_clicked() {}
void ErrorHandleDialog::on_btnExit_clicked() { close(); }
