#pragma once

#include "doccamupnpdata.h"
#include "encoding/uuencodemachine.h"
#include "localhostlookup.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;
class Clock;
class QUdpSocket;
class SsdpListenerThread;

template <typename T> class RefCountedSingleton;

// Finds the wireless document cameras by SSDP: an M-SEARCH from each local
// IPv4 address, the answers' device descriptions fetched over HTTP, one
// record per camera keyed by its MAC bytes. A reference-counted singleton on
// the GUI thread; startup() adds the listener thread for NOTIFY traffic.
class NetDocCamPnPManager : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 SsdpPort = 1900;
    // Document cameras listed per search at most: far more than any room holds.
    static constexpr int MaxListedDocCams = 256;
    // A device description is a few kilobytes of XML; a longer body is no
    // camera's, and its device counts as not found.
    static constexpr qint64 MaxDescriptionBytes = 64 * 1024;

    // The call that creates the manager tells it where the host's addresses
    // come from (the running interfaces when empty) and gives the clock that
    // bounds a flood's turn (the machine's when null; it must outlive the
    // manager); later calls share it.
    static NetDocCamPnPManager* acquireNetDocCamPnPManager(LocalHostLookup::AddressSource hostAddresses = {},
                                                           const Clock* clock = nullptr);
    static void release();

    void setCurIPAddress(QString ip);
    // Ends the running search; the records stay valid until the next
    // startBroadcast() or shutdown().
    QList<DocCamUpnpData*> queryWirelessDocCams();
    // What the running search has found so far; the search runs on.
    QList<DocCamUpnpData*> foundDevices()
    {
        QMutexLocker lock(&dataMutex);
        return docCamList;
    }
    void shutdown();
    // Caller holds dataMutex.
    DocCamUpnpData* lookForWirelessDocCam(unsigned char* mac);

    QString deviceType() const { return docCamDeviceType; }
    int socketCount() const { return ssdpSockets.size(); }
    bool isListening() const { return listener != nullptr; }

public slots:
    void startBroadcast();
    void startup();
    void getXMLFile(QHostAddress addr);

signals:
    void emitLLSyncDocCamStatus(DocCamUpnpData docCamUpnpData);

private slots:
    void ssdpHandler(QByteArray packet);
    void ssdpReadyRead();
    void handleLLSyncDocCamStatus(DocCamUpnpData data);
    void checkAlldocCamStatus();
    void searchAllDocCam();
    void detailDataReadyRead(QNetworkReply* replay);
    void checkNetChange();
    void checkNetChange(QHostInfo hosts);
    void handleHostForStartup(QHostInfo hosts);
    void handleHostForReStartSsdp(QHostInfo hosts);

private:
    NetDocCamPnPManager(LocalHostLookup::AddressSource hostAddresses, const Clock& clock);
    ~NetDocCamPnPManager() override;
    // The last release deletes it.
    friend class RefCountedSingleton<NetDocCamPnPManager>;

    const LocalHostLookup::AddressSource hostAddresses;
    const Clock& clock;

    void reStartSsdpListener();
    void createListenerAndNetManager();
    void closeSockets();
    QUdpSocket* openSocket(const QHostAddress& address, bool logSuccess);
    // Host lookups answer later; one that belongs to an ended search is stale.
    void lookupLocalHost(void (NetDocCamPnPManager::*handler)(QHostInfo));

    static NetDocCamPnPManager* instNetDocCamPnPManager;
    static int refCount;
    static QMutex dataMutex;

    bool started = false;
    SsdpListenerThread* listener = nullptr;
    QNetworkAccessManager* netManager = nullptr;
    QList<QHostAddress> localAddresses;
    QList<QUdpSocket*> ssdpSockets;
    QTimer statusTimer;
    QTimer netCheckTimer;
    UuencodeMachine uuencoder;
    QList<DocCamUpnpData*> docCamList;
    // docCamList by the six MAC bytes, for lookups in constant time.
    QHash<QByteArray, DocCamUpnpData*> docCamIndex;
    bool docCamListFullLogged = false;
    // Hosts whose description was over the limit in this search, logged once each.
    QSet<QString> oversizeLogged;
    QString curIPAddress;

    QString docCamDeviceType;
    QStringList familyCodes;
    QString defaultDeviceName;
    QByteArray mSearchRequest;
    quint64 searchGeneration = 0;
};
