// The /proc/net/tcp reader on arbitrary text. Bytes 0-11 name the socket
// looked for (src, sport, dst, dport); the rest is the table. Properties: a
// uid found is written in the table; a line naming the socket, put first,
// is the one found.

#include "fuzzcheck.h"

#include "web/proctcptable.h"

#include <QtEndian>

namespace
{

QByteArray endpoint(quint32 address, quint16 port)
{
    // The kernel prints the network-order word as a host-order number.
    const quint32 printed = qToBigEndian(address);
    return QByteArray::number(printed, 16).toUpper().rightJustified(8, '0') + ':' +
           QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 12)
        return 0;
    const char* p = reinterpret_cast<const char*>(data);
    SockDiag::SocketMatch match;
    match.src = qFromBigEndian<quint32>(p);
    match.sport = qFromBigEndian<quint16>(p + 4);
    match.dst = qFromBigEndian<quint32>(p + 6);
    match.dport = qFromBigEndian<quint16>(p + 10);
    const QByteArray table(p + 12, int(size - 12));

    if (const std::optional<quint32> uid = ProcTcpTable::findUid(table, match))
        FUZZ_CHECK(table.contains(QByteArray::number(*uid)));

    const QByteArray line = "   0: " + endpoint(match.src, match.sport) + ' ' +
                            endpoint(match.dst, match.dport) +
                            " 01 00000000:00000000 00:00000000 00000000  4243        0 1 1 0 20 4 30 10 -1\n";
    const std::optional<quint32> first = ProcTcpTable::findUid(
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid\n" + line + table,
        match);
    FUZZ_CHECK(first && *first == 4243);
    return 0;
}
