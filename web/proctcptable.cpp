#include "web/proctcptable.h"

#include <QList>
#include <QtEndian>

#include <cstring>

namespace
{

// "0100007F:3B90" (tcp) or 32 hex digits and a port (tcp6). The kernel
// prints each address word as the host-order value of its network-order
// bytes.
bool parseEndpoint(const QByteArray& text, quint32* address, quint16* port)
{
    const int colon = text.indexOf(':');
    if (colon != 8 && colon != 32)
        return false;
    bool ok = false;
    const uint p = text.mid(colon + 1).toUInt(&ok, 16);
    if (!ok || p > 0xffff || text.size() - colon - 1 != 4)
        return false;
    quint32 words[4] = {};
    const int count = colon / 8;
    for (int i = 0; i < count; ++i) {
        const quint32 printed = text.mid(i * 8, 8).toUInt(&ok, 16);
        if (!ok)
            return false;
        words[i] = qFromBigEndian<quint32>(printed);
    }
    if (count == 1) {
        *address = words[0];
    } else if (words[0] == 0 && words[1] == 0 && (words[2] == 0xffff || (words[2] == 0 && words[3] == 0))) {
        *address = words[3];
    } else {
        return false; // a real IPv6 address is never one of ours
    }
    *port = quint16(p);
    return true;
}

// The local address of a listener line as its 16 network-order bytes (an
// IPv4 address in the first 4 with `ipv6` false).
bool parseRawEndpoint(const QByteArray& text, char bytes[16], bool* ipv6, quint16* port)
{
    const int colon = text.indexOf(':');
    if ((colon != 8 && colon != 32) || text.size() - colon - 1 != 4)
        return false;
    bool ok = false;
    const uint p = text.mid(colon + 1).toUInt(&ok, 16);
    if (!ok)
        return false;
    memset(bytes, 0, 16);
    for (int i = 0; i < colon / 8; ++i) {
        const quint32 printed = text.mid(i * 8, 8).toUInt(&ok, 16);
        if (!ok)
            return false;
        // The kernel prints each word as the host-order value of its bytes.
        qToUnaligned(printed, bytes + 4 * i);
    }
    *ipv6 = colon == 32;
    *port = quint16(p);
    return true;
}

} // namespace

namespace ProcTcpTable
{

QVector<SockDiag::Listener> loopbackListeners(const QByteArray& table, quint16 port)
{
    static const char v6Loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const char mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '\xff', '\xff'};
    static const char zeros[16] = {};
    QVector<SockDiag::Listener> found;
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
        if (fields.size() < 10 || !fields[0].endsWith(':') || fields[3] != "0A")
            continue;
        char bytes[16];
        bool ipv6 = false;
        quint16 sport = 0;
        if (!parseRawEndpoint(fields[1], bytes, &ipv6, &sport) || sport != port)
            continue;
        const char* v4 = ipv6 ? bytes + 12 : bytes;
        const bool v4Form = !ipv6 || memcmp(bytes, mappedPrefix, 12) == 0 || memcmp(bytes, zeros, 12) == 0;
        const quint32 address = qFromBigEndian<quint32>(v4);
        const bool any = v4Form && address == 0;
        const bool reachable =
            (ipv6 && memcmp(bytes, v6Loopback, 16) == 0) || (v4Form && (address == 0x7F000001u || any));
        bool uidOk = false, inodeOk = false;
        const uint uid = fields[7].toUInt(&uidOk);
        const uint inode = fields[9].toUInt(&inodeOk);
        if (!reachable || !uidOk)
            continue;
        SockDiag::Listener listener;
        listener.uid = quint32(uid);
        listener.inode = inodeOk ? quint32(inode) : 0;
        listener.ipv6 = ipv6;
        listener.any = any;
        found.append(listener);
    }
    return found;
}

std::optional<quint32> findUid(const QByteArray& table, const SockDiag::SocketMatch& match)
{
    const bool listener = match.dst == 0 && match.dport == 0;
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid ...
        if (fields.size() < 8 || !fields[0].endsWith(':'))
            continue;
        quint32 src = 0, dst = 0;
        quint16 sport = 0, dport = 0;
        if (!parseEndpoint(fields[1], &src, &sport) || !parseEndpoint(fields[2], &dst, &dport))
            continue;
        if (sport != match.sport || dport != match.dport || dst != match.dst)
            continue;
        if (src != match.src && !(listener && src == 0))
            continue;
        bool ok = false;
        const uint uid = fields[7].toUInt(&ok);
        if (ok)
            return quint32(uid);
    }
    return std::nullopt;
}

} // namespace ProcTcpTable
