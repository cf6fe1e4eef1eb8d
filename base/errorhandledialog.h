#pragma once

#include "orlubase_export.h"

#include <QDialog>
#include <QMap>
#include <QTranslator>

#include <memory>

namespace Ui {
class ErrorHandleDialog;
}
class QZipWriter;

// Offered after an abnormal end: saves the log folders into a zip archive.
class ORLUBASE_EXPORT ErrorHandleDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ErrorHandleDialog(QWidget* parent = nullptr);
    ~ErrorHandleDialog() override;

    void setAutoRestart(bool on) { autoRestart = on; }
    bool getAutoRestart() const { return autoRestart; }
    void addFolderToZip(QString name, QString path);
    bool zipWriter(QString name, QString path);

private slots:
    void on_btnSave_clicked();
    void on_btnExit_clicked();

private:
    Ui::ErrorHandleDialog* ui;
    bool autoRestart = true;
    QZipWriter* zip = nullptr;
    QMap<QString, QString> folderMap;
    QTranslator translator;
};
