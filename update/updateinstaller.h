#pragma once

#include <QObject>
#include <QString>

// Installs a downloaded release: checks the archive, unpacks it into a private
// folder, runs its install.sh and removes the archive. It shows nothing itself:
// every outcome is a signal the window turns into a box or the end of the program.
class UpdateInstaller : public QObject
{
    Q_OBJECT

public:
    explicit UpdateInstaller(QObject* parent = nullptr);

    // The archive folderPath + archiveName (folderPath ends in a separator).
    // Unpacks it now and runs its script after installDelayMs.
    void install(const QString& folderPath, const QString& archiveName);

    static const char* const extractionFolderName;
    static const int installDelayMs;

signals:
    // No archive of that name to install.
    void archiveMissing();
    // The archive failed a check and was deleted; text is for the user.
    void archiveRefused(const QString& reason, const QString& text);
    // The extraction folder could not be made; nothing was unpacked.
    void unpackFailed(const QString& text);
    // Sent before anything is unpacked: the program ends for the installation.
    void aboutToClose(const QString& text);
    // The script has run and the archive is gone: the program should end.
    void readyToQuit();

private:
    void runInstallScript();
    void refuse(const QString& archive, const QString& reason, const QString& text);

    QString folder;
    QString archiveName;
};
