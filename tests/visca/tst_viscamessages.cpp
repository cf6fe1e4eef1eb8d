/*
 * Checks the message layer without opening a socket: arguments become command bytes, a header is
 * put in front, incoming datagrams are split and vetted, and replies are decoded against the text
 * of the message they answer. The history list at the end hands out the sequence numbers that tie
 * a reply to its message. Many tests are pairs, where a _data method fills a table and the slot
 * with the same stem runs once per row, so a new case is usually one more row. Wire bytes are
 * compared as hex text in lower case, the form toHex() gives. Each test builds its own objects, so
 * they share no state.
 */
#include "visca/viscacmdhistorylist.h"
#include "visca/viscacommandtable.h"
#include "visca/viscaoipcodec.h"

#include <QtTest>

#include <cstddef>
#include <cstring>
#include <functional>

using Build = std::function<std::optional<QByteArray>()>;
// Lets a QVariant hold the function, which the "build" column of the messages table relies on. The
// macro must stand at namespace scope, after the alias.
Q_DECLARE_METATYPE(Build)

class TestViscaMessages : public QObject
{
    Q_OBJECT

private slots:
    // Every header field with distinct bytes: a swapped or shifted field
    // shows in the wire bytes or in the fields read back.
    void headerRoundTrip()
    {
        // Bytes 0-1 hold the type, 2-3 the payload length and 4-7 the sequence number, high byte
        // first. No argument gives the length: frame() takes 0005 from the five message bytes.
        const QByteArray wire = ViscaOipCodec::frame(0x0110, 0x12345678u, QByteArray::fromHex("81090400ff"));
        QCOMPARE(wire.toHex(), QByteArray("011000051234567881090400ff"));
        ViscaOipCodec::Datagram out;
        QVERIFY(ViscaOipCodec::parseDatagram(wire, out));
        QCOMPARE(out.header.payloadType, uint16_t(0x0110));
        QCOMPARE(out.header.payloadLength, uint16_t(5));
        QCOMPARE(out.header.seqNum, 0x12345678u);
    }

    // Each cell holds the call, not its result, so a builder runs inside its own row of messages()
    // and a failure is reported under that row's name.
    void messages_data()
    {
        QTest::addColumn<Build>("build");
        QTest::addColumn<QByteArray>("expected"); // hex; empty: the arguments are refused

        using T = ViscaCommandTable;
        // Takes Build by value so that a plain lambda converts to it at the call, which addData's
        // typed column would not do by itself.
        auto row = [](const char* name, Build build, const char* hex) {
            QTest::newRow(name) << build << QByteArray(hex);
        };
        row(
            "power on", [] { return T::power(0); }, "8101040002ff");
        row(
            "power standby", [] { return T::power(1); }, "8101040003ff");
        row(
            "power mode 2", [] { return T::power(2); }, "");
        row(
            "power mode -1", [] { return T::power(-1); }, "");

        row(
            "zoom tele standard", [] { return T::zoom(0, 0, 0); }, "8101040702ff");
        row(
            "zoom wide standard", [] { return T::zoom(1, 0, 0); }, "8101040703ff");
        // The speed goes into the low four bits beside the direction: 2 for tele with speed 5
        // gives 25, and 3 for wide with speed 7 gives 37.
        row(
            "zoom tele speed 5", [] { return T::zoom(2, 0, 5); }, "8101040725ff");
        // A speed above 7 is not refused but replaced by 3: 9 gives 23 here, and 8 gives 33 for
        // wide below.
        row(
            "zoom tele speed 9 falls back", [] { return T::zoom(2, 0, 9); }, "8101040723ff");
        row(
            "zoom wide speed 7", [] { return T::zoom(3, 0, 7); }, "8101040737ff");
        row(
            "zoom wide speed 8 falls back", [] { return T::zoom(3, 0, 8); }, "8101040733ff");
        row(
            "zoom stop", [] { return T::zoom(4, 0, 0); }, "8101040700ff");
        // A position is spread over four bytes, one hex digit in each, high digit first: 0x4000
        // becomes 04 00 00 00.
        row(
            "zoom direct 0x4000", [] { return T::zoom(5, 0x4000, 0); }, "8101044704000000ff");
        row(
            "zoom direct 0x7000 limit", [] { return T::zoom(5, 0x7000, 0); }, "8101044707000000ff");
        // One past the limit is refused rather than clamped, unlike a speed that is out of range.
        row(
            "zoom direct 0x7001", [] { return T::zoom(5, 0x7001, 0); }, "");
        // The limit applies where the position is sent. 0xFFFF is far above it, yet stop carries
        // no position and still builds its message.
        row(
            "zoom stop ignores position", [] { return T::zoom(4, 0xFFFF, 0); }, "8101040700ff");
        row(
            "zoom action 6", [] { return T::zoom(6, 0, 0); }, "");

        // Focus numbers its actions differently from zoom: 4 is stop for zoom but far at standard
        // speed here, so the values cannot be carried over from one to the other.
        row(
            "focus auto", [] { return T::focus(0, 0, 0); }, "8101043802ff");
        row(
            "focus manual", [] { return T::focus(1, 0, 0); }, "8101043803ff");
        row(
            "focus far speed 2", [] { return T::focus(2, 0, 2); }, "8101040822ff");
        row(
            "focus near speed 200 falls back", [] { return T::focus(3, 0, 200); }, "8101040833ff");
        row(
            "focus far standard", [] { return T::focus(4, 0, 0); }, "8101040802ff");
        row(
            "focus near standard", [] { return T::focus(5, 0, 0); }, "8101040803ff");
        row(
            "focus stop", [] { return T::focus(6, 0, 0); }, "8101040800ff");
        // Four different digits show the order in which the position is split: a, b, c, d from
        // high to low.
        row(
            "focus direct 0xabcd", [] { return T::focus(7, 0xABCD, 0); }, "810104480a0b0c0dff");
        // Focus has its own upper limit, 0xF000 against 0x7000 for zoom.
        row(
            "focus direct 0xf000 limit", [] { return T::focus(7, 0xF000, 0); }, "810104480f000000ff");
        row(
            "focus direct 0xf001", [] { return T::focus(7, 0xF001, 0); }, "");
        row(
            "focus action 8", [] { return T::focus(8, 0, 0); }, "");

        // The preset number stays whole in one byte, 7f, where a position would be split into
        // digits.
        row(
            "preset recall 0x7f", [] { return T::preset(2, 0x7F); }, "8101043f027fff");
        row(
            "preset action 1", [] { return T::preset(1, 1); }, "");

        // Pan speed, tilt speed, pan direction and tilt direction follow the fixed start: speeds 1
        // and 24 give 01 18, and up gives 03 for no pan and 01 for the tilt.
        row(
            "pan-tilt up", [] { return T::panTiltDrive(0, 1, 24); }, "8101060101180301ff");
        // Both speeds are out of range and both come out as 03, so the replacement is a fixed 3
        // and not the nearest limit.
        row(
            "pan-tilt right 30/0 clamp", [] { return T::panTiltDrive(3, 30, 0); }, "8101060103030203ff");
        // The two direction bytes combine freely: 02 for right and 02 for down. 25 and -1 are
        // replaced by 3 as above.
        row(
            "pan-tilt down-right 25/-1", [] { return T::panTiltDrive(7, 25, -1); }, "8101060103030202ff");
        row(
            "pan-tilt stop", [] { return T::panTiltDrive(8, 5, 6); }, "8101060105060303ff");
        // Home has a shorter form without speeds, so the 5 and 6 passed in leave no trace in the
        // message.
        row(
            "pan-tilt home", [] { return T::panTiltDrive(9, 5, 6); }, "81010604ff");
        row(
            "pan-tilt direction 10", [] { return T::panTiltDrive(10, 5, 6); }, "");
        row(
            "pan-tilt direction -1", [] { return T::panTiltDrive(-1, 5, 6); }, "");

        // There is no argument to refuse here; the explicit optional gives the lambda the return
        // type that the other builders have.
        row(
            "inquiry power", [] { return std::optional<QByteArray>(T::inquiryPowerStatus()); }, "81090400ff");
        row(
            "inquiry zoom position", [] { return T::inquiryZoom(0); }, "81090447ff");
        row(
            "inquiry zoom kind 1", [] { return T::inquiryZoom(1); }, "");
        row(
            "inquiry focus mode", [] { return T::inquiryFocus(0); }, "81090438ff");
        row(
            "inquiry focus position", [] { return T::inquiryFocus(1); }, "81090448ff");
        row(
            "inquiry focus kind 2", [] { return T::inquiryFocus(2); }, "");
    }
    void messages()
    {
        QFETCH(Build, build);
        QFETCH(QByteArray, expected);
        const std::optional<QByteArray> message = build();
        // Asking the optional, not the bytes, keeps a refusal apart from a message that was built
        // but came out empty; the latter fails the row.
        if (expected.isEmpty()) {
            QVERIFY(!message.has_value());
        } else {
            QVERIFY(message.has_value());
            QCOMPARE(message->toHex(), expected);
        }
    }

    // A lone digit or a letter outside hex must void the whole template. QByteArray::fromHex()
    // skips such characters and would turn "81 zz FF" into the two bytes 81 ff, so fill() cannot
    // leave this check to it.
    void malformedTemplates()
    {
        ViscaCommandTable::Fields f;
        QVERIFY(ViscaCommandTable::fill("81 0", f).isEmpty());
        QVERIFY(ViscaCommandTable::fill("81 zz FF", f).isEmpty());
        QVERIFY(ViscaCommandTable::fill("81 0g FF", f).isEmpty());
    }

    void frame_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<uint>("seq");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("packet");
        // The first literal is the header and the second the message: type 0100, length 0006,
        // number 0. Cell types have to match their columns, hence 0u and not 0 for the uint one.
        QTest::newRow("first power on") << 0x0100 << 0u << QByteArray::fromHex("8101040002ff")
                                        << QByteArray("0100000600000000"
                                                      "8101040002ff");
        QTest::newRow("first power inquiry") << 0x0110 << 0u << QByteArray::fromHex("81090400ff")
                                             << QByteArray("0110000500000000"
                                                           "81090400ff");
        QTest::newRow("big-endian sequence") << 0x0110 << 0x01020304u << QByteArray::fromHex("81090447ff")
                                             << QByteArray("0110000501020304"
                                                           "81090447ff");
        // The highest number goes out unchanged as ffffffff; starting again at 0 is the history
        // list's task, tested in sequenceWraps().
        QTest::newRow("last sequence") << 0x0100 << 0xFFFFFFFFu << QByteArray::fromHex("8101044704000000ff")
                                       << QByteArray("01000009ffffffff"
                                                     "8101044704000000ff");
    }
    void frame()
    {
        QFETCH(int, type);
        QFETCH(uint, seq);
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, packet);
        QCOMPARE(ViscaOipCodec::frame(uint16_t(type), seq, message).toHex(), packet);
    }

    void pack()
    {
        // A recognisable start value shows that a refused call leaves the output argument as it
        // was.
        QByteArray packet("untouched");
        QCOMPARE(ViscaOipCodec::pack("0110", "0005", "", "81090400ff", packet), -1);
        QCOMPARE(packet, QByteArray("untouched"));
        QCOMPARE(ViscaOipCodec::pack("", "0005", "00000000", "81090400ff", packet), -1);
        QCOMPARE(ViscaOipCodec::pack("0110", "0005", "00000000", "", packet), -1);
        // The fields are hex text in either case: 0000002A becomes the bytes 00 00 00 2a.
        QCOMPARE(ViscaOipCodec::pack("0110", "0005", "0000002A", "81090400FF", packet), 0);
        QCOMPARE(packet.toHex(), QByteArray("011000050000002a81090400ff"));
    }

    void parseDatagram_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("accepted");
        // fromHex() skips the blank, so the payload is the four bytes 90 50 02 ff that the length
        // 0004 announces.
        QTest::newRow("reply") << QByteArray::fromHex("01110004000000079050 02ff") << true;
        // The length 0000 agrees with what follows, but a datagram without a payload is still
        // refused.
        QTest::newRow("header only") << QByteArray::fromHex("0111000000000007") << false;
        QTest::newRow("shorter than header") << QByteArray::fromHex("01110004") << false;
        // The stated length must equal the bytes after the header. 6 would mean reading past the
        // end, and 4 in the next row would leave a byte over.
        QTest::newRow("says 6, carries 5") << QByteArray::fromHex("0111000600000007905002ffff") << false;
        QTest::newRow("says 4, carries 5") << QByteArray::fromHex("0111000400000007905002ffff") << false;
        // 0010 is 16, the longest payload let through; the next row has one byte more and is
        // refused.
        QTest::newRow("16 bytes") << QByteArray::fromHex("0111001000000007"
                                                         "90500102030405060708090a0b0c0dff")
                                  << true;
        QTest::newRow("17 bytes") << QByteArray::fromHex("0111001100000007"
                                                         "90500102030405060708090a0b0c0d0eff")
                                  << false;
    }
    void parseDatagram()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, accepted);
        ViscaOipCodec::Datagram out;
        // Filling the struct with 0xAA makes bytes that parseDatagram() does not write stand out;
        // on fresh memory the zero check at the end could pass by luck.
        std::memset(&out, 0xAA, sizeof(out));
        QCOMPARE(ViscaOipCodec::parseDatagram(datagram, out), accepted);
        // After a refusal the test asks nothing of the contents of out.
        if (!accepted)
            return;
        QCOMPARE(out.header.payloadType, uint16_t(0x0111));
        QCOMPARE(int(out.header.payloadLength), datagram.size() - 8);
        QCOMPARE(out.header.seqNum, 7u);
        QCOMPARE(QByteArray(out.payload, out.header.payloadLength), datagram.mid(8));
        // The buffer behind the payload must be cleared: for a payload of four bytes, that is
        // index 4 up to MaxPayload - 1.
        for (int i = out.header.payloadLength; i < ViscaOipCodec::MaxPayload; ++i)
            QCOMPARE(int(out.payload[i]), 0);
    }

    // A reply does not say what it answers, so each row pairs it with the type and text of the
    // stored message. The same bytes 905002ff mean power on after one inquiry and auto focus after
    // another. Type 9 goes with inquiries, 1 with commands and 0 with no history entry.
    void decodeReply_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("cmdType");
        QTest::addColumn<QString>("viscaCmd");
        QTest::addColumn<bool>("wellFormed");
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("value");
        using S = ViscaOipCodec::ReplySignal;
        const QString power = "81090400ff";
        QTest::newRow("power on") << QByteArray::fromHex("905002ff") << 9 << power << true
                                  << int(S::PowerStatus) << 2;
        QTest::newRow("power standby")
            << QByteArray::fromHex("905003ff") << 9 << power << true << int(S::PowerStatus) << 3;
        // 04 is reported as 2, not passed on as 4. Focus mode is stricter: there the same byte
        // gives no signal.
        QTest::newRow("power other value is on")
            << QByteArray::fromHex("905004ff") << 9 << power << true << int(S::PowerStatus) << 2;
        // An error answer is no power state, whatever its error byte.
        QTest::newRow("power: syntax error")
            << QByteArray::fromHex("906002ff") << 9 << power << true << int(S::Error) << 0x02;
        QTest::newRow("power: not executable")
            << QByteArray::fromHex("906041ff") << 9 << power << true << int(S::Error) << 0x41;
        QTest::newRow("power: error byte 03 is not standby")
            << QByteArray::fromHex("906003ff") << 9 << power << true << int(S::Error) << 0x03;
        // The low four bits of the second byte may differ: 61 is an error just as 60 is.
        QTest::newRow("power: error of socket 1")
            << QByteArray::fromHex("906102ff") << 9 << power << true << int(S::Error) << 0x02;
        QTest::newRow("error to a command")
            << QByteArray::fromHex("906102ff") << 1 << "8101040002ff" << true << int(S::Error) << 0x02;
        QTest::newRow("error to the zoom inquiry")
            << QByteArray::fromHex("906003ff") << 9 << "81090447ff" << true << int(S::Error) << 0x03;
        // With type 0 there is no message the error could belong to, so nothing is signalled.
        QTest::newRow("error without a history entry")
            << QByteArray::fromHex("906002ff") << 0 << "" << true << int(S::None) << 0;
        // 41 marks an acknowledge, so the 03 after it must not be read as standby, although the
        // inquiry matches.
        QTest::newRow("acknowledge of an inquiry")
            << QByteArray::fromHex("904103ff") << 9 << power << true << int(S::None) << 0;
        QTest::newRow("command completion")
            << QByteArray::fromHex("9051ff") << 1 << "8101040002ff" << true << int(S::CmdCompleted) << 0;
        QTest::newRow("command acknowledge")
            << QByteArray::fromHex("9041ff") << 1 << "8101040002ff" << true << int(S::None) << 0;
        QTest::newRow("no history entry")
            << QByteArray::fromHex("905002ff") << 0 << "" << true << int(S::None) << 0;
        // The low four bits of four bytes are joined, high digit first: 01 02 03 04 gives 0x1234,
        // the reverse of the split in the direct commands.
        QTest::newRow("zoom position") << QByteArray::fromHex("905001020304ff") << 9 << "81090447ff" << true
                                       << int(S::ZoomPosition) << 0x1234;
        QTest::newRow("focus position, high nibbles ignored")
            << QByteArray::fromHex("9050f1e2d3c4ff") << 9 << "81090448ff" << true << int(S::FocusPosition)
            << 0x1234;
        QTest::newRow("focus manual")
            << QByteArray::fromHex("905003ff") << 9 << "81090438ff" << true << int(S::FocusMode) << 3;
        QTest::newRow("focus auto") << QByteArray::fromHex("905002ff") << 9 << "81090438ff" << true
                                    << int(S::FocusMode) << 2;
        QTest::newRow("focus mode other value")
            << QByteArray::fromHex("905004ff") << 9 << "81090438ff" << true << int(S::None) << 0;
        // The text differs from the power inquiry just in the case of its last byte and is then
        // not recognised, so messages must be stored in lower case.
        QTest::newRow("stored text compared case-sensitively")
            << QByteArray::fromHex("905002ff") << 9 << "81090400FF" << true << int(S::None) << 0;
        // A badly framed reply ends the test before it is decoded, so the last two cells of these
        // rows are not compared.
        QTest::newRow("wrong first byte") << QByteArray::fromHex("915002ff") << 9 << power << false << 0 << 0;
        QTest::newRow("wrong last byte") << QByteArray::fromHex("905002fe") << 9 << power << false << 0 << 0;
    }
    void decodeReply()
    {
        QFETCH(QByteArray, payload);
        QFETCH(int, cmdType);
        QFETCH(QString, viscaCmd);
        QFETCH(bool, wellFormed);
        QFETCH(int, signal);
        QFETCH(int, value);
        // The codec reads from a buffer of full size plus a length. memcpy() checks no bound, so a
        // row's payload must not be longer than MaxPayload.
        char buffer[ViscaOipCodec::MaxPayload] = {};
        std::memcpy(buffer, payload.constData(), size_t(payload.size()));
        QCOMPARE(ViscaOipCodec::isWellFormedReply(buffer, uint16_t(payload.size())), wellFormed);
        if (!wellFormed)
            return;
        // decodeReply() is given no length, so the framing has to be checked first, as above.
        const ViscaOipCodec::ReplyAction action =
            ViscaOipCodec::decodeReply(buffer, uchar(cmdType), viscaCmd);
        QCOMPARE(int(action.signal), signal);
        QCOMPARE(action.value, value);
    }

    // Two forms count as an acknowledge: 0f 01 between 90 and ff, and the bare 00 0f 01. Length is
    // part of the match, so a longer bare form is refused.
    void controlAcknowledge_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("acknowledge");
        QTest::newRow("framed") << QByteArray::fromHex("900f01ff") << true;
        QTest::newRow("three bytes, unframed") << QByteArray::fromHex("000f01") << true;
        QTest::newRow("reset command 01") << QByteArray::fromHex("01") << false;
        QTest::newRow("framed, other bytes") << QByteArray::fromHex("900f02ff") << false;
        QTest::newRow("four bytes, unframed") << QByteArray::fromHex("000f0100") << false;
    }
    void controlAcknowledge()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, acknowledge);
        char buffer[ViscaOipCodec::MaxPayload] = {};
        std::memcpy(buffer, payload.constData(), size_t(payload.size()));
        QCOMPARE(ViscaOipCodec::isControlAcknowledge(buffer, uint16_t(payload.size())), acknowledge);
    }

    // The sender's text is what history entries are looked up by, so an IPv4 address in its
    // IPv6-mapped form has to come out in the dotted form used for sending.
    void senderText_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("text");
        QTest::newRow("ipv4") << QString("192.168.1.50") << "192.168.1.50";
        QTest::newRow("ipv4-mapped") << QString("::ffff:192.168.1.50") << "192.168.1.50";
        QTest::newRow("ipv6 loopback stays ipv6") << QString("::1") << "::1";
        QTest::newRow("ipv6") << QString("fd00::2") << "fd00::2";
    }
    void senderText()
    {
        QFETCH(QString, sender);
        QFETCH(QString, text);
        QCOMPARE(ViscaOipCodec::senderText(QHostAddress(sender)), text);
    }

    // Each camera address has its own counter from 0: the first camera gets 0, 1, 2 and 3 while
    // the second starts at 0 in between.
    void sequenceNumbers()
    {
        ViscaCmdHistoryList history;
        QCOMPARE(history.getCmdSeqForSend("192.168.1.50", "81090400ff", 9), 0u);
        QCOMPARE(history.getCmdSeqForSend("192.168.1.50", "8101040002ff", 1), 1u);
        QCOMPARE(history.getCmdSeqForSend("192.168.1.51", "81090400ff", 9), 0u);
        QCOMPARE(history.getCmdSeqForSend("192.168.1.50", "81090400ff", 9), 2u);
        // Four sends leave two entries, because a further message to a known camera replaces the
        // stored one.
        QCOMPARE(history.entries.size(), 2);

        // Only the last message per camera is remembered; older numbers find nothing.
        unsigned char type = 0xEE;
        QString cmd = "unchanged";
        QVERIFY(!history.getCmdType("192.168.1.50", 1, &type));
        QVERIFY(!history.getViscaCmd("192.168.1.50", 1, cmd));
        QVERIFY(!history.setCmdReplyStatus("192.168.1.50", 1));
        // A lookup that finds nothing leaves its output arguments alone.
        QCOMPARE(type, uchar(0xEE));
        QCOMPARE(cmd, QString("unchanged"));

        QVERIFY(history.getCmdType("192.168.1.50", 2, &type));
        QVERIFY(history.getViscaCmd("192.168.1.50", 2, cmd));
        QCOMPARE(type, uchar(9));
        QCOMPARE(cmd, QString("81090400ff"));

        QVERIFY(history.setCmdReplyStatus("192.168.1.50", 2));
        // Entries stand in the order of first use, so index 0 is the first camera; marking it
        // leaves the other one unmarked.
        QVERIFY(history.entries.at(0).cmdReplyStatus);
        QVERIFY(!history.entries.at(1).cmdReplyStatus);
        // A new message clears the answered mark.
        QCOMPARE(history.getCmdSeqForSend("192.168.1.50", "8101040003ff", 1), 3u);
        QVERIFY(!history.entries.at(0).cmdReplyStatus);
    }

    // Addresses are compared as text. One IPv6 address in two spellings gets two entries, each
    // counting from 0, so a caller has to keep to one spelling per camera.
    void sequenceKeysAreCaseSensitive()
    {
        ViscaCmdHistoryList history;
        QCOMPARE(history.getCmdSeqForSend("fd00::a", "81090400ff", 9), 0u);
        QCOMPARE(history.getCmdSeqForSend("FD00::A", "81090400ff", 9), 0u);
        QCOMPARE(history.entries.size(), 2);
    }

    void sequenceWraps()
    {
        ViscaCmdHistoryList history;
        // Creates the entry that the next line reaches by index.
        history.getCmdSeqForSend("10.0.0.7", "81090400ff", 9);
        // The entry stores the number last sent. Setting it to the highest value makes the next
        // send add 1 and wrap to 0 by unsigned arithmetic, without four billion calls.
        history.entries[0].cmdSeq = 0xFFFFFFFFu;
        QCOMPARE(history.getCmdSeqForSend("10.0.0.7", "81090400ff", 9), 0u);
        QCOMPARE(history.getCmdSeqForSend("10.0.0.7", "81090400ff", 9), 1u);
    }
};

// Supplies a main() with a QCoreApplication, so no display is needed. The .moc include follows
// because a Q_OBJECT class defined in a source file needs its generated code in that same file.
QTEST_GUILESS_MAIN(TestViscaMessages)
#include "tst_viscamessages.moc"
