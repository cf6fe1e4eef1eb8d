#include "utility/utilitysearch.h"

#include "syslogger.h"
#include "tests/common/collectinglogger.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>

#include <initializer_list>
#include <utility>

namespace
{

CaptureLogger* logger = nullptr;

// A datagram of `length` zero bytes with the given bytes placed at their offsets.
QByteArray fixture(int length, std::initializer_list<std::pair<int, QByteArray>> fields)
{
    // Zero filling makes a text field that isn't given read as empty, and it supplies the NUL that
    // ends a text shorter than its field.
    QByteArray data(length, '\0');
    // Old and new sizes are equal, so bytes are overwritten in place and the datagram keeps its
    // length while offset plus size stays within it. handleDatagram tells kinds of datagram apart
    // by that length.
    for (const auto& field : fields)
        data.replace(field.first, field.second.size(), field.second);
    return data;
}

// The camera every merge test starts from: a basic reply from 192.168.1.77.
QByteArray basicReply(const QByteArray& model = "CL-200", const QByteArray& ip = "c0a8014d",
                      const QByteArray& fw = "2.1.7", const QByteArray& name = "Lobby")
{
    // Offsets in a reply: mode 6 to 9, address 10 to 13, MAC 14 to 19, mask 20 to 23, gateway 27
    // to 30, the two DNS addresses from 32 and 36, model 41 to 72, name 73 to 104, firmware 105 to
    // 206, IPv6 text 207 to 252.
    return fixture(UtilitySearch::BasicReplyLength, {{6, "dhcp"},
                                                     {10, QByteArray::fromHex(ip)},
                                                     {14, QByteArray::fromHex("001a2b3c4d5e")},
                                                     {20, QByteArray::fromHex("ffffff00")},
                                                     {27, QByteArray::fromHex("c0a80101")},
                                                     {32, QByteArray::fromHex("08080808")},
                                                     {36, QByteArray::fromHex("08080404")},
                                                     {41, model},
                                                     {73, name},
                                                     {105, fw},
                                                     {207, "fe80::1"}});
}

// Turns a basic reply into an extended one. The IPv6 text may run on to offset 257 here, and the
// serial takes 258 to 281. Mode, first DNS, IPv6, firmware and name differ from basicReply, so a
// merge test can tell values taken over from values kept.
QByteArray extendedReply(const QByteArray& serial, const QByteArray& ip = "c0a8014d")
{
    QByteArray data = basicReply("CL-200", ip, "2.1.8", "Lobby2");
    data.replace(6, 4, "eth0");
    data.replace(32, 4, QByteArray::fromHex("01010101"));
    data.replace(207, 11, "2001:db8::5");
    // Must come before the serial is placed, because offset 258 lies beyond the 253 bytes of a
    // basic reply. The result has 253 + 29 = 282 bytes.
    data.append(QByteArray(UtilitySearch::ExtendedReplyLength - UtilitySearch::BasicReplyLength, '\0'));
    data.replace(258, serial.size(), serial);
    return data;
}

// Puts a record into one list, so a single QCOMPARE checks it whole and reports the index that
// differs. The expected lists rely on this order, with the serial at index 11 and aliveCount at
// 12.
QStringList flatten(const UtilitySearchCamInfo& c)
{
    return {c.macAddress,
            c.modelName,
            c.fwVersion,
            c.ipAddress,
            c.subnetMask,
            c.gateway,
            c.deviceName,
            c.isDhcp ? "dhcp" : "static",
            c.primaryDns,
            c.secondaryDns,
            c.ipv6Address,
            c.serialNo,
            QString::number(c.aliveCount)};
}

const QHostAddress sameNet("192.168.1.77");
} // namespace

class TestUtilitySearch : public QObject
{
    Q_OBJECT

    UtilitySearch* search = nullptr;

private slots:
    void initTestCase()
    {
        logger = new CaptureLogger;
        search = UtilitySearch::acquireUtilitySearch();
        // No socket is ever bound and nothing is sent here: with no address a
        // search only resets its state, and this test only feeds datagrams.
        search->setInterfaceAddressList({});
    }

    void cleanupTestCase()
    {
        UtilitySearch::release();
        delete logger;
    }

    void init()
    {
        logger->clear();
        // Guards the next call: with an address in this list, startBroadcast would open sockets
        // and send on a real network.
        QVERIFY(search->interfaceAddresses().isEmpty());
        // A search without any socket: empties the list, sets the bind address.
        search->startBroadcast(QString());
        QCOMPARE(search->socketCount(), 0);
    }

    void searchRequests()
    {
        const QByteArray a = search->searchRequestAData();
        const QByteArray b = search->searchRequestBData();
        QCOMPARE(a.size(), 240);
        QCOMPARE(b.size(), 240);
        // Offsets count from behind the six-character prefix, so 0, 19, 26 and 35 are record bytes
        // 6, 25, 32 and 41. A settings record has the value 1 at the same four places, as
        // settingsRecordExample shows.
        const QByteArray body = fixture(174, {{0, "\x02"}, {19, "\x02"}, {26, "\x02"}, {35, "\x02"}});
        QCOMPARE(QByteArray::fromBase64(a), QByteArray("PCEdit") + body);
        QCOMPARE(QByteArray::fromBase64(b), QByteArray("Qorxeb") + body);
        QCOMPARE(a, IPCam_Utility_PC::searchRequest("PCEdit").toBase64Text());
    }

    void parseReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("extended");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("basic, dhcp")
            << basicReply() << false
            << QStringList{"00:1a:2b:3c:4d:5e", "CL-200", "2.1.7", "192.168.1.77", "255.255.255.0",
                           "192.168.1.1",       "Lobby",  "dhcp",  "8.8.8.8",      "8.8.4.4",
                           "fe80::1",           "",       "1"};
        QTest::newRow("extended with serial")
            << extendedReply("SN-0011") << true
            << QStringList{"00:1a:2b:3c:4d:5e", "CL-200",  "2.1.8",  "192.168.1.77", "255.255.255.0",
                           "192.168.1.1",       "Lobby2",  "static", "1.1.1.1",      "8.8.4.4",
                           "2001:db8::5",       "SN-0011", "1"};
        QByteArray upper = basicReply();
        upper.replace(6, 4, "DHCP");
        QTest::newRow("upper-case DHCP is static")
            << upper << false
            << QStringList{"00:1a:2b:3c:4d:5e", "CL-200", "2.1.7",  "192.168.1.77", "255.255.255.0",
                           "192.168.1.1",       "Lobby",  "static", "8.8.8.8",      "8.8.4.4",
                           "fe80::1",           "",       "1"};
        // High octets print unsigned, MAC bytes as lower-case hex; texts that
        // fill their field stop at its end; bytes at 24..26, 31 and 40 are not read.
        const QByteArray full =
            fixture(UtilitySearch::BasicReplyLength, {{10, QByteArray::fromHex("feff8081")},
                                                      {14, QByteArray::fromHex("A0B1C2D3E4F5")},
                                                      {20, QByteArray::fromHex("ffff0000ffffff")},
                                                      {27, QByteArray::fromHex("0a0000fe")},
                                                      {31, "\xff"},
                                                      {40, "\xff"},
                                                      {41, QByteArray(32, 'M')},
                                                      {73, QByteArray(32, 'N')},
                                                      {105, QByteArray(102, 'F')},
                                                      {207, QByteArray(46, 'v')}});
        // Model, name, firmware and IPv6 text touch without a NUL between them: 41 + 32 = 73, 73 +
        // 32 = 105, 105 + 102 = 207. A reader without a size limit would run from M into N into F.
        // The mode bytes are zero, which reads as static.
        QTest::newRow("fields at their edges") << full << false
                                               << QStringList{"a0:b1:c2:d3:e4:f5",
                                                              QString(32, 'M'),
                                                              QString(102, 'F'),
                                                              "254.255.128.129",
                                                              "255.255.0.0",
                                                              "10.0.0.254",
                                                              QString(32, 'N'),
                                                              "static",
                                                              "0.0.0.0",
                                                              "0.0.0.0",
                                                              QString(46, 'v'),
                                                              "",
                                                              "1"};
        // The next two steps overwrite the 29 appended bytes in full: five bring the IPv6 text to
        // 46 + 5 = 51 characters and 24 fill the serial. An x in the result would mean a field
        // read from the wrong place.
        QByteArray fullExt = full + QByteArray(29, 'x');
        fullExt.replace(253, 5, "vvvvv");
        fullExt.replace(258, 24, QByteArray(24, 'S'));
        QTest::newRow("extended fields at their edges") << fullExt << true
                                                        << QStringList{"a0:b1:c2:d3:e4:f5",
                                                                       QString(32, 'M'),
                                                                       QString(102, 'F'),
                                                                       "254.255.128.129",
                                                                       "255.255.0.0",
                                                                       "10.0.0.254",
                                                                       QString(32, 'N'),
                                                                       "static",
                                                                       "0.0.0.0",
                                                                       "0.0.0.0",
                                                                       QString(51, 'v'),
                                                                       QString(24, 'S'),
                                                                       "1"};
        // 0xe9 opens a multi-byte sequence that 0xff can't continue, so both bytes are invalid and
        // each becomes one U+FFFD.
        QTest::newRow("non-UTF-8 device name is kept, replaced")
            << basicReply("CL-200", "c0a8014d", "1.0", "Caf\xe9\xff") << false
            << QStringList{"00:1a:2b:3c:4d:5e",
                           "CL-200",
                           "1.0",
                           "192.168.1.77",
                           "255.255.255.0",
                           "192.168.1.1",
                           QString("Caf") + QChar(0xFFFD) + QChar(0xFFFD),
                           "dhcp",
                           "8.8.8.8",
                           "8.8.4.4",
                           "fe80::1",
                           "",
                           "1"};
        QTest::newRow("UTF-8 model") << basicReply("Kamera-\xc3\xa4") << false
                                     << QStringList{"00:1a:2b:3c:4d:5e",
                                                    QString::fromUtf8("Kamera-\xc3\xa4"),
                                                    "2.1.7",
                                                    "192.168.1.77",
                                                    "255.255.255.0",
                                                    "192.168.1.1",
                                                    "Lobby",
                                                    "dhcp",
                                                    "8.8.8.8",
                                                    "8.8.4.4",
                                                    "fe80::1",
                                                    "",
                                                    "1"};
    }

    void parseReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, extended);
        QFETCH(QStringList, expected);
        UtilitySearchCamInfo info;
        QVERIFY(UtilitySearch::parseReply(reply, extended, info));
        QCOMPARE(flatten(info), expected);
    }

    void parseRejects_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("extended");

        QTest::newRow("basic one byte short") << basicReply().left(252) << false;
        // 253 bytes would do for the basic layout, but the extended one needs 282, so the flag
        // decides which length is required.
        QTest::newRow("extended read from a basic reply") << basicReply() << true;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void parseRejects()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, extended);
        UtilitySearchCamInfo info;
        // A marker: a length check made after the model was already written would lose this text,
        // even if the call then returned false.
        info.modelName = "untouched";
        QVERIFY(!UtilitySearch::parseReply(reply, extended, info));
        QCOMPARE(info.modelName, QString("untouched"));
    }

    // A model name is text as any other field: read as UTF-8 with invalid
    // bytes replaced, a control character kept. Such a camera is listed, and
    // its repeated replies stay one camera.
    void modelNameAsText_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Latin-1 byte") << QByteArray("Cam\xe9ra") << QString("Cam") + QChar(0xFFFD) + "ra";
        QTest::newRow("control byte") << QByteArray("Camera\t") << QString("Camera\t");
        // 31 letters and the first half of a two-byte character fill offsets 41 to 72. Decoding
        // must stop there, since the next byte belongs to the device name, which the test checks
        // as well.
        QTest::newRow("UTF-8 cut at the field end")
            << QByteArray(31, 'M') + "\xc3" << QString(31, 'M') + QChar(0xFFFD);
    }
    void modelNameAsText()
    {
        QFETCH(QByteArray, model);
        QFETCH(QString, expected);
        search->handleDatagram(basicReply(model), sameNet);
        search->handleDatagram(basicReply(model, "c0a8014e"), sameNet);
        const QList<UtilitySearchCamInfo*> list = search->getUtilitySearchCamList();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0]->modelName, expected);
        QCOMPARE(list[0]->ipAddress, QString("192.168.1.78"));
        QCOMPARE(list[0]->deviceName, QString("Lobby"));
    }

    void mergeKeepsOneRecordPerCamera()
    {
        // Basic, then extended (serial), then basic from a new address with the
        // model in other letter case: one record.
        search->handleDatagram(basicReply(), sameNet);
        // Also carries another mode, first DNS and IPv6 text, none of which may reach the existing
        // record.
        search->handleDatagram(extendedReply("SN-9"), sameNet);
        search->handleDatagram(basicReply("cl-200", "c0a8014e", "2.2.0", "Lobby3"), sameNet);
        // A different model on the same MAC is another record.
        search->handleDatagram(basicReply("CL-300"), sameNet);

        const QList<UtilitySearchCamInfo*> list = search->getUtilitySearchCamList();
        QCOMPARE(list.size(), 2);
        // Updated: firmware, address, mask, gateway, name, serial (kept when
        // the new one is empty). Kept from the first reply: mode, DNS, IPv6.
        QCOMPARE(flatten(*list[0]), (QStringList{"00:1a:2b:3c:4d:5e", "CL-200", "2.2.0", "192.168.1.78",
                                                 "255.255.255.0", "192.168.1.1", "Lobby3", "dhcp", "8.8.8.8",
                                                 "8.8.4.4", "fe80::1", "SN-9", "1"}));
        QCOMPARE(list[1]->modelName, QString("CL-300"));
        // Four replies, one line: the second repeats the known address, the third changes its last
        // octet from 77 to 78, and the fourth starts a record of its own. The filter below rules
        // out a change logged with another address.
        QCOMPARE(logger->lines.count("IP Change - Updating IP=[192.168.1.78]"), 1);
        QCOMPARE(logger->lines.filter("IP Change").size(), 1);
        // The records stay with the search; a second call returns them again.
        QCOMPARE(search->getUtilitySearchCamList(), list);
    }

    // 100 000 spoofed MACs: the list stops at its bound, the rest is counted
    // once in the log, and a camera already listed is still updated.
    void listBoundedPerSearch()
    {
        const int spoofed = UtilitySearch::MaxCamerasPerSearch + 3000;
        QByteArray reply = basicReply();
        for (int i = 0; i < spoofed; ++i) {
            const quint32 n = quint32(i);
            reply[16] = char(n >> 24);
            reply[17] = char(n >> 16);
            reply[18] = char(n >> 8);
            reply[19] = char(n);
            search->handleDatagram(reply, sameNet);
        }
        QCOMPARE(logger->count(
                     "The search lists 16384 cameras, as many as it takes: further cameras are dropped."),
                 1);
        search->handleDatagram(basicReply("CL-200", "c0a8014e"), sameNet); // MAC ...4d:5e: not listed before
        reply.replace(10, 4, QByteArray::fromHex("c0a80150"));
        reply.replace(16, 4, QByteArray::fromHex("00000005")); // the sixth one, listed
        search->handleDatagram(reply, sameNet);
        const QList<UtilitySearchCamInfo*> list = search->getUtilitySearchCamList();
        QCOMPARE(list.size(), UtilitySearch::MaxCamerasPerSearch);
        QCOMPARE(list.at(5)->ipAddress, QString("192.168.1.80"));
        search->getUtilitySearchCamList();
        QCOMPARE(logger->count("The search dropped replies of 3001 cameras beyond 16384."), 1);
    }

    void mergeAfterAliveCheckDrop()
    {
        // A camera dropped by the periodic alive check comes back as a new record.
        search->handleDatagram(basicReply(), sameNet);
        // aliveCount starts at 1 and rises by one a round, and a record at 3 is dropped in the
        // next round. The third round therefore empties the list and the fourth runs over an empty
        // one.
        for (int round = 0; round < 4; ++round)
            search->cameraAliveCheck();
        QVERIFY(search->getUtilitySearchCamList().isEmpty());
        // The lower case tells the outcomes apart: a merge would have kept the old spelling, a new
        // record takes this one.
        search->handleDatagram(basicReply("cl-200"), sameNet);
        QCOMPARE(search->getUtilitySearchCamList().size(), 1);
        QCOMPARE(search->getUtilitySearchCamList()[0]->modelName, QString("cl-200"));
        QVERIFY(logger->lines.filter("IP Change").isEmpty());
    }

    // Each new camera's record holds exactly what its own reply says, whatever
    // the camera before it had (serial, DHCP, texts).
    void newRecordsAreTheirOwn()
    {
        QByteArray other = basicReply("CL-500", "c0a80163", "9.9", "Hall");
        other.replace(14, 6, QByteArray::fromHex("0a0b0c0d0e0f"));
        other.replace(6, 4, "stat");
        other.replace(207, 8, QByteArray("fe80::2\0", 8));
        QByteArray third = other;
        // The last MAC byte is the one difference from the reply before, so the MAC alone must
        // make this another camera.
        third.replace(14, 6, QByteArray::fromHex("0a0b0c0d0e10"));
        const QList<QPair<QByteArray, bool>> replies{
            {extendedReply("SN-9"), true}, {other, false}, {third, false}};
        for (const auto& reply : replies)
            search->handleDatagram(reply.first, sameNet);
        const QList<UtilitySearchCamInfo*> list = search->getUtilitySearchCamList();
        QCOMPARE(list.size(), replies.size());
        for (int i = 0; i < replies.size(); ++i) {
            UtilitySearchCamInfo alone;
            QVERIFY(UtilitySearch::parseReply(replies[i].first, replies[i].second, alone));
            QCOMPARE(flatten(*list[i]), flatten(alone));
        }
        // The camera before it had SN-9, and this basic reply has no serial field to overwrite it
        // with, so a leftover value would show here.
        QCOMPARE(list[1]->serialNo, QString());
        QVERIFY(!list[1]->isDhcp);
    }

    // A camera repeats the same reply many times; a repeat must still undo a
    // change made another way, renew the record's life and take a new serial.
    void repeatedReplies()
    {
        const QByteArray first = basicReply();
        search->handleDatagram(first, sameNet);
        // value(0) gives null on an empty list, so the check below can report a missing camera.
        // The pointer serves for the whole test because updates change the listed record in place.
        UtilitySearchCamInfo* record = search->getUtilitySearchCamList().value(0);
        QVERIFY(record);
        const QStringList fromFirst = flatten(*record);

        // Two rounds bring aliveCount from 1 to 3. A third would drop the record and `record`
        // could no longer be used. The repeated reply then sets the count back to 1.
        search->cameraAliveCheck();
        search->cameraAliveCheck();
        QCOMPARE(record->aliveCount, 3);
        search->handleDatagram(first, sameNet);
        QCOMPARE(flatten(*record), fromFirst);

        // The copy keeps MAC and model, so the lookup finds the original, and the three changed
        // texts move into it without a datagram.
        UtilitySearchCamInfo other = *record;
        other.ipAddress = "10.0.0.9";
        other.fwVersion = "0.1";
        other.deviceName = "Renamed";
        QVERIFY(search->isCameraExistAndUpdateIt(&other));
        QCOMPARE(record->ipAddress, QString("10.0.0.9"));
        logger->clear();
        // These bytes equal the last datagram received, but the record has changed since. Skipping
        // a repeat because its bytes are known would leave the changed address in place.
        search->handleDatagram(first, sameNet);
        QCOMPARE(flatten(*record), fromFirst);
        QCOMPARE(logger->lines.count("IP Change - Updating IP=[192.168.1.77]"), 1);

        // Same addresses and texts, serial numbers in turn: "SN-1", "SN-2",
        // none (kept), and a basic reply (kept).
        const QList<QPair<QByteArray, QString>> serials{{extendedReply("SN-1"), "SN-1"},
                                                        {extendedReply("SN-2"), "SN-2"},
                                                        {extendedReply(""), "SN-2"},
                                                        {extendedReply("SN-2"), "SN-2"}};
        for (const auto& step : serials) {
            search->handleDatagram(step.first, sameNet);
            QCOMPARE(record->serialNo, step.second);
        }
        // Cutting an extended reply to 253 bytes gives a basic one with the same texts, so no
        // serial field is present at all.
        QByteArray basicAfter = extendedReply("").left(UtilitySearch::BasicReplyLength);
        search->handleDatagram(basicAfter, sameNet);
        QCOMPARE(record->serialNo, QString("SN-2"));
        QCOMPARE(record->deviceName, QString("Lobby2"));
        QCOMPARE(search->getUtilitySearchCamList().size(), 1);
    }

    // Two models on one MAC are two cameras; dropping the first leaves the
    // second found by its replies, and the first comes back as a new record.
    void twoModelsOnOneMac()
    {
        search->handleDatagram(basicReply("CL-200"), sameNet);
        // CL-200 goes from 1 to 3 before CL-300 arrives with 1. The next round drops the first and
        // raises the second to 2.
        search->cameraAliveCheck();
        search->cameraAliveCheck();
        search->handleDatagram(basicReply("CL-300"), sameNet);
        search->cameraAliveCheck(); // CL-200 missed three rounds, CL-300 one
        // CL-300 has moved from index 1 to 0. A lookup that remembered positions would now miss it
        // or reach past the end, which the two replies below would bring out.
        QList<UtilitySearchCamInfo*> list = search->getUtilitySearchCamList();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0]->modelName, QString("CL-300"));
        search->handleDatagram(basicReply("cl-300", "c0a8014e"), sameNet);
        search->handleDatagram(basicReply("cl-200"), sameNet);
        list = search->getUtilitySearchCamList();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0]->modelName, QString("CL-300"));
        QCOMPARE(list[0]->ipAddress, QString("192.168.1.78"));
        QCOMPARE(list[0]->aliveCount, 1);
        QCOMPARE(list[1]->modelName, QString("cl-200"));
    }

    void senderFilter_data()
    {
        QTest::addColumn<QString>("bindIp");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("empty bind takes any") << ""
                                              << "10.9.8.7" << true;
        QTest::newRow("empty bind takes 0.0.0.0") << ""
                                                  << "0.0.0.0" << true;
        QTest::newRow("same /24") << "192.168.1.20"
                                  << "192.168.1.77" << true;
        QTest::newRow("IPv4-mapped sender") << "192.168.1.20"
                                            << "::ffff:192.168.1.77" << true;
        QTest::newRow("other /24") << "192.168.1.20"
                                   << "192.168.2.77" << false;
        // Third octet 10 against 1: comparing without the dot that closes the octet would let this
        // sender through.
        QTest::newRow("octet compared as text") << "192.168.1.20"
                                                << "192.168.10.7" << false;
        QTest::newRow("0.0.0.0 sender") << "192.168.1.20"
                                        << "0.0.0.0" << false;
        QTest::newRow("IPv6 sender") << "192.168.1.20"
                                     << "fe80::1" << false;
        QTest::newRow("malformed bind address") << "192.168"
                                                << "192.168.1.77" << false;
    }

    void senderFilter()
    {
        QFETCH(QString, bindIp);
        QFETCH(QString, sender);
        QFETCH(bool, accepted);
        QCOMPARE(UtilitySearch::isContainBroadcastBindIpAddress(QHostAddress(sender), bindIp), accepted);
        // Checked before the datagram below, which goes through the same rule and may log a second
        // line for a refused sender.
        QCOMPARE(logger->lines.count("broadcastBindIpAddress, ipv4AddressString diff."), accepted ? 0 : 1);

        // The receiver applies the same rule to replies.
        QVERIFY(search->interfaceAddresses().isEmpty());
        search->startBroadcast(bindIp);
        search->handleDatagram(basicReply(), QHostAddress(sender));
        QCOMPARE(search->getUtilitySearchCamList().size(), accepted ? 1 : 0);
    }

    // Length comes first: 253 and 282 bytes are read as replies and 240 bytes are dropped. The
    // other lengths here are searched for the refusal text, which gives one signal and one log
    // line.
    void lengthRules_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("refusals");

        // A broadcast request can come back to the host that sent it, so this length is ignored
        // without a log line.
        QTest::newRow("240 bytes: own request") << search->searchRequestAData() << 0 << 0;
        QTest::newRow("240 bytes with refusal text") << fixture(240, {{0, "Invalid ID"}}) << 0 << 0;
        QTest::newRow("40 bytes refusal") << fixture(40, {{0, "Invalid ID"}}) << 0 << 1;
        QTest::newRow("refusal without NUL") << QByteArray("xxInvalid ID") << 0 << 1;
        // The text ends at the first NUL, leaving just "ok". The literal contains that NUL, so its
        // length of 13 is passed.
        QTest::newRow("refusal after a NUL") << QByteArray("ok\0Invalid ID", 13) << 0 << 0;
        QTest::newRow("other case") << QByteArray("invalid id") << 0 << 0;
        QTest::newRow("basic reply") << basicReply() << 1 << 0;
        QTest::newRow("extended reply") << extendedReply("S") << 1 << 0;
        // One byte more than a basic reply: the length must match exactly, not just reach a
        // minimum.
        QTest::newRow("254 bytes") << basicReply() + "x" << 0 << 0;
        QTest::newRow("refusal text in a reply") << basicReply("CL-200", "c0a8014d", "Invalid ID") << 1 << 0;
    }

    void lengthRules()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(int, records);
        QFETCH(int, refusals);
        QSignalSpy spy(search, &UtilitySearch::emitUtilityRecvSettingFail);
        search->handleDatagram(datagram, sameNet);
        QCOMPARE(search->getUtilitySearchCamList().size(), records);
        QCOMPARE(spy.size(), refusals);
        for (const QList<QVariant>& args : qAsConst(spy))
            QCOMPARE(args.at(0).toInt(), 1);
        QCOMPARE(logger->lines.count("ID or Password fail."), refusals);
        // Ignored datagrams must leave no log line at all. The other rows may log, hence the
        // condition.
        if (records == 0 && refusals == 0)
            QVERIFY2(logger->lines.isEmpty(), qPrintable(logger->lines.join('\n')));
    }

    void junkFlood()
    {
        // Every length 0..2000, random bytes, from the camera's own network,
        // around one real reply.
        QSignalSpy spy(search, &UtilitySearch::emitUtilityRecvSettingFail);
        QVERIFY(search->interfaceAddresses().isEmpty());
        search->startBroadcast("192.168.1.20");
        QRandomGenerator random(20240611);
        search->handleDatagram(basicReply(), sameNet);
        // 3 rounds of 2001 lengths and 3 kinds make 18009 datagrams, with 240, 253, 282 and their
        // neighbours among them.
        for (int round = 0; round < 3; ++round) {
            for (int length = 0; length <= 2000; ++length) {
                QByteArray junk(length, '\0');
                for (char& c : junk)
                    c = static_cast<char>(random.bounded(256));
                search->handleDatagram(junk, sameNet);
                // Zeros and all-ones of every length too.
                search->handleDatagram(QByteArray(length, '\0'), sameNet);
                // 0xff is invalid in UTF-8 and leaves no NUL in a text field, so the field sizes
                // alone bound the reading.
                search->handleDatagram(QByteArray(length, '\xff'), sameNet);
            }
        }
        search->handleDatagram(extendedReply("SN-1"), sameNet);
        // At least 2, because the zero and all-ones replies bring MACs of their own. Repeats of
        // either share MAC and model and merge, so beside the camera and these two, just the 6
        // random replies can add records.
        const QList<UtilitySearchCamInfo*> list = search->getUtilitySearchCamList();
        // Only a datagram of a reply's length is read as one, whatever it
        // holds: at most the 18 of those (3 rounds, 3 kinds, 2 lengths) add a
        // record beside the camera, which keeps its own.
        QVERIFY(list.size() >= 2 && list.size() <= 19);
        QCOMPARE(list[0]->macAddress + " " + list[0]->modelName + " " + list[0]->serialNo,
                 QString("00:1a:2b:3c:4d:5e CL-200 SN-1"));
        for (const UtilitySearchCamInfo* c : list)
            QCOMPARE(c->macAddress.size(), 17);
        QCOMPARE(spy.size(), 0);
    }

    void settingsRecordExample()
    {
        IPCam_Utility_PC record = IPCam_Utility_PC::settingsWrite(false);
        IPCam_Utility_PC::setAddress(record.ipAddress, {192, 168, 0, 50});
        record.setMacFromText("00:1a:2b:3c:4d:5e");
        IPCam_Utility_PC::setAddress(record.subnetMask, {255, 255, 255, 0});
        IPCam_Utility_PC::setAddress(record.gateway, {192, 168, 0, 1});
        IPCam_Utility_PC::setAddress(record.primaryDns, {8, 8, 8, 8});
        IPCam_Utility_PC::setAddress(record.secondaryDns, {8, 8, 4, 4});
        record.setDeviceName("CAM1");
        record.setUserId("admin");
        record.setPassword("s3cr3t!!");

        // Offsets: mode 7, address 11, MAC 15, mask 21, gateway 28, DNS 33 and 37, device name 74,
        // user ID 114, password 147. Mode, address, MAC and mask sit one byte later than in a
        // reply, so the two layouts can't share offsets.
        const QByteArray expected =
            QByteArray("PCEdit") + QByteArray::fromHex("01") + "eth0" + QByteArray::fromHex("c0a80032") +
            QByteArray::fromHex("001a2b3c4d5e") + QByteArray::fromHex("ffffff00") +
            QByteArray::fromHex("016777") + QByteArray::fromHex("c0a80001") + QByteArray::fromHex("01") +
            QByteArray::fromHex("08080808") + QByteArray::fromHex("08080404") + QByteArray::fromHex("01") +
            QByteArray(32, '\0') + QByteArray("CAM1") + QByteArray(28, '\0') + QByteArray(8, '\0') +
            QByteArray("admin") + QByteArray(28, '\0') + QByteArray("s3cr3t!!") + QByteArray(25, '\0');
        QCOMPARE(expected.size(), 180);
        QCOMPARE(record.toBytes().toHex(), expected.toHex());
        QCOMPARE(record.toBase64Text(), expected.toBase64());
        QCOMPARE(record.toBase64Text().size(), 240);

        record.setAddressMode(true);
        QCOMPARE(record.toBytes().mid(7, 4), QByteArray("dhcp"));
        QCOMPARE(IPCam_Utility_PC::settingsWrite(true).toBytes().mid(7, 4), QByteArray("dhcp"));
    }

    void settingsRecordTexts_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QByteArray>("field");

        QTest::newRow("40 characters: first 33, no terminator") << QString(40, 'u') << QByteArray(33, 'u');
        QTest::newRow("exactly 33") << QString(33, 'v') << QByteArray(33, 'v');
        // Texts are written as Latin-1 here, while reply texts are read as UTF-8: the accented
        // letter takes one byte, leaving 30 zeros after three letters.
        QTest::newRow("Latin-1") << QString::fromUtf8("J\xc3\xa9r")
                                 << QByteArray("J\xe9r") + QByteArray(30, '\0');
        QTest::newRow("empty") << QString() << QByteArray(33, '\0');
    }

    void settingsRecordTexts()
    {
        QFETCH(QString, userId);
        QFETCH(QByteArray, field);
        IPCam_Utility_PC record = IPCam_Utility_PC::settingsWrite(false);
        // Old content that setUserId has to remove: an x behind a short user ID would show that
        // the rest isn't zeroed.
        std::memset(record.userId, 'x', sizeof record.userId);
        // The password follows the user ID directly, 114 + 33 = 147, so a terminator written after
        // 33 characters would turn its first p into a zero.
        std::memset(record.password, 'p', sizeof record.password);
        record.setUserId(userId);
        QCOMPARE(record.toBytes().mid(114, 33), field);
        // The neighbour is untouched.
        QCOMPARE(record.toBytes().mid(147, 33), QByteArray(33, 'p'));
    }

    // Refused before a write: a text the record would cut or alter.
    void settingsTextProblems_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("nameBytes"); // the kept name's bytes; null: name typed
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("problems");
        const QString tooLong = "%1 is longer than the camera takes (%2 characters at most).";
        const QString notLatin1 =
            "%1 holds a character the camera cannot take (only Latin-1 characters can be sent).";
        QTest::newRow("fields full, Latin-1") << QString(32, 'n') << QByteArray() << QString(33, 'u')
                                              << QString::fromUtf8("\xc3\xa9").repeated(33) << QStringList();
        QTest::newRow("one over each field")
            << QString(33, 'n') << QByteArray() << QString(34, 'u') << QString(34, 'p')
            << QStringList{tooLong.arg("The device name").arg(32), tooLong.arg("The user ID").arg(33),
                           tooLong.arg("The password").arg(33)};
        QTest::newRow("outside Latin-1, and a NUL")
            << QString::fromUtf8("Salle \xe2\x86\x92 Est") << QByteArray()
            << QString::fromUtf8("\xe7\x94\xa8") << QString("pa") + QChar(0) + "ss"
            << QStringList{notLatin1.arg("The device name"), notLatin1.arg("The user ID"),
                           notLatin1.arg("The password")};
        QTest::newRow("kept name: its bytes count, not its text")
            << QString::fromUtf8("\xe4\xbc\x9a\xe8\xae\xae") << QByteArray("\xe4\xbc\x9a\xe8\xae\xae")
            << "admin"
            << "pw" << QStringList();
        QTest::newRow("kept name of 33 bytes")
            << QString() << QByteArray(33, 'k') << "admin"
            << "pw" << QStringList{"The device name is longer than the camera takes (32 bytes at most)."};
    }
    void settingsTextProblems()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, nameBytes);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QStringList, problems);
        IPCam_Utility_PC::Settings settings;
        settings.deviceName = name;
        settings.deviceNameBytes = nameBytes;
        settings.userId = user;
        settings.password = password;
        QCOMPARE(IPCam_Utility_PC::textProblems(settings), problems);
    }

    // A kept name goes out as the camera's bytes; a typed one in Latin-1.
    void settingsRecordName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("nameBytes");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("kept UTF-8") << QString::fromUtf8("Salle-\xc3\x89t\xc3\xa9")
                                    << QByteArray("Salle-\xc3\x89t\xc3\xa9")
                                    << QByteArray("Salle-\xc3\x89t\xc3\xa9") + QByteArray(21, '\0');
        QTest::newRow("kept, 32 bytes, no terminator")
            << QString() << QByteArray(32, '\xe9') << QByteArray(32, '\xe9');
        QTest::newRow("typed") << QString::fromUtf8("Salle-\xc3\x89t\xc3\xa9") << QByteArray()
                               << QByteArray("Salle-\xc9t\xe9") + QByteArray(23, '\0');
    }
    void settingsRecordName()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, nameBytes);
        QFETCH(QByteArray, field);
        IPCam_Utility_PC::Settings settings;
        settings.deviceName = name;
        settings.deviceNameBytes = nameBytes;
        settings.userId = "admin";
        settings.password = "pw";
        const QByteArray bytes = IPCam_Utility_PC::settingsWrite(settings).toBytes();
        QCOMPARE(bytes.size(), 180);
        QCOMPARE(bytes.mid(74, 32).toHex(' '), field.toHex(' '));
        QCOMPARE(bytes.mid(106, 8), QByteArray(8, '\0'));
        QCOMPARE(bytes.mid(114, 6), QByteArray("admin\0", 6));
    }

    // The reply's name bytes are kept as sent, also when they are not UTF-8.
    void replyKeepsNameBytes()
    {
        QByteArray reply = basicReply();
        const QByteArray latin1 = "Salle-\xc9t\xe9";
        reply.replace(73, 32, latin1 + QByteArray(32 - latin1.size(), '\0'));
        UtilitySearchCamInfo info;
        QVERIFY(UtilitySearch::parseReply(reply, false, info));
        QCOMPARE(info.deviceNameBytes, latin1);
        QCOMPARE(info.deviceName, QString::fromUtf8(latin1));
    }

    void macFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("lower case") << "00:1a:2b:3c:4d:5e" << QByteArray::fromHex("001a2b3c4d5e");
        QTest::newRow("upper case") << "A0:B1:C2:D3:E4:F5" << QByteArray::fromHex("a0b1c2d3e4f5");
        QTest::newRow("missing parts") << "aa:bb" << QByteArray::fromHex("aabb00000000");
        // Part by part: zz can't be read and gives 00, 1 gives 01, x gives 00, ff stays, and the
        // two absent parts are 00. A bad part doesn't stop those after it.
        QTest::newRow("not hex") << "zz:1:x:ff" << QByteArray::fromHex("000100ff0000");
        QTest::newRow("wider than a byte") << "1ff:02" << QByteArray::fromHex("ff0200000000");
        QTest::newRow("empty") << "" << QByteArray(6, '\0');
    }

    void macFromText()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        IPCam_Utility_PC record = IPCam_Utility_PC::settingsWrite(false);
        record.setMacFromText(text);
        // The MAC is bytes 15 to 20. The mask behind it, 21 to 24, must stay zero, so a write past
        // six bytes would show.
        QCOMPARE(record.toBytes().mid(15, 6).toHex(), bytes.toHex());
        QCOMPARE(record.toBytes().mid(21, 4), QByteArray(4, '\0'));
    }
};

// Supplies a main() with a QCoreApplication. The moc output is included below because the Q_OBJECT
// class is defined in a source file.
QTEST_GUILESS_MAIN(TestUtilitySearch)
#include "tst_utilitysearch.moc"
