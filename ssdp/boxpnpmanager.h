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
#include <QString>
#include <QTimer>

class Clock;
class QUdpSocket;

template <typename T> class RefCountedSingleton;

// Finds the control boxes: announces the power-management type to
// 239.255.255.250:1988 and listens on 1988 and 1688 for the boxes' M-SEARCH
// requests, one record per MAC text. A reference-counted singleton on the
// GUI thread.
class BoxPnPManager : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 AnnouncePort = 1988;
    static constexpr quint16 ListenPort = 1988;
    static constexpr quint16 SecondListenPort = 1688;
    // Boxes listed per search at most: far more than any room holds.
    static constexpr int MaxListedBoxes = 256;

    // The call that creates the manager tells it where the host's addresses
    // come from (the running interfaces when empty) and gives the clock that
    // bounds a flood's turn (the machine's when null; it must outlive the
    // manager); later calls share it.
    static BoxPnPManager* acquireBoxPnPManager(LocalHostLookup::AddressSource hostAddresses = {},
                                               const Clock* clock = nullptr);
    static void release();

    void setCurIPAddress(QString ip);
    QList<DocCamUpnpData*> queryWirelessDocCams();
    // What the running search has found so far; the search runs on.
    QList<DocCamUpnpData*> foundDevices()
    {
        QMutexLocker lock(&dataMutex);
        return boxList;
    }
    void shutdown();
    // Caller holds dataMutex.
    DocCamUpnpData* lookForBox(QString mac);

    QByteArray announcementBytes() const { return announcement; }
    int socketCount() const { return ssdpSockets.size(); }

public slots:
    void startBroadcast();
    void startup();

private slots:
    void ssdpHandler(QByteArray packet, QString ipAddress);
    void ssdpReadyRead();
    void newssdpReadyRead();
    void checkAlldocCamStatus();
    void searchAllDocCam();
    void checkNetChange();
    void checkNetChange(QHostInfo hosts);
    void handleHostForStartup(QHostInfo hosts);
    void handleHostForReStartSsdp(QHostInfo hosts);

private:
    BoxPnPManager(LocalHostLookup::AddressSource hostAddresses, const Clock& clock);
    ~BoxPnPManager() override;
    // The last release deletes it.
    friend class RefCountedSingleton<BoxPnPManager>;

    const LocalHostLookup::AddressSource hostAddresses;
    const Clock& clock;
    void reStartSsdpListener();
    void readFrom(QUdpSocket* socket);
    void bindListening(QUdpSocket* socket, const QHostAddress& address, quint16 port);
    void closeSockets();
    void clearBoxes();
    void lookupLocalHost(void (BoxPnPManager::*handler)(QHostInfo));

    static BoxPnPManager* instBoxPnPManager;
    static int refCount;
    static QMutex dataMutex;

    bool started = false;
    QList<QHostAddress> localAddresses;
    QList<QUdpSocket*> ssdpSockets;
    QTimer statusTimer;
    QTimer netCheckTimer;
    QList<DocCamUpnpData*> boxList;
    // boxList by MAC: spoofed requests must not make each lookup a walk.
    QHash<QString, DocCamUpnpData*> boxIndex;
    bool boxListFullLogged = false;
    QString curIPAddress;

    UuencodeMachine uuencoder;
    QString vendorUrnDomain;
    QByteArray announcement;
    quint64 searchGeneration = 0;
};
