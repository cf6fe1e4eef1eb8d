#include "web/sockdiag.h"

#include <QtEndian>

#include <cstring>
#include <limits>

namespace
{

// Values of <linux/netlink.h>, <linux/sock_diag.h> and <linux/inet_diag.h>,
// spelled out so the codec builds and runs anywhere.
constexpr quint16 NlmsgError = 2;
constexpr quint16 NlmsgDone = 3;
constexpr quint16 SockDiagByFamily = 20;
constexpr quint16 NlmFRequest = 0x1;
constexpr quint16 NlmFDump = 0x300;
constexpr quint8 AfInet = 2;
constexpr quint8 AfInet6 = 10;
constexpr quint8 IpprotoTcp = 6;
constexpr quint32 TcpListenState = 10;
constexpr int SockIdAt = 4; // in the request body and in inet_diag_msg
constexpr int UidAt = 64;   // in inet_diag_msg
constexpr int InodeAt = 68;

quint32 native32(const char* p)
{
    return qFromUnaligned<quint32>(p);
}

void putNative32(char* p, quint32 v)
{
    qToUnaligned(v, p);
}

void putNative16(char* p, quint16 v)
{
    qToUnaligned(v, p);
}

// The IPv4 address of an inet_diag_sockid address field (four big-endian
// words), also when an IPv6 socket carries it IPv4-mapped.
std::optional<quint32> ipv4Of(quint8 family, const char* words)
{
    const quint32 w0 = qFromBigEndian<quint32>(words);
    if (family == AfInet)
        return w0;
    if (family != AfInet6)
        return std::nullopt;
    const quint32 w1 = qFromBigEndian<quint32>(words + 4);
    const quint32 w2 = qFromBigEndian<quint32>(words + 8);
    const quint32 w3 = qFromBigEndian<quint32>(words + 12);
    if (w0 == 0 && w1 == 0 && w2 == 0xffff)
        return w3;
    if (w0 == 0 && w1 == 0 && w2 == 0 && w3 == 0)
        return 0; // the any address of a dual-stack listener
    return std::nullopt;
}

bool isIpv6Loopback(const char* words)
{
    static const char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return memcmp(words, loopback, 16) == 0;
}

bool isIpv6Any(const char* words)
{
    static const char any[16] = {};
    return memcmp(words, any, 16) == 0;
}

bool matches(const char* message, const SockDiag::SocketMatch& match)
{
    const quint8 family = quint8(message[0]);
    const char* id = message + SockIdAt;
    const quint16 sport = qFromBigEndian<quint16>(id);
    const quint16 dport = qFromBigEndian<quint16>(id + 2);
    if (match.ipv6Loopback) {
        const bool listener = match.dport == 0;
        if (family != AfInet6 || sport != match.sport || dport != match.dport)
            return false;
        if (listener)
            return (isIpv6Loopback(id + 4) || isIpv6Any(id + 4)) && isIpv6Any(id + 20);
        return isIpv6Loopback(id + 4) && isIpv6Loopback(id + 20);
    }
    const std::optional<quint32> src = ipv4Of(family, id + 4);
    const std::optional<quint32> dst = ipv4Of(family, id + 20);
    if (!src || !dst || sport != match.sport || dport != match.dport || *dst != match.dst)
        return false;
    // A listener on the any address holds the port for every address.
    return *src == match.src || (match.dst == 0 && match.dport == 0 && *src == 0);
}

} // namespace

namespace SockDiag
{

QByteArray request(const SocketMatch& match, quint32 sequence, bool listeners)
{
    char p[RequestSize] = {};
    putNative32(p, RequestSize);
    putNative16(p + 4, SockDiagByFamily);
    putNative16(p + 6, listeners ? quint16(NlmFRequest | NlmFDump) : NlmFRequest);
    putNative32(p + 8, sequence);
    char* body = p + HeaderSize;
    body[0] = char(match.ipv6Loopback ? AfInet6 : AfInet);
    body[1] = char(IpprotoTcp);
    putNative32(body + 4, listeners ? 1u << TcpListenState : 0xffffffffu);
    char* id = body + 8;
    if (!listeners) {
        qToBigEndian<quint16>(match.sport, id);
        qToBigEndian<quint16>(match.dport, id + 2);
        if (match.ipv6Loopback) {
            id[4 + 15] = 1;
            id[20 + 15] = 1;
        } else {
            qToBigEndian<quint32>(match.src, id + 4);
            qToBigEndian<quint32>(match.dst, id + 20);
        }
    }
    // INET_DIAG_NOCOOKIE: no cookie to check.
    putNative32(id + 40, 0xffffffffu);
    putNative32(id + 44, 0xffffffffu);
    return QByteArray(p, RequestSize);
}

namespace
{
// Walks the messages of one datagram that answer `sequence`; each socket
// message goes to `onSocket`.
template <typename OnSocket>
void walk(const QByteArray& datagram, quint32 sequence, bool* done, int* error, OnSocket onSocket)
{
    const char* data = datagram.constData();
    const int size = datagram.size();
    int at = 0;
    while (size - at >= HeaderSize) {
        const quint32 length = native32(data + at);
        const quint16 type = qFromUnaligned<quint16>(data + at + 4);
        const quint32 seq = native32(data + at + 8);
        if (length < quint32(HeaderSize) || length > quint32(size - at))
            break; // a truncated or corrupt message ends the datagram
        const char* body = data + at + HeaderSize;
        const int bodySize = int(length) - HeaderSize;
        if (seq == sequence) {
            if (type == NlmsgDone) {
                *done = true;
            } else if (type == NlmsgError) {
                *done = true;
                if (bodySize >= 4) {
                    // The kernel sends -errno; a forged INT_MIN has no positive twin.
                    const qint64 code = qint32(native32(body));
                    *error = int(qMin<qint64>(code < 0 ? -code : code, std::numeric_limits<int>::max()));
                }
            } else if (type == SockDiagByFamily && bodySize >= DiagMessageSize) {
                onSocket(body);
            }
        }
        // Messages are aligned to 4 bytes.
        const quint32 next = (length + 3) & ~quint32(3);
        if (next > quint32(size - at))
            break;
        at += int(next);
    }
}

// A listener that a connection to 127.0.0.1 or ::1 reaches.
bool isLoopbackListener(const char* message, quint16 port)
{
    const quint8 family = quint8(message[0]);
    const char* id = message + SockIdAt;
    if (qFromBigEndian<quint16>(id) != port || qFromBigEndian<quint16>(id + 2) != 0)
        return false;
    if (family == AfInet6 && isIpv6Loopback(id + 4))
        return true;
    const std::optional<quint32> src = ipv4Of(family, id + 4);
    return src && (*src == 0x7F000001u || *src == 0);
}
} // namespace

Reply parse(const QByteArray& datagram, quint32 sequence, const SocketMatch& match)
{
    Reply reply;
    walk(datagram, sequence, &reply.done, &reply.error, [&](const char* body) {
        if (!reply.uid && matches(body, match))
            reply.uid = native32(body + UidAt);
    });
    return reply;
}

ListenerReply parseLoopbackListeners(const QByteArray& datagram, quint32 sequence, quint16 port)
{
    ListenerReply reply;
    walk(datagram, sequence, &reply.done, &reply.error, [&](const char* body) {
        if (isLoopbackListener(body, port)) {
            Listener listener;
            listener.uid = native32(body + UidAt);
            listener.inode = native32(body + InodeAt);
            listener.ipv6 = quint8(body[0]) == AfInet6;
            listener.any = listener.ipv6 ? isIpv6Any(body + SockIdAt + 4)
                                         : qFromBigEndian<quint32>(body + SockIdAt + 4) == 0;
            reply.listeners.append(listener);
        }
    });
    return reply;
}

} // namespace SockDiag
