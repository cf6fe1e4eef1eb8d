/*
 * Runs an update as a chain of network requests in which one reply at a time, currentReply, counts
 * and stage tells what it is for. A check fetches the configuration, then its signature, and only
 * verified bytes reach ServerUpdate.cfg, from which the release entries and the download queue are
 * built. A download streams the archive to disk, fetches its signature, verifies both from disk
 * and then records the release in update.cfg. Handlers set stage and currentLimit before calling
 * request(), and clear currentReply before aborting a reply, so that its late signals count as
 * superseded.
 */
#include "downloadmanager.h"

#include "log/camlinqlog.h"
#include "log/logtext.h"
#include "minisignverifier.h"
#include "orlusystem.h"
#include "updatesettings.h"
#include "updateversion.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace
{
const char* const otaGroup = "OTA";
// Appended to URLs and to local paths alike, so a stored signature lies where verifyArchive looks
// for it.
const char* const signatureSuffix = ".minisig";

// Without a slash lastIndexOf gives -1, so mid(0) returns the whole text; "a/b.zip" gives "b.zip",
// and a trailing slash gives an empty name, which usableFileName rejects.
QString fileNameOf(const QString& url)
{
    return url.mid(url.lastIndexOf('/') + 1);
}

// A name that stays a plain file inside the data folder.
bool usableFileName(const QString& name)
{
    // A forward slash needs no test here: the name comes from fileNameOf, which cuts after the
    // last one.
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('\\') && !name.contains(QChar(0));
}

// Missing, unreadable and oversized files all give an empty array, which verifyArchive treats as
// no signature.
QByteArray readSmallFile(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > limit)
        return QByteArray();
    return file.readAll();
}
} // namespace

DownloadManager::DownloadManager(QObject* parent, QNetworkAccessManager* network)
    : QObject(parent), networkManager(network), folder(UpdateSettings::dataFolder())
{
    // The data folder holds the user's settings: closed to other users.
    OrluSystem::makePrivateFolder(dataFolder());
    // A server that accepts and then sends nothing must not leave a check or download pending for good.
    stallTimer.setSingleShot(true);
    stallTimer.setInterval(30000);
    // The timer is restarted by every sign of progress, so it measures silence and not the length
    // of a transfer: a slow download may run far longer than the interval.
    connect(&stallTimer, &QTimer::timeout, this, &DownloadManager::transferStalled);
}

DownloadManager::~DownloadManager()
{
    // The entries are owned here; lists handed out by getUpdateInfoList hold the same pointers.
    cleanUpdateInfoList();
}

bool DownloadManager::isServerConfigured()
{
    return UpdateSettings::isServerSet(UpdateSettings::serverUrl());
}

QString DownloadManager::archiveUrlKey()
{
#ifdef Q_OS_MACOS
    return "Mac_Path";
#else
    return "Linux_Path";
#endif
}

// Works purely from the files on disk, so a fresh download and a release recorded earlier pass the
// same test. The archive is read into memory as a whole.
bool DownloadManager::verifyArchive(const QString& archivePath, QString* reason)
{
    const QByteArray signature = readSmallFile(archivePath + signatureSuffix, maxSignatureSize);
    QFile archive(archivePath);
    if (signature.isEmpty() || !archive.open(QIODevice::ReadOnly)) {
        if (reason)
            *reason = "archive or its signature missing";
        return false;
    }
    const MinisignVerifier::Result result =
        MinisignVerifier::verify(archive.readAll(), signature, UpdateSettings::publicKey());
    if (reason)
        *reason = MinisignVerifier::describe(result);
    return result == MinisignVerifier::Verified;
}

void DownloadManager::downloadCFGFile()
{
    startCheck(false);
}

void DownloadManager::downloadCFGFromWeb()
{
    startCheck(true);
}

// An earlier check's reply is not aborted here: once request() replaces currentReply, the old one
// is merely deleted when it finishes.
void DownloadManager::startCheck(bool web)
{
    // One download at a time: UpdateFlow answers checks meanwhile from the release on its way.
    if (isDownloading())
        return;
    // The entries stay until this check has its own: the user's Yes to an
    // earlier announcement still fetches the release it named.
    fromWeb = web;
    stage = ConfigRequested;
    configData.clear();
    // Kept for the whole check, so the signature is requested from the same server as the
    // configuration even if the setting changes in between.
    serverUrl = UpdateSettings::serverUrl();
    if (!UpdateSettings::isServerSet(serverUrl)) {
        // Nothing to ask: fail the way an unreachable server does, without touching the network.
        // Said once until a server is set: a page may ask many times a second.
        if (!serverUnsetLogged)
            _CamlinqLog::log(LogSystem::MAJOR_MSG, "Update server not set.");
        serverUnsetLogged = true;
        // Set before the signal, since its receivers run at once and may look at the stage.
        stage = ConfigFailed;
        emit prepareUpdateFail(ConfigFail);
        return;
    }
    serverUnsetLogged = false;
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Check update from %s", LogText::escaped(serverUrl).constData());
    currentLimit = maxConfigSize;
    // The file name is appended as it is, so serverUrl has to bring its own trailing slash.
    request(serverUrl + "update.cfg", false);
}

QNetworkReply* DownloadManager::request(const QString& url, bool archive)
{
    // Made for the first request: the access manager loads Qt's bearer
    // plugins and starts their thread, which a copy without a server never needs.
    if (!networkManager)
        networkManager = new QNetworkAccessManager(this);
    QNetworkRequest networkRequest{QUrl(url)};
    QNetworkReply* reply = networkManager->get(networkRequest);
    currentReply = reply;
    // Each reply reports to us alone: an access manager handed in may serve others too.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { netDataReadFinish(reply); });
    connect(reply, &QNetworkReply::errorOccurred, this, &DownloadManager::getNetDataError);
    connect(reply, &QNetworkReply::downloadProgress, this, &DownloadManager::updateDownloadProgress);
    // Only archives are drained while they arrive; configurations and signatures stay buffered in
    // the reply until it has finished.
    if (archive)
        connect(reply, &QNetworkReply::readyRead, this, &DownloadManager::netDataReadyRead);
    stallTimer.start();
    return reply;
}

void DownloadManager::transferStalled()
{
    // A local copy, because abort() signals the error before it returns and getNetDataError then
    // clears currentReply. The reply is deliberately not detached, otherwise nobody would hear of
    // the failure.
    QNetworkReply* reply = currentReply;
    if (!reply)
        return;
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Update request stalled for %d ms: %s", stallTimer.interval(),
                     reply->url().toString().toUtf8().constData());
    // Reported through getNetDataError, as any broken transfer.
    reply->abort();
}

// The finished signal stays connected: after an abort it still leads to netDataReadFinish, which
// deletes the reply because it is no longer current.
void DownloadManager::detach(QNetworkReply* reply)
{
    disconnect(reply, &QNetworkReply::errorOccurred, this, &DownloadManager::getNetDataError);
    disconnect(reply, &QNetworkReply::downloadProgress, this, &DownloadManager::updateDownloadProgress);
    disconnect(reply, &QNetworkReply::readyRead, this, &DownloadManager::netDataReadyRead);
}

// Starts the first queued download. Returns 0 both when one was started and when the queue was
// empty, and -1 when the target file cannot be opened; isDownloading() tells the first two apart.
int DownloadManager::checkAndDownloadUpdateFiles()
{
    if (pendingDownloads.isEmpty())
        return 0;
    // A check still on its way would lose its reply to the download: it ends
    // here (UpdateFlow answers its requesters from the release fetched now).
    if (isChecking()) {
        QNetworkReply* overtaken = currentReply;
        // Cleared and detached before abort(), so the overtaken check reports no failure of its
        // own.
        currentReply = nullptr;
        detach(overtaken);
        overtaken->abort();
    }
    // The URL leaves the queue now, so a failed download is not repeated until
    // setNeedUpgradeModelList queues it again.
    currentUrl = pendingDownloads.takeFirst();
    // QFile must be closed before it is given another name.
    if (downloadFile.isOpen())
        downloadFile.close();
    downloadFile.setFileName(dataFolder() + fileNameOf(currentUrl));
    if (!downloadFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Can not open %s",
                         downloadFile.fileName().toUtf8().constData());
        return -1;
    }
    // A stale signature must never vouch for the new file.
    QFile::remove(downloadFile.fileName() + signatureSuffix);
    stage = ArchiveRunning;
    // An announced size of 0, also the result for a missing FileSize, makes the first byte
    // received exceed the limit.
    currentLimit = expectedSize(currentUrl);
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Download %s", LogText::escaped(currentUrl).constData());
    request(currentUrl, true);
    return 0;
}

qint64 DownloadManager::expectedSize(const QString& url) const
{
    for (const UpdateInfo* info : updateInfoList) {
        if (info->url == url)
            return info->fileSize;
    }
    return 0;
}

// Frees the entries, so pointers taken from getUpdateInfoList earlier are invalid afterwards. The
// queue holds URLs, not entries, and is left alone.
void DownloadManager::cleanUpdateInfoList()
{
    qDeleteAll(updateInfoList);
    updateInfoList.clear();
    namesToDownload.clear();
}

// Rebuilds the queue from scratch. Names whose archive is already complete are not in
// namesToDownload and are passed over, so the queue can end up empty.
void DownloadManager::setNeedUpgradeModelList(QList<QString> names)
{
    pendingDownloads.clear();
    for (const QString& name : names) {
        for (UpdateInfo* info : updateInfoList) {
            if (info->name == name && namesToDownload.contains(name)) {
                info->state = UpdateInfo::Selected;
                pendingDownloads.append(info->url);
            }
        }
    }
}

// Neither unpacks nor hashes: it moves Selected entries to Ready, the state
// archiveSignatureReceived looks for when it records releases.
void DownloadManager::unzipFileAndCheckMd5()
{
    for (UpdateInfo* info : updateInfoList) {
        if (info->state == UpdateInfo::Selected)
            info->state = UpdateInfo::Ready;
    }
}

void DownloadManager::netDataReadyRead()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || reply != currentReply || stage != ArchiveRunning)
        return;
    stallTimer.start();
    downloadFile.write(reply->readAll());
    // Checked after each chunk, so an endless reply cannot fill the disk. With 1000 bytes
    // announced, a file of 1000 passes and one of 1001 is refused.
    if (downloadFile.size() > currentLimit) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Download larger than announced (%lld bytes), refused.",
                         static_cast<long long>(currentLimit));
        // Detached before abort(), so failArchive below gives the only failure report.
        detach(reply);
        currentReply = nullptr;
        stallTimer.stop();
        reply->abort();
        failArchive(ArchiveFail);
    }
}

void DownloadManager::updateDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (reply && reply == currentReply)
        stallTimer.start();
    // The archive's limit is enforced in netDataReadyRead, on the bytes written.
    if (stage == ArchiveRunning) {
        emit downloadZip(bytesReceived, bytesTotal);
        return;
    }
    // Configuration and signatures are small; anything bigger is not ours.
    if (reply && reply == currentReply && bytesReceived > currentLimit) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Reply larger than %lld bytes, refused.",
                         static_cast<long long>(currentLimit));
        detach(reply);
        currentReply = nullptr;
        stallTimer.stop();
        // Remembered because the next line overwrites stage, while the reason to report depends on
        // the old value.
        const int failed = stage;
        stage = stage == ArchiveSignatureRequested ? ArchiveFailed : ConfigFailed;
        reply->abort();
        emit prepareUpdateFail(failed == ArchiveSignatureRequested ? ArchiveFail : ConfigFail);
    }
}

void DownloadManager::getNetDataError(QNetworkReply::NetworkError error)
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    // Deferred deletion, since the reply is still emitting this signal and its finished signal
    // follows.
    reply->deleteLater();
    detach(reply);
    if (error == QNetworkReply::NoError || reply != currentReply)
        return;
    currentReply = nullptr;
    stallTimer.stop();
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Update request failed (%d): %s", static_cast<int>(error),
                     LogText::escaped(reply->url().toString()).constData());
    switch (stage) {
    case ArchiveRunning:
        stage = ArchiveFailed;
        // The partial file stays on disk, but its old signature was removed when the download
        // began, and without one verifyArchive refuses it.
        downloadFile.flush();
        downloadFile.close();
        emit prepareUpdateFail(ArchiveFail);
        break;
    case ArchiveSignatureRequested:
        stage = ArchiveFailed;
        emit prepareUpdateFail(ArchiveFail);
        break;
    case ConfigRequested:
    case ConfigSignatureRequested:
        stage = ConfigFailed;
        emit prepareUpdateFail(ConfigFail);
        break;
    default:
        break;
    }
}

void DownloadManager::netDataReadFinish(QNetworkReply* reply)
{
    // Failed and superseded replies were dealt with when they reported.
    if (reply != currentReply || reply->error() != QNetworkReply::NoError) {
        reply->deleteLater();
        return;
    }
    // The handlers below may start the next request.
    currentReply = nullptr;
    // Stopped before the dispatch, because request() in a handler starts the timer anew for the
    // next reply.
    stallTimer.stop();
    switch (stage) {
    case ConfigRequested:
        configurationReceived(reply);
        break;
    case ConfigSignatureRequested:
        configurationSignatureReceived(reply);
        break;
    case ArchiveRunning:
        archiveReceived(reply);
        break;
    case ArchiveSignatureRequested:
        archiveSignatureReceived(reply);
        break;
    default:
        break;
    }
}

void DownloadManager::configurationReceived(QNetworkReply* reply)
{
    // Held in memory only; nothing is parsed or stored before the signature has been checked
    // against exactly these bytes.
    configData = reply->readAll();
    reply->deleteLater();
    if (configData.size() > maxConfigSize) {
        stage = ConfigFailed;
        emit prepareUpdateFail(ConfigFail);
        return;
    }
    stage = ConfigSignatureRequested;
    currentLimit = maxSignatureSize;
    request(serverUrl + "update.cfg" + signatureSuffix, false);
}

void DownloadManager::configurationSignatureReceived(QNetworkReply* reply)
{
    const QByteArray signature = reply->readAll();
    reply->deleteLater();
    const MinisignVerifier::Result result =
        MinisignVerifier::verify(configData, signature, UpdateSettings::publicKey());
    if (result != MinisignVerifier::Verified) {
        // An unsigned announcement counts as no announcement.
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Update configuration refused: %s",
                         LogText::escaped(MinisignVerifier::describe(result)).constData());
        stage = ConfigFailed;
        emit prepareUpdateFail(ConfigFail);
        return;
    }

    QFile file(dataFolder() + "ServerUpdate.cfg");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        printf("Can not write file to local.\n");
        fflush(stdout);
        // No answer for anyone, but the check is over.
        emit checkEnded(false, QString());
        return;
    }
    file.write(configData);
    // Closed first, so that the data is on disk when QSettings opens the file.
    file.close();
    readConfiguration();
}

// Compares the announced release with the one recorded in update.cfg. fromWeb is read only now
// because includeWindow() may have cleared it while the check was running.
void DownloadManager::readConfiguration()
{
    QSettings local(dataFolder() + "update.cfg", QSettings::IniFormat);
    QSettings server(dataFolder() + "ServerUpdate.cfg", QSettings::IniFormat);
    const QStringList groups = server.childGroups();
    const bool announced = groups.contains(otaGroup);
    const QString announcedVersion =
        announced ? server.value(QString(otaGroup) + "/Version", "0").toString() : QString();
    // A check for the page only reads the version; what the window's checks
    // announced and selected stays as it is.
    if (groups.isEmpty() || fromWeb) {
        emit checkEnded(announced, announcedVersion);
        return;
    }

    cleanUpdateInfoList();
    bool needDownload = false;
    for (const QString& group : groups) {
        if (group != otaGroup)
            continue;
        auto* info = new UpdateInfo;
        info->name = group;
        info->version = server.value(group + "/Version", "0").toString();
        info->releaseDate = server.value(group + "/ReleaseDate", "0").toString();
        info->url = server.value(group + "/" + archiveUrlKey(), QString()).toString();
        info->fileName = fileNameOf(info->url);
        info->fileSize = server.value(group + "/FileSize", 0).toLongLong();

        // A release without a usable archive gets no entry, yet checkEnded below still reports it
        // as announced.
        if (info->url.isEmpty() || !usableFileName(info->fileName)) {
            delete info;
            continue;
        }

        // With nothing recorded the path is empty and cannot equal the announced URL, so the
        // release counts as incomplete.
        const QString localVersion = local.value(group + "/Version", "0").toString();
        const QString localPath = local.value(group + "/Path", QString()).toString();
        const qint64 localSize = local.value(group + "/FileSize", 0).toLongLong();
        // The test below leaves verifyArchive for last: the whole archive is read only if URL,
        // version and sizes already fit.
        const QString archive = dataFolder() + info->fileName;
        // A recorded release is reused only while it still verifies.
        const bool complete = localPath == info->url &&
                              UpdateVersion::compare(localVersion, info->version) >= 0 &&
                              localSize == info->fileSize && QFileInfo(archive).isFile() &&
                              QFileInfo(archive).size() == info->fileSize && verifyArchive(archive);
        if (!complete) {
            namesToDownload.append(info->name);
            needDownload = true;
            info->state = UpdateInfo::NeedDownload;
        } else {
            info->state = UpdateInfo::Selected;
        }
        updateInfoList.append(info);
    }

    // Queued before the signals, so a receiver that starts the download finds the queue filled.
    setNeedUpgradeModelList({otaGroup});
    // Must come before checkEnded: UpdateFlow notes needDownload here and uses it when the check
    // ends.
    emit versionUpdate(needDownload);
    emit checkEnded(announced, announcedVersion);
}

void DownloadManager::archiveReceived(QNetworkReply* reply)
{
    // Takes what readyRead has not delivered yet.
    downloadFile.write(reply->readAll());
    downloadFile.close();
    reply->deleteLater();
    // The size must match exactly: with 1000 bytes announced, 999 fail here. Compared before
    // currentLimit is reused for the signature.
    if (downloadFile.size() != currentLimit) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Download size %lld differs from the announced %lld.",
                         static_cast<long long>(downloadFile.size()), static_cast<long long>(currentLimit));
        failArchive(ArchiveFail);
        return;
    }
    stage = ArchiveSignatureRequested;
    currentLimit = maxSignatureSize;
    request(currentUrl + signatureSuffix, false);
}

void DownloadManager::archiveSignatureReceived(QNetworkReply* reply)
{
    const QByteArray signature = reply->readAll();
    reply->deleteLater();
    const QString archive = downloadFile.fileName();
    QFile signatureFile(archive + signatureSuffix);
    // A failed open needs no branch of its own, as verifyArchive judges what is on disk.
    if (signatureFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        signatureFile.write(signature);
        signatureFile.close();
    }
    QString reason;
    if (!verifyArchive(archive, &reason)) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Update archive refused: %s",
                         LogText::escaped(reason).constData());
        failArchive(ArchiveNotAuthentic);
        return;
    }
    // Releases are recorded only after the last queued archive has been verified.
    if (!pendingDownloads.isEmpty()) {
        checkAndDownloadUpdateFiles();
        return;
    }

    unzipFileAndCheckMd5();
    QSettings local(dataFolder() + "update.cfg", QSettings::IniFormat);
    for (const UpdateInfo* info : updateInfoList) {
        if (info->state != UpdateInfo::Ready)
            continue;
        // These keys are the ones readConfiguration compares at the next check to avoid a second
        // download.
        local.setValue(info->name + "/Version", info->version);
        local.setValue(info->name + "/ReleaseDate", info->releaseDate);
        local.setValue(info->name + "/Path", info->url);
        local.setValue(info->name + "/FileSize", info->fileSize);
    }
    // Written out before the signal, because UpdateFlow starts the installation directly from it.
    local.sync();
    emit ready4Update();
}

// A download that cannot be trusted does not stay around to be installed later.
void DownloadManager::failArchive(int reason)
{
    stage = ArchiveFailed;
    if (downloadFile.isOpen())
        downloadFile.close();
    // The name remains valid after close(), so both files can still be found.
    QFile::remove(downloadFile.fileName());
    QFile::remove(downloadFile.fileName() + signatureSuffix);
    emit prepareUpdateFail(reason);
}
