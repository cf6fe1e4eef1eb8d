/*
 * Runs the camera control over loopback UDP: the control sends, a small camera object on the same
 * port collects the copies and answers, and signal spies and the history show what became of the
 * answers. Other tests skip the network and pass datagrams straight to the receive handler. One
 * control object serves every test, so init() restores the address list, unbinds the sockets and
 * empties the history each time. A test that sends must therefore bind first, and open its camera
 * before sending, or the camera does not get the datagrams.
 */
#include "host/networkinterfacemonitor.h"
#include "host/userportsocket.h"
#include "tests/common/collectinglogger.h"
#include "tests/common/switchableaddresses.h"
#include "visca/viscaoipcontrol.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <QtTest>

#include <functional>

// Everything here stays on the loopback network: the interface list is
// replaced by loopback aliases and every camera address is 127.0.0.1.
namespace
{

// Both sides use this port: the control sends from it and the camera listens and answers on it.
// The log texts below contain the same number.
const quint16 ViscaPort = 52381;
const QString CameraIp = "127.0.0.1";
// Whole log lines are compared with these texts in failedBindKeepsEarlierSockets(), so they must
// match the control's wording to the letter.
const QString BindOk = "bind udp success port:52381";
const QString BindFail = "bind udp fail port:52381";

// Both differ from the camera's own address, so the sender of a copy tells which socket it came
// from.
QList<QHostAddress> loopbackAliases()
{
    return {QHostAddress("127.0.0.2"), QHostAddress("127.0.0.3")};
}

// Plays the camera on 127.0.0.1:52381 beside the client's sockets.
struct LoopbackCamera {
    QUdpSocket socket;
    // Datagrams read from the socket but not yet handed out by take().
    QList<QNetworkDatagram> received;

    // Shares the port the way the client's own sockets do.
    bool open() { return UserPortSocket::bind(&socket, QHostAddress(CameraIp), ViscaPort); }

    // Waits until `count` datagrams arrived; then a short while for any extra one.
    QList<QNetworkDatagram> take(int count)
    {
        // Gives up after three seconds, so datagrams that do not arrive show as a short list in
        // the caller's size check and not as a hang. qWait() keeps the event loop running
        // meanwhile.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000 && received.size() < count) {
            pump();
            QTest::qWait(10);
        }
        QTest::qWait(100);
        pump();
        // Hands over the whole list, even beyond count, so a size check notices too many copies as
        // well as too few. Clearing it keeps them out of the next call.
        QList<QNetworkDatagram> out = received;
        received.clear();
        return out;
    }
    void pump()
    {
        while (socket.hasPendingDatagrams())
            received.append(socket.receiveDatagram());
    }
    // Answers a request by copying its sequence number, bytes 4 to 7, which is how the control
    // finds the message in its history. The target picks the receiving socket: an alias reaches
    // the socket bound to it, another loopback address is left to the one bound to any address.
    void reply(const QNetworkDatagram& to, const QByteArray& payloadHex, const QHostAddress& target)
    {
        QByteArray packet = QByteArray::fromHex("0111");
        const QByteArray payload = QByteArray::fromHex(payloadHex);
        // The length is written as a zero byte and the size, enough for payloads up to 255 bytes:
        // 905003ff gives 00 04.
        packet.append(char(0)).append(char(payload.size())).append(to.data().mid(4, 4)).append(payload);
        socket.writeDatagram(packet, target, ViscaPort);
    }
};

// Rows can write header and payload as two adjacent literals, which the compiler joins before the
// conversion.
QByteArray datagram(const char* hex)
{
    return QByteArray::fromHex(hex);
}

} // namespace

class TestViscaOipControl : public QObject
{
    Q_OBJECT

    ViscaOipControl* control = nullptr;

    // Returns a copy. A camera without an entry gives a newly made Entry and no failure, so the
    // result alone does not tell whether one was found.
    ViscaCmdHistoryList::Entry entryOf(const QString& ip)
    {
        for (const ViscaCmdHistoryList::Entry& e : control->ctrlCamerasCmdHistory()) {
            if (e.cameraIp == ip)
                return e;
        }
        return ViscaCmdHistoryList::Entry();
    }
    // Records a message in the history without sending it, so that a datagram made by hand has
    // something to answer. The callers compare the result with 0 or 1, so the odd start value
    // shows if no number was written.
    unsigned int prime(const QString& ip, const QString& cmd, unsigned char type)
    {
        unsigned int seq = 0xDEAD;
        control->ctrlCamerasCmdHistoryListGetCmdSeqForSend(ip, cmd, type, &seq);
        return seq;
    }

private slots:
    void initTestCase()
    {
        // Must come first: the check at the end expects the aliases in the control's list with no
        // refresh in between.
        hostAddresses().set(loopbackAliases);
        // Created here first, so every user shares the test's address source.
        NetworkInterfaceMonitor::acquireNetworkInterfaceMonitor(hostAddresses());
        control = ViscaOipControl::acquireViscaOipControl();
        // A second acquire gives the same object. The release() after it pairs with this one; the
        // first acquire is given back in cleanupTestCase(), which keeps the control alive for the
        // tests.
        QCOMPARE(ViscaOipControl::acquireViscaOipControl(), control);
        ViscaOipControl::release();
        // The any address comes first and the aliases follow in their own order. With three
        // addresses, a full bind gives three sockets.
        const QList<QHostAddress> expected{QHostAddress(QHostAddress::Any), QHostAddress("127.0.0.2"),
                                           QHostAddress("127.0.0.3")};
        QCOMPARE(control->currentInterfaceAddresses(), expected);
    }
    void cleanupTestCase()
    {
        // Released in reverse order of acquiring: the control goes before the monitor whose
        // changes it relays.
        ViscaOipControl::release();
        NetworkInterfaceMonitor::release();
        hostAddresses().set({});
    }
    void init()
    {
        // Some tests install another list, so the aliases are put back and taken up by the control
        // before anything is bound.
        hostAddresses().set(loopbackAliases);
        control->setCurNetInterface();
        // The 0 means that no bind failed, not that a socket is open.
        QCOMPARE(control->startBroadcast("no such address"), 0); // unbinds everything
        // With an empty history numbering starts at 0 again, which the expected packets in the
        // tests depend on.
        control->ctrlCamerasCmdHistoryListClearAll();
    }

    // The any address and the two aliases each get a socket on the same port, and each socket
    // sends its own copy, so one request reaches the camera three times.
    void bindsEveryAddressSharingThePort()
    {
        CaptureLogger log;
        // With no socket bound there is nothing to send from, and the result is -1.
        QCOMPARE(control->viscaOipCmdSend(CameraIp, datagram("0110000500000000"
                                                             "81090400ff")),
                 -1);
        QCOMPARE(control->startBroadcast(""), 0);
        QCOMPARE(log.count(BindOk), 3);
        QCOMPARE(log.count(BindFail), 0);

        LoopbackCamera camera;
        QVERIFY(camera.open());
        QCOMPARE(control->viscaOipControlInquiryCmdPowerStatus(CameraIp), 0);
        QList<QNetworkDatagram> got = camera.take(3);
        QCOMPARE(got.size(), 3); // once per bound socket
        QSet<QString> senders;
        for (const QNetworkDatagram& d : got) {
            QCOMPARE(d.data().toHex(), QByteArray("0110000500000000"
                                                  "81090400ff"));
            senders << d.senderAddress().toString();
        }
        // The third sender is left out of the check because the system picks the source address
        // for the socket bound to any address.
        QVERIFY(senders.contains("127.0.0.2") && senders.contains("127.0.0.3"));

        QCOMPARE(control->viscaOipControlCmdPowerSend(CameraIp, 0), 0);
        got = camera.take(3);
        QCOMPARE(got.size(), 3);
        // Number 1 shows that the counter moves once per request and not once per copy: the three
        // copies of the inquiry all carried 0.
        QCOMPARE(got.first().data().toHex(), QByteArray("0100000600000001"
                                                        "8101040002ff"));

        // The result is the size of one packet, 8 header bytes plus 5 message bytes, and not the
        // 39 bytes that three sockets send together.
        QCOMPARE(control->viscaOipCmdSend(CameraIp, datagram("0110000500000002"
                                                             "81090400ff")),
                 13);
        QCOMPARE(camera.take(3).size(), 3);
    }

    // Naming an address binds that one alone, without the any address, so there is one copy and
    // its sender is known.
    void bindsOnlyTheNamedAddress()
    {
        CaptureLogger log;
        QCOMPARE(control->startBroadcast("127.0.0.3"), 0);
        QCOMPARE(log.count(BindOk), 1);
        LoopbackCamera camera;
        QVERIFY(camera.open());
        control->viscaOipControlCmdPowerSend(CameraIp, 0);
        // take() goes on waiting a little after the first datagram, so a second copy would show in
        // the size.
        const QList<QNetworkDatagram> got = camera.take(1);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.first().senderAddress().toString(), QString("127.0.0.3"));
        QCOMPARE(got.first().data().toHex(), QByteArray("0100000600000000"
                                                        "8101040002ff"));
    }

    void portHeldWithoutSharingFails()
    {
        QUdpSocket holder;
        // Takes the port on all IPv4 addresses and refuses to share it, so the control's first
        // bind already fails.
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, ViscaPort, QAbstractSocket::DontShareAddress));
        CaptureLogger log;
        QCOMPARE(control->startBroadcast(""), -1);
        // One failure and no success: binding stops at the first address that fails, and the send
        // below finds no socket to use.
        QCOMPARE(log.count(BindFail), 1);
        QCOMPARE(log.count(BindOk), 0);
        QCOMPARE(control->viscaOipCmdSend(CameraIp, datagram("0110000500000000"
                                                             "81090400ff")),
                 -1);
    }

    void failedBindKeepsEarlierSockets()
    {
        // An address that is not the host's cannot be bound; the one after it is not tried.
        hostAddresses().set([] {
            // The middle address comes from a range reserved for documentation, so no host should
            // own it.
            return QList<QHostAddress>{QHostAddress("127.0.0.2"), QHostAddress("198.51.100.7"),
                                       QHostAddress("127.0.0.3")};
        });
        QVERIFY(control->setCurNetInterface());
        CaptureLogger log;
        QCOMPARE(control->startBroadcast(""), -1);
        // The log follows the list: the any address and the first alias bind, the next address
        // fails, and the last one leaves no line.
        QCOMPARE(log.messages(), (QStringList{BindOk, BindOk, BindFail}));

        LoopbackCamera camera;
        QVERIFY(camera.open());
        QSignalSpy power(control, &ViscaOipControl::viscaOipControlInquiryPowerStatusReply);
        control->viscaOipControlInquiryCmdPowerStatus(CameraIp);
        const QList<QNetworkDatagram> got = camera.take(2);
        QCOMPARE(got.size(), 2);
        // The sockets bound before the failure have to receive as well as send, so the answer goes
        // to the first alias.
        camera.reply(got.first(), "905003ff", QHostAddress("127.0.0.2"));
        QTRY_COMPARE_WITH_TIMEOUT(power.size(), 1, 3000);
    }

    void repliesOverLoopback()
    {
        QCOMPARE(control->startBroadcast(""), 0);
        LoopbackCamera camera;
        QVERIFY(camera.open());
        QSignalSpy power(control, &ViscaOipControl::viscaOipControlInquiryPowerStatusReply);
        control->viscaOipControlInquiryCmdPowerStatus(CameraIp);
        const QList<QNetworkDatagram> got = camera.take(3);
        // At least two copies are needed, so that first() and last() below are different datagrams
        // with the same sequence number.
        QVERIFY(got.size() > 1);
        // To a specific-address socket; the answer to the copy sent from
        // another socket is the same result and is not reported again.
        camera.reply(got.first(), "905003ff", QHostAddress("127.0.0.2"));
        QTRY_COMPARE_WITH_TIMEOUT(power.size(), 1, 3000);
        camera.reply(got.last(), "905003ff", QHostAddress("127.0.0.2"));
        // A signal that should not come cannot be waited for, so a fixed pause gives it time to
        // show before the count is checked.
        QTest::qWait(300);
        QCOMPARE(power.size(), 1);
        // The next inquiry, answered to the "any" socket, whose IPv4 senders
        // may show up as IPv4-mapped IPv6 addresses.
        control->viscaOipControlInquiryCmdPowerStatus(CameraIp);
        const QList<QNetworkDatagram> next = camera.take(3);
        QVERIFY(!next.isEmpty());
        // No socket is bound to this loopback address itself, so the answer falls to the one bound
        // to any address.
        camera.reply(next.first(), "905002ff", QHostAddress("127.0.0.9"));
        QTRY_COMPARE_WITH_TIMEOUT(power.size(), 2, 3000);
        QCOMPARE(power.at(0), (QVariantList{CameraIp, 3}));
        // The camera is named by the same dotted text whichever socket took the answer, so callers
        // can compare it with the address they sent to.
        QCOMPARE(power.at(1), (QVariantList{CameraIp, 2}));
        // The mark belongs to the second inquiry, since sending a new message clears the earlier
        // one.
        QVERIFY(entryOf(CameraIp).cmdReplyStatus);
    }

    // A request's answer still arrives when another request binds: sockets
    // bound on today's addresses are kept; a changed address list rebinds.
    void ensureBoundKeepsSocketsInFlight()
    {
        CaptureLogger log;
        // init() left nothing bound, so this first call opens all three sockets.
        QCOMPARE(control->ensureBound(), 0);
        QCOMPARE(log.count(BindOk), 3);
        LoopbackCamera camera;
        QVERIFY(camera.open());
        QSignalSpy answers(control, &ViscaOipControl::viscaOipControlAnswer);
        unsigned int seq = 0xDEAD;
        // The optional last argument hands back the sequence number used, with which a caller can
        // recognise its answer later.
        QCOMPARE(control->viscaOipControlInquiryCmdPowerStatus(CameraIp, &seq), 0);
        QCOMPARE(seq, 0u);
        const QList<QNetworkDatagram> got = camera.take(3);
        QVERIFY(!got.isEmpty());
        QCOMPARE(control->ensureBound(), 0); // the next request
        // The count is still 3, so the second call opened nothing and the socket awaiting the
        // answer was left alone.
        QCOMPARE(log.count(BindOk), 3);
        camera.reply(got.first(), "905002ff", QHostAddress("127.0.0.2"));
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 3000);
        // The signal carries address, sequence number and outcome, enough to tell one request's
        // answer from another's.
        QCOMPARE(answers.first(), (QVariantList{CameraIp, 0u, int(ViscaOipControl::AnswerPowerOn)}));

        // ensureBound() has to notice the new list by itself, as the test does not call
        // setCurNetInterface() here.
        hostAddresses().set([] { return QList<QHostAddress>{QHostAddress("127.0.0.2")}; });
        QCOMPARE(control->ensureBound(), 0);
        // 3 plus 2: a changed list binds everything afresh, including the alias that was bound
        // before.
        QCOMPARE(log.count(BindOk), 5); // the any address and 127.0.0.2
        hostAddresses().set(loopbackAliases);
    }

    // Each packet is judged against one pending power inquiry with number 0. Power signal,
    // answered mark and answer report are separate results: a power state sets all three, an error
    // sets the last two, an acknowledge just the mark, and a refused packet none.
    void receiverChecks_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<int>("mode"); // -1: no power signal
        QTest::addColumn<bool>("answered");
        QTest::addColumn<int>("answer"); // what viscaOipControlAnswer reports; 0: nothing
        const QString cam = "192.168.1.50";
        QTest::newRow("on") << datagram("0111000400000000"
                                        "905002ff")
                            << cam << 2 << true << 2;
        // The mapped sender has to find the entry stored under the dotted address, and the signal
        // must name the dotted form.
        QTest::newRow("standby, ipv4-mapped sender") << datagram("0111000400000000"
                                                                 "905003ff")
                                                     << "::ffff:192.168.1.50" << 3 << true << 3;
        // An error answer tells no power state: no power signal, only the error.
        QTest::newRow("error 03") << datagram("0111000400000000"
                                              "906003ff")
                                  << cam << -1 << true << -1;
        // The answer is -1 for error bytes 03, 41 and 02 alike; the byte itself is not passed on
        // in this signal.
        QTest::newRow("error 41") << datagram("0111000400000000"
                                              "906041ff")
                                  << cam << -1 << true << -1;
        QTest::newRow("syntax error") << datagram("0111000400000000"
                                                  "906002ff")
                                      << cam << -1 << true << -1;
        // An acknowledge marks the entry as answered, but the result is still to come, so no
        // answer is reported.
        QTest::newRow("acknowledge") << datagram("0111000300000000"
                                                 "9041ff")
                                     << cam << -1 << true << 0;
        // The history holds number 0 for this camera, so an answer numbered 1 matches nothing.
        QTest::newRow("another sequence number") << datagram("0111000400000001"
                                                             "905002ff")
                                                 << cam << -1 << false << 0;
        // The right number is not enough: the entry is looked up by sender too, and this camera
        // has none.
        QTest::newRow("another camera") << datagram("0111000400000000"
                                                    "905002ff")
                                        << "192.168.1.51" << -1 << false << 0;
        QTest::newRow("says 6, carries 5") << datagram("0111000600000000"
                                                       "905002ffff")
                                           << cam << -1 << false << 0;
        QTest::newRow("says 4, carries 5") << datagram("0111000400000000"
                                                       "905002ffff")
                                           << cam << -1 << false << 0;
        // 0011 is 17, one more than the longest payload the codec lets through.
        QTest::newRow("payload of 17") << datagram("0111001100000000"
                                                   "90500200000000000000000000000000ff")
                                       << cam << -1 << false << 0;
        QTest::newRow("header only") << datagram("0111000000000000") << cam << -1 << false << 0;
        // The mark stays unset as well, so the framing has to be checked before the history is
        // touched.
        QTest::newRow("wrong first byte") << datagram("0111000400000000"
                                                      "a05002ff")
                                          << cam << -1 << false << 0;
        QTest::newRow("wrong last byte") << datagram("0111000400000000"
                                                     "905002fe")
                                         << cam << -1 << false << 0;
        // Sender, number and payload all fit, so the refusal rests on the type alone: replies
        // carry 0111, while 0100 and 0110 are the types of what the control sends.
        QTest::newRow("command payload type") << datagram("0100000400000000"
                                                          "905002ff")
                                              << cam << -1 << false << 0;
        QTest::newRow("inquiry payload type") << datagram("0110000400000000"
                                                          "905002ff")
                                              << cam << -1 << false << 0;
    }
    void receiverChecks()
    {
        QFETCH(QByteArray, packet);
        QFETCH(QString, sender);
        QFETCH(int, mode);
        QFETCH(bool, answered);
        QFETCH(int, answer);
        QCOMPARE(prime("192.168.1.50", "81090400ff", 9), 0u);
        QSignalSpy answers(control, &ViscaOipControl::viscaOipControlAnswer);
        QSignalSpy power(control, &ViscaOipControl::viscaOipControlInquiryPowerStatusReply);
        QSignalSpy completed(control, &ViscaOipControl::viscaCmdCompleted);
        // The handler is called directly and the spies are read right after it, so the signals
        // must be emitted before the call returns.
        control->viscaOipCtrlHandleDatagram(packet, QHostAddress(sender));
        QCOMPARE(power.size(), mode < 0 ? 0 : 1);
        if (mode >= 0)
            QCOMPARE(power.first(), (QVariantList{QString("192.168.1.50"), mode}));
        QCOMPARE(completed.size(), 0);
        // Looks at the primed camera even when the row has another sender, to show that a foreign
        // datagram does not mark it.
        QCOMPARE(entryOf("192.168.1.50").cmdReplyStatus, answered);
        QCOMPARE(answers.size(), answer == 0 ? 0 : 1);
        if (answer != 0)
            QCOMPARE(answers.first(), (QVariantList{QString("192.168.1.50"), 0u, answer}));
    }

    void acknowledgeThenCompletion()
    {
        // The same command is recorded twice, so just the sequence number tells the two apart, and
        // the history keeps number 1.
        QCOMPARE(prime("192.168.1.50", "8101040002ff", 1), 0u);
        QCOMPARE(prime("192.168.1.50", "8101040002ff", 1), 1u);
        QSignalSpy completed(control, &ViscaOipControl::viscaCmdCompleted);
        QSignalSpy power(control, &ViscaOipControl::viscaOipControlInquiryPowerStatusReply);
        const QHostAddress cam("192.168.1.50");
        control->viscaOipCtrlHandleDatagram(datagram("0111000300000001"
                                                     "9041ff"),
                                            cam);
        QCOMPARE(completed.size(), 0);
        QVERIFY(entryOf("192.168.1.50").cmdReplyStatus);
        control->viscaOipCtrlHandleDatagram(datagram("0111000300000000"
                                                     "9051ff"),
                                            cam); // stale number
        QCOMPARE(completed.size(), 0);
        control->viscaOipCtrlHandleDatagram(datagram("0111000300000001"
                                                     "9051ff"),
                                            cam);
        // The completion is reported although the acknowledge had already set the mark. The check
        // that drops a repeated answer, seen in repliesOverLoopback(), can therefore not depend on
        // that mark alone.
        QCOMPARE(completed.size(), 1);
        QCOMPARE(power.size(), 0);
    }

    void inquiryAnswerSignals_data()
    {
        QTest::addColumn<QString>("inquiry");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<int>("value");
        // The payload is kept as hex text and turned into bytes in the test. The signal cell must
        // be one of the keys of the spies map there.
        QTest::newRow("focus mode") << "81090438ff" << QByteArray("905003ff") << "focusMode" << 3;
        QTest::newRow("focus position")
            << "81090448ff" << QByteArray("905001020304ff") << "focusPosition" << 0x1234;
        // One digit per byte, high digit first: 04 03 02 01 gives 0x4321.
        QTest::newRow("zoom position")
            << "81090447ff" << QByteArray("905004030201ff") << "zoomPosition" << 0x4321;
        QTest::newRow("power") << "81090400ff" << QByteArray("905003ff") << "power" << 3;
    }
    void inquiryAnswerSignals()
    {
        QFETCH(QString, inquiry);
        QFETCH(QByteArray, payload);
        QFETCH(QString, signal);
        QFETCH(int, value);
        QSignalSpy focusMode(control, &ViscaOipControl::viscaOipControlInquiryCmdFocusModeReply);
        QSignalSpy focusPosition(control, &ViscaOipControl::viscaOipControlInquiryCmdFocusPositionReply);
        QSignalSpy zoomPosition(control, &ViscaOipControl::viscaOipControlInquiryCmdZoomPositionReply);
        QSignalSpy power(control, &ViscaOipControl::viscaOipControlInquiryPowerStatusReply);
        // Maps the names used in the table to the spies, so a single loop can check the expected
        // signal and the silence of the others.
        const QMap<QString, QSignalSpy*> spies{{"focusMode", &focusMode},
                                               {"focusPosition", &focusPosition},
                                               {"zoomPosition", &zoomPosition},
                                               {"power", &power}};

        prime("10.0.0.7", inquiry, 9);
        const QByteArray bytes = QByteArray::fromHex(payload);
        QByteArray packet = datagram("01110000"
                                     "00000000") +
                            bytes;
        // The header literal has length 0000; its low byte is filled in once the payload size is
        // known, 4 for a mode and 7 for a position. Without this the datagram would be refused.
        packet[3] = char(bytes.size());
        control->viscaOipCtrlHandleDatagram(packet, QHostAddress("10.0.0.7"));
        for (auto it = spies.cbegin(); it != spies.cend(); ++it)
            QCOMPARE(it.value()->size(), it.key() == signal ? 1 : 0);
        // first() needs a spy that is not empty, which the loop has just shown for this one.
        const QVariantList args = spies.value(signal)->first();
        QCOMPARE(args.at(0).toString(), QString("10.0.0.7"));
        QCOMPARE(args.at(1).toInt(), value);
    }

    // Packets of type 0200 take another path than replies: a bare payload without 90 and ff is
    // accepted, and nothing in it is decoded as a camera state, even with a power inquiry pending.
    void controlMessageOnlyMarksAnswered()
    {
        QCOMPARE(prime("192.168.1.50", "81090400ff", 9), 0u);
        QSignalSpy power(control, &ViscaOipControl::viscaOipControlInquiryPowerStatusReply);
        control->viscaOipCtrlHandleDatagram(datagram("0200000200000000"
                                                     "0f02"),
                                            QHostAddress("192.168.1.50"));
        // 0f 02 is not an acknowledge, so the entry stays open; 00 0f 01 below is one and marks
        // it.
        QVERIFY(!entryOf("192.168.1.50").cmdReplyStatus);
        control->viscaOipCtrlHandleDatagram(datagram("0200000300000000"
                                                     "000f01"),
                                            QHostAddress("192.168.1.50"));
        QVERIFY(entryOf("192.168.1.50").cmdReplyStatus);
        QCOMPARE(power.size(), 0);
        QCOMPARE(prime("192.168.1.50", "81090400ff", 9), 1u); // the counter is not reset
    }

    // Arguments are checked before a sequence number is taken, so a refused call must leave the
    // history as well as the network untouched.
    void invalidArgumentsSendNothing()
    {
        // Binding one address makes an accepted message arrive as exactly one datagram.
        QCOMPARE(control->startBroadcast("127.0.0.2"), 0);
        LoopbackCamera camera;
        QVERIFY(camera.open());
        // Kept as functions so that the loop can run them in turn and name a failing one by its
        // index.
        const QList<std::function<int()>> refused{
            [&] { return control->viscaOipControlCmdPowerSend(CameraIp, 2); },
            [&] { return control->viscaOipControlCmdZoomSend(CameraIp, 5, 0x7001, 0); },
            [&] { return control->viscaOipControlCmdZoomSend(CameraIp, 6, 0, 0); },
            [&] { return control->viscaOipControlCmdFocusSend(CameraIp, 7, 0xF001, 0); },
            [&] { return control->viscaOipControlCmdFocusSend(CameraIp, -1, 0, 0); },
            [&] { return control->viscaOipControlCmdPresetSend(CameraIp, 1, 3); },
            [&] { return control->viscaOipControlCmdPanTileDriveSend(CameraIp, 10, 1, 1); },
            [&] { return control->viscaOipControlInquiryCmdZoom(CameraIp, 1); },
            [&] { return control->viscaOipControlInquiryCmdFocus(CameraIp, 2); },
        };
        for (int i = 0; i < refused.size(); ++i)
            QVERIFY2(refused.at(i)() == -1, qPrintable(QString("call %1").arg(i)));
        // An entry here would mean that a refused call had used up a number.
        QVERIFY(control->ctrlCamerasCmdHistory().isEmpty());

        // The first accepted message still carries number 0 and is the only one sent.
        QCOMPARE(control->viscaOipControlCmdPanTileDriveSend(CameraIp, 9, 0, 0), 0);
        // The camera was open during the refused calls too, so a packet from one of them would be
        // counted here and spoil the size.
        const QList<QNetworkDatagram> got = camera.take(1);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.first().data().toHex(), QByteArray("0100000500000000"
                                                        "81010604ff"));
        QCOMPARE(entryOf(CameraIp).cmdType, uchar(1));
        // The history keeps the message without its header and in lower case, the form in which
        // replies are later compared with it.
        QCOMPARE(entryOf(CameraIp).viscaCmd, QString("81010604ff"));
    }

    // A change found by the monitor must reach the control's users as one signal, with the
    // control's own list already brought up to date.
    void interfaceChangeIsRelayed()
    {
        QSignalSpy changed(control, &ViscaOipControl::emitNetInterfaceChanged);
        hostAddresses().set([] { return QList<QHostAddress>{QHostAddress("127.0.0.4")}; });
        // Gives the shared monitor from initTestCase(); the release() below pairs with this call.
        NetworkInterfaceMonitor* monitor = NetworkInterfaceMonitor::acquireNetworkInterfaceMonitor();
        // Both steps are called by hand, so the change is noticed without waiting for it.
        monitor->networkInterfaceMonitorFunc();
        monitor->checkNetInterfaceChanged(false);
        NetworkInterfaceMonitor::release();
        QCOMPARE(changed.size(), 1);
        const QList<QHostAddress> expected{QHostAddress(QHostAddress::Any), QHostAddress("127.0.0.4")};
        // The aliases are gone from the list and the any address still leads it. init() brings the
        // aliases back before a further test.
        QCOMPARE(control->currentInterfaceAddresses(), expected);
    }
};

// No window is needed, but sockets and qWait() need the event loop of the QCoreApplication that
// this main() creates.
QTEST_GUILESS_MAIN(TestViscaOipControl)
#include "tst_viscaoipcontrol.moc"
