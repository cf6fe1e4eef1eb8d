// The window's web bridge on its real address, inside the network lab's own
// loopback: who gets the channel, several pages, and the window's answers.
#include "../common/collectinglogger.h"
#include "webchannelclient.h"

#include "camlinq.h"
#include "tests/common/uihooks.h"

#include "tests/common/fakesearchbackend.h"

#include "search/searchmanager.h"
#include "search/viscastatus.h"
#include "web/webanalytic.h"
#include "web/webconnectiongate.h"
#include "web/websockettransport.h"
#include "webbridge/webbridgecontroller.h"

#include <QApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocketServer>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace
{

// The address is given as a number, so the tests do not depend on what localhost resolves to. The
// port is fixed.
const QUrl bridgeUrl("ws://127.0.0.1:15248");

// Builds the expected reply. params is inserted as raw JSON, so the caller supplies its braces or
// brackets and any quotes.
QString reply(const QString& cmdType, const QString& name, const QString& params)
{
    return QString(R"({"cmd_type":"%1","payload":{"name":"%2","params":%3,"result":"Success"}})")
        .arg(cmdType, name, params);
}

// ClosedWithoutChannel means that the upgrade was accepted and the connection then closed with
// code 1008. Channel means that the server answered the init message with a text frame. Anything
// else counts as Refused, even silence after an accepted upgrade.
enum class Outcome { Refused, ClosedWithoutChannel, Channel };

// Reads what has come in until `done` holds or the time is up; the server
// runs on this thread, so wait through the event loop.
QByteArray readUntil(QTcpSocket& socket, QByteArray data, const std::function<bool(const QByteArray&)>& done)
{
    QElapsedTimer clock;
    clock.start();
    // Also stops when the connection drops, since a refused handshake may end that way before
    // `done` holds. The read after the loop collects what arrived together with the disconnect.
    while (!done(data) && clock.elapsed() < 3000 && socket.state() == QAbstractSocket::ConnectedState) {
        QTest::qWait(10);
        data += socket.readAll();
    }
    return data + socket.readAll();
}

// One opening handshake written by hand, so Origin and Host can be anything;
// then the web channel's init message.
Outcome handshake(const QByteArray& origin, bool withOrigin, const QByteArray& host, QByteArray* status)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, 15248);
    QElapsedTimer clock;
    clock.start();
    // Waits through the event loop instead of waitForConnected(), because the server that has to
    // accept the connection runs on this same thread.
    while (socket.state() != QAbstractSocket::ConnectedState && clock.elapsed() < 3000)
        QTest::qWait(10);
    // The key is fixed, and the accept value the server derives from it is not checked; what
    // counts here is the status line and the first frame.
    QByteArray request = "GET / HTTP/1.1\r\nHost: " + host +
                         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    if (withOrigin)
        request += "Origin: " + origin + "\r\n";
    // The extra line end makes the blank line that closes the request. Without it the server would
    // go on waiting for headers.
    socket.write(request + "\r\n");
    const QByteArray head = readUntil(socket, {}, [](const QByteArray& d) { return d.contains("\r\n\r\n"); });
    *status = head.left(head.indexOf("\r\n"));
    if (!head.startsWith("HTTP/1.1 101"))
        return Outcome::Refused;

    // A client's frames are masked.
    const QByteArray init = R"({"type":3,"id":0})";
    // The mask may be any four bytes. 0x81 is a final text frame, and the next byte is the mask
    // bit plus the length: 17 characters give 0x91. This short form holds up to 125 bytes, so a
    // longer init message would need another header.
    const QByteArray mask = "\x11\x22\x33\x44";
    QByteArray frame = "\x81";
    frame += char(0x80 | init.size());
    frame += mask;
    // Byte i is XORed with mask byte i % 4, as the server will do again to read it.
    for (int i = 0; i < init.size(); ++i)
        frame += char(init[i] ^ mask[i % 4]);
    socket.write(frame);
    // Starts with what followed the headers in the first read, because the server may have sent a
    // frame in the same packet. Dropping those bytes could lose a close frame.
    const QByteArray frames = readUntil(socket, head.mid(head.indexOf("\r\n\r\n") + 4),
                                        [](const QByteArray& d) { return !d.isEmpty(); });
    if (frames.startsWith('\x81'))
        return Outcome::Channel;
    // 0x88 is a final close frame. A server's frames are not masked, so the code stands right
    // after the two header bytes, high byte first: 03 f0 is 3 * 256 + 240 = 1008.
    if (frames.startsWith('\x88') && frames.size() >= 4 && (uchar(frames[2]) << 8 | uchar(frames[3])) == 1008)
        return Outcome::ClosedWithoutChannel;
    return Outcome::Refused;
}

} // namespace

// Needed for the Outcome column of the handshake table. The macro has to stand outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Outcome)

class TestWebBridgeLab : public QObject
{
    Q_OBJECT

    // Answers the window's boxes and calls in place of the desktop.
    UiHooks ui;

private:
    // Shared by all slots. A test that counts lines clears it first, except refusalsLoggedOnce(),
    // which reads what the slot before it left.
    CaptureLogger* logger = nullptr;
    // Declared first: it outlives the windows.
    FakeSearchBackend searchBackend;
    // Null until listensOnLoopbackOnly() creates it. Qt Test runs the slots in the order they are
    // declared, and those after that one share this window, so a slot that uses it cannot be moved
    // ahead or run alone.
    Camlinq* window = nullptr;
    QStringList searches;
    QStringList powerInquiries;
    // What the fake cameras answer the power inquiry with (ViscaAnswer), by address; on when not listed.
    QHash<QString, int> cameraAnswers;
    // One count for inquiries and power-on commands alike, so no two messages share a number and
    // an answer can be matched to the message it belongs to.
    unsigned int viscaSeq = 0;
    // What the fake VISCA check returns: 0 lets requests through, -1 makes the sockets count as
    // failed.
    int viscaResult = 0;
    QStringList boxes;

    // One transport exists for each open page, as a descendant of the server. It needs the window,
    // so it may not be called before that exists.
    int transports() const { return window->webServer()->findChildren<WebSocketTransport*>().size(); }

private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the test slots. cleanupTestCase() still runs, with
        // window null.
        if (qEnvironmentVariable("CAMLINQ_LAB") != "1")
            QFAIL("run inside tests/lab/lab.sh: the bridge binds its fixed port");
        // Set before the first window exists. The "listed origin" row depends on it, and so does
        // the refusal of the same host on port 8081.
        qputenv("CAMLINQ_WEB_ORIGINS", "http://tools.example:8080");
        logger = new CaptureLogger;

        FakeSearchBackend::Hooks hooks;
        // Records the address of each search, so the tests can check both that one was started and
        // for which adapter.
        hooks.startSearch = [this](const QString& address) { searches << address; };
        // The list the web page gets in deviceListAfterSixSeconds(). The first camera has no
        // serial number, which must come out as an empty string, and an IPv6 address, which is not
        // part of the reply.
        hooks.querySearchList = [] {
            auto a = searchInfoPtr::create();
            a->searchType = 0;
            a->name = "Zoë 会議室";
            a->model = "CL-200";
            a->ip = "10.77.0.21";
            a->mac = "00:1a:2b:00:00:21";
            a->fwVersion = "2.1.7";
            a->ipv6 = "fe80::21";
            auto b = searchInfoPtr::create();
            b->searchType = 0;
            b->name = "Hall";
            b->model = "CL-300X";
            b->serialNo = "SN-300-0022";
            b->ip = "10.77.0.22";
            b->mac = "00:1a:2b:00:00:22";
            b->fwVersion = "3.0.0.12";
            return searchInfoList{a, b};
        };
        hooks.queryNetCardList = [] { return netCardInfoList(); };
        // Each message answered at once with its own sequence number; a power-on is completed.
        const auto answer = [this](const QString& ip, int what) {
            // The number is returned first and the answer follows from the event loop. Were the
            // signal emitted right here, it would arrive before the caller knew which number to
            // wait for.
            const unsigned int seq = viscaSeq++;
            QTimer::singleShot(0, &searchBackend,
                               [this, ip, seq, what] { emit searchBackend.viscaAnswer(ip, seq, what); });
            return seq;
        };
        // Takes `answer` by value, because the lambda is a local that is gone once this method
        // returns.
        hooks.inquirePowerStatus = [this, answer](const QString& ip) {
            powerInquiries << ip;
            return answer(ip, cameraAnswers.value(ip, ViscaAnswer::PowerOn));
        };
        hooks.sendPowerOn = [answer](const QString& ip) { return answer(ip, ViscaAnswer::Completed); };
        hooks.checkViscaStatus = [this] { return viscaResult; };
        searchBackend.hooks = hooks;
        // Boxes are written down as title|text instead of being shown, so none can block a test.
        // Set before the window is created with these hooks.
        ui.onInformation = [this](const QString& title, const QString& text) { boxes << title + "|" + text; };
    }

    // Another program holds the port: one critical line, and the window runs on without the bridge.
    void portHeldRunsOn()
    {
        QTcpServer holder;
        // Takes the very address and port the bridge wants. The holder closes when the slot ends,
        // which frees the port for the window of the next slot.
        QVERIFY(holder.listen(QHostAddress::LocalHost, 15248));
        logger->clear();
        // Has to be announced before the window is built. Qt Test also fails the slot if the
        // message does not come.
        QTest::ignoreMessage(QtCriticalMsg, "Failed to open web socket server.");
        {
            Camlinq blocked(&searchBackend);
            QVERIFY(!blocked.webServer());
            // The logger keeps texts and levels in parallel lists, so the index found here also
            // picks the level of that line.
            const int line = logger->messages().indexOf("Failed to open web socket server.");
            QVERIFY(line >= 0);
            QCOMPARE(logger->levels.at(line), LogSystem::CRITICAL);
            QCOMPARE(logger->count("Failed to open web socket server."), 1);
            // Still a working window.
            QTest::mouseClick(blocked.btnSearch, Qt::LeftButton);
            QCOMPARE(searches.size(), 1);
        }
        // The click above was recorded in the list shared by all slots.
        searches.clear();
    }

    void listensOnLoopbackOnly()
    {
        // From here on the bridge is up, and the window stays until cleanupTestCase().
        window = new Camlinq(&searchBackend, ui);
        QWebSocketServer* server = window->webServer();
        QVERIFY(server);
        QCOMPARE(window->webListener()->serverAddress(), QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(window->webListener()->serverPort(), quint16(15248));
        QVERIFY(window->webListener()->listensIpv6Loopback());
        QCOMPARE(server->serverName(), QString("QWebChannel Standalone Example Server"));

        const QString lanAddress = qEnvironmentVariable("CAMLINQ_LAB_HOST_IP");
        // Without the address, the connection below would fail for the wrong reason and the check
        // would pass without testing anything.
        QVERIFY(!lanAddress.isEmpty());
        QTcpSocket lan;
        lan.connectToHost(lanAddress, 15248);
        QVERIFY(!lan.waitForConnected(3000));
        // Refused, not timed out: the machine was reached at its network address and nothing
        // listens there on this port.
        QCOMPARE(lan.error(), QAbstractSocket::ConnectionRefusedError);
    }

    void handshakes_data()
    {
        QTest::addColumn<QByteArray>("origin");
        QTest::addColumn<bool>("withOrigin");
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<Outcome>("expected");
        const QByteArray host = "127.0.0.1:15248";
        // The pages on 8000 and 80 are this user's (this process serves them); 8999 nobody's.
        WebChannelClient::servedOrigin("http://127.0.0.1:8000");
        WebChannelClient::servedOrigin("http://localhost");
        // A loopback origin is not enough by itself: somebody has to be serving that port. It
        // differs from the next row by the port alone.
        QTest::newRow("loopback page of a port nobody serves")
            << QByteArray("http://127.0.0.1:8999") << true << host << Outcome::Refused;
        QTest::newRow("loopback page")
            << QByteArray("http://127.0.0.1:8000") << true << host << Outcome::Channel;
        QTest::newRow("localhost page")
            << QByteArray("http://localhost") << true << QByteArray("localhost:15248") << Outcome::Channel;
        QTest::newRow("listed origin")
            << QByteArray("http://tools.example:8080") << true << host << Outcome::Channel;
        // Browsers send an Origin with a WebSocket handshake, so a request without one is taken
        // for a local program and still has to name the right Host.
        QTest::newRow("no Origin: local program") << QByteArray() << false << host << Outcome::Channel;
        QTest::newRow("other origin")
            << QByteArray("https://evil.example") << true << host << Outcome::Refused;
        // The same refusal a second time, so that refusalsLoggedOnce() can see two refusals give
        // one line.
        QTest::newRow("other origin again")
            << QByteArray("https://evil.example") << true << host << Outcome::Refused;
        // The accepted address is merely the beginning of this host name. It would pass a
        // comparison by prefix, so the whole host has to match.
        QTest::newRow("127.0.0.1 look-alike")
            << QByteArray("http://127.0.0.1.evil.example") << true << host << Outcome::Refused;
        QTest::newRow("localhost look-alike")
            << QByteArray("http://localhost.evil.example:15248") << true << host << Outcome::Refused;
        // The port is part of an origin; the listed one is 8080.
        QTest::newRow("listed host, other port")
            << QByteArray("http://tools.example:8081") << true << host << Outcome::Refused;
        QTest::newRow("null") << QByteArray("null") << true << host << Outcome::Refused;
        // The Origin is one that gets a channel two rows up the table, but the page reached the
        // bridge under a foreign name. The upgrade is answered with 101 first and the connection
        // then closed with 1008, unlike the refusals by origin.
        QTest::newRow("rebinding Host")
            << QByteArray("http://127.0.0.1:8000") << true << QByteArray("rebind.example:15248")
            << Outcome::ClosedWithoutChannel;
        QTest::newRow("rebinding Host, no Origin")
            << QByteArray() << false << QByteArray("rebind.example:15248") << Outcome::ClosedWithoutChannel;
    }
    void handshakes()
    {
        QFETCH(QByteArray, origin);
        QFETCH(bool, withOrigin);
        QFETCH(QByteArray, host);
        QFETCH(Outcome, expected);
        QByteArray status;
        QCOMPARE(handshake(origin, withOrigin, host, &status), expected);
        // handshake() also says Refused when an accepted upgrade is followed by silence. Asking
        // for a 4xx status line makes sure that the server really turned the request down.
        if (expected == Outcome::Refused)
            QVERIFY2(status.startsWith("HTTP/1.1 4"), status.constData());
        QTRY_COMPARE(transports(), 0); // every transport of the table has gone again
    }

    // Reads the log of the handshakes slot, so it must run right after it and the logger may not
    // be cleared in between. The refusals by Host have their own text, which names the host and
    // writes "(none)" for a missing Origin.
    void refusalsLoggedOnce()
    {
        QCOMPARE(logger->count("Refused a web page connection from origin https://evil.example."), 1);
        QCOMPARE(logger->count("Refused a web page connection from origin null."), 1);
        QCOMPARE(logger->count("Refused a web page connection from origin http://127.0.0.1:8000 for host "
                               "rebind.example:15248."),
                 1);
        QCOMPARE(
            logger->count("Refused a web page connection from origin (none) for host rebind.example:15248."),
            1);
    }

    void twoPagesReconnect()
    {
        WebChannelClient first("http://127.0.0.1:8000");
        auto second = std::make_unique<WebChannelClient>("http://localhost:9000");
        QVERIFY(first.open(bridgeUrl));
        QVERIFY(second->open(bridgeUrl));
        QCOMPARE(transports(), 2);

        const QString ready = reply("Message", "Status", R"({"Status":"Visca_Bind_Success"})");
        // One page asks, and the status goes to both. Answers about a camera's power, in contrast,
        // reach the asking page alone; see powerAnswersReachTheAskingPage().
        first.call(R"({"cmd_type":"Message","payload":{"name":"Status"}})");
        QCOMPARE(first.nextText(), ready);
        QCOMPARE(second->nextText(), ready);

        second->socket.close();
        // The transport goes away after the close has been processed in the event loop, so the
        // count is polled. The client is destroyed afterwards, which shows that closing the socket
        // is enough.
        QTRY_COMPARE(transports(), 1);
        second.reset();

        WebChannelClient again("http://localhost:9000");
        QVERIFY(again.open(bridgeUrl));
        QCOMPARE(transports(), 2);
        again.call(R"({"cmd_type":"Message","payload":{"name":"Status"}})");
        QCOMPARE(again.nextText(), ready);
        // The first page's next text is the answer to the new page's question: it stayed connected
        // throughout, and the other page's leaving sent it nothing.
        QCOMPARE(first.nextText(), ready);
    }

    void malformedMessagesWarn()
    {
        WebChannelClient page("http://127.0.0.1:8000");
        QVERIFY(page.open(bridgeUrl));
        // The parser's own error wording is matched loosely, as it comes from Qt and may change.
        // The rest of the line is fixed.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to parse text message as JSON object: "
                                                              "\"not json\" Error is: \".+\"$"));
        page.sendRaw("not json");
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Received JSON message that is not an object:  "
                                                "\"\\[1,2\\]\"$"));
        page.sendRaw("[1,2]");
        // The connection stays open and serves the next request.
        page.call(R"({"cmd_type":"Message","payload":{"name":"Status"}})");
        QCOMPARE(page.nextText(), reply("Message", "Status", R"({"Status":"Visca_Bind_Success"})"));
        QCOMPARE(page.socket.state(), QAbstractSocket::ConnectedState);

        // A message over 64 KiB is never buffered: the connection is closed
        // with 1009 (too much data), and a new one is served.
        const QString big = QString(R"({"type":6,"object":"core","method":%1,"args":["%2"],"id":99})")
                                .arg(5)
                                .arg(QString(70 * 1024, 'x'));
        // 70 * 1024 is 71680 characters, past the limit of 65536. The message is well-formed JSON,
        // so its size alone is what ends the connection.
        page.sendRaw(big);
        QTRY_COMPARE_WITH_TIMEOUT(page.socket.state(), QAbstractSocket::UnconnectedState, 3000);
        QCOMPARE(page.socket.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
        WebChannelClient again("http://127.0.0.1:8000");
        QVERIFY(again.open(bridgeUrl));
        again.call(R"({"cmd_type":"Message","payload":{"name":"Status"}})");
        QCOMPARE(again.nextText(), reply("Message", "Status", R"({"Status":"Visca_Bind_Success"})"));
    }

    void answers_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("visca");
        QTest::addColumn<QString>("expected"); // empty: no reply
        QTest::addColumn<bool>("asked");       // the camera's power state was asked
        // %1 is the status and %2 the MAC, although they stand the other way round in the text.
        // Neither is quoted here: the rows bring their own quotes, which lets one of them send the
        // status as a bare number.
        const QString setPower =
            R"({"cmd_type":"Control","payload":{"name":"SetPower","params":{"Ip":"10.77.0.21",)"
            R"("Mac":%2,"Status":%1}}})";
        const QString mac = "\"00:1a:2b:00:00:21\"";
        const QString offRefused = reply("Message", "ErrorMsg", R"({"Msg":"Not_Support_Power_Off"})");
        const QString bindFail = reply("Message", "ErrorMsg", R"({"Msg":"UdpScoket_Bind_Fail"})");
        const QString alreadyOn = reply("Message", "ErrorMsg", R"({"Msg":"WOL_Power_Already_On"})");
        QTest::newRow("power off refused") << setPower.arg("\"0\"", mac) << 0 << offRefused << false;
        // The number 1 reads as 0, so this asks for power off and is refused like the row above,
        // without asking the camera.
        QTest::newRow("status as a number reads 0") << setPower.arg("1", mac) << 0 << offRefused << false;
        QTest::newRow("power on, the camera is on") << setPower.arg("\"1\"", mac) << 0 << alreadyOn << true;
        // The VISCA sockets are checked before the camera is asked, so no inquiry goes out.
        QTest::newRow("power on, VISCA sockets fail")
            << setPower.arg("\"1\"", mac) << -1 << bindFail << false;
        // The MAC only matters for Wake-on-LAN: the inquiry goes to the Ip.
        QTest::newRow("power on, no Mac") << setPower.arg("\"1\"", "\"\"") << 0 << alreadyOn << true;
        QTest::newRow("power on, dash-separated Mac")
            << setPower.arg("\"1\"", "\"00-1a-2b-00-00-21\"") << 0 << alreadyOn << true;
        QTest::newRow("VISCA ready") << R"({"cmd_type":"Message","payload":{"name":"Status"}})" << 0
                                     << reply("Message", "Status", R"({"Status":"Visca_Bind_Success"})")
                                     << false;
        QTest::newRow("VISCA sockets fail")
            << R"({"cmd_type":"Message","payload":{"name":"Status"}})" << -1 << bindFail << false;
        // The request type is compared with its case. An unknown one gets no reply at all, not
        // even an error.
        QTest::newRow("lower-case control ignored")
            << R"({"cmd_type":"control","payload":{"name":"SetPower","params":{"Status":"0"}}})" << 0 << ""
            << false;
    }
    void answers()
    {
        QFETCH(QString, request);
        QFETCH(int, visca);
        QFETCH(QString, expected);
        QFETCH(bool, asked);
        // Set before the page sends its request, because the window consults it while handling
        // that request.
        viscaResult = visca;
        powerInquiries.clear();
        WebChannelClient page("http://127.0.0.1:8000");
        QVERIFY(page.open(bridgeUrl));
        page.call(request);
        // An expected silence has to be waited out in full, so it gets 700 ms; a real answer ends
        // the wait early and may take up to 3000 ms.
        QCOMPARE(page.nextText(expected.isEmpty() ? 700 : 3000), expected);
        QCOMPARE(page.nextText(300), QString()); // one answer only
        QCOMPARE(powerInquiries, asked ? QStringList{"10.77.0.21"} : QStringList());
        // The later slots need the VISCA check to succeed again.
        viscaResult = 0;
    }

    // Two pages, two cameras: each page gets the answer about the camera it
    // asked for, and only that one.
    void powerAnswersReachTheAskingPage()
    {
        // A camera in standby is sent a power-on, which the fake completes, so its page reads
        // "completed". The other is on already, so its page gets the error text. The two different
        // answers show which page received which.
        cameraAnswers = {{"10.77.0.21", ViscaAnswer::Standby}, {"10.77.0.22", ViscaAnswer::PowerOn}};
        WebChannelClient first("http://127.0.0.1:8000"), second("http://127.0.0.1:8000");
        QVERIFY(first.open(bridgeUrl));
        QVERIFY(second.open(bridgeUrl));
        logger->clear();
        const QString setPower =
            R"({"cmd_type":"Control","payload":{"name":"SetPower","params":{"Ip":"%1","Mac":"","Status":"1"}}})";
        first.call(setPower.arg("10.77.0.21"));
        // Sent before the first answer is read, so both inquiries are under way at once and have
        // to be kept apart.
        second.call(setPower.arg("10.77.0.22"));
        QCOMPARE(first.nextText(), reply("Message", "Status", R"({"Status":"Visca_Send_Cmd_Completed"})"));
        QCOMPARE(second.nextText(), reply("Message", "ErrorMsg", R"({"Msg":"WOL_Power_Already_On"})"));
        // The pause shows that neither page gets a copy of the other's answer. After these 500 ms
        // a short wait is enough for the second page.
        QCOMPARE(first.nextText(500), QString());
        QCOMPARE(second.nextText(100), QString());
        QCOMPARE(logger->count("Camlinq receive visca stats:5"), 1);
        QCOMPARE(logger->count("Camlinq receive visca stats:0"), 1);
        // Back to the default, where every camera answers that it is on.
        cameraAnswers.clear();
    }

    void deviceListAfterSixSeconds()
    {
        WebChannelClient page("http://127.0.0.1:8000");
        QVERIFY(page.open(bridgeUrl));
        searches.clear();
        logger->clear();
        QElapsedTimer clock;
        clock.start();
        page.call(R"({"cmd_type":"Control","payload":{"name":"UpdateDeviceList"}})");
        // Waits the whole five seconds: the list may not come before the search has had its time.
        QCOMPARE(page.nextText(5000), QString());
        QCOMPARE(searches, QStringList{QString()}); // every discoverer, no adapter address
        const QString list = page.nextText(3000);
        // The reply is due after six seconds. The 100 ms of slack allow for a timer that fires a
        // little early.
        QVERIFY2(clock.elapsed() >= 5900, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(
            list.toUtf8(),
            reply(
                "Control", "UpdateDeviceList",
                R"([{"Model":"CL-200","Name":"Zoë 会議室","SearchType":"0","SerialNo":"","fwVersion":"2.1.7",)"
                R"("ipAddress":"10.77.0.21","macAddress":"00:1a:2b:00:00:21"},{"Model":"CL-300X","Name":"Hall",)"
                R"("SearchType":"0","SerialNo":"SN-300-0022","fwVersion":"3.0.0.12","ipAddress":"10.77.0.22",)"
                R"("macAddress":"00:1a:2b:00:00:22"}])")
                .toUtf8());
        // The log was cleared before the request, so this must be the first line. The later line
        // carries the number of devices sent.
        QCOMPARE(logger->messages().mid(0, 1), QStringList{"Update device list from web."});
        QVERIFY(logger->messages().contains("Send device list to web.(2)"));
    }

    // A big list is written out aside: every page still gets it whole, and
    // before what was sent after it.
    void bigListKeepsItsPlace()
    {
        WebChannelClient first("http://127.0.0.1:8000");
        WebChannelClient second("http://127.0.0.1:8000");
        QVERIFY(first.open(bridgeUrl));
        QVERIFY(second.open(bridgeUrl));
        QList<WebDeviceRow> rows;
        for (int i = 0; i < 5000; ++i) {
            WebDeviceRow row;
            row.name = QString("CAM-%1").arg(i);
            row.ip = QString("10.77.%1.%2").arg(i / 250).arg(i % 250 + 1);
            rows << row;
        }
        const QString list = WebAnalytic::deviceListText(rows);
        WebAnalytic* protocol = window->webBridge()->pageProtocol();
        protocol->sendDeviceListText(list);
        // Sent right behind the list, while that may still be being written. A status that
        // overtook it would be the first text a page reads below.
        protocol->sendStatus(4);
        const QString ready = reply("Message", "Status", R"({"Status":"Visca_Bind_Success"})");
        for (WebChannelClient* page : {&first, &second}) {
            QCOMPARE(page->nextText(5000), list);
            QCOMPARE(page->nextText(), ready);
        }
        // Sent at once again when nothing is being written.
        protocol->sendStatus(4);
        QCOMPARE(first.nextText(), ready);
    }

    // The accepted socket of a page, found among this process's descriptors
    // by its two ports, sends without waiting for the page's acknowledgements.
    void acceptedSocketsSendAtOnce()
    {
        WebChannelClient page("http://127.0.0.1:8000");
        QVERIFY(page.open(bridgeUrl));
        const quint16 pagePort = page.socket.localPort();
        int accepted = -1;
        // Both ends of the connection belong to this process. The page's own descriptor has the
        // two ports the other way round, so asking for 15248 as the local port finds the accepted
        // end. Descriptors that are not sockets fail getsockname() and are passed over.
        for (int fd = 0; fd < 4096 && accepted < 0; ++fd) {
            sockaddr_in local{}, peer{};
            socklen_t localLength = sizeof local, peerLength = sizeof peer;
            if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0 &&
                getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 &&
                local.sin_family == AF_INET && ntohs(local.sin_port) == 15248 &&
                ntohs(peer.sin_port) == pagePort)
                accepted = fd;
        }
        QVERIFY(accepted >= 0);
        int noDelay = 0;
        socklen_t length = sizeof noDelay;
        QCOMPARE(getsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
        // TCP_NODELAY on means that small messages go out at once instead of being held back until
        // earlier ones are acknowledged.
        QCOMPARE(noDelay, 1);
    }

    // The page's check goes to the bridge's own update flow, not through the
    // window (its answers against a server: tst_update_lab).
    void versionCheckAnswers()
    {
        WebChannelClient page("http://127.0.0.1:8000");
        QVERIFY(page.open(bridgeUrl));
        boxes.clear();
        page.call(R"({"cmd_type":"Control","payload":{"name":"CheckVersion"}})");
        // No update server is set here.
        QCOMPARE(page.nextText(), reply("Message", "ErrorMsg", R"({"Msg":"Download_cfg_Fail"})"));
        page.call(R"({"cmd_type":"Control","payload":{"name":"CheckVersion"}})");
        // The second check gets its own answer, so a failed one does not leave the update flow
        // busy.
        QCOMPARE(page.nextText(), reply("Message", "ErrorMsg", R"({"Msg":"Download_cfg_Fail"})"));
        QCOMPARE(page.nextText(300), QString());
        // A web check never shows a box.
        QCOMPARE(boxes, QStringList());
    }

    void cleanupTestCase()
    {
        // The window goes first, while the hooks it may still call are in place. They are emptied
        // afterwards because they refer to this object. Deleting is harmless when no window was
        // ever made.
        delete window;
        searchBackend.hooks = {};
        ui.onInformation = {};
    }
};

// The tests build real windows and click in them, so this main creates a full QApplication.
QTEST_MAIN(TestWebBridgeLab)
#include "tst_webbridge_lab.moc"
