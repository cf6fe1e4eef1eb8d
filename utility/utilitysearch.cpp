#include "utilitysearch.h"

#include "clock.h"
#include "host/datagrambudget.h"
#include "host/networkinterfacemonitor.h"
#include "host/plainipv4.h"
#include "host/userportsocket.h"
#include "log/camlinqlog.h"
#include "log/refcountedsingleton.h"
#include "utility/rawudpsocket.h"

#include <QMutexLocker>
#include <QPointer>
#include <QStringList>
#include <QTimerEvent>
#include <QUdpSocket>

#include <cstring>
#include <memory>
#include <utility>

const char UtilitySearch::SearchRequestAText[] =
    "UENFZGl0AgAAAAAAAAAAAAAAAAAAAAAAAAIAAAAAAAACAAAAAAAAAAACAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";

UtilitySearch* UtilitySearch::instUtilitySearch = nullptr;
int UtilitySearch::refCount = 0;
QMutex UtilitySearch::dataMutex;

using namespace UtilityReplyCodec;

namespace
{
using DatagramBudget::MaxDatagramsPerWakeUp;
using DatagramBudget::MaxMillisecondsPerWakeUp;
// How long a socket's signal waits for the replies that follow it.
constexpr int ReceiveGatherMilliseconds = 2;
constexpr int MaxDatagramSize = 65536;
} // namespace

UtilitySearch* UtilitySearch::acquireUtilitySearch(const Clock* clock)
{
    return RefCountedSingleton<UtilitySearch>::acquire(instUtilitySearch, refCount, dataMutex, [clock] {
        return new UtilitySearch(clock ? *clock : Clock::system());
    });
}

void UtilitySearch::release()
{
    RefCountedSingleton<UtilitySearch>::release(instUtilitySearch, refCount, dataMutex);
}

UtilitySearch::UtilitySearch(const Clock& clock) : QObject(nullptr), clock(clock)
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
    releaseNetWorkManager();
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
    camInfoIndexMore.clear();
    lastMergedReply.clear();
    qDeleteAll(camInfoList);
    camInfoList.clear();
    droppedCameras = 0;
    droppedLogged = false;
}

void UtilitySearch::indexCamera(UtilitySearchCamInfo* info, quint64 mac)
{
    auto it = camInfoIndex.find(mac);
    if (it == camInfoIndex.end())
        camInfoIndex.insert(mac, info);
    else
        camInfoIndexMore[mac].append(info);
}

void UtilitySearch::indexCamera(UtilitySearchCamInfo* info)
{
    quint64 mac = 0;
    if (macValue(info->macAddress, &mac))
        indexCamera(info, mac);
}

void UtilitySearch::unindexCamera(UtilitySearchCamInfo* info)
{
    lastMergedReply.remove(info);
    quint64 mac = 0;
    if (!macValue(info->macAddress, &mac))
        return;
    auto more = camInfoIndexMore.find(mac);
    if (camInfoIndex.value(mac, nullptr) == info) {
        if (more == camInfoIndexMore.end()) {
            camInfoIndex.remove(mac);
            return;
        }
        camInfoIndex[mac] = more->takeFirst(); // the next of that MAC in list order
    } else if (more != camInfoIndexMore.end()) {
        more->removeOne(info);
    } else {
        return;
    }
    if (more->isEmpty())
        camInfoIndexMore.erase(more);
}

UtilitySearchCamInfo* UtilitySearch::findCamera(quint64 mac, const char* model, int modelSize) const
{
    UtilitySearchCamInfo* first = camInfoIndex.value(mac, nullptr);
    if (!first)
        return nullptr;
    if (sameModel(first->modelName, Field{model, modelSize}))
        return first;
    const auto more = camInfoIndexMore.constFind(mac);
    if (more != camInfoIndexMore.constEnd())
        for (UtilitySearchCamInfo* known : *more)
            if (sameModel(known->modelName, Field{model, modelSize}))
                return known;
    return nullptr;
}

UtilitySearchCamInfo* UtilitySearch::findCamera(const QString& mac, const QString& model) const
{
    quint64 value = 0;
    if (macValue(mac, &value)) {
        UtilitySearchCamInfo* first = camInfoIndex.value(value, nullptr);
        if (!first)
            return nullptr;
        if (sameModel(first->modelName, model))
            return first;
        const auto more = camInfoIndexMore.constFind(value);
        if (more != camInfoIndexMore.constEnd())
            for (UtilitySearchCamInfo* known : *more)
                if (sameModel(known->modelName, model))
                    return known;
        return nullptr;
    }
    // A MAC text the parser never writes: the list is walked as it stands.
    const QString foldedMac = mac.toCaseFolded();
    for (UtilitySearchCamInfo* known : camInfoList)
        if (known->macAddress.toCaseFolded() == foldedMac && sameModel(known->modelName, model))
            return known;
    return nullptr;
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
    signalledSockets.clear();
}

void UtilitySearch::setLargeReceiveBuffer(QUdpSocket* socket)
{
    // Many cameras answer within a few milliseconds; the kernel queue must
    // hold the burst until the event loop reads it.
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, ReceiveBufferSize);
    int granted = socket->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt();
    // Goes past the system cap where the process may (CAP_NET_ADMIN).
    if (granted < ReceiveBufferSize &&
        RawUdpSocket::forceReceiveBuffer(socket->socketDescriptor(), ReceiveBufferSize))
        granted = socket->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt();
    if (granted < ReceiveBufferSize && granted != lastLoggedReceiveBuffer) {
        lastLoggedReceiveBuffer = granted;
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "UtilitySearch receive buffer: %d bytes granted, %d asked",
                         granted, ReceiveBufferSize);
    }
}

void UtilitySearch::bindSockets(BindLog texts)
{
    for (const QHostAddress& address : qAsConst(interfaceAddressList)) {
        auto* socket = new QUdpSocket(this);
        // Shared among this user's sockets only (the "any" one and those of
        // each address): another user's socket cannot take the replies.
        if (!UserPortSocket::bind(socket, address, UtilitySearchPort)) {
            const QString line =
                texts == BindLog::Search
                    ? QStringLiteral("UtilitySearch bind udp fail, port = %1, address = %2 ")
                    : QStringLiteral("UtilitySearch FAIL: Bind utility search broadcast port: %1 at %2");
            _CamlinqLog::log(LogSystem::MAJOR_MSG, "%s",
                             line.arg(UtilitySearchPort).arg(address.toString()).toLatin1().constData());
            socket->close();
            delete socket;
            continue;
        }
        const QString line =
            texts == BindLog::Search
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
    bindFilter = compileBindFilter(bindIp);
    closeSockets();
    bindSockets(BindLog::Search);
    sendBroadcast();
}

QList<UtilitySearchCamInfo*> UtilitySearch::getUtilitySearchCamList()
{
    closeSockets();
    if (droppedCameras > 0 && !droppedLogged) {
        _CamlinqLog::log(LogSystem::MAJOR_WARNING, "The search dropped replies of %d cameras beyond %d.",
                         droppedCameras, MaxCamerasPerSearch);
        droppedLogged = true; // said for this search
    }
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
    if (auto* signalled = qobject_cast<QUdpSocket*>(sender())) {
        // Cameras answer within milliseconds of each other: their replies
        // are gathered for a moment and read in one turn of the event loop
        // rather than one wake-up each. Qt signals the socket again only
        // once it has been read.
        if (!signalledSockets.contains(signalled))
            signalledSockets.append(signalled);
        if (!receiveTimer.isActive())
            receiveTimer.start(ReceiveGatherMilliseconds, Qt::PreciseTimer, this);
        return;
    }
    // A handler may replace the sockets (a new search started from a signal).
    const QList<QUdpSocket*> sockets = udpSocketList;
    for (QUdpSocket* socket : sockets)
        receiveFrom(socket);
}

void UtilitySearch::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != receiveTimer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    receiveTimer.stop();
    const QVector<QUdpSocket*> sockets = std::exchange(signalledSockets, {});
    for (QUdpSocket* socket : sockets)
        receiveFrom(socket);
}

void UtilitySearch::receiveFrom(QUdpSocket* raw)
{
    QPointer<QUdpSocket> socket(raw);
    char* buffer = receiveBuffer.data();
    const int capacity = receiveBuffer.size();
    if (!udpSocketList.contains(raw))
        return;
    // Qt enables the socket's next readyRead only from its own read, so the
    // first datagram of a wake-up goes through it.
    {
        QHostAddress from;
        const qint64 size = socket->readDatagram(buffer, capacity, &from);
        if (size < 0)
            return;
        bool isV4 = false;
        const quint32 v4 = from.toIPv4Address(&isV4); // IPv4-mapped senders too
        handleDatagram(buffer, static_cast<int>(size), isV4 ? v4 : 0, isV4 ? nullptr : &from);
    }
    // The rest straight from the descriptor: one system call per datagram,
    // no size peek first. A flood yields to the event loop after 10 ms; the
    // datagrams left raise readyRead again.
    const qint64 started = clock.monotonicMs();
    int handled = 1;
    QHostAddress other;
    while (socket && udpSocketList.contains(socket.data()) && handled < MaxDatagramsPerWakeUp &&
           clock.monotonicMs() - started <= MaxMillisecondsPerWakeUp) {
        quint32 v4 = 0;
        bool isOther = false;
        const qint64 size =
            RawUdpSocket::read(socket->socketDescriptor(), buffer, capacity, v4, other, isOther);
        if (size < 0)
            break; // drained; what comes later raises readyRead again
        ++handled;
        handleDatagram(buffer, static_cast<int>(size), v4, isOther ? &other : nullptr);
    }
}

void UtilitySearch::handleDatagram(const QByteArray& datagram, const QHostAddress& sender)
{
    const QHostAddress plain = plainIPv4(sender);
    handleDatagram(datagram.constData(), datagram.size(), plain.toIPv4Address(), &plain);
}

void UtilitySearch::handleDatagram(const char* data, int size, quint32 senderIPv4, const QHostAddress* sender)
{
    switch (size) {
    case RequestLength:
        // A search request, our own included.
        return;
    case ExtendedReplyLength:
    case BasicReplyLength: {
        if (!senderAccepted(bindFilter, senderIPv4))
            return;
        if (!mergeReply(data, size, size == ExtendedReplyLength)) {
            const QString from = sender ? sender->toString() : QHostAddress(senderIPv4).toString();
            _CamlinqLog::log(LogSystem::MAJOR_MSG, "UtilitySearch ignored a malformed reply from %s",
                             from.toLatin1().constData());
        }
        return;
    }
    default:
        if (isRefusal(QByteArray::fromRawData(data, size))) {
            _CamlinqLog::log(LogSystem::MAJOR_MSG, "ID or Password fail.");
            emit emitUtilityRecvSettingFail(1);
        }
        return;
    }
}

bool UtilitySearch::isRefusal(const QByteArray& datagram)
{
    return UtilityReplyCodec::isRefusal(datagram);
}

bool UtilitySearch::isContainBroadcastBindIpAddress(QHostAddress sender, QString bindIp)
{
    // An address with no IPv4 form reads as 0.0.0.0 and matches no adapter.
    return senderAccepted(compileBindFilter(bindIp), plainIPv4(sender).toIPv4Address());
}

bool UtilitySearch::parseReply(const QByteArray& reply, bool extended, UtilitySearchCamInfo& out)
{
    return UtilityReplyCodec::parseReply(reply, extended, out);
}

bool UtilitySearch::mergeReply(const char* reply, int size, bool extended)
{
    if (size < (extended ? ExtendedReplyLength : BasicReplyLength))
        return false;
    const Field model = field(reply, size, ModelAt, ModelWidth);
    const auto* p = reinterpret_cast<const uchar*>(reply);
    UtilitySearchCamInfo* known = findCamera(macValue(p + MacAt), model.data, model.size);
    if (!known && camInfoList.size() >= MaxCamerasPerSearch) {
        if (droppedCameras++ == 0)
            _CamlinqLog::log(LogSystem::MAJOR_WARNING,
                             "The search lists %d cameras, as many as it takes: further cameras are dropped.",
                             MaxCamerasPerSearch);
        return true; // a well-formed reply, only not listed
    }
    if (!known) {
        // Cameras of one network mostly share mask, gateway, DNS, model and
        // firmware: starting from the last record shares those texts instead
        // of allocating them again.
        auto info = camInfoList.isEmpty() ? std::make_unique<UtilitySearchCamInfo>()
                                          : std::make_unique<UtilitySearchCamInfo>(*camInfoList.last());
        fillRecord(*info, reply, size, extended);
        indexCamera(info.get(), macValue(p + MacAt));
        lastMergedReply.insert(info.get(), QByteArray(reply, size));
        camInfoList.append(info.release());
        return true;
    }
    auto last = lastMergedReply.find(known);
    if (last != lastMergedReply.end() && repeatsMergedReply(*last, reply, size, extended)) {
        known->aliveCount = 1;
        return true;
    }
    // A camera answers every request on every interface: its repeated replies
    // update the record in place, the same fields as isCameraExistAndUpdateIt.
    assignText(known->fwVersion, field(reply, size, FwVersionAt, FwVersionWidth));
    char ip[DottedMax];
    const int ipLength = formatDotted(p + IpAt, ip);
    if (known->ipAddress != QLatin1String(ip, ipLength)) {
        const QString newIp = QString::fromLatin1(ip, ipLength);
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "%s",
                         QStringLiteral("IP Change - Updating IP=[%1]").arg(newIp).toUtf8().constData());
        known->ipAddress = newIp;
    }
    assignDotted(known->subnetMask, p + MaskAt);
    assignDotted(known->gateway, p + GatewayAt);
    assignName(*known, field(reply, size, DeviceNameAt, DeviceNameWidth));
    if (extended) {
        const Field serial = field(reply, size, SerialAt, SerialWidth);
        if (serial.size > 0)
            assignText(known->serialNo, serial);
    }
    known->aliveCount = 1;
    if (last == lastMergedReply.end())
        lastMergedReply.insert(known, QByteArray(reply, size));
    else if (last->size() == size)
        std::memcpy(last->data(), reply, static_cast<size_t>(size));
    else
        *last = QByteArray(reply, size);
    return true;
}

bool UtilitySearch::utilitySearchBrcMsgParser(const QByteArray& reply)
{
    return mergeReply(reply.constData(), reply.size(), false);
}

bool UtilitySearch::utilitySearchExtMsgParser(const QByteArray& reply)
{
    return mergeReply(reply.constData(), reply.size(), true);
}

bool UtilitySearch::isCameraExistAndUpdateIt(UtilitySearchCamInfo* info)
{
    // The list never holds two records of one MAC and model, so the index
    // finds the record a walk from the front would find first.
    UtilitySearchCamInfo* known = findCamera(info->macAddress, info->modelName);
    if (!known)
        return false;
    lastMergedReply.remove(known);
    known->fwVersion = info->fwVersion;
    if (known->ipAddress != info->ipAddress) {
        _CamlinqLog::log(
            LogSystem::MAJOR_MSG, "%s",
            QStringLiteral("IP Change - Updating IP=[%1]").arg(info->ipAddress).toUtf8().constData());
        known->ipAddress = info->ipAddress;
    }
    known->subnetMask = info->subnetMask;
    known->gateway = info->gateway;
    known->deviceName = info->deviceName;
    known->deviceNameBytes = info->deviceNameBytes;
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
        connect(socket, &QUdpSocket::readyRead, this, &UtilitySearch::utilitySearchBrcRecvFunc,
                Qt::UniqueConnection);
    connect(&sendUtilitySearchBrcCmdTimer, &QTimer::timeout, this,
            &UtilitySearch::utilitySearchBrcSendFuncWithTimer, Qt::UniqueConnection);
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
    disconnect(&sendUtilitySearchBrcCmdTimer, &QTimer::timeout, this,
               &UtilitySearch::utilitySearchBrcSendFuncWithTimer);
    sendUtilitySearchBrcCmdTimer.stop();
    disconnect(&socketRestartTimer, &QTimer::timeout, this,
               &UtilitySearch::utilitySearchBrcSocketRestartFunc);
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
            unindexCamera(camera);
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
