#include "utilitysearch.h"

#include "host/datagrambudget.h"
#include "host/networkinterfacemonitor.h"
#include "host/plainipv4.h"
#include "host/userportsocket.h"
#include "log/camlinqlog.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QPointer>
#include <QStringList>
#include <QTimerEvent>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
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

namespace
{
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

using DatagramBudget::MaxDatagramsPerWakeUp;
using DatagramBudget::MaxMillisecondsPerWakeUp;
// How long a socket's signal waits for the replies that follow it.
constexpr int ReceiveGatherMilliseconds = 2;
constexpr int MaxDatagramSize = 65536;

const char* const RefusalText = "Invalid ID";

// Replies arrive by the thousand: addresses are printed by hand into small
// buffers rather than through a printf-style formatter.
constexpr int DottedMax = 15; // "255.255.255.255"
constexpr int MacTextLength = 17;

// "%d.%d.%d.%d" of four unsigned octets; returns the length.
int formatDotted(const uchar* p, char* out)
{
    char* o = out;
    for (int i = 0; i < 4; ++i) {
        unsigned v = p[i];
        if (v >= 100) {
            *o++ = static_cast<char>('0' + v / 100);
            v %= 100;
            *o++ = static_cast<char>('0' + v / 10);
        } else if (v >= 10) {
            *o++ = static_cast<char>('0' + v / 10);
        }
        *o++ = static_cast<char>('0' + v % 10);
        if (i < 3)
            *o++ = '.';
    }
    return static_cast<int>(o - out);
}

// "%02x:%02x:%02x:%02x:%02x:%02x"
void formatMac(const uchar* p, char* out)
{
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < 6; ++i) {
        *out++ = hex[p[i] >> 4];
        *out++ = hex[p[i] & 0xf];
        if (i < 5)
            *out++ = ':';
    }
}

quint64 macValue(const uchar* p)
{
    quint64 value = 0;
    for (int i = 0; i < 6; ++i)
        value = (value << 8) | p[i];
    return value;
}

// The value of a MAC text as the parser writes it ("xx:xx:xx:xx:xx:xx",
// either letter case); false for any other text.
bool macValue(const QString& text, quint64* value)
{
    if (text.size() != MacTextLength)
        return false;
    quint64 v = 0;
    for (int i = 0; i < MacTextLength; ++i) {
        const ushort c = text.at(i).unicode();
        if (i % 3 == 2) {
            if (c != ':')
                return false;
            continue;
        }
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        v = (v << 4) | static_cast<quint64>(digit);
    }
    *value = v;
    return true;
}

struct Field {
    const char* data;
    int size;
};

// Field text up to its first NUL; a text filling its field ends there.
Field field(const char* reply, int replySize, int at, int width)
{
    const int end = qMin(replySize, at + width);
    if (at >= end)
        return {reply, 0};
    const char* p = reply + at;
    return {p, static_cast<int>(qstrnlen(p, static_cast<uint>(end - at)))};
}

bool isAscii(const char* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (static_cast<uchar>(p[i]) >= 0x80)
            return false;
    return true;
}

bool isAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// Sets target to the field's text; an equal text is left as it is, which
// spares an allocation for the repeated replies of a known camera.
void assignText(QString& target, Field f)
{
    if (isAscii(f.data, f.size)) {
        if (target != QLatin1String(f.data, f.size))
            target = QString::fromLatin1(f.data, f.size);
        return;
    }
    target = QString::fromUtf8(f.data, f.size);
}

void assignDotted(QString& target, const uchar* p)
{
    char text[DottedMax];
    const int n = formatDotted(p, text);
    if (target != QLatin1String(text, n))
        target = QString::fromLatin1(text, n);
}

// Whether merging reply into the record last merged from lastReply would
// change nothing: a repeat updates firmware, addresses and name (all within
// [IpAt, Ipv6At)) and a serial number that is not empty.
bool repeatsMergedReply(const QByteArray& lastReply, const char* reply, int size, bool extended)
{
    if (lastReply.size() < Ipv6At || size < Ipv6At ||
        std::memcmp(lastReply.constData() + IpAt, reply + IpAt, Ipv6At - IpAt) != 0)
        return false;
    if (!extended || reply[SerialAt] == '\0')
        return true;
    // The record's serial number is the last reply's only if that one had one.
    return lastReply.size() >= SerialAt + SerialWidth && lastReply.at(SerialAt) != '\0' &&
           std::memcmp(lastReply.constData() + SerialAt, reply + SerialAt, SerialWidth) == 0;
}

// Model names compared without regard to letter case, as case-folded texts.
bool sameModel(const QString& known, Field model)
{
    if (isAscii(model.data, model.size) && isAscii(known)) {
        if (known.size() != model.size)
            return false;
        for (int i = 0; i < model.size; ++i) {
            char a = static_cast<char>(known.at(i).unicode());
            char b = model.data[i];
            if (a >= 'A' && a <= 'Z')
                a = static_cast<char>(a - 'A' + 'a');
            if (b >= 'A' && b <= 'Z')
                b = static_cast<char>(b - 'A' + 'a');
            if (a != b)
                return false;
        }
        return true;
    }
    return known.toCaseFolded() == QString::fromUtf8(model.data, model.size).toCaseFolded();
}

bool sameModel(const QString& known, const QString& model)
{
    if (isAscii(model)) {
        const QByteArray latin = model.toLatin1();
        return sameModel(known, Field{latin.constData(), latin.size()});
    }
    return known.toCaseFolded() == model.toCaseFolded();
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

UtilitySearch::UtilitySearch() : QObject(nullptr)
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
    QElapsedTimer clock;
    clock.start();
    int handled = 1;
    while (socket && udpSocketList.contains(socket.data()) && handled < MaxDatagramsPerWakeUp &&
           !clock.hasExpired(MaxMillisecondsPerWakeUp)) {
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        const ssize_t size =
            ::recvfrom(static_cast<int>(socket->socketDescriptor()), buffer, static_cast<size_t>(capacity),
                       MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (size < 0) {
            if (errno == EINTR)
                continue;
            break; // drained; what comes later raises readyRead again
        }
        ++handled;
        quint32 v4 = 0;
        if (from.ss_family == AF_INET) {
            v4 = ntohl(reinterpret_cast<const sockaddr_in&>(from).sin_addr.s_addr);
        } else if (from.ss_family == AF_INET6) {
            const in6_addr& a6 = reinterpret_cast<const sockaddr_in6&>(from).sin6_addr;
            if (!IN6_IS_ADDR_V4MAPPED(&a6)) {
                const QHostAddress other(reinterpret_cast<const sockaddr*>(&from));
                handleDatagram(buffer, static_cast<int>(size), 0, &other);
                continue;
            }
            std::memcpy(&v4, a6.s6_addr + 12, 4);
            v4 = ntohl(v4);
        }
        handleDatagram(buffer, static_cast<int>(size), v4, nullptr);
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
    const int length = static_cast<int>(qstrnlen(datagram.constData(), static_cast<uint>(datagram.size())));
    return QByteArray::fromRawData(datagram.constData(), length).contains(RefusalText);
}

UtilitySearch::BindFilter UtilitySearch::compileBindFilter(const QString& bindIp)
{
    BindFilter filter;
    if (bindIp.isEmpty())
        return filter;
    filter.acceptAll = false;
    // A sender's dotted text has plain decimal octets, so a part with a sign,
    // a blank or a leading zero can never equal one.
    const QStringList parts = bindIp.split(QLatin1Char('.'));
    if (parts.size() < 3)
        return filter;
    quint32 prefix = 0;
    for (int i = 0; i < 3; ++i) {
        const QString& part = parts[i];
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.at(0) == QLatin1Char('0')))
            return filter;
        uint value = 0;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return filter;
            value = value * 10 + (c.unicode() - '0');
        }
        if (value > 255)
            return filter;
        prefix = (prefix << 8) | value;
    }
    filter.matchable = true;
    filter.prefix = prefix;
    return filter;
}

bool UtilitySearch::senderAccepted(const BindFilter& filter, quint32 senderIPv4)
{
    if (filter.acceptAll || (filter.matchable && (senderIPv4 >> 8) == filter.prefix))
        return true;
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "broadcastBindIpAddress, ipv4AddressString diff.");
    return false;
}

bool UtilitySearch::isContainBroadcastBindIpAddress(QHostAddress sender, QString bindIp)
{
    // An address with no IPv4 form reads as 0.0.0.0 and matches no adapter.
    return senderAccepted(compileBindFilter(bindIp), plainIPv4(sender).toIPv4Address());
}

bool UtilitySearch::parseReply(const QByteArray& reply, bool extended, UtilitySearchCamInfo& out)
{
    const char* data = reply.constData();
    const int size = reply.size();
    if (size < (extended ? ExtendedReplyLength : BasicReplyLength))
        return false;
    // Texts are read as UTF-8 with invalid bytes replaced: a model name in
    // another encoding, or with a control byte, is still a camera. Where
    // such texts are shown or logged, their control characters are defused.
    fillRecord(out, data, size, extended);
    return true;
}

void UtilitySearch::fillRecord(UtilitySearchCamInfo& out, const char* data, int size, bool extended)
{
    const auto* p = reinterpret_cast<const uchar*>(data);
    char mac[MacTextLength];
    formatMac(p + MacAt, mac);
    if (out.macAddress != QLatin1String(mac, MacTextLength))
        out.macAddress = QString::fromLatin1(mac, MacTextLength);
    assignText(out.modelName, field(data, size, ModelAt, ModelWidth));
    assignText(out.fwVersion, field(data, size, FwVersionAt, FwVersionWidth));
    assignDotted(out.ipAddress, p + IpAt);
    assignDotted(out.subnetMask, p + MaskAt);
    assignDotted(out.gateway, p + GatewayAt);
    assignText(out.deviceName, field(data, size, DeviceNameAt, DeviceNameWidth));
    out.isDhcp = std::memcmp(data + AddressModeAt, "dhcp", 4) == 0;
    assignDotted(out.primaryDns, p + PrimaryDnsAt);
    assignDotted(out.secondaryDns, p + SecondaryDnsAt);
    assignText(out.ipv6Address, field(data, size, Ipv6At, extended ? Ipv6ExtendedWidth : Ipv6BasicWidth));
    if (extended)
        assignText(out.serialNo, field(data, size, SerialAt, SerialWidth));
    else
        out.serialNo = QString();
    out.aliveCount = 1;
}

bool UtilitySearch::mergeReply(const char* reply, int size, bool extended)
{
    if (size < (extended ? ExtendedReplyLength : BasicReplyLength))
        return false;
    const Field model = field(reply, size, ModelAt, ModelWidth);
    const auto* p = reinterpret_cast<const uchar*>(reply);
    UtilitySearchCamInfo* known = findCamera(macValue(p + MacAt), model.data, model.size);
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
    assignText(known->deviceName, field(reply, size, DeviceNameAt, DeviceNameWidth));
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
