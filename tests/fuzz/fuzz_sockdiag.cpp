// The socket-diagnostics reply reader on arbitrary datagrams. Bytes 0-12 name
// the socket looked for (src, sport, dst, dport, sequence low byte); the rest
// is the kernel's datagram. Properties: a uid is only ever read from the
// datagram itself; a well-formed answer for the socket, put before any
// datagram, is the one found; the same for the loopback listeners of a port.

#include "fuzzcheck.h"

#include "web/sockdiag.h"

#include <QtEndian>

namespace
{

// The kernel's answer naming `match` with `uid`, as one message.
QByteArray answer(const SockDiag::SocketMatch& match, quint32 sequence, quint32 uid)
{
    char m[SockDiag::HeaderSize + SockDiag::DiagMessageSize] = {};
    qToUnaligned<quint32>(sizeof m, m);
    qToUnaligned<quint16>(20, m + 4); // SOCK_DIAG_BY_FAMILY
    qToUnaligned<quint32>(sequence, m + 8);
    char* body = m + SockDiag::HeaderSize;
    body[0] = 2; // AF_INET
    qToBigEndian<quint16>(match.sport, body + 4);
    qToBigEndian<quint16>(match.dport, body + 6);
    qToBigEndian<quint32>(match.src, body + 8);
    qToBigEndian<quint32>(match.dst, body + 24);
    qToUnaligned<quint32>(uid, body + 64);
    return QByteArray(m, sizeof m);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 13)
        return 0;
    const char* p = reinterpret_cast<const char*>(data);
    SockDiag::SocketMatch match;
    match.src = qFromBigEndian<quint32>(p);
    match.sport = qFromBigEndian<quint16>(p + 4);
    match.dst = qFromBigEndian<quint32>(p + 6);
    match.dport = qFromBigEndian<quint16>(p + 10);
    const quint32 sequence = quint8(p[12]);
    const QByteArray datagram(p + 13, int(size - 13));

    FUZZ_CHECK(SockDiag::request(match, sequence, false).size() == SockDiag::RequestSize);
    const SockDiag::Reply reply = SockDiag::parse(datagram, sequence, match);
    if (reply.uid) {
        char bytes[4];
        qToUnaligned<quint32>(*reply.uid, bytes);
        FUZZ_CHECK(datagram.contains(QByteArray(bytes, 4)));
    }
    // The first answer naming the socket counts, whatever follows it.
    const SockDiag::Reply found = SockDiag::parse(answer(match, sequence, 4242) + datagram, sequence, match);
    FUZZ_CHECK(found.uid && *found.uid == 4242);

    // The loopback listeners of a port: each uid found is read from the
    // datagram, and a listener on 127.0.0.1 put first is among them.
    const SockDiag::ListenerReply listeners =
        SockDiag::parseLoopbackListeners(datagram, sequence, match.sport);
    for (const SockDiag::Listener& listener : listeners.listeners) {
        char bytes[4];
        qToUnaligned<quint32>(listener.uid, bytes);
        FUZZ_CHECK(datagram.contains(QByteArray(bytes, 4)));
    }
    SockDiag::SocketMatch listening;
    listening.src = 0x7F000001;
    listening.sport = match.sport;
    const SockDiag::ListenerReply first =
        SockDiag::parseLoopbackListeners(answer(listening, sequence, 4343) + datagram, sequence, match.sport);
    FUZZ_CHECK(!first.listeners.isEmpty() && first.listeners.first().uid == 4343);
    return 0;
}
