#pragma once

#include "updateinfo.h"

#include <QFile>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QNetworkAccessManager;

// Fetches the server's signed update configuration, reads the release it
// announces and whether its archive must still be fetched, downloads the
// archive and its signature into the data folder, and records a release once
// it is complete and verified. It decides nothing about who asked: UpdateFlow
// drives it, decides whether the release is newer and answers the requesters.
class DownloadManager : public QObject
{
    Q_OBJECT
public:
    enum Stage {
        ConfigRequested = 1,
        ConfigFailed = 2,
        ConfigSignatureRequested = 3,
        ArchiveRunning = 4,
        ArchiveFailed = 5,
        ArchiveSignatureRequested = 6,
    };
    enum FailReason {
        ConfigFail = -4,
        ArchiveFail = -5,
        ArchiveNotAuthentic = -6,
    };
    static const qint64 maxConfigSize = 64 * 1024;
    static const qint64 maxSignatureSize = 4096;

    // `network` (not owned, outlives this object): null for an own one, made
    // at the first request (it loads Qt's bearer plugins, which a copy
    // without an update server never needs).
    explicit DownloadManager(QObject* parent = nullptr, QNetworkAccessManager* network = nullptr);
    ~DownloadManager() override;

    // A check whose entries the window's download takes.
    void downloadCFGFile();
    // A check that only reads the announced version: the window's entries
    // (and the release its Yes would fetch) stay as they are.
    void downloadCFGFromWeb();
    // The check on its way serves the window too: its entries are taken.
    void includeWindow() { fromWeb = false; }
    bool isChecking() const
    {
        return currentReply && (stage == ConfigRequested || stage == ConfigSignatureRequested);
    }
    int checkAndDownloadUpdateFiles();
    QList<UpdateInfo*> getUpdateInfoList() const { return updateInfoList; }
    void cleanUpdateInfoList();
    void setNeedUpgradeModelList(QList<QString> names);
    void unzipFileAndCheckMd5();

    int currentStage() const { return stage; }
    bool hasPendingDownloads() const { return !pendingDownloads.isEmpty(); }
    // A release (archive or its signature) is on its way; checks meanwhile answer from it.
    bool isDownloading() const
    {
        return currentReply && (stage == ArchiveRunning || stage == ArchiveSignatureRequested);
    }
    // How long a transfer may go without data before it fails; 30 s unless a test shortens it.
    void setStallTimeout(int milliseconds) { stallTimer.setInterval(milliseconds); }
    int stallTimeout() const { return stallTimer.interval(); }
    QString dataFolder() const { return folder; }
    // Whether the configured server can be asked at all; an unset one fails every check.
    static bool isServerConfigured();
    // The archive against its signature file beside it (archive + ".minisig").
    static bool verifyArchive(const QString& archivePath, QString* reason = nullptr);
    // The server key naming this platform's archive.
    static QString archiveUrlKey();

signals:
    void versionUpdate(bool needDownload);
    void ready4Update();
    void prepareUpdateFail(int reason);
    void downloadZip(qint64 bytesReceived, qint64 bytesTotal);
    // Every check that was not refused ends here, after versionUpdate for a
    // check of the window's: whether the server announces a release ("OTA")
    // and its version.
    void checkEnded(bool announced, QString version);

public slots:
    void netDataReadyRead();
    void netDataReadFinish(QNetworkReply* reply);
    void updateDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void getNetDataError(QNetworkReply::NetworkError error);

private:
    void startCheck(bool web);
    void transferStalled();
    QNetworkReply* request(const QString& url, bool archive);
    void detach(QNetworkReply* reply);
    void configurationReceived(QNetworkReply* reply);
    void configurationSignatureReceived(QNetworkReply* reply);
    void readConfiguration();
    void archiveReceived(QNetworkReply* reply);
    void archiveSignatureReceived(QNetworkReply* reply);
    void failArchive(int reason);
    qint64 expectedSize(const QString& url) const;

    int stage = ConfigRequested;
    QNetworkAccessManager* networkManager = nullptr;
    QNetworkReply* currentReply = nullptr;
    QList<UpdateInfo*> updateInfoList;
    QStringList namesToDownload;
    QStringList pendingDownloads;
    QFile downloadFile;
    bool fromWeb = false;
    // "Update server not set." was logged and no server has been set since.
    bool serverUnsetLogged = false;

    QString folder;
    QString serverUrl;
    QByteArray configData;
    QString currentUrl;
    qint64 currentLimit = 0;
    QTimer stallTimer;
};
