// The window's side of the software update: its two requesters on the update
// flow (About's "Check update" and the daily check), their boxes, the
// download's progress and the end of an installation.
#include "camlinq.h"

#include "aboutdlg.h"
#include "uiseams.h"

#include "update/downloadmanager.h"
#include "update/updateinstaller.h"

#include <QGuiApplication>
#include <QProgressDialog>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>

#include <algorithm>

void Camlinq::initUpdate()
{
    connect(updateFlow, &UpdateFlow::checked, this, &Camlinq::getCurServerVersion);
    connect(updateFlow, &UpdateFlow::checkFailed, this, &Camlinq::connectServerFail);
    connect(updateFlow, &UpdateFlow::downloadFailed, this, &Camlinq::downloadFailed);
    connect(updateFlow, &UpdateFlow::downloaded, this, &Camlinq::ready4Update);
    connect(updateFlow, &UpdateFlow::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (!downloadProgress)
            return;
        // An unknown total (-1) or 0 shows a busy bar.
        downloadProgress->setMaximum(total > 0 ? 100 : 0);
        if (total > 0)
            downloadProgress->setValue(int(received * 100 / total));
    });

    UpdateInstaller* updateInstaller = updateFlow->installer();
    const auto inform = [this](const QString& text) { uiSeams.information(tr("Software Update"), text); };
    connect(updateInstaller, &UpdateInstaller::archiveMissing, this, &Camlinq::offerDownloadAgain);
    connect(updateInstaller, &UpdateInstaller::archiveRefused, this,
            [inform](const QString&, const QString& text) { inform(text); });
    connect(updateInstaller, &UpdateInstaller::unpackFailed, this, inform);
    connect(updateInstaller, &UpdateInstaller::aboutToClose, this, inform);
    connect(updateInstaller, &UpdateInstaller::readyToQuit, this, &Camlinq::endForInstall);
}

DownloadManager* Camlinq::updateManager() const
{
    return updateFlow->downloadManager();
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

void Camlinq::startAutoUpdateCheck()
{
    updateFlow->check(UpdateFlow::DailyCheck);
}

void Camlinq::checkSWUpdate()
{
    updateFlow->check(UpdateFlow::AboutCheck);
}

void Camlinq::getCurServerVersion(UpdateFlow::Requesters who, const UpdateFlow::Answer& answer)
{
    // The page hears its answer from the bridge; a check without a release to fetch says nothing.
    if (!(who & UpdateFlow::windowRequesters()) || !answer.downloadable)
        return;
    const bool manual = who.testFlag(UpdateFlow::AboutCheck);
    const QString title = tr("Software Update");
    if (!answer.newer) {
        if (manual)
            uiSeams.messageBox(aboutDialog(), QMessageBox::Warning, title, tr("Software is up to date."),
                               QMessageBox::Ok);
        return;
    }
    QWidget* parent = manual ? static_cast<QWidget*>(aboutDialog()) : this;
    if (answer.needDownload) {
        const auto reply =
            uiSeams.messageBox(parent, QMessageBox::Warning, title,
                               tr("There is new software version %1 can be download.").arg(answer.version),
                               QMessageBox::Yes | QMessageBox::No);
        if (reply == QMessageBox::Yes) {
            showDownloadProgress();
            updateFlow->download();
            // A file that cannot be written ends the download before it starts.
            if (updateFlow->state() != UpdateFlow::State::Downloading)
                closeDownloadProgress();
        }
        return;
    }
    // The release is already here, complete and verified: no second download.
    const auto reply = uiSeams.messageBox(
        parent, QMessageBox::Warning, title,
        tr("Software version %1 is already downloaded. Do you want to install it now?").arg(answer.version),
        QMessageBox::Yes | QMessageBox::No);
    if (reply == QMessageBox::Yes)
        startInstall();
}

void Camlinq::connectServerFail(UpdateFlow::Requesters who, int reason)
{
    if (!(who & UpdateFlow::windowRequesters()) || reason != DownloadManager::ConfigFail)
        return;
    // Without a configured server only the user's own check says so.
    if (!who.testFlag(UpdateFlow::AboutCheck) && !DownloadManager::isServerConfigured())
        return;
    uiSeams.information(tr("Software Update"), tr("Download cfg file fail !!"));
}

void Camlinq::downloadFailed(UpdateFlow::Requesters, int reason)
{
    // Only the user's Yes fetches a release: its failure is shown to the user
    // even when the page checked the version meanwhile.
    closeDownloadProgress();
    const QString title = tr("Software Update");
    switch (reason) {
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
    // The flow installs it next.
    closeDownloadProgress();
}

void Camlinq::startInstall()
{
    updateFlow->install();
}

void Camlinq::offerDownloadAgain()
{
    const auto answer = uiSeams.messageBox(this, QMessageBox::Warning, tr("Software Update"),
                                           tr("File not exist, do you want to download again?"),
                                           QMessageBox::Yes | QMessageBox::No);
    // A new check that reports like an automatic one.
    if (answer == QMessageBox::Yes)
        updateFlow->check(UpdateFlow::DailyCheck);
}

void Camlinq::endForInstall()
{
    // findChildren searches at every depth, so icons owned by child objects are hidden too before
    // the application quits.
    for (QSystemTrayIcon* icon : findChildren<QSystemTrayIcon*>())
        icon->hide();
    uiSeams.quitApplication();
}
