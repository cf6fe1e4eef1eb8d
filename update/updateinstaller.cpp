/*
 * Takes a downloaded release from archive to installation. install() checks the signature and then
 * the contents, unpacks into a fresh folder and starts a one-shot timer; runInstallScript() later
 * runs the script there and deletes the archive. Both child processes are waited for without a
 * time limit, so the calling thread stands still while they run, and the timer needs a running
 * event loop.
 */
#include "updateinstaller.h"

#include "archivecheck.h"
#include "downloadmanager.h"

#include "log/camlinqlog.h"
#include "log/logtext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

const char* const UpdateInstaller::extractionFolderName = "tmpOTAUpdateFile";
const int UpdateInstaller::installDelayMs = 3000;

namespace
{
// A fresh folder only this user can enter; whatever stood there before is gone.
bool makeExtractionFolder(const QString& path)
{
    const QFileInfo old(path);
    // A link is removed as a link, before isDir() could follow it and the folder it points to be
    // emptied.
    if (old.isSymLink() || old.isFile())
        QFile::remove(path);
    else if (old.isDir())
        QDir(path).removeRecursively();
    // Whatever could not be removed above ends the attempt here, so old files do not mix with the
    // new release.
    if (QFileInfo::exists(path) || !QDir().mkdir(path))
        return false;
    return QFile::setPermissions(path,
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
} // namespace

UpdateInstaller::UpdateInstaller(QObject* parent) : QObject(parent) {}

void UpdateInstaller::install(const QString& folderPath, const QString& name)
{
    const QString archive = folderPath + name;
    if (name.isEmpty() || !QFileInfo(archive).isFile()) {
        emit archiveMissing();
        return;
    }

    // Nothing of the archive is unpacked or run before it proves to be the maker's and harmless.
    QString reason;
    // The signature comes first, so the content check only gets an archive that passed it.
    if (!DownloadManager::verifyArchive(archive, &reason)) {
        refuse(archive, reason, tr("The downloaded update failed its authenticity check and was deleted."));
        return;
    }
    if (!ArchiveCheck::checkFile(archive, &reason)) {
        refuse(archive, reason, tr("The downloaded update contains unsafe files and was deleted."));
        return;
    }
    const QString target = folderPath + extractionFolderName;
    if (!makeExtractionFolder(target)) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Can not create %s", target.toUtf8().constData());
        emit unpackFailed(tr("The update could not be unpacked."));
        return;
    }

    // The program ends for the installation: the user learns it before, not after.
    emit aboutToClose(tr("Camlinq closes now to install the new software version."));

    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Unzip %s", archive.toUtf8().constData());
    QProcess unzip;
    unzip.start("unzip", {"-q", "-o", archive, "-d", target});
    unzip.waitForFinished(-1);

    // Kept for runInstallScript(), which the timer calls without arguments.
    folder = folderPath;
    archiveName = name;
    QTimer::singleShot(installDelayMs, this, &UpdateInstaller::runInstallScript);
}

// Both files are removed before the signal goes out. The reason goes to the log, escaped, and
// unchanged to the receiver.
void UpdateInstaller::refuse(const QString& archive, const QString& reason, const QString& text)
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Update archive refused: %s",
                     LogText::escaped(reason).constData());
    QFile::remove(archive);
    QFile::remove(archive + ".minisig");
    emit archiveRefused(reason, text);
}

void UpdateInstaller::runInstallScript()
{
    const QString target = folder + extractionFolderName;
    // This moves the whole process, not just the script: relative paths used anywhere in the
    // program resolve against this folder from here on.
    QDir::setCurrent(target);
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Run install script in %s", target.toUtf8().constData());
    QProcess script;
    script.setWorkingDirectory(target);
    script.start("sh", {"./install.sh"});
    script.waitForFinished(-1);

    QFile::remove(folder + archiveName);
    QFile::remove(folder + archiveName + ".minisig");
    emit readyToQuit();
}
