// The window's side of the software update: starting the three kinds of check,
// showing their results, and installing a downloaded release.
#include "camlinq.h"

#include "aboutdlg.h"
#include "uiseams.h"

#include "log/camlinqlog.h"
#include "log/logtext.h"
#include "update/archivecheck.h"
#include "update/downloadmanager.h"
#include "update/updateversion.h"
#include "web/webcodes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QProgressDialog>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace
{
const int installDelayMs = 3000;
const char* const extractionFolderName = "tmpOTAUpdateFile";

// A fresh folder only this user can enter; whatever stood there before is gone.
bool makeExtractionFolder(const QString& path)
{
    const QFileInfo old(path);
    if (old.isSymLink() || old.isFile())
        QFile::remove(path);
    else if (old.isDir())
        QDir(path).removeRecursively();
    if (QFileInfo::exists(path) || !QDir().mkdir(path))
        return false;
    return QFile::setPermissions(path,
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
} // namespace

void Camlinq::initUpdate()
{
    aboutDlg = new AboutDlg(nullptr, 1.0);
    connect(aboutDlg, &AboutDlg::checkUpdate, this, &Camlinq::checkSWUpdate);
    connect(btnAbout, &QPushButton::clicked, this, &Camlinq::showAbout);

    // A child of the window, which lives until the process ends.
    downloadManager = new DownloadManager(this);
    connect(downloadManager, &DownloadManager::versionUpdate, this, &Camlinq::getCurServerVersion);
    connect(downloadManager, &DownloadManager::sendToWebIsNeedDownload, this,
            &Camlinq::sendToWebIsNeedDownload);
    connect(downloadManager, &DownloadManager::ready4Update, this, &Camlinq::ready4Update);
    connect(downloadManager, &DownloadManager::prepareUpdateFail, this, &Camlinq::connectServerFail);
    connect(downloadManager, &DownloadManager::downloadZip, this, [this](qint64 received, qint64 total) {
        if (!downloadProgress)
            return;
        // An unknown total (-1) or 0 shows a busy bar.
        downloadProgress->setMaximum(total > 0 ? 100 : 0);
        if (total > 0)
            downloadProgress->setValue(int(received * 100 / total));
    });
}

void Camlinq::showDownloadProgress()
{
    if (!downloadProgress) {
        downloadProgress = new QProgressDialog(this, Qt::Dialog);
        downloadProgress->setWindowTitle(tr("Software Update"));
        downloadProgress->setLabelText(tr("Downloading the new software version..."));
        downloadProgress->setCancelButton(nullptr);
        downloadProgress->setWindowModality(Qt::NonModal);
        downloadProgress->setAutoClose(false);
        downloadProgress->setAutoReset(false);
        downloadProgress->setMinimumDuration(0);
        downloadProgress->setAccessibleName(tr("Download progress"));
    }
    downloadProgress->setRange(0, 0);
    downloadProgress->setValue(0);
    downloadProgress->show();
    if (trayIcon)
        trayIcon->setToolTip(tr("Camlinq: downloading the new software version"));
}

void Camlinq::closeDownloadProgress()
{
    if (downloadProgress)
        downloadProgress->hide();
    if (trayIcon)
        trayIcon->setToolTip("Camlinq");
}

void Camlinq::showAbout()
{
    // First shown centred over the window; later where the user left it,
    // unless that is no longer on a screen.
    const QRect available = (windowHandle() && windowHandle()->screen() ? windowHandle()->screen()
                                                                        : QGuiApplication::primaryScreen())
                                ->availableGeometry();
    QRect frame = aboutDlg->frameGeometry();
    if (!aboutPlaced || !available.contains(frame)) {
        frame.moveCenter(frameGeometry().center());
        frame.moveLeft(std::max(available.left(), std::min(frame.left(), available.right() - frame.width())));
        frame.moveTop(std::max(available.top(), std::min(frame.top(), available.bottom() - frame.height())));
        aboutDlg->move(frame.topLeft());
        aboutPlaced = true;
    }
    aboutDlg->show();
    aboutDlg->raise();
    aboutDlg->activateWindow();
}

void Camlinq::clearUpdateCheckFlags()
{
    isManualCheck = false;
    isCheckFromWeb = false;
}

void Camlinq::startAutoUpdateCheck()
{
    clearUpdateCheckFlags();
    downloadManager->downloadCFGFile();
}

void Camlinq::checkSWUpdate()
{
    isManualCheck = true;
    isCheckFromWeb = false;
    downloadManager->downloadCFGFile();
}

void Camlinq::checkVersionFromWeb()
{
    isManualCheck = false;
    isCheckFromWeb = true;
    downloadManager->downloadCFGFromWeb();
}

void Camlinq::sendToWebIsNeedDownload(bool needDownload, QString version)
{
    if (needDownload)
        emit webUpdateAnswer(1, version);
    else
        emit webUpdateAnswer(0, QString());
}

void Camlinq::getCurServerVersion(bool needDownload)
{
    QString serverVersion;
    bool found = false;
    for (const UpdateInfo* info : downloadManager->getUpdateInfoList()) {
        if (info->name != "OTA")
            continue;
        found = true;
        serverVersion = info->version;
        updateArchiveName = info->fileName;
    }
    if (!found)
        return;

    const QString title = tr("Software Update");
    if (!UpdateVersion::isNewer(serverVersion, UpdateVersion::current)) {
        if (isManualCheck)
            UiSeams::messageBox(aboutDlg, QMessageBox::Warning, title, tr("Software is up to date."),
                                QMessageBox::Ok);
        return;
    }
    QWidget* parent = isManualCheck ? static_cast<QWidget*>(aboutDlg) : this;
    if (needDownload) {
        const auto answer =
            UiSeams::messageBox(parent, QMessageBox::Warning, title,
                                tr("There is new software version %1 can be download.").arg(serverVersion),
                                QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes) {
            showDownloadProgress();
            downloadManager->checkAndDownloadUpdateFiles();
        }
        return;
    }
    // The release is already here, complete and verified: no second download.
    const auto answer = UiSeams::messageBox(
        parent, QMessageBox::Warning, title,
        tr("Software version %1 is already downloaded. Do you want to install it now?").arg(serverVersion),
        QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes)
        startInstall();
}

void Camlinq::connectServerFail(int reason)
{
    // Only the user's Yes fetches a release: its failure is shown to the user
    // even when the page checked the version meanwhile.
    const bool archiveFailure =
        reason == DownloadManager::ArchiveFail || reason == DownloadManager::ArchiveNotAuthentic;
    if (archiveFailure)
        closeDownloadProgress();
    if (isCheckFromWeb) {
        if (reason == DownloadManager::ConfigFail)
            emit webUpdateFail(WebFailCase::DownloadCfgFail);
        else if (archiveFailure)
            emit webUpdateFail(WebFailCase::DownloadZipFail);
        if (!archiveFailure)
            return;
    }
    const QString title = tr("Software Update");
    switch (reason) {
    case DownloadManager::ConfigFail:
        // Without a configured server only the user's own check says so.
        if (!isManualCheck && !DownloadManager::isServerConfigured())
            return;
        UiSeams::information(title, tr("Download cfg file fail !!"));
        break;
    case DownloadManager::ArchiveFail:
        UiSeams::information(title, tr("Download zip file fail !!"));
        break;
    case DownloadManager::ArchiveNotAuthentic:
        UiSeams::information(title,
                             tr("The downloaded update failed its authenticity check and was deleted."));
        break;
    default:
        break;
    }
}

void Camlinq::ready4Update()
{
    closeDownloadProgress();
    startInstall();
}

void Camlinq::refuseUpdateArchive(const QString& archive, const QString& reason, const QString& text)
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Update archive refused: %s",
                     LogText::escaped(reason).constData());
    QFile::remove(archive);
    QFile::remove(archive + ".minisig");
    UiSeams::information(tr("Software Update"), text);
}

void Camlinq::startInstall()
{
    const QString folder = downloadManager->dataFolder();
    const QString archive = folder + updateArchiveName;
    if (updateArchiveName.isEmpty() || !QFileInfo(archive).isFile()) {
        const auto answer = UiSeams::messageBox(this, QMessageBox::Warning, tr("Software Update"),
                                                tr("File not exist, do you want to download again?"),
                                                QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes) {
            clearUpdateCheckFlags();
            downloadManager->downloadCFGFile();
        }
        return;
    }

    // Nothing of the archive is unpacked or run before it proves to be the maker's and harmless.
    QString reason;
    if (!DownloadManager::verifyArchive(archive, &reason)) {
        refuseUpdateArchive(archive, reason,
                            tr("The downloaded update failed its authenticity check and was deleted."));
        return;
    }
    if (!ArchiveCheck::checkFile(archive, &reason)) {
        refuseUpdateArchive(archive, reason,
                            tr("The downloaded update contains unsafe files and was deleted."));
        return;
    }
    const QString target = folder + extractionFolderName;
    if (!makeExtractionFolder(target)) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Can not create %s", target.toUtf8().constData());
        UiSeams::information(tr("Software Update"), tr("The update could not be unpacked."));
        return;
    }

    // The program ends for the installation: the user learns it before, not after.
    UiSeams::information(tr("Software Update"),
                         tr("Camlinq closes now to install the new software version."));

    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Unzip %s", archive.toUtf8().constData());
    QProcess unzip;
    unzip.start("unzip", {"-q", "-o", archive, "-d", target});
    unzip.waitForFinished(-1);

    QTimer::singleShot(installDelayMs, this, &Camlinq::runMacInstall);
}

void Camlinq::runMacInstall()
{
    const QString folder = downloadManager->dataFolder();
    const QString target = folder + extractionFolderName;
    QDir::setCurrent(target);
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Run install script in %s", target.toUtf8().constData());
    QProcess script;
    script.setWorkingDirectory(target);
    script.start("sh", {"./install.sh"});
    script.waitForFinished(-1);

    QFile::remove(folder + updateArchiveName);
    QFile::remove(folder + updateArchiveName + ".minisig");
    for (QSystemTrayIcon* icon : findChildren<QSystemTrayIcon*>())
        icon->hide();
    UiSeams::quitApplication();
}
