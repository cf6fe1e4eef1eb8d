#include "updateflow.h"

#include "downloadmanager.h"
#include "updateinstaller.h"
#include "updateversion.h"

#include "log/camlinqlog.h"

UpdateFlow::UpdateFlow(QObject* parent, QNetworkAccessManager* network)
    : QObject(parent), manager(new DownloadManager(this, network)), updateInstaller(new UpdateInstaller(this))
{
    qRegisterMetaType<UpdateFlow::Answer>();
    qRegisterMetaType<UpdateFlow::Requesters>();
    connect(manager, &DownloadManager::versionUpdate, this, [this](bool needDownload) {
        windowRead = true;
        readNeedsDownload = needDownload;
    });
    connect(manager, &DownloadManager::checkEnded, this, &UpdateFlow::checkEnded);
    connect(manager, &DownloadManager::prepareUpdateFail, this, &UpdateFlow::failed);
    connect(manager, &DownloadManager::downloadZip, this, &UpdateFlow::downloadProgress);
    connect(manager, &DownloadManager::ready4Update, this, &UpdateFlow::downloadComplete);
    // An installation that stopped before its script leaves the program
    // running; one whose script ran is done, the program ends.
    const auto stopped = [this] { setState(State::Idle); };
    connect(updateInstaller, &UpdateInstaller::archiveMissing, this, stopped);
    connect(updateInstaller, &UpdateInstaller::archiveRefused, this, stopped);
    connect(updateInstaller, &UpdateInstaller::unpackFailed, this, stopped);
    connect(updateInstaller, &UpdateInstaller::readyToQuit, this, stopped);
}

QString UpdateFlow::dataFolder() const
{
    return manager->dataFolder();
}

void UpdateFlow::setState(State state)
{
    if (current == state)
        return;
    current = state;
    emit stateChanged(state);
}

void UpdateFlow::check(Requester who)
{
    // Whoever asked last hears how the release the user agrees to fares.
    pageAskedSinceWindowCheck = who == PageCheck;
    switch (current) {
    case State::Downloading:
    case State::Installing:
        // One release at a time: the page hears of the one on its way, whose
        // outcome the user sees anyway.
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Update download running, check answered from it.");
        if (who == PageCheck)
            emit checked(PageCheck, release);
        return;
    case State::Checking:
        // One configuration fetch answers every requester.
        waiters |= who;
        if (who != PageCheck)
            manager->includeWindow();
        return;
    case State::Idle:
        break;
    }
    waiters = who;
    windowRead = false;
    setState(State::Checking);
    // Either may fail at once (no server set): the requester is noted before.
    if (who == PageCheck)
        manager->downloadCFGFromWeb();
    else
        manager->downloadCFGFile();
}

void UpdateFlow::checkEnded(bool announcedRelease, const QString& version)
{
    if (current != State::Checking)
        return;
    const Requesters who = waiters;
    waiters = {};
    setState(State::Idle);

    Answer answer;
    answer.announced = announcedRelease;
    answer.version = version;
    answer.newer = announcedRelease && UpdateVersion::isNewer(version, UpdateVersion::current);
    if ((who & windowRequesters()) && windowRead) {
        for (const UpdateInfo* info : manager->getUpdateInfoList()) {
            if (info->name != "OTA")
                continue;
            answer.downloadable = true;
            answer.archiveName = info->fileName;
        }
        answer.needDownload = answer.downloadable && readNeedsDownload;
        // What the user's Yes fetches and installs.
        release = answer;
    }
    if (who & PageCheck)
        emit checked(PageCheck, answer);
    if (who & windowRequesters())
        emit checked(who & windowRequesters(), answer);
}

void UpdateFlow::failed(int reason)
{
    if (current == State::Checking) {
        const Requesters who = waiters;
        waiters = {};
        setState(State::Idle);
        if (who & PageCheck)
            emit checkFailed(PageCheck, reason);
        if (who & windowRequesters())
            emit checkFailed(who & windowRequesters(), reason);
        return;
    }
    if (current == State::Downloading) {
        setState(State::Idle);
        // Only the user's Yes downloads: the window always hears of it.
        emit downloadFailed(pageAskedSinceWindowCheck ? windowRequesters() | PageCheck : windowRequesters(),
                            reason);
    }
}

int UpdateFlow::download()
{
    if (!manager->hasPendingDownloads())
        return 0;
    // A check still on its way ends for the download: the page that asked is
    // answered from the release fetched now, the window by the download itself.
    const Requesters overtaken = current == State::Checking ? waiters : Requesters();
    waiters = {};
    setState(State::Downloading);
    const int result = manager->checkAndDownloadUpdateFiles();
    if (!manager->isDownloading())
        setState(State::Idle);
    if (overtaken & PageCheck)
        emit checked(PageCheck, release);
    return result;
}

void UpdateFlow::downloadComplete()
{
    emit downloaded();
    install();
}

void UpdateFlow::install()
{
    setState(State::Installing);
    updateInstaller->install(dataFolder(), release.archiveName);
}
