/*
 * Packs the registered log folders into one zip archive at a place the user picks. Callers first
 * register folders by name; the Save button then asks for a file name, opens the archive and walks
 * each folder into it, while Exit just closes. The constructor loads a translation to match the
 * sibling product's language setting before the dialog can be shown. The archive writer exists
 * only while a save is running, and a cancelled file box leaves the dialog open for another try.
 */
#include "errorhandledialog.h"

#include "orlusystem.h"

#include "ui_errorhandledialog.h"

#include <QtGui/private/qzipwriter_p.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

ErrorHandleDialog::ErrorHandleDialog(QWidget* parent, SaveFileNameFunction askSaveFileName,
                                     const Clock& clock)
    : QDialog(parent), ui(new Ui::ErrorHandleDialog), askSaveFileName(std::move(askSaveFileName)),
      clock(clock)
{
    // The parameter of the same name has been moved from, so only the member, reached through
    // this->, tells whether a function was given.
    if (!this->askSaveFileName) {
        this->askSaveFileName = [](QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter) {
            return QFileDialog::getSaveFileName(parent, caption, dir, filter);
        };
    }
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setWindowTitle(tr("Orlu"));

    // The crash dialog follows the language the user chose in Pelmark.
    const QString iniPath = QFileInfo(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                      "/Pelmark/" + "Pelmark.ini")
                                .absoluteFilePath();
    const QString language = QSettings(iniPath, QSettings::IniFormat).value("Account/Language").toString();

    // A missing file leaves the texts in English; an empty translator would change nothing.
    const QDir appDir(QCoreApplication::applicationDirPath());
    const QString inBuildTree = appDir.filePath("Languages/");
    const QString installed = QDir::cleanPath(appDir.filePath(CAMLINQ_BIN_TO_DATA "/Languages")) + "/";
    if (translator.load(translationFileName(language), inBuildTree) ||
        translator.load(translationFileName(language), installed))
        QCoreApplication::installTranslator(&translator);
    // setupUi() ran before the translator was installed, so its texts are set once more here.
    ui->retranslateUi(this);
}

ErrorHandleDialog::~ErrorHandleDialog()
{
    delete zip;
    delete ui;
}

QString ErrorHandleDialog::translationFileName(const QString& language)
{
    // Exact, case-sensitive names as Pelmark writes them ("ru_ru" included).
    static const char* const known[] = {"fr_FR", "fi_FI", "de_DE", "it_IT", "in_ID",
                                        "ja_JP", "ru_ru", "es_ES", "zh_CN", "zh_TW"};
    for (const char* name : known) {
        if (language == QLatin1String(name))
            return "OrluBase_" + language + ".qm";
    }
    return "OrluBase_en_US.qm";
}

QString ErrorHandleDialog::proposedArchiveName(const QString& title, const QDate& date)
{
    return (title.isEmpty() ? QString("Orlu") : title) + "-logs-" + date.toString("yyMMdd") + ".zip";
}

void ErrorHandleDialog::addFolderToZip(QString name, QString path)
{
    // A name registered again replaces its path, so a changed logger leaves one "Log" entry, not
    // two.
    folderMap.insert(name, path);
}

bool ErrorHandleDialog::zipWriter(QString name, QString path)
{
    // Needs zip to be set. Subfolders are searched but not recreated: old/a.log under the name Log
    // is stored as Log/a.log.
    QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString filePath = it.next();
        // Never ship the sibling product's executable with the logs.
        if (filePath.contains("PelmarkQT.exe"))
            continue;
        // A file that can't be read is skipped, so one locked log doesn't cost the user the
        // others.
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        zip->addFile(name + "/" + it.fileName(), file.readAll());
        file.close();
    }
    return true;
}

void ErrorHandleDialog::on_btnSave_clicked()
{
    // Proposed: the program's log name and today's date, in the documents
    // folder (a Linux desktop folder is often not there or not shown).
    const QString proposed = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/" +
                             proposedArchiveName(windowTitle(), clock.today());
    QString fileName = askSaveFileName(this, tr("Save Crash Log To"), proposed, tr("Zip File (*.zip)"));
    if (fileName.isEmpty())
        return;
    // The filter does not add the suffix by itself on every desktop.
    if (!fileName.endsWith(".zip", Qt::CaseInsensitive))
        fileName += ".zip";

    QFile file(fileName);
    // Tries the path before an archive is begun; ReadWrite creates a missing file but doesn't
    // empty an existing one, which the zip writer's Truncate does.
    if (!file.open(QIODevice::ReadWrite)) {
        close();
        return;
    }

    zip = new QZipWriter(fileName, QIODevice::WriteOnly | QIODevice::Truncate);
    for (auto entry = folderMap.cbegin(); entry != folderMap.cend(); ++entry)
        zipWriter(entry.key(), entry.value());

    file.close();
    // Closing writes the zip's directory of entries, so the archive is complete before its
    // permissions are set.
    zip->close();
    delete zip;
    zip = nullptr;
    OrluSystem::makePrivateFile(fileName);
    close();
}

void ErrorHandleDialog::on_btnExit_clicked()
{
    close();
}
