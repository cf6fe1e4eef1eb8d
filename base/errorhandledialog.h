#pragma once

#include "clock.h"
#include "orlubase_export.h"

#include <QDialog>
#include <QMap>
#include <QTranslator>

#include <functional>

namespace Ui
{
class ErrorHandleDialog;
}
class QDate;
class QZipWriter;

// Offered after an abnormal end: saves the log folders into a zip archive.
class ORLUBASE_EXPORT ErrorHandleDialog : public QDialog
{
    Q_OBJECT
public:
    // Asks for the archive's file name: (parent, caption, start folder, filter) -> chosen
    // name, empty when cancelled. Given, so the save path runs without a native dialog.
    using SaveFileNameFunction = std::function<QString(QWidget* parent, const QString& caption,
                                                       const QString& dir, const QString& filter)>;

    // Without a function the desktop's save box asks; the clock dates the proposed name.
    explicit ErrorHandleDialog(QWidget* parent = nullptr, SaveFileNameFunction askSaveFileName = {},
                               const Clock& clock = Clock::system());
    ~ErrorHandleDialog() override;

    void setAutoRestart(bool on) { autoRestart = on; }
    bool getAutoRestart() const { return autoRestart; }
    void addFolderToZip(QString name, QString path);
    bool zipWriter(QString name, QString path);

    // The translation file for a language setting of the sibling product.
    static QString translationFileName(const QString& language);
    // The archive name the save box proposes: "<title>-logs-YYMMDD.zip".
    static QString proposedArchiveName(const QString& title, const QDate& date);

private slots:
    void on_btnSave_clicked();
    void on_btnExit_clicked();

private:
    Ui::ErrorHandleDialog* ui;
    SaveFileNameFunction askSaveFileName;
    const Clock& clock;
    bool autoRestart = true;
    QZipWriter* zip = nullptr;
    QMap<QString, QString> folderMap;
    QTranslator translator;
};
