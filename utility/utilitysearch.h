#pragma once

#include "utility/ipcam_utility_pc.h"
#include "utility/ptzdevice.h"
#include "utility/utilityreplycodec.h"
#include "utility/utilitysearchcaminfo.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

class Clock;
class NetworkInterfaceMonitor;
class QNetworkAccessManager;
class QNetworkReply;
class QUdpSocket;

template <typename T> class RefCountedSingleton;

// Finds IP cameras by the utility search broadcast on UDP 8000 and sends the
// network-settings record over the same sockets. A reference-counted
// singleton on the GUI thread.
class UtilitySearch : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 UtilitySearchPort = 8000;
    static constexpr int RecordLength = 180;
    static constexpr int RequestLength = 240; // base64 text of a record
    static constexpr int BasicReplyLength = UtilityReplyCodec::BasicReplyLength;
    static constexpr int ExtendedReplyLength = UtilityReplyCodec::ExtendedReplyLength;
    static constexpr int ReceiveBufferSize = 4 * 1024 * 1024;
    // Cameras one search lists, far above any real site: spoofed replies of
    // ever new MACs cannot grow the list without bound. More are dropped and
    // counted in the log.
    static constexpr int MaxCamerasPerSearch = 16384;

    // Request A, ready-made: the base64 text of the "PCEdit" search record.
    static const char SearchRequestAText[];

    // The call that creates it gives the clock that bounds a flood's turn
    // (the machine's when null; it must outlive the search).
    static UtilitySearch* acquireUtilitySearch(const Clock* clock = nullptr);
    static void release();

    // One search: fresh sockets on every interface address, both requests sent.
    void startBroadcast(QString broadcastBindIpAddress);
    // Closes the sockets and returns the cameras found (still owned here).
    QList<UtilitySearchCamInfo*> getUtilitySearchCamList();
    // The cameras found so far; the sockets stay open.
    QList<UtilitySearchCamInfo*> currentCamList() const { return camInfoList; }
    // Refreshes the address list from the interface monitor.
    bool netInterfaceChanged();
    // Broadcasts the settings record on every interface address.
    void sendSetting(IPCam_Utility_PC record);

    // Periodic mode (not started by the application).
    void beginBroadcast();
    void stopBroadcast();
    void sendBroadcast();
    void cameraAliveCheck();
    void triggerBroadcast();
    bool isStarted() const;
    QTimer* getUtilitySearchBrcCmdTimer();

    // One received datagram, as the receiver hands it on (length rules, sender
    // filter, parse and merge, refusal).
    void handleDatagram(const QByteArray& datagram, const QHostAddress& sender);

    // Parse and merge one basic / extended reply. False (nothing kept) when
    // the reply is too short or malformed.
    bool utilitySearchBrcMsgParser(const QByteArray& reply);
    bool utilitySearchExtMsgParser(const QByteArray& reply);
    // Finds the camera with the same MAC and model (any letter case) and
    // updates it from info; false when there is none. info is not taken.
    bool isCameraExistAndUpdateIt(UtilitySearchCamInfo* info);

    // Pure helpers.
    // Fills out from a reply; extended also reads the serial number. False
    // (out untouched) when the reply is shorter than its kind.
    static bool parseReply(const QByteArray& reply, bool extended, UtilitySearchCamInfo& out);
    // Same /24 as bindIp (by the first three dotted parts); an empty bindIp takes all.
    static bool isContainBroadcastBindIpAddress(QHostAddress sender, QString bindIp);
    // "Invalid ID" in the datagram's text (its bytes up to the first NUL).
    static bool isRefusal(const QByteArray& datagram);

    // Read access for callers and tests.
    QByteArray searchRequestAData() const { return searchRequestA; }
    QByteArray searchRequestBData() const { return searchRequestB; }
    QList<QHostAddress> interfaceAddresses() const { return interfaceAddressList; }
    // Replaces the addresses to bind until the next refresh from the monitor.
    void setInterfaceAddressList(const QList<QHostAddress>& addresses) { interfaceAddressList = addresses; }
    int socketCount() const { return udpSocketList.size(); }
    QList<QUdpSocket*> sockets() const { return udpSocketList; }
    QString bindIpAddress() const { return broadcastBindIpAddress; }

    // Camera web queries (utilitysearch_web.cpp): identify a camera by its CGI pages.
    void initNetworkManager();
    void releaseNetWorkManager();
    int authCamera(QString ip, QString user, QString password);
    int sendCgiCommand(QString ip, QString user, QString password, QString path);
    bool parseDeviceInfoMsg(QString text, PTZDevice& device);
    void initCameraTypeList();
    bool checkListIsContain(QString name, QStringList list) const;
    void searchOfflineCam();
    void sendCgiCheckCmd(QString ip);
    // "Basic " + base64 of the 8-bit "user:password".
    static QByteArray basicAuthorization(const QString& user, const QString& password);
    // The address and credentials a reply is read against (set by each request).
    void setCgiRequestContext(const QString& ip, const QString& user, const QString& password)
    {
        authIpAddress = ip;
        authUserId = user;
        authPassword = password;
    }
    QString cgiUserId() const { return authUserId; }
    QString cgiPassword() const { return authPassword; }
    int getCameraType() const { return cameraType; }
    int getCgiReplyCount() const { return cgiReplyCount; }
    int pendingCgiRequests() const { return cgiPending; }
    // Replies dropped since the manager was made because their body was over MaxCgiReplyBytes.
    int oversizedCgiReplies() const { return cgiOversized; }
    // A CGI status page is a few hundred bytes; a longer body is no camera's.
    static constexpr qint64 MaxCgiReplyBytes = 64 * 1024;
    QStringList getPtzTypeList() const { return ptzTypeList; }
    QStringList getWebuiTypeList() const { return webuiTypeList; }

signals:
    void emitUtilityRecvSettingFail(int failCase);
    void authSuccess();

public slots:
    void utilitySearchBrcSendFunc();
    void utilitySearchBrcSendFuncWithTimer();
    void utilitySearchBrcRecvFunc();
    void networkInterfaceChanged();
    void utilitySearchBrcSocketRestartFunc();
    void replyFinished(QNetworkReply* reply);
    void receiveCgiOnlineState(QNetworkReply* reply);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    explicit UtilitySearch(const Clock& clock);
    ~UtilitySearch() override;
    // The last release deletes it.
    friend class RefCountedSingleton<UtilitySearch>;

    // The receive path works on the read buffer directly; senderIPv4 is 0
    // for a sender without an IPv4 form. sender, when given, is printed.
    void handleDatagram(const char* data, int size, quint32 senderIPv4, const QHostAddress* sender);
    // Reads what one socket holds, up to a bound per wake-up.
    void receiveFrom(QUdpSocket* socket);
    bool mergeReply(const char* reply, int size, bool extended);
    // Records of camInfoList under one MAC, in list order.
    UtilitySearchCamInfo* findCamera(quint64 mac, const char* model, int modelSize) const;
    UtilitySearchCamInfo* findCamera(const QString& mac, const QString& model) const;
    void indexCamera(UtilitySearchCamInfo* info, quint64 mac);
    // By the record's MAC text; a text the parser never writes is not indexed.
    void indexCamera(UtilitySearchCamInfo* info);
    void unindexCamera(UtilitySearchCamInfo* info);

    enum class BindLog { Search, Restart };
    // Binds one socket per interface address and appends it; earlier sockets stay.
    void bindSockets(BindLog texts);
    void closeSockets();
    void sendOnAllSockets(const QByteArray& packet);
    void clearCameras();
    void setLargeReceiveBuffer(QUdpSocket* socket);

    static UtilitySearch* instUtilitySearch;
    static int refCount;
    static QMutex dataMutex;

    QMutex mutex;
    bool started = false;
    const Clock& clock;
    NetworkInterfaceMonitor* pNetworkInterfaceMonitor = nullptr;
    QList<QHostAddress> interfaceAddressList;
    QList<QUdpSocket*> udpSocketList;
    QList<UtilitySearchCamInfo*> camInfoList;
    int droppedCameras = 0; // beyond MaxCamerasPerSearch, this search
    bool droppedLogged = false;
    // MAC (48 bits) -> the first record of camInfoList with it, and the later
    // ones (other models on that MAC, rare) in list order, so a reply is
    // merged without walking every camera or building a key text.
    QHash<quint64, UtilitySearchCamInfo*> camInfoIndex;
    QHash<quint64, QVector<UtilitySearchCamInfo*>> camInfoIndexMore;
    // The reply each record's fields were last taken from. A camera repeats
    // the same bytes to every request on every adapter, and such a repeat
    // changes nothing, so it is not parsed again. Dropped whenever a record
    // changes another way or goes.
    QHash<const UtilitySearchCamInfo*, QByteArray> lastMergedReply;
    QString broadcastBindIpAddress;
    UtilityReplyCodec::BindFilter bindFilter;
    QByteArray searchRequestA;
    QByteArray searchRequestB;
    QTimer sendUtilitySearchBrcCmdTimer;
    QTimer socketRestartTimer;
    QByteArray receiveBuffer;
    // Sockets that signalled since their last read, read together once
    // receiveTimer fires.
    QVector<QUdpSocket*> signalledSockets;
    QBasicTimer receiveTimer;
    int lastLoggedReceiveBuffer = -1;

    void addWebCamera(const PTZDevice& device);

    QNetworkAccessManager* cgiNetworkManager = nullptr;
    QNetworkAccessManager* cgiCheckNetworkManager = nullptr; // the offline check's: never created
    QString authIpAddress;
    QString authUserId;
    QString authPassword;
    int cameraType = 4;
    int cgiReplyCount = 0;
    int cgiPending = 0;
    int cgiOversized = 0;
    QStringList ptzTypeList;
    QStringList webuiTypeList;
};
