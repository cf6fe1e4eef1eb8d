// The web bridge under attack on its real port, inside the network lab's own
// loopback: another local user, an oversized message, a connection flood.
#include "../common/collectinglogger.h"
#include "../common/otheruser.h"
#include "../common/timescale.h"
#include "webchannelclient.h"

#include "camlinq.h"
#include "tests/common/uihooks.h"

#include "tests/common/fakesearchbackend.h"

#include "web/webconnectiongate.h"

#include <QApplication>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace
{

const quint16 bridgePort = 15248;
const QUrl bridgeUrl("ws://127.0.0.1:15248");
const QString statusRequest = R"({"cmd_type":"Message","payload":{"name":"Status"}})";
const QString updateListRequest = R"({"cmd_type":"Control","payload":{"name":"UpdateDeviceList"}})";
const QString statusReply =
    R"({"cmd_type":"Message","payload":{"name":"Status","params":{"Status":"Visca_Bind_Success"},"result":"Success"}})";

// System calls only: these run in a forked child as the other user.
// `receiveBuffer` > 0: a fixed receive buffer, so the kernel cannot take in
// megabytes for a reader that never reads (its autotuning goes up to tcp_rmem).
int connectLoopback(quint16 port, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd >= 0 && receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// 0: the server closed the connection without upgrading it; 3: upgraded; 2: neither in time.
int tryHandshake()
{
    static const char request[] = "GET / HTTP/1.1\r\nHost: 127.0.0.1:15248\r\nUpgrade: websocket\r\n"
                                  "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                  "Sec-WebSocket-Version: 13\r\n\r\n";
    const int fd = connectLoopback(bridgePort);
    if (fd < 0)
        return 0; // not even connected
    ::send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
    char head[16] = {};
    pollfd p{fd, POLLIN, 0};
    int result = 2;
    // poll() also wakes when the server closes. recv() then gives 0, or -1 after a reset, and both
    // lead to result 0.
    if (::poll(&p, 1, 3000) > 0) {
        const ssize_t n = ::recv(fd, head, sizeof head - 1, 0);
        // "HTTP/1.1 101" is 12 characters, and recv() takes at most 15, enough to see the status
        // code. An answer with another code, such as 403, gives 0 as well.
        result = n > 12 && ::memcmp(head, "HTTP/1.1 101", 12) == 0 ? 3 : 0;
    }
    ::close(fd);
    return result;
}

// Opens `count` connections and holds them; 0 when the server closed every
// one within 3 s.
int floodAndCountClosed(int count)
{
    // A fixed array keeps the child off the heap and caps the flood at 512; the caller asks for
    // 400.
    int fds[512];
    int open = 0;
    for (int i = 0; i < count && i < 512; ++i) {
        const int fd = connectLoopback(bridgePort);
        if (fd >= 0)
            fds[open++] = fd;
    }
    int closed = 0;
    char byte;
    for (int round = 0; round < 300 && closed < open; ++round) {
        // Counted from zero in each round, because a closed connection keeps reporting its end and
        // would otherwise be added again. 300 rounds with 10 ms pauses make up the 3 s.
        closed = 0;
        for (int i = 0; i < open; ++i) {
            pollfd p{fds[i], POLLIN, 0};
            // The zero timeout keeps one quiet connection from holding up the others. MSG_PEEK
            // leaves data in place, so a connection with an unread byte gives 1 and counts as
            // open, while 0 or an error counts as closed.
            if (::poll(&p, 1, 0) > 0 && ::recv(fds[i], &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)
                ++closed;
        }
        ::usleep(10000);
    }
    for (int i = 0; i < open; ++i)
        ::close(fds[i]);
    return closed == open ? 0 : 1;
}

// Listens as the other user on address:port (an IPv6 text for AF_INET6)
// until `release` is closed; writes a byte to `ready` once listening.
int listenAndHold(int family, const char* address, quint16 port, int ready, int release)
{
    const int fd = ::socket(family, SOCK_STREAM, 0);
    sockaddr_storage at{};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto& in = reinterpret_cast<sockaddr_in&>(at);
        in.sin_family = AF_INET;
        in.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &in.sin_addr);
        length = sizeof in;
    } else {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(at);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        ::inet_pton(AF_INET6, address, &in6.sin6_addr);
        length = sizeof in6;
    }
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&at), length) != 0 || ::listen(fd, 4) != 0)
        return 1;
    ::write(ready, "x", 1);
    // Held until the test closes its end (or 20 s).
    pollfd p{release, POLLIN, 0};
    ::poll(&p, 1, 20000);
    return 0;
}

// The other user holds a listener while `body` runs; the other user's exit status.
struct HeldByOtherUser {
    pid_t pid = -1;
    int toChild[2] = {-1, -1};
    bool listening = false;
    HeldByOtherUser(int family, const char* address, quint16 port)
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(toChild) != 0)
            return;
        const int readyOut = ready[1], release = toChild[0], ours = toChild[1];
        pid = OtherUser::start([=] {
            ::close(ours); // else the release never comes
            return listenAndHold(family, address, port, readyOut, release);
        });
        ::close(ready[1]);
        ::close(toChild[0]);
        char byte = 0;
        pollfd p{ready[0], POLLIN, 0};
        listening = ::poll(&p, 1, 5000) == 1 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    int release()
    {
        ::close(toChild[1]);
        toChild[1] = -1;
        const int status = OtherUser::wait(pid, 5000);
        pid = -1;
        return status;
    }
    // A check that failed before the release: the child (which holds copies
    // of this process's sockets, the bridge's among them) must not outlive it.
    ~HeldByOtherUser()
    {
        if (pid > 0)
            release();
    }
};

// A client frame with an all-zero mask, so the payload goes as it is.
QByteArray frame(quint8 opcode, bool fin, qint64 announced, const QByteArray& payload)
{
    // The header carries the announced length whatever the size of payload, so a caller can
    // announce 100 MiB, pass no payload and stream the bytes afterwards.
    QByteArray out;
    // The top bit marks the last frame of a message and the low bits hold the opcode: a complete
    // text frame starts with 0x81, an unfinished continuation with 0x00.
    out += char((fin ? 0x80 : 0) | opcode);
    // Lengths below 126 fit into the second byte; 126 and 127 there mean that 2 or 8 length bytes
    // follow, high byte first. A 60 KiB chunk is 61440, or 0xF000, and gives FE F0 00; 100 MiB
    // gives FF 00 00 00 00 06 40 00 00. The added 0x80 says that a mask follows, as the protocol
    // demands of clients.
    if (announced < 126) {
        out += char(0x80 | announced);
    } else if (announced <= 0xffff) {
        out += char(0x80 | 126);
        out += char(announced >> 8);
        out += char(announced & 0xff);
    } else {
        out += char(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            out += char((announced >> shift) & 0xff);
    }
    out += QByteArray(4, '\0');
    return out + payload;
}

// Reads the peak resident size of this process, which holds both the bridge and the test's
// sockets. The kernel gives it in kB: "VmHWM: 51200 kB" becomes 52428800. The peak does not fall
// when memory is freed, so the difference of two readings shows even a short rise. Gives -1 when
// there is no reading.
qint64 peakRssBytes()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// Waits with qWait and not with a blocking call, because the bridge runs in this same process and
// needs the event loop to deal with the connection.
bool waitConnected(QTcpSocket& socket)
{
    socket.connectToHost(QHostAddress::LocalHost, bridgePort);
    QElapsedTimer clock;
    clock.start();
    while (socket.state() != QAbstractSocket::ConnectedState && clock.elapsed() < 15000)
        QTest::qWait(5);
    return socket.state() == QAbstractSocket::ConnectedState;
}

} // namespace

class TestWebHostileLab : public QObject
{
    Q_OBJECT

    // Answers the window's boxes and calls in place of the desktop.
    UiHooks ui;

private:
    CaptureLogger* logger = nullptr;
    // Declared first: it outlives the windows.
    FakeSearchBackend searchBackend;
    // Null until otherUserRefusedOwnServed creates it. The tests after that one use it without a
    // check, so they cannot be run on their own.
    Camlinq* window = nullptr;

    QString otherUserRefusal() const
    {
        return QString("Refused a web bridge connection of user %1: only user %2 is served.")
            .arg(OtherUser::uid())
            .arg(::geteuid());
    }
    // False when the test cannot go on (it was skipped, or failed under CI).
    bool requireOtherUser()
    {
        const QString reason = OtherUser::unavailableReason();
        if (reason.isEmpty())
            return true;
        // qFail and qSkip only record the outcome and come back here; unlike the QFAIL and QSKIP
        // macros they do not leave the test function. Each caller therefore has to return when it
        // gets false.
        if (qEnvironmentVariable("CI") == "true")
            QTest::qFail(qPrintable(reason), __FILE__, __LINE__);
        else
            QTest::qSkip(qPrintable(reason), __FILE__, __LINE__);
        return false;
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariable("CAMLINQ_LAB") != "1")
            QFAIL("run inside tests/lab/lab.sh: the bridge binds its fixed port");
        logger = new CaptureLogger;
        FakeSearchBackend::Hooks hooks;
        hooks.startSearch = [](const QString&) {};
        hooks.querySearchList = [] { return searchInfoList(); };
        hooks.queryNetCardList = [] { return netCardInfoList(); };
        hooks.checkViscaStatus = [] { return 0; };
        searchBackend.hooks = hooks;
        ui.onInformation = [](const QString&, const QString&) {};
    }

    // Another user took the port first: the log says who.
    void portHeldByOtherUser()
    {
        if (!requireOtherUser())
            return;
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t holder = OtherUser::start([&ready] {
            ::close(ready[0]);
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_port = htons(bridgePort);
            at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 4) != 0)
                return 1;
            ::write(ready[1], "x", 1);
            // Held until the test is done with it (or 20 s).
            pollfd p{ready[1], POLLERR, 0};
            ::poll(&p, 1, 20000);
            return 0;
        });
        ::close(ready[1]);
        char byte = 0;
        pollfd p{ready[0], POLLIN, 0};
        QVERIFY(::poll(&p, 1, 5000) == 1 && ::read(ready[0], &byte, 1) == 1);
        logger->clear();
        QTest::ignoreMessage(QtCriticalMsg, "Failed to open web socket server.");
        {
            Camlinq blocked(&searchBackend);
            QVERIFY(!blocked.webServer());
        }
        ::close(ready[0]); // the holder's poll sees the pipe's far end go
        QCOMPARE(OtherUser::wait(holder, 5000), 0);
        QCOMPARE(logger->count("Failed to open web socket server."), 1);
        QCOMPARE(logger->count(QString("The web bridge port 15248 is held by user %1 (another user).")
                                   .arg(OtherUser::uid())),
                 1);
        // And by which process: root sees every process's sockets.
        QCOMPARE(logger->countStartingWith(
                     QString("The web bridge port 15248 on 127.0.0.1 is held by process %1 ").arg(holder)),
                 1);
    }

    // Another user took [::1]:15248 first: the bridge runs on 127.0.0.1, and
    // the log names who holds ::1, by user and process.
    void ipv6PortHeldByOtherUser()
    {
        if (!requireOtherUser())
            return;
        HeldByOtherUser holder(AF_INET6, "::1", bridgePort);
        QVERIFY(holder.listening);
        const pid_t holderPid = holder.pid;
        logger->clear();
        {
            Camlinq window(&searchBackend);
            QVERIFY(window.webServer());
            QVERIFY(!window.webListener()->listensIpv6Loopback());
        }
        QCOMPARE(holder.release(), 0);
        QCOMPARE(logger->countStartingWith("Failed to open the web bridge on [::1]:15248: "), 1);
        QCOMPARE(logger->count(QString("The web bridge port 15248 on ::1 is held by user %1 (another user).")
                                   .arg(OtherUser::uid())),
                 1);
        QCOMPARE(logger->countStartingWith(
                     QString("The web bridge port 15248 on ::1 is held by process %1 ").arg(holderPid)),
                 1);
    }

    // A page another user serves on a loopback port, opened in this user's
    // browser, gets nothing; a page on a port of this user's gets the channel.
    void otherUsersLoopbackPageRefused_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QString>("listenAddress");
        QTest::addColumn<int>("port"); // one per row: the later page keeps serving it
        QTest::addColumn<QString>("origin");
        QTest::newRow("127.0.0.1") << int(AF_INET) << "127.0.0.1" << 9991 << "http://127.0.0.1:9991";
        QTest::newRow("localhost, any address")
            << int(AF_INET) << "0.0.0.0" << 9992 << "http://localhost:9992";
        QTest::newRow("[::1]") << int(AF_INET6) << "::1" << 9993 << "http://[::1]:9993";
        QTest::newRow("dual-stack any address") << int(AF_INET6) << "::" << 9994 << "http://127.0.0.1:9994";
    }
    void otherUsersLoopbackPageRefused()
    {
        if (!requireOtherUser())
            return;
        QFETCH(int, family);
        QFETCH(QString, listenAddress);
        QFETCH(int, port);
        QFETCH(QString, origin);
        Camlinq window(&searchBackend, ui);
        QVERIFY(window.webServer());
        HeldByOtherUser holder(family, listenAddress.toLatin1().constData(), quint16(port));
        QVERIFY(holder.listening);
        logger->clear();
        {
            WebChannelClient foreign(origin);
            QVERIFY(!foreign.open(bridgeUrl, 3000));
            QVERIFY(foreign.texts.isEmpty());
        }
        QCOMPARE(logger->count("Refused a web page connection from origin " + origin + "."), 1);
        QCOMPARE(holder.release(), 0);

        // A port this user serves: the page is the user's own.
        WebChannelClient own("http://127.0.0.1:8000");
        QVERIFY(own.open(bridgeUrl));
        own.call(statusRequest);
        QCOMPARE(own.nextText(), statusReply);
        // And once the other user is gone, the same origin is this user's to serve.
        WebChannelClient later(origin);
        QVERIFY(later.open(bridgeUrl));
    }

    void otherUserRefusedOwnServed()
    {
        window = new Camlinq(&searchBackend, ui);
        QVERIFY(window->webServer());
        // Both loopback addresses are ours.
        QVERIFY(window->webListener()->listensIpv6Loopback());
        {
            WebChannelClient overIpv6("http://[::1]:0");
            QVERIFY(overIpv6.open(QUrl("ws://[::1]:15248")));
            overIpv6.call(statusRequest);
            QCOMPARE(overIpv6.nextText(), statusReply);
        }
        if (!requireOtherUser())
            return;
        logger->clear();
        for (int attempt = 0; attempt < 2; ++attempt) {
            const pid_t child = OtherUser::start(tryHandshake);
            QCOMPARE(OtherUser::wait(child, 8000), 0);
        }
        // Over ::1 too: the other user connects and is closed before any byte.
        const pid_t overIpv6 = OtherUser::start([] {
            const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
            sockaddr_in6 to{};
            to.sin6_family = AF_INET6;
            to.sin6_port = htons(bridgePort);
            to.sin6_addr = in6addr_loopback;
            if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
                return 1;
            char byte;
            pollfd p{fd, POLLIN, 0};
            // Closed at once: the read sees the end (0) or a reset.
            return ::poll(&p, 1, 3000) == 1 && ::recv(fd, &byte, 1, 0) <= 0 ? 0 : 2;
        });
        QCOMPARE(OtherUser::wait(overIpv6, 8000), 0);
        QCOMPARE(logger->count(otherUserRefusal()), 1);

        // The user's own page keeps the channel.
        WebChannelClient page("http://127.0.0.1:8000");
        QVERIFY(page.open(bridgeUrl));
        page.call(statusRequest);
        QCOMPARE(page.nextText(), statusReply);
        QCOMPARE(window->webListener()->connectionCount(), 1);
    }

    void oversizedMessageClosedWith1009_data()
    {
        QTest::addColumn<bool>("fragmented");
        QTest::newRow("1 GiB message in 60 KiB fragments") << true;
        QTest::newRow("one frame announcing 100 MiB") << false;
    }
    void oversizedMessageClosedWith1009()
    {
        QFETCH(bool, fragmented);
        WebChannelClient bystander("http://127.0.0.1:8000");
        QVERIFY(bystander.open(bridgeUrl));

        QTcpSocket socket;
        QVERIFY(waitConnected(socket));
        socket.write(
            "GET / HTTP/1.1\r\nHost: 127.0.0.1:15248\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        QByteArray in;
        QTRY_VERIFY_WITH_TIMEOUT((in += socket.readAll()).contains("\r\n\r\n"), 15000);
        QVERIFY(in.startsWith("HTTP/1.1 101"));
        in = in.mid(in.indexOf("\r\n\r\n") + 4);

        // Taken as it arrives: the server closes with our data still unread, the
        // reset that follows closes this socket, and whatever Qt had buffered
        // but nobody had read by then would be gone with it.
        connect(&socket, &QTcpSocket::readyRead, this, [&socket, &in] { in += socket.readAll(); });
        const qint64 idlePeak = peakRssBytes();
        const QByteArray chunk(60 * 1024, 'a');
        const qint64 limit = fragmented ? (qint64(1) << 30) : 100 * 1024 * 1024;
        qint64 sent = 0;
        int frames = 0;
        QElapsedTimer clock;
        clock.start();
        if (!fragmented)
            socket.write(frame(0x1, true, limit, QByteArray()));
        // Bounded in bytes and time; stops as soon as the server has closed.
        while (sent < limit && clock.elapsed() < 30000 && !in.startsWith('\x88') &&
               socket.state() == QAbstractSocket::ConnectedState) {
            if (socket.bytesToWrite() < 512 * 1024) {
                socket.write(fragmented ? frame(frames == 0 ? 0x1 : 0x0, false, chunk.size(), chunk) : chunk);
                sent += chunk.size();
                ++frames;
            }
            QTest::qWait(socket.bytesToWrite() < 512 * 1024 ? 0 : 1);
        }
        if (socket.isOpen())
            in += socket.readAll();
        QVERIFY2(in.startsWith('\x88') && in.size() >= 4,
                 qPrintable(QString("no close frame after %1 bytes").arg(sent)));
        QCOMPARE(uchar(in[2]) << 8 | uchar(in[3]), 1009);
        QVERIFY2(sent < 64 * 1024 * 1024, qPrintable(QString::number(sent)));
        const qint64 growth = peakRssBytes() - idlePeak;
        qInfo("peak resident memory grew by %.1f MB", double(growth) / (1024 * 1024));
        QVERIFY2(growth < 50 * 1024 * 1024, qPrintable(QString("peak grew by %1 bytes").arg(growth)));

        // The other page was not disturbed.
        bystander.call(statusRequest);
        QCOMPARE(bystander.nextText(), statusReply);
    }

    // Idle and half-finished handshakes: beyond the cap refused at once,
    // the rest dropped after 5 s; the page already served keeps working.
    void connectionFloodCappedAndTimedOut()
    {
        WebChannelClient page("http://127.0.0.1:8000");
        QVERIFY(page.open(bridgeUrl));
        logger->clear();
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 100; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            // A refused one may be closed again before this loop looks.
            bool connected = false;
            connect(idle.back().get(), &QTcpSocket::connected, this, [&connected] { connected = true; });
            idle.back()->connectToHost(QHostAddress::LocalHost, bridgePort);
            QTRY_VERIFY_WITH_TIMEOUT(connected, 15000);
            // Every second socket sends half a request and the others send nothing, so the timeout
            // has to catch both kinds.
            if (i % 2)
                idle.back()->write("GET / HTTP/1.1\r\nHost: 127.0.0.1:15248\r\n"); // never finished
        }
        auto stillOpen = [&idle] {
            int open = 0;
            for (const auto& s : idle)
                open += s->state() == QAbstractSocket::ConnectedState;
            return open;
        };
        // The page opened above already holds one of the peer's places. With 32 per peer, 31 of
        // the 100 sockets stay open and 69 are refused.
        QTRY_COMPARE_WITH_TIMEOUT(stillOpen(), WebConnectionGate::maxPerPeer - 1, 3000);
        QVERIFY(window->webListener()->connectionCount() <= WebConnectionGate::maxConnections);
        QCOMPARE(logger->count("Refused web bridge connections beyond 64 in all or 32 of one peer."), 1);
        page.call(statusRequest);
        QCOMPARE(page.nextText(), statusReply);

        QTRY_COMPARE_WITH_TIMEOUT(stillOpen(), 0, 20000);
        // The clock started before the first connection, so a shorter time would mean that sockets
        // were dropped before their timeout; 500 ms are allowed for timer slack.
        QVERIFY2(clock.elapsed() >= WebConnectionGate::handshakeTimeoutMs - 500,
                 qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(page.socket.state(), QAbstractSocket::ConnectedState);
        // A new client gets in, which shows that the dropped connections gave their places back.
        // With the first page that makes the two counted below.
        WebChannelClient later("http://localhost:9000");
        QVERIFY(later.open(bridgeUrl));
        // Nothing of the closed connections is kept.
        QTRY_VERIFY_WITH_TIMEOUT(window->webListener()->findChildren<QTcpSocket*>().size() <= 2, 15000);
        QCOMPARE(window->webListener()->connectionCount(), 2);
    }

    void otherUserFloodRefusedAtOnce()
    {
        if (!requireOtherUser())
            return;
        WebChannelClient page("http://127.0.0.1:8000");
        QVERIFY(page.open(bridgeUrl));
        const pid_t child = OtherUser::start([] { return floodAndCountClosed(400); });
        QCOMPARE(OtherUser::wait(child, 20000), 0);
        // 400 connections exceed both caps of the gate, yet the count stays at the page alone:
        // those of another user take up no place.
        QCOMPARE(window->webListener()->connectionCount(), 1);
        page.call(statusRequest);
        QCOMPARE(page.nextText(), statusReply);
        // Rests on the test order: the log was last cleared in connectionFloodCappedAndTimedOut,
        // after the one line for this user had been written.
        QCOMPARE(logger->count(otherUserRefusal()), 0); // logged once, earlier
    }

    // A page that asks for device lists and never reads them: its connection
    // is closed once the unread answers pass the cap, the program stays small
    // and the other page is served. Requests while a list is on its way join
    // it, so the page asks in two waves, each answered by one list.
    void nonReadingPageClosedPastTheCap()
    {
        searchInfoList many;
        for (int i = 0; i < 60000; ++i) {
            auto row = searchInfoPtr::create();
            row->name = QString("Camera %1 of a long row of cameras").arg(i);
            row->model = "CL-200";
            row->ip = QString("10.77.%1.%2").arg(i / 250).arg(i % 250 + 1);
            row->mac =
                QString("00:1a:2b:3c:%1:%2").arg(i / 256, 2, 16, QChar('0')).arg(i % 256, 2, 16, QChar('0'));
            many.append(row);
        }
        const auto savedList = searchBackend.hooks.querySearchList;
        searchBackend.hooks.querySearchList = [many] { return many; };
        WebChannelClient page("http://127.0.0.1:8000");
        QVERIFY(page.open(bridgeUrl));
        const int method = page.receiveTextIndex();
        const int signal = page.sendTextIndex();
        QVERIFY(method >= 0 && signal >= 0);
        // Gone while the lists are written: what grows is the program's, not this page's copy.
        page.socket.close();

        auto requests = [method](int firstId) {
            QByteArray out;
            for (int i = 0; i < 10; ++i) {
                const QJsonObject invoke{{"type", 6},
                                         {"object", "core"},
                                         {"method", method},
                                         {"args", QJsonArray{updateListRequest}},
                                         {"id", firstId + i}};
                const QByteArray call = QJsonDocument(invoke).toJson(QJsonDocument::Compact);
                out += frame(0x1, true, call.size(), call);
            }
            return out;
        };
        QByteArray first =
            "GET / HTTP/1.1\r\nHost: 127.0.0.1:15248\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
        const QByteArray init =
            QJsonDocument(QJsonObject{{"type", 3}, {"id", 0}}).toJson(QJsonDocument::Compact);
        // Each page has a channel of its own: the answers come once it connects to them.
        const QByteArray listen =
            QJsonDocument(QJsonObject{{"type", 7}, {"object", "core"}, {"signal", signal}})
                .toJson(QJsonDocument::Compact);
        first += frame(0x1, true, init.size(), init) + frame(0x1, true, listen.size(), listen) + requests(1);
        const QByteArray second = requests(11);
        int release[2];
        QCOMPARE(::pipe(release), 0);
        const pid_t reader = ::fork();
        if (reader == 0) {
            ::close(release[1]);
            const int fd = connectLoopback(bridgePort, 64 * 1024);
            if (fd < 0 || ::send(fd, first.constData(), size_t(first.size()), MSG_NOSIGNAL) != first.size())
                ::_exit(1);
            // Never reads. A byte on the pipe: the second wave; its end: done (or 60 s).
            pollfd p{release[0], POLLIN, 0};
            char byte = 0;
            if (::poll(&p, 1, 60000) > 0 && ::read(release[0], &byte, 1) == 1)
                ::send(fd, second.constData(), size_t(second.size()), MSG_NOSIGNAL);
            ::poll(&p, 1, 60000);
            ::_exit(0);
        }
        ::close(release[0]);
        logger->clear();
        const qint64 idlePeak = peakRssBytes();
        // One list is some 12 MB, a little of it taken by the kernel's buffers:
        // under the cap. The second one passes it.
        QTRY_COMPARE_WITH_TIMEOUT(logger->countStartingWith("Send device list to web."), 1,
                                  20000 * kTestTimeScale);
        QCOMPARE(logger->countStartingWith("Closed a web page connection that does not read its answers"), 0);
        QCOMPARE(::write(release[1], "x", 1), ssize_t(1));
        QTRY_COMPARE_WITH_TIMEOUT(
            logger->countStartingWith("Closed a web page connection that does not read its answers"), 1,
            25000 * kTestTimeScale);
        const qint64 growth = peakRssBytes() - idlePeak;
        qInfo("peak resident memory grew by %.1f MB", double(growth) / (1024 * 1024));
        ::close(release[1]);
        QCOMPARE(OtherUser::wait(reader, 5000), 0);
        // What stays queued is capped; the lists are written straight out as
        // text, and the two of this size cost some 140 MB at the peak (the
        // channel's message and the socket's copies included).
        QVERIFY2(growth < qint64(200) * 1024 * 1024 * kTestMemoryScale,
                 qPrintable(QString("peak grew by %1 bytes").arg(growth)));
        WebChannelClient other("http://127.0.0.1:8000");
        QVERIFY(other.open(bridgeUrl));
        other.call(statusRequest);
        QCOMPARE(other.nextText(), statusReply);
        searchBackend.hooks.querySearchList = savedList;
    }

    // The window goes first, while the backend's hooks and the logger it may still use are there;
    // the logger goes last.
    void cleanupTestCase()
    {
        delete window;
        searchBackend.hooks = {};
        ui.onInformation = {};
        delete logger;
    }
};

// The application is built before the fixture and destroyed after it, so the fixture's members
// never exist without one.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestWebHostileLab test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webhostile_lab.moc"
