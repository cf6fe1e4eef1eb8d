#include "utilitysearch.h"

#include "log/camlinqlog.h"
#include "host/networkinterfacemonitor.h"
#include "host/plainipv4.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QPointer>
#include <QStringList>
#include <QTextCodec>
#include <QUdpSocket>

#include <sys/socket.h>

#include <memory>

const char UtilitySearch::SearchRequestAText[] =
    "UENFZGl0AgAAAAAAAAAAAAAAAAAAAAAAAAIAAAAAAAACAAAAAAAAAAACAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";

UtilitySearch* UtilitySearch::instUtilitySearch = nullptr;
int UtilitySearch::refCount = 0;
QMutex UtilitySearch::dataMutex;

namespace {
// Reply offsets.
constexpr int AddressModeAt = 6;
constexpr int IpAt = 10;
constexpr int MacAt = 14;
constexpr int MaskAt = 20;
constexpr int GatewayAt = 27;
constexpr int PrimaryDnsAt = 32;
constexpr int SecondaryDnsAt = 36;
constexpr int ModelAt = 41, ModelWidth = 32;
constexpr int DeviceNameAt = 73, DeviceNameWidth = 32;
constexpr int FwVersionAt = 105, FwVersionWidth = 102;
constexpr int Ipv6At = 207, Ipv6BasicWidth = 46, Ipv6ExtendedWidth = 51;
constexpr int SerialAt = 258, SerialWidth = 24;

// Enough for any burst the kernel buffer can hold, yet a sustained flood
// cannot keep the GUI thread in one wake-up forever; what is left raises
// readyRead again. The time bound keeps the window responsive where each
// datagram costs more (a slow machine, a checked build): several sockets may
// be served in one turn of the event loop, so it is well below 100 ms.
constexpr int MaxDatagramsPerWakeUp = 50000;
constexpr qint64 MaxMillisecondsPerWakeUp = 10;
constexpr int MaxDatagramSize = 65536;

const char* const RefusalText = "Invalid ID";

QString dotted(const uchar* p)
{
    return QString::asprintf("%d.%d.%d.%d", p[0], p[1], p[2], p[3]);
}

// Field text up to its first NUL; a text filling its field ends there.
QByteArray fieldBytes(const QByteArray& reply, int at, int width)
{
    const int end = qMin(reply.size(), at + width);
    if (at >= end)
        return QByteArray();
    const char* p = reply.constData() + at;
    const int length = static_cast<int>(qstrnlen(p, static_cast<uint>(end - at)));
    return QByteArray(p, length);
}

// Well-formed UTF-8 without control characters: what a model name is.
bool isReadableText(const QByteArray& bytes)
{
    static QTextCodec* const utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    const QString text = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return false;
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}
} // namespace

UtilitySearch* UtilitySearch::acquireUtilitySearch()
{
    QMutexLocker lock(&dataMutex);
    if (!instUtilitySearch)
        instUtilitySearch = new UtilitySearch();
    ++refCount;
    return instUtilitySearch;
}

void UtilitySearch::release()
{
    UtilitySearch* toDelete = nullptr;
    {
        QMutexLocker lock(&dataMutex);
        if (refCount <= 0)
            return; // unbalanced release: nothing to give back
        if (--refCount == 0) {
            toDelete = instUtilitySearch;
            instUtilitySearch = nullptr;
        }
    }
    // The destructor takes dataMutex itself.
    delete toDelete;
}

UtilitySearch::UtilitySearch()
    : QObject(nullptr)
{
    searchRequestA = QByteArray(SearchRequestAText);
    searchRequestB = IPCam_Utility_PC::searchRequest("Qorxeb").toBase64Text();
    receiveBuffer.resize(MaxDatagramSize);

    // The periodic mode is not started by the application; these intervals
    // only matter if something begins it.
    sendUtilitySearchBrcCmdTimer.setInterval(3000);
    sendUtilitySearchBrcCmdTimer.setSingleShot(true);
    socketRestartTimer.setInterval(60000);
    socketRestartTimer.setSingleShot(true);

    pNetworkInterfaceMonitor = NetworkInterfaceMonitor::acquireNetworkInterfaceMonitor();
    pNetworkInterfaceMonitor->getNetworkInterfaceList(interfaceAddressList);
}

UtilitySearch::~UtilitySearch()
{
    if (pNetworkInterfaceMonitor) {
        NetworkInterfaceMonitor::release();
        pNetworkInterfaceMonitor = nullptr;
    }
    sendUtilitySearchBrcCmdTimer.stop();
    socketRestartTimer.stop();
    for (QUdpSocket* socket : qAsConst(udpSocketList)) {
        socket->close();
        delete socket;
    }
    udpSocketList.clear();
    QMutexLocker lock(&dataMutex);
    broadcastBindIpAddress.clear();
    clearCameras();
}

void UtilitySearch::clearCameras()
{
    camInfoIndex.clear();
    qDeleteAll(camInfoList);
    camInfoList.clear();
}

QString UtilitySearch::cameraKey(const QString& mac, const QString& model)
{
    // Case folding is what a case-insensitive QString comparison uses.
    return mac.toCaseFolded() + QLatin1Char('\n') + model.toCaseFolded();
}

void UtilitySearch::closeSockets()
{
    for (QUdpSocket* socket : qAsConst(udpSocketList)) {
        disconnect(socket, nullptr, this, nullptr);
        socket->close();
        // The socket may be the one whose readyRead is being handled.
        socket->deleteLater();
    }
    udpSocketList.clear();
}

void UtilitySearch::setLargeReceiveBuffer(QUdpSocket* socket)
{
    // Many cameras answer within a few milliseconds; the kernel queue must
    // hold the burst until the event loop reads it.
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, ReceiveBufferSize);
    int granted = socket->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt();
#ifdef SO_RCVBUFFORCE
    if (granted < ReceiveBufferSize) {
        // Goes past the system cap where the process may (CAP_NET_ADMIN).
        const int size = ReceiveBufferSize;
        if (::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_RCVBUFFORCE, &size,
                         sizeof size) == 0)
            granted = socket->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt();
    }
#endif
    if (granted < ReceiveBufferSize && granted != lastLoggedReceiveBuffer) {
        lastLoggedReceiveBuffer = granted;
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "UtilitySearch receive buffer: %d bytes granted, %d asked", granted,
                         ReceiveBufferSize);
    }
}

void UtilitySearch::bindSockets(BindLog texts)
{
    for (const QHostAddress& address : qAsConst(interfaceAddressList)) {
        auto* socket = new QUdpSocket(this);
        if (!socket->bind(address, UtilitySearchPort, QAbstractSocket::ReuseAddressHint)) {
            const QString line = texts == BindLog::Search
                                     ? QStringLiteral("UtilitySearch bind udp fail, port = %1, address = %2 ")
                                     : QStringLiteral("UtilitySearch FAIL: Bind utility search broadcast port: %1 at %2");
            _CamlinqLog::log(LogSystem::MAJOR_MSG, "%s",
                             line.arg(UtilitySearchPort).arg(address.toString()).toLatin1().constData());
            socket->close();
            delete socket;
            continue;
        }
        const QString line = texts == BindLog::Search
                                 ? QStringLiteral("UtilitySearch bind udp success, port = %1, address = %2 ")
                                 : QStringLiteral("UtilitySearch Bind utility search broadcast port: %1 at %2");
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "%s",
                         line.arg(UtilitySearchPort).arg(address.toString()).toLatin1().constData());
        setLargeReceiveBuffer(socket);
        connect(socket, &QUdpSocket::readyRead, this, &UtilitySearch::utilitySearchBrcRecvFunc);
        udpSocketList.append(socket);
    }
}

void UtilitySearch::sendOnAllSockets(const QByteArray& packet)
{
    for (QUdpSocket* socket : qAsConst(udpSocketList))
        socket->writeDatagram(packet, QHostAddress(QHostAddress::Broadcast), UtilitySearchPort);
}

void UtilitySearch::startBroadcast(QString bindIp)
{
    clearCameras();
    broadcastBindIpAddress = bindIp;
    closeSockets();
    bindSockets(BindLog::Search);
    sendBroadcast();
}

QList<UtilitySearchCamInfo*> UtilitySearch::getUtilitySearchCamList()
{
    closeSockets();
    return camInfoList;
}

bool UtilitySearch::netInterfaceChanged()
{
    if (!pNetworkInterfaceMonitor)
        return false;
    return pNetworkInterfaceMonitor->getNetworkInterfaceList(interfaceAddressList);
}

void UtilitySearch::sendSetting(IPCam_Utility_PC record)
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "UtilitySearch send setting.");
    const QByteArray packet = record.toBase64Text();
    // Earlier sockets stay: a second write goes out on those of the first too.
    bindSockets(BindLog::Search);
    sendOnAllSockets(packet);
}

void UtilitySearch::utilitySearchBrcRecvFunc()
{
    // Only the socket that signalled is read. Qt stops signalling a UDP socket
    // that was drained from another socket's signal, so its later datagrams
    // would wait unread until the next search closed it.
    auto* signalled = qobject_cast<QUdpSocket*>(sender());
    // A handler may replace the sockets (a new search started from a signal).
    const QList<QUdpSocket*> sockets = signalled ? QList<QUdpSocket*>{signalled} : udpSocketList;
    QElapsedTimer clock;
    clock.start();
    for (QUdpSocket* raw : sockets) {
        QPointer<QUdpSocket> socket(raw);
        int handled = 0;
        while (socket && udpSocketList.contains(socket.data()) && handled < MaxDatagramsPerWakeUp
               && (handled == 0 || !clock.hasExpired(MaxMillisecondsPerWakeUp)) && socket->hasPendingDatagrams()) {
            QHostAddress sender;
            const qint64 size = socket->readDatagram(receiveBuffer.data(), receiveBuffer.size(), &sender);
            if (size < 0)
                break;
            ++handled;
            // receiveBuffer is reused for the next datagram; nothing keeps this view.
            handleDatagram(QByteArray::fromRawData(receiveBuffer.constData(), static_cast<int>(size)), sender);
        }
    }
}

void UtilitySearch::handleDatagram(const QByteArray& datagram, const QHostAddress& sender)
{
    switch (datagram.size()) {
    case RequestLength:
        // A search request, our own included.
        return;
    case ExtendedReplyLength:
    case BasicReplyLength: {
        if (!isContainBroadcastBindIpAddress(sender, broadcastBindIpAddress))
            return;
        const bool taken = datagram.size() == ExtendedReplyLength ? utilitySearchExtMsgParser(datagram)
                                                                   : utilitySearchBrcMsgParser(datagram);
        if (!taken)
            _CamlinqLog::log(LogSystem::MAJOR_MSG, "UtilitySearch ignored a malformed reply from %s",
                             plainIPv4(sender).toString().toLatin1().constData());
        return;
    }
    default:
        if (isRefusal(datagram)) {
            _CamlinqLog::log(LogSystem::MAJOR_MSG, "ID or Password fail.");
            emit emitUtilityRecvSettingFail(1);
        }
        return;
    }
}

bool UtilitySearch::isRefusal(const QByteArray& datagram)
{
    const int length = static_cast<int>(qstrnlen(datagram.constData(), static_cast<uint>(datagram.size())));
    return QByteArray::fromRawData(datagram.constData(), length).contains(RefusalText);
}

bool UtilitySearch::isContainBroadcastBindIpAddress(QHostAddress sender, QString bindIp)
{
    if (bindIp.isEmpty())
        return true;
    // An address with no IPv4 form reads as 0.0.0.0 and matches no adapter.
    const QString senderText = QHostAddress(plainIPv4(sender).toIPv4Address()).toString();
    const QStringList senderParts = senderText.split(QLatin1Char('.'));
    const QStringList bindParts = bindIp.split(QLatin1Char('.'));
    if (senderParts.size() >= 3 && bindParts.size() >= 3 && senderParts[0] == bindParts[0]
        && senderParts[1] == bindParts[1] && senderParts[2] == bindParts[2])
        return true;
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "broadcastBindIpAddress, ipv4AddressString diff.");
    return false;
}

bool UtilitySearch::parseReply(const QByteArray& reply, bool extended, UtilitySearchCamInfo& out)
{
    if (reply.size() < (extended ? ExtendedReplyLength : BasicReplyLength))
        return false;
    const QByteArray model = fieldBytes(reply, ModelAt, ModelWidth);
    // Junk of a reply's length must not become a camera.
    if (!isReadableText(model))
        return false;

    const auto* p = reinterpret_cast<const uchar*>(reply.constData());
    UtilitySearchCamInfo info;
    info.macAddress = QString::asprintf("%02x:%02x:%02x:%02x:%02x:%02x", p[MacAt], p[MacAt + 1], p[MacAt + 2],
                                        p[MacAt + 3], p[MacAt + 4], p[MacAt + 5]);
    info.modelName = QString::fromUtf8(model);
    info.fwVersion = QString::fromUtf8(fieldBytes(reply, FwVersionAt, FwVersionWidth));
    info.ipAddress = dotted(p + IpAt);
    info.subnetMask = dotted(p + MaskAt);
    info.gateway = dotted(p + GatewayAt);
    info.deviceName = QString::fromUtf8(fieldBytes(reply, DeviceNameAt, DeviceNameWidth));
    info.isDhcp = reply.mid(AddressModeAt, 4) == QByteArrayLiteral("dhcp");
    info.primaryDns = dotted(p + PrimaryDnsAt);
    info.secondaryDns = dotted(p + SecondaryDnsAt);
    info.ipv6Address =
        QString::fromUtf8(fieldBytes(reply, Ipv6At, extended ? Ipv6ExtendedWidth : Ipv6BasicWidth));
    if (extended)
        info.serialNo = QString::fromUtf8(fieldBytes(reply, SerialAt, SerialWidth));
    info.aliveCount = 1;
    out = info;
    return true;
}

bool UtilitySearch::mergeReply(const QByteArray& reply, bool extended)
{
    auto info = std::make_unique<UtilitySearchCamInfo>();
    if (!parseReply(reply, extended, *info))
        return false;
    if (!isCameraExistAndUpdateIt(info.get())) {
        camInfoIndex.insert(cameraKey(info->macAddress, info->modelName), info.get());
        camInfoList.append(info.release());
    }
    return true;
}

bool UtilitySearch::utilitySearchBrcMsgParser(const QByteArray& reply)
{
    return mergeReply(reply, false);
}

bool UtilitySearch::utilitySearchExtMsgParser(const QByteArray& reply)
{
    return mergeReply(reply, true);
}

bool UtilitySearch::isCameraExistAndUpdateIt(UtilitySearchCamInfo* info)
{
    // The list never holds two records of one key, so the index finds the
    // record a walk from the front would find first.
    UtilitySearchCamInfo* known = camInfoIndex.value(cameraKey(info->macAddress, info->modelName), nullptr);
    if (!known)
        return false;
    known->fwVersion = info->fwVersion;
    if (known->ipAddress != info->ipAddress) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "%s",
                         QStringLiteral("IP Change - Updating IP=[%1]").arg(info->ipAddress).toUtf8().constData());
        known->ipAddress = info->ipAddress;
    }
    known->subnetMask = info->subnetMask;
    known->gateway = info->gateway;
    known->deviceName = info->deviceName;
    if (!info->serialNo.isEmpty())
        known->serialNo = info->serialNo;
    known->aliveCount = info->aliveCount;
    return true;
}

// Periodic mode.

void UtilitySearch::beginBroadcast()
{
    if (started)
        stopBroadcast();
    QMutexLocker lock(&mutex);
    for (QUdpSocket* socket : qAsConst(udpSocketList))
        connect(socket, &QUdpSocket::readyRead, this, &UtilitySearch::utilitySearchBrcRecvFunc, Qt::UniqueConnection);
    connect(&sendUtilitySearchBrcCmdTimer, &QTimer::timeout, this, &UtilitySearch::utilitySearchBrcSendFuncWithTimer,
            Qt::UniqueConnection);
    sendUtilitySearchBrcCmdTimer.start();
    connect(&socketRestartTimer, &QTimer::timeout, this, &UtilitySearch::utilitySearchBrcSocketRestartFunc,
            Qt::UniqueConnection);
    socketRestartTimer.start();
    started = true;
}

void UtilitySearch::stopBroadcast()
{
    QMutexLocker lock(&mutex);
    for (QUdpSocket* socket : qAsConst(udpSocketList))
        disconnect(socket, &QUdpSocket::readyRead, this, &UtilitySearch::utilitySearchBrcRecvFunc);
    disconnect(&sendUtilitySearchBrcCmdTimer, &QTimer::timeout, this, &UtilitySearch::utilitySearchBrcSendFuncWithTimer);
    sendUtilitySearchBrcCmdTimer.stop();
    disconnect(&socketRestartTimer, &QTimer::timeout, this, &UtilitySearch::utilitySearchBrcSocketRestartFunc);
    socketRestartTimer.stop();
    started = false;
}

void UtilitySearch::sendBroadcast()
{
    for (QUdpSocket* socket : qAsConst(udpSocketList)) {
        socket->writeDatagram(searchRequestA, QHostAddress(QHostAddress::Broadcast), UtilitySearchPort);
        socket->writeDatagram(searchRequestB, QHostAddress(QHostAddress::Broadcast), UtilitySearchPort);
    }
}

void UtilitySearch::utilitySearchBrcSendFunc()
{
    sendBroadcast();
}

void UtilitySearch::utilitySearchBrcSendFuncWithTimer()
{
    cameraAliveCheck();
    sendBroadcast();
    sendUtilitySearchBrcCmdTimer.start();
}

void UtilitySearch::cameraAliveCheck()
{
    const QList<UtilitySearchCamInfo*> cameras = camInfoList;
    for (UtilitySearchCamInfo* camera : cameras) {
        const int old = camera->aliveCount++;
        if (old >= 3) {
            // Missed three rounds in a row.
            camInfoIndex.remove(cameraKey(camera->macAddress, camera->modelName));
            camInfoList.removeOne(camera);
            delete camera;
        }
    }
}

void UtilitySearch::utilitySearchBrcSocketRestartFunc()
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "utilitySearchBrcSocketRestartFunc");
    networkInterfaceChanged();
    socketRestartTimer.start();
}

void UtilitySearch::networkInterfaceChanged()
{
    if (!pNetworkInterfaceMonitor) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "pNetworkInterfaceMonitor == nullptr");
        return;
    }
    pNetworkInterfaceMonitor->getNetworkInterfaceList(interfaceAddressList);
    closeSockets();
    bindSockets(BindLog::Restart);
}

void UtilitySearch::triggerBroadcast()
{
    if (!sendUtilitySearchBrcCmdTimer.isActive()) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "UtilitySearch sendUtilitySearchBrcCmdTimer is stop");
        return;
    }
    utilitySearchBrcSocketRestartFunc();
    sendBroadcast();
}

bool UtilitySearch::isStarted() const
{
    return socketRestartTimer.isActive();
}

QTimer* UtilitySearch::getUtilitySearchBrcCmdTimer()
{
    return &sendUtilitySearchBrcCmdTimer;
}
