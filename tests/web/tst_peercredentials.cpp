// Who owns a loopback socket: the netlink and /proc readers on fixtures, and
// the kernel's answers for real sockets of this process.
#include "web/peercredentials.h"
#include "web/proctcptable.h"
#include "web/sockdiag.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <limits>

#include <unistd.h>

namespace
{

// Host byte order. v4() turns it into network order for the netlink fixtures, while the /proc
// fixtures spell the same address 0100007F.
const quint32 loopback = 0x7F000001;

// The match that the fixtures are tested against. src and sport are the far end, whose owner is
// wanted; dst and dport are the bridge's own end. With the two swapped, a lookup would report the
// owner of the bridge's socket instead.
SockDiag::SocketMatch peerOfBridge()
{
    SockDiag::SocketMatch match;
    match.src = loopback;
    match.sport = 40000;
    match.dst = loopback;
    match.dport = 15248;
    return match;
}

// nlmsghdr + inet_diag_msg, little-endian host, as the kernel writes them.
QByteArray diagAnswer(quint8 family, const QByteArray& src, quint16 sport, quint16 dport, quint32 uid,
                      quint32 seq = 1)
{
    // 88 bytes: a 16-byte header and a 72-byte body. Fields not set below stay zero, among them
    // the socket state, so no fixture built here tells a listener from a connection by its state.
    char m[16 + 72] = {};
    qToLittleEndian<quint32>(sizeof m, m);
    qToLittleEndian<quint16>(20, m + 4);
    qToLittleEndian<quint32>(seq, m + 8);
    char* body = m + 16;
    body[0] = char(family);
    // The ports and addresses of a diag message are in network order, unlike the header and the
    // uid around them. Port 40000 is therefore stored as the bytes 9c 40.
    qToBigEndian<quint16>(sport, body + 4);
    qToBigEndian<quint16>(dport, body + 6);
    // Copies 16 bytes whatever the family, so src must hold at least 16. v4() pads for this, and
    // the mapped addresses in the tests add up to 10 + 2 + 4.
    memcpy(body + 8, src.constData(), 16);
    memcpy(body + 24, src.constData(), 16); // the bridge's side is loopback too
    qToLittleEndian<quint32>(uid, body + 64);
    // The size is passed because the message is full of zero bytes, which would end a plain C
    // string.
    return QByteArray(m, sizeof m);
}

QByteArray v4(quint32 address)
{
    // An IPv4 address takes the first four bytes of the 16-byte address field and leaves the rest
    // zero: 7f 00 00 01, then twelve zeros.
    char out[16] = {};
    qToBigEndian(address, out);
    return QByteArray(out, 16);
}

} // namespace

// Most slots feed hand-made bytes or text to a parser and compare the owner found, with -1
// standing for none so that uid 0 stays a real answer. liveSockets() then puts the same questions
// to the running kernel, which shows that the fixtures' idea of the formats holds.
class TestPeerCredentials : public QObject
{
    Q_OBJECT

private slots:
    void requestBytes()
    {
        const QByteArray exact = SockDiag::request(peerOfBridge(), 7, false);
        QCOMPARE(exact.toHex(),
                 QByteArray("48000000140001000700000000000000" // len 72, SOCK_DIAG_BY_FAMILY, REQUEST, seq 7
                            "02060000ffffffff"                 // AF_INET, TCP, every state
                            "9c403b907f000001000000000000000000000000" // sport, dport, src
                            "7f000001000000000000000000000000"         // dst
                            "00000000ffffffffffffffff"));              // no interface, no cookie
        // Bytes 6 and 7 are the header's flags, 0x0301 in little-endian order. Bytes 20 to 23 are
        // the state mask, four bytes into the body: 0x400 is 1 << 10, and 10 is TCP_LISTEN.
        const QByteArray dump = SockDiag::request(peerOfBridge(), 8, true);
        QCOMPARE(dump.mid(6, 2).toHex(), QByteArray("0103"));      // REQUEST | DUMP
        QCOMPARE(dump.mid(20, 4).toHex(), QByteArray("00040000")); // listening sockets only
    }

    void parse_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<int>("uid"); // -1: none
        QTest::addColumn<bool>("done");
        QTest::addColumn<int>("error");
        const QByteArray mapped = QByteArray(10, '\0') + "\xff\xff" + v4(loopback).left(4);
        // A netlink error message: length 0x24 = 36, type 2 (NLMSG_ERROR), sequence 1, and the
        // code -2, which is -ENOENT. The 16 zero bytes added next stand where the kernel echoes
        // the request's header, making up the 36.
        QByteArray notFound = QByteArray::fromHex("24000000020000000100000000000000feffffff");
        notFound += QByteArray(16, '\0');
        QTest::newRow("the peer's socket")
            << diagAnswer(2, v4(loopback), 40000, 15248, 1000) << 1000 << false << 0;
        QTest::newRow("IPv4-mapped IPv6 peer")
            << diagAnswer(10, mapped, 40000, 15248, 1001) << 1001 << false << 0;
        QTest::newRow("another socket") << diagAnswer(2, v4(loopback), 40001, 15248, 7) << -1 << false << 0;
        // Sequence 9 where parse() is told to expect 1. Ports and address match, so the sequence
        // number alone must rule the answer out.
        QTest::newRow("another request's answer")
            << diagAnswer(2, v4(loopback), 40000, 15248, 7, 9) << -1 << false << 0;
        QTest::newRow("ENOENT") << notFound << -1 << true << 2;
        QByteArray lowest = notFound;
        // The code is reported with its sign turned, and -2147483648 has no positive int
        // counterpart. The expected result is the largest int, 2147483647.
        lowest.replace(16, 4, QByteArray::fromHex("00000080")); // INT_MIN, as no kernel sends it
        QTest::newRow("error code INT_MIN") << lowest << -1 << true << std::numeric_limits<int>::max();
        // The header still claims 88 bytes but 60 are there, and the uid would start at byte 80.
        // Nothing may be read past the end, and the cut is not reported as an error.
        QTest::newRow("cut short") << diagAnswer(2, v4(loopback), 40000, 15248, 5).left(60) << -1 << false
                                   << 0;
        // A bare 16-byte header whose length says 65535. Type and sequence number are right, so
        // the length check has to stop the parser.
        QTest::newRow("length beyond the datagram")
            << QByteArray::fromHex("ffff0000140000000100000000000000") << -1 << false << 0;
    }
    void parse()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(int, uid);
        QFETCH(bool, done);
        QFETCH(int, error);
        const SockDiag::Reply reply = SockDiag::parse(datagram, 1, peerOfBridge());
        QCOMPARE(reply.uid ? int(*reply.uid) : -1, uid);
        QCOMPARE(reply.done, done);
        QCOMPARE(reply.error, error);
    }

    // Every listener a loopback connection to a port reaches, with its owner.
    void loopbackListeners_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QList<int>>("uids");
        const QByteArray any(16, '\0');
        const QByteArray v6Loopback = QByteArray(15, '\0') + '\x01';
        const QByteArray mapped = QByteArray(10, '\0') + "\xff\xff" + v4(loopback).left(4);
        // Builds a listener from a connection's message: remote port 0 and a zeroed remote
        // address. The address has to be blanked at 16 + 24 because diagAnswer() writes src on
        // both sides.
        auto listener = [](quint8 family, const QByteArray& src, quint16 port, quint32 uid) {
            QByteArray m = diagAnswer(family, src, port, 0, uid);
            m.replace(16 + 24, 16, QByteArray(16, '\0')); // no remote end
            return m;
        };
        QTest::newRow("127.0.0.1") << listener(2, v4(loopback), 9999, 1001) << QList<int>{1001};
        QTest::newRow("0.0.0.0") << listener(2, any, 9999, 1002) << QList<int>{1002};
        QTest::newRow("::1") << listener(10, v6Loopback, 9999, 1003) << QList<int>{1003};
        QTest::newRow(":: (both families)") << listener(10, any, 9999, 1004) << QList<int>{1004};
        QTest::newRow("::ffff:127.0.0.1") << listener(10, mapped, 9999, 1005) << QList<int>{1005};
        // Two messages in one datagram. The parser must step over the first 88 bytes to reach the
        // second and keep their order; uid 0 counts as an owner like any other.
        QTest::newRow("two of them") << listener(2, v4(loopback), 9999, 0) +
                                            listener(10, v6Loopback, 9999, 1006)
                                     << QList<int>{0, 1006};
        QTest::newRow("another port") << listener(2, v4(loopback), 9998, 1007) << QList<int>{};
        QTest::newRow("a LAN address") << listener(2, v4(0x0A4D0001), 9999, 1008) << QList<int>{};
        QTest::newRow("127.0.0.2") << listener(2, v4(0x7F000002), 9999, 1009) << QList<int>{};
        QTest::newRow("a connection, not a listener")
            << diagAnswer(2, v4(loopback), 9999, 40000, 1010) << QList<int>{};
    }
    void loopbackListeners()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QList<int>, uids);
        QList<int> found;
        for (const SockDiag::Listener& l : SockDiag::parseLoopbackListeners(datagram, 1, 9999).listeners)
            found << int(l.uid);
        QCOMPARE(found, uids);
    }

    void procLoopbackListeners()
    {
        // The heading names tx_queue and rx_queue, and tr and tm->when, separately, but each pair
        // is one colon-joined field in the rows. The uid is thus the eighth field of a row,
        // although it is the tenth name here.
        const QByteArray head = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt "
                                "  uid  timeout inode\n";
        const QByteArray table =
            head + "   0: 0100007F:270F 00000000:0000 0A 0:0 0:0 0  1001 0 111\n" // 127.0.0.1:9999
                   "   1: 0100007F:270F 0100007F:9C40 01 0:0 0:0 0  1002 0 112\n" // a connection
                   "   2: 00000000000000000000000001000000:270F 00000000000000000000000000000000:0000 0A "
                   "0:0 0:0 0  1003 0 113\n"                                       // [::1]:9999
                   "   3: 0100000A:270F 00000000:0000 0A 0:0 0:0 0  1004 0 114\n"; // 10.0.0.1
        QList<int> uids;
        QList<quint32> inodes;
        for (const SockDiag::Listener& l : ProcTcpTable::loopbackListeners(table, 9999)) {
            uids << int(l.uid);
            inodes << l.inode;
        }
        QCOMPARE(uids, (QList<int>{1001, 1003}));
        QCOMPARE(inodes, (QList<quint32>{111, 113}));
    }

    void procTable_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<int>("uid");
        const QByteArray head =
            "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid\n";
        // A loopback connection has two rows, one from each end. This one is the bridge's, 3B90
        // being 15248, with uid 0; a lookup that ignored direction would return 0 instead of the
        // peer's 1000.
        const QByteArray ours =
            "   0: 0100007F:3B90 0100007F:9C40 01 00000000:00000000 00:00000000 00000000     0\n";
        const QByteArray peer =
            "   1: 0100007F:9C40 0100007F:3B90 01 00000000:00000000 00:00000000 00000000  1000\n";
        QTest::newRow("tcp") << head + ours + peer << 1000;
        QTest::newRow("only our side") << head + ours << -1;
        QTest::newRow("tcp6, mapped") << head + "   0: 0000000000000000FFFF00000100007F:9C40 "
                                                "0000000000000000FFFF00000100007F:3B90 01 0:0 0:0 0  1002\n"
                                      << 1002;
        QTest::newRow("garbage") << QByteArray("   0: zz:zz 0100007F:3B90 01 x x x 12\n") << -1;
    }
    void procTable()
    {
        QFETCH(QByteArray, table);
        QFETCH(int, uid);
        const std::optional<quint32> found = ProcTcpTable::findUid(table, peerOfBridge());
        QCOMPARE(found ? int(*found) : -1, uid);
    }

    // The kernel's answers for a real connection and listener of this process.
    void liveSockets()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(client.waitForConnected(3000));
        // The bridge's own end comes first here, the peer's second. SocketMatch below is the other
        // way round, with the peer as src.
        const std::optional<quint32> peer =
            PeerCredentials::connectionPeerUid(loopback, server.serverPort(), loopback, client.localPort());
        QVERIFY(peer);
        QCOMPARE(*peer, quint32(::geteuid()));
        const std::optional<quint32> holder = PeerCredentials::listenerUid(loopback, server.serverPort());
        QVERIFY(holder);
        QCOMPARE(*holder, quint32(::geteuid()));
        // One port further there is no connection to this server, so the lookup must find nothing
        // rather than a near match. The cast wraps 65535 to 0.
        QVERIFY(!PeerCredentials::connectionPeerUid(loopback, server.serverPort(), loopback,
                                                    quint16(client.localPort() + 1)));

        // The fallback reads the same answer from /proc.
        QFile table("/proc/net/tcp");
        QVERIFY(table.open(QIODevice::ReadOnly));
        SockDiag::SocketMatch match;
        match.src = loopback;
        match.sport = client.localPort();
        match.dst = loopback;
        match.dport = server.serverPort();
        const std::optional<quint32> fromProc = ProcTcpTable::findUid(table.readAll(), match);
        QVERIFY(fromProc);
        QCOMPARE(*fromProc, quint32(::geteuid()));
    }
};

// Qt's sockets need an application object but no display, which this main provides.
QTEST_GUILESS_MAIN(TestPeerCredentials)
#include "tst_peercredentials.moc"
