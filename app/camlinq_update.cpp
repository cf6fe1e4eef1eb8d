// The window's side of the software update: starting the three kinds of check,
// showing their results, and the boxes and the end of an installation.
#include "camlinq.h"

#include "aboutdlg.h"
#include "uiseams.h"

#include "update/downloadmanager.h"
#include "update/updateinstaller.h"
#include "update/updateversion.h"
#include "web/webcodes.h"

#include <QGuiApplication>
#include <QProgressDialog>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>

#include <algorithm>

// Builds both helpers and wires them once. It has to run before any check or installation, because
// the three check slots and startInstall use downloadManager and updateInstaller without a null
// test. From then on the flow is driven by signals: a check ends in getCurServerVersion or
// connectServerFail, a finished download in ready4Update, and an installation in a box or in
// endForInstall.
void Camlinq::initUpdate()
{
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
        // The counts are qint64, so the multiplication by 100 does not overflow for large
        // archives: 50000000 of 200000000 bytes gives 25. Without a known total the value is left
        // alone and the bar stays busy.
        if (total > 0)
            downloadProgress->setValue(int(received * 100 / total));
    });

    updateInstaller = new UpdateInstaller(this);
    const auto inform = [this](const QString& text) { uiSeams.information(tr("Software Update"), text); };
    connect(updateInstaller, &UpdateInstaller::archiveMissing, this, &Camlinq::offerDownloadAgain);
    // The first argument of this signal is dropped and only the text is shown. inform is copied
    // into the lambda because the local itself is gone when this function returns.
    connect(updateInstaller, &UpdateInstaller::archiveRefused, this,
            [inform](const QString&, const QString& text) { inform(text); });
    connect(updateInstaller, &UpdateInstaller::unpackFailed, this, inform);
    connect(updateInstaller, &UpdateInstaller::aboutToClose, this, inform);
    connect(updateInstaller, &UpdateInstaller::readyToQuit, this, &Camlinq::endForInstall);
}

AboutDlg* Camlinq::aboutDialog()
{
    // Built at the first request and kept, so checkUpdate is connected only once and one click
    // starts one check.
    if (!aboutDlg) {
        aboutDlg = new AboutDlg(nullptr, 1.0);
        aboutDlg->setWindowIcon(windowIcon());
        connect(aboutDlg, &AboutDlg::checkUpdate, this, &Camlinq::checkSWUpdate);
    }
    return aboutDlg;
}

void Camlinq::showDownloadProgress()
{
    // The dialog is made once and only hidden between downloads; the lines after this block put it
    // back to its starting state each time.
    if (!downloadProgress) {
        downloadProgress = new QProgressDialog(this, Qt::Dialog);
        downloadProgress->setWindowTitle(tr("Software Update"));
        downloadProgress->setLabelText(tr("Downloading the new software version..."));
        downloadProgress->setCancelButton(nullptr);
        downloadProgress->setWindowModality(Qt::NonModal);
        // With these two on, the dialog would reset and hide itself on reaching 100. It has to
        // stay until closeDownloadProgress, which runs when the archive is ready or has failed.
        downloadProgress->setAutoClose(false);
        downloadProgress->setAutoReset(false);
        downloadProgress->setMinimumDuration(0);
        downloadProgress->setAccessibleName(tr("Download progress"));
    }
    // An empty range shows a busy bar until the first downloadZip report sets a maximum of 100.
    downloadProgress->setRange(0, 0);
    downloadProgress->setValue(0);
    downloadProgress->show();
    if (trayIcon)
        trayIcon->setToolTip(tr("Camlinq: downloading the new software version"));
}

void Camlinq::closeDownloadProgress()
{
    // Both pointers may be null: a failure can arrive before a progress dialog was ever built.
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
    AboutDlg* about = aboutDialog();
    QRect frame = about->frameGeometry();
    // The whole frame must lie within the available area of the window's own screen; a partly
    // hidden dialog is centred again.
    if (!aboutPlaced || !available.contains(frame)) {
        frame.moveCenter(frameGeometry().center());
        // Keeps the dialog on the screen when the window is near an edge. With an available area
        // from 0 to 1919 and a frame 400 wide, a centred left of 1700 becomes 1519. If the frame
        // is wider than the screen, the outer max wins and the left edge stays visible.
        frame.moveLeft(std::max(available.left(), std::min(frame.left(), available.right() - frame.width())));
        frame.moveTop(std::max(available.top(), std::min(frame.top(), available.bottom() - frame.height())));
        about->move(frame.topLeft());
        aboutPlaced = true;
    }
    about->show();
    about->raise();
    about->activateWindow();
}

void Camlinq::clearUpdateCheckFlags()
{
    // Both flags false mean an automatic check: a newer version is still offered, but "up to date"
    // is not reported.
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
    // The flags are set before the request because the result slots read them later. Each kind of
    // check writes both, so the check started last decides how a result is shown.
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
    // The loop does not stop at a match, so with several "OTA" entries the last one supplies both
    // the version and the archive name.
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
            uiSeams.messageBox(aboutDialog(), QMessageBox::Warning, title, tr("Software is up to date."),
                               QMessageBox::Ok);
        return;
    }
    // A manual check is answered over the about dialog, the others over the window. The cast gives
    // both branches of the conditional a common pointer type.
    QWidget* parent = isManualCheck ? static_cast<QWidget*>(aboutDialog()) : this;
    if (needDownload) {
        const auto answer =
            uiSeams.messageBox(parent, QMessageBox::Warning, title,
                               tr("There is new software version %1 can be download.").arg(serverVersion),
                               QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes) {
            // The dialog must exist before the download reports anything, since the downloadZip
            // handler drops reports while there is none.
            showDownloadProgress();
            downloadManager->checkAndDownloadUpdateFiles();
        }
        return;
    }
    // The release is already here, complete and verified: no second download.
    const auto answer = uiSeams.messageBox(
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
    // After a page's check, a configuration failure goes to the page alone, while an archive
    // failure goes to the page and then also to a box below. Without a page's check only the box
    // remains.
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
        uiSeams.information(title, tr("Download cfg file fail !!"));
        break;
    case DownloadManager::ArchiveFail:
        uiSeams.information(title, tr("Download zip file fail !!"));
        break;
    case DownloadManager::ArchiveNotAuthentic:
        uiSeams.information(title,
                            tr("The downloaded update failed its authenticity check and was deleted."));
        break;
    default:
        break;
    }
}

void Camlinq::ready4Update()
{
    // The progress dialog goes first, so it does not stand beside the boxes that the installer's
    // signals open.
    closeDownloadProgress();
    startInstall();
}

void Camlinq::startInstall()
{
    // updateArchiveName comes from the latest getCurServerVersion that found an "OTA" entry, so a
    // check must have succeeded before this is called.
    updateInstaller->install(downloadManager->dataFolder(), updateArchiveName);
}

void Camlinq::offerDownloadAgain()
{
    const auto answer = uiSeams.messageBox(this, QMessageBox::Warning, tr("Software Update"),
                                           tr("File not exist, do you want to download again?"),
                                           QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        // The new attempt runs as an automatic check, so its failure is not sent to the page. It
        // starts from the configuration again, and getCurServerVersion asks once more before
        // anything is fetched.
        clearUpdateCheckFlags();
        downloadManager->downloadCFGFile();
    }
}

void Camlinq::endForInstall()
{
    // findChildren searches at every depth, so icons owned by child objects are hidden too before
    // the application quits.
    for (QSystemTrayIcon* icon : findChildren<QSystemTrayIcon*>())
        icon->hide();
    uiSeams.quitApplication();
}
