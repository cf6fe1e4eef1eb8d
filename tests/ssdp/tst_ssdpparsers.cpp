// The SSDP texts we send and the parsing of what devices send back: fixture
// datagrams and descriptions, no socket.
#include "encoding/uuencodemachine.h"
#include "ssdp/boxssdpmessage.h"
#include "ssdp/doccamdescription.h"
#include "ssdp/doccamssdpmessage.h"

#include "tests/common/collectinglogger.h"

#include <QtTest>

namespace
{
// Its 20 characters enter the size checks in requestBytes.
const QString Domain = "schemas-orlu-example";
// Written out in full here; requestBytes checks that deviceType(Domain) builds the same text,
// which ties the docCamMessage rows to the type that is really searched for.
const QString DocCamType = "urn:schemas-orlu-example:device:WirelessDocCam:1";

// "DC-W1 Lab" as UTF-16LE through the SSDP alphabet, written by the lab's
// simulator (an implementation of its own).
const QString LabName = "1z!#zqTz5PzQzqzz3z!Azn(z";
// "DC-W1 hall": the classic alphabet would put a ":" into it.
const QString HallName = "1z!#zqTz5PzQzqzzcz!AznPz;zz";

// Puts CR LF between the lines and the empty line that closes an SSDP header after the last.
// Control characters inside a line pass through unchanged.
QByteArray crlf(const QStringList& lines)
{
    return (lines.join("\r\n") + "\r\n\r\n").toLatin1();
}

// udn carries its own tags, so a case can leave the element out or spoil it; more is inserted
// right after it.
QString describe(const QString& modelDescription, const QString& more = QString(),
                 const QString& udn = "<UDN>uuid:4d4f-0001</UDN>")
{
    return "<?xml version=\"1.0\"?><root><specVersion><major>2</major><minor>3</minor></specVersion><device>"
           "<modelDescription>" +
           modelDescription + "</modelDescription>" + udn + more + "</device></root>";
}

// Reads exactly six bytes, the length of both macBytes and bssid.
QString hex(const unsigned char* bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes), 6).toHex();
}
} // namespace

// Table-driven tests for the two message parsers and the description parser. Most rows give an
// input, the expected result and the exact log lines, because the parsers report through the log
// what they reject or merely tolerate. The logger is emptied before each row, so a row sees its
// own lines only. The encoder has to be given the SSDP alphabet once, in initTestCase, before a
// description is parsed.
class TestSsdpParsers : public QObject
{
    Q_OBJECT

    CaptureLogger* logger = nullptr;
    UuencodeMachine uuencoder;
    // Holds a pointer to uuencoder, so the encoder has to live as long as the config is used; as
    // members of one object they do.
    DocCamDescription::Config config;

private slots:
    void initTestCase()
    {
        logger = new CaptureLogger;
        // The device names in the fixtures are written in this alphabet, so nothing below could be
        // decoded if switching to it failed.
        QCOMPARE(uuencoder.applySsdpAlphabet(), 0);
        // The families a device name has to belong to, and the name used when a description leaves
        // it empty. That default belongs to neither family, so a nameless device ends up without a
        // record.
        config = {&uuencoder, {"DC-W1", "DC-W2"}, "Orlu Wireless DocCam"};
    }
    void cleanupTestCase() { delete logger; }
    // Qt Test runs this before each data row as well as before each plain test, which is what lets
    // the rows compare the whole log.
    void init() { logger->clear(); }

    // The texts are compared byte for byte, including header order, letter case and the closing
    // empty line.
    void requestBytes()
    {
        const QByteArray search = DocCamSsdpMessage::mSearchRequest(Domain);
        QCOMPARE(search, QByteArray("M-SEARCH * HTTP/1.1\r\nHost: 239.255.255.250:1900\r\n"
                                    "ST: urn:schemas-orlu-example:device:WirelessDocCam:1\r\n"
                                    "Man: \"ssdp:discover\"\r\nMX: 3\r\n\r\n"));
        // 114 fixed bytes plus the domain once, in the ST line: 114 + 20 = 134.
        QCOMPARE(search.size(), 114 + Domain.size());
        QCOMPARE(DocCamSsdpMessage::deviceType(Domain), DocCamType);

        const QByteArray announcement = BoxSsdpMessage::announcement(Domain);
        QCOMPARE(announcement, QByteArray("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=30\r\n"
                                          "ST: urn:schemas-orlu-example:device:OrluPowerManagement:1\r\n"
                                          "USN: uuid:6e274c04-3d4d-11e3-8e7a-ce3f5508acd9\r\n"
                                          "OrluClass.schemas-orlu-example:\r\n\r\n"));
        // The domain occurs twice, in the ST line and in the last header: 146 + 2 * 20 = 186. With
        // the one-letter domain below it is 146 + 2 = 148.
        QCOMPARE(announcement.size(), 146 + 2 * Domain.size());
        QCOMPARE(BoxSsdpMessage::announcement("x").size(), 148);
    }

    // Dropped packets leave neither a location nor a log line. Rejected ones log one line and
    // still return the location as far as it was read. A fetched packet may log a complaint as
    // well.
    void docCamMessage_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QStringList>("lines");

        const QString st = "ST: " + DocCamType;
        const QString loc = "http://10.77.0.40:8080/Q51X-INFO.xml";
        // handle is given no sender address, so the address in its log lines is the host taken
        // from the LOCATION url.
        const QString host = "10.77.0.40";
        // Header names match in any letter case. The first line and the device type do not, as the
        // lower-case rows show.
        QTest::newRow("answer, mixed-case location header")
            << crlf({"HTTP/1.1 200 OK", "CACHE-CONTROL: max-age=1800", "Location: " + loc, st})
            << int(DocCamSsdpMessage::Fetch) << loc << QStringList();
        QTest::newRow("first line in lower case")
            << crlf({"http/1.1 200 ok", "CACHE-CONTROL: max-age=1800", "LOCATION: " + loc, st})
            << int(DocCamSsdpMessage::Dropped) << QString() << QStringList();
        // The type is searched for as a part of the packet, so the text ending in ":1" is also
        // found in ":10".
        QTest::newRow("type named inside a longer one")
            << crlf({"HTTP/1.1 200 OK", "CACHE-CONTROL: max-age=1800", "LOCATION: " + loc,
                     "ST: urn:schemas-orlu-example:device:WirelessDocCam:10"})
            << int(DocCamSsdpMessage::Fetch) << loc << QStringList();
        QTest::newRow("type named in lower case")
            << crlf({"HTTP/1.1 200 OK", "LOCATION: " + loc, st.toLower()}) << int(DocCamSsdpMessage::Dropped)
            << QString() << QStringList();
        // Searches by other programs reach the same multicast group. They name the type as well,
        // so the first line has to decide.
        QTest::newRow("M-SEARCH of another client")
            << crlf({"M-SEARCH * HTTP/1.1", "HOST: 239.255.255.250:1900", st})
            << int(DocCamSsdpMessage::Dropped) << QString() << QStringList();
        QTest::newRow("no location") << crlf({"NOTIFY * HTTP/1.1", "CACHE-CONTROL: max-age=1800",
                                              "NT: " + DocCamType, "NTS: ssdp:alive"})
                                     << int(DocCamSsdpMessage::Rejected) << QString()
                                     << QStringList{"SSDP data but no field LOCATION!"};
        QTest::newRow("empty location")
            << crlf({"HTTP/1.1 200 OK", "LOCATION: ", st}) << int(DocCamSsdpMessage::Rejected) << QString()
            << QStringList{"SSDP data but no field LOCATION!"};
        // A url without a host cannot be fetched, but its text is still returned and logged.
        QTest::newRow("location without a host")
            << crlf({"HTTP/1.1 200 OK", "LOCATION: /Q51X-INFO.xml", st}) << int(DocCamSsdpMessage::Rejected)
            << "/Q51X-INFO.xml" << QStringList{"Can not parse LOCATION's url from location:/Q51X-INFO.xml"};
        // This url does have a host, so the row shows that the scheme is checked too.
        QTest::newRow("file location is not fetched")
            << crlf({"HTTP/1.1 200 OK", "LOCATION: file://10.77.0.40/etc/passwd", st})
            << int(DocCamSsdpMessage::Rejected) << "file://10.77.0.40/etc/passwd"
            << QStringList{"Can not parse LOCATION's url from location:file://10.77.0.40/etc/passwd"};
        // The header ends only at CR LF: a lone LF or ESC in it must not start
        // a line of its own in the log.
        QTest::newRow("forged log line in the location")
            << crlf({"HTTP/1.1 200 OK", "LOCATION: file:///x\n00:00:00.000 FATAL        forged\x1b[2J", st})
            << int(DocCamSsdpMessage::Rejected) << "file:///x\n00:00:00.000 FATAL        forged\x1b[2J"
            << QStringList{"Can not parse LOCATION's url from location:file:///x\\n00:00:00.000 FATAL        "
                           "forged\\e[2J"};
        QTest::newRow("byebye fetches nothing")
            << crlf({"NOTIFY * HTTP/1.1", "CACHE-CONTROL: max-age=1800", "LOCATION: " + loc,
                     "NT: " + DocCamType, "NTS: ssdp:byebye"})
            << int(DocCamSsdpMessage::ByeBye) << loc << QStringList();
        // Both the header name and the ssdp: value are accepted in another letter case.
        QTest::newRow("update is fetched")
            << crlf({"NOTIFY * HTTP/1.1", "CACHE-CONTROL: max-age=1800", "LOCATION: " + loc,
                     "NT: " + DocCamType, "nts: SSDP:update"})
            << int(DocCamSsdpMessage::Fetch) << loc << QStringList();
        // Apart from letter case the sub type has to match exactly; one trailing space is enough
        // for a rejection.
        QTest::newRow("alive followed by a space")
            << crlf({"NOTIFY * HTTP/1.1", "CACHE-CONTROL: max-age=1800", "LOCATION: " + loc,
                     "NT: " + DocCamType, "NTS: ssdp:alive "})
            << int(DocCamSsdpMessage::Rejected) << loc
            << QStringList{"notify sub type error form ip:" + host};
        // The lifetime has no say in whether the description is fetched: missing, zero or
        // unreadable, it only adds a log line.
        QTest::newRow("no cache-control: logged, still fetched")
            << crlf({"HTTP/1.1 200 OK", "LOCATION: " + loc, st}) << int(DocCamSsdpMessage::Fetch) << loc
            << QStringList{"no CACHE-CONTROL fileld form ip:" + host};
        QTest::newRow("max-age 0") << crlf({"HTTP/1.1 200 OK", "Cache-Control: max-age=0", "LOCATION: " + loc,
                                            st})
                                   << int(DocCamSsdpMessage::Fetch) << loc
                                   << QStringList{"aCACHE-CONTROL expire time = 0?? form ip:" + host};
        // "soon" is read as the number 0 and therefore logs the same line as max-age=0.
        QTest::newRow("max-age not a number")
            << crlf({"HTTP/1.1 200 OK", "CACHE-CONTROL: max-age=soon", "LOCATION: " + loc, st})
            << int(DocCamSsdpMessage::Fetch) << loc
            << QStringList{"aCACHE-CONTROL expire time = 0?? form ip:" + host};
        // Read as zero-terminated text: what follows the zero is not seen.
        QByteArray cut = "HTTP/1.1 200 OK\r\nLOCATION: " + loc.toLatin1() + "\r\n";
        // Added as a single char, because a zero inside a string literal would end the text there
        // and the rest would be lost.
        cut.append('\0');
        cut.append(st.toLatin1() + "\r\n\r\n");
        QTest::newRow("type after a zero byte")
            << cut << int(DocCamSsdpMessage::Dropped) << QString() << QStringList();
        QTest::newRow("empty") << QByteArray() << int(DocCamSsdpMessage::Dropped) << QString()
                               << QStringList();
        // With no CR LF after it, the location runs to the end of the packet. The cut-off url
        // still has a host, so it counts as fetchable.
        QTest::newRow("truncated inside the location")
            << QByteArray("HTTP/1.1 200 OK\r\n" + st.toLatin1() + "\r\nLOCATION: http://10.77.0.40/Q5")
            << int(DocCamSsdpMessage::Fetch) << "http://10.77.0.40/Q5"
            << QStringList{"no CACHE-CONTROL fileld form ip:" + host};
    }

    void docCamMessage()
    {
        QFETCH(QByteArray, packet);
        QFETCH(int, action);
        QFETCH(QString, location);
        QFETCH(QStringList, lines);
        const DocCamSsdpMessage::Result result = DocCamSsdpMessage::handle(packet, DocCamType);
        // The table stores the action as int, which spares declaring the enum as a metatype.
        QCOMPARE(int(result.action), action);
        QCOMPARE(result.location, location);
        // Compares the complete list, so an unexpected extra line fails the row just as a missing
        // one does.
        QCOMPARE(logger->messages(), lines);
    }

    // The parser goes by line position: the sixth line has to hold the MAC and the seventh may
    // hold the type. Rows without a record leave mac and model empty, since boxRequest returns
    // before reading them.
    void boxRequest_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<bool>("isRecord");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("model");

        const QString st = "ST: urn:schemas-orlu-example:device:OrluPowerManagement:1";
        // Exactly five lines, so whatever a row appends starts at the sixth.
        const QStringList head{"M-SEARCH * HTTP/1.1", "HOST: 239.255.255.250:1988", "MAN: \"ssdp:discover\"",
                               "MX: 1", st};
        QTest::newRow("MAC and type")
            << crlf(head + QStringList{"MAC:00:11:22:33:44:55", "Type: Hub"}) << true << "00:11:22:33:44:55"
            << "Hub";
        // A missing type and an empty one are treated alike: the model becomes "Control Box".
        QTest::newRow("no type") << crlf(head + QStringList{"MAC:00:11:22:33:44:55"}) << true
                                 << "00:11:22:33:44:55"
                                 << "Control Box";
        QTest::newRow("empty type") << crlf(head + QStringList{"MAC:00:11:22:33:44:55", "Type: "}) << true
                                    << "00:11:22:33:44:55"
                                    << "Control Box";
        // The space after the colon stays part of the MAC. As boxes are matched by this text, the
        // two spellings count as different boxes.
        QTest::newRow("MAC written with a space")
            << crlf(head + QStringList{"MAC: 00:11:22:33:44:55", "Type: Hub"}) << true << " 00:11:22:33:44:55"
            << "Hub";
        // The value is what stands between the first label and the next one:
        // "MAC:00:11:22:33:44:55MAC:ff" gives "00:11:22:33:44:55", and "Type: HubType: Two" gives
        // "Hub".
        QTest::newRow("second MAC: ends the text")
            << crlf(head + QStringList{"MAC:00:11:22:33:44:55MAC:ff", "Type: HubType: Two"}) << true
            << "00:11:22:33:44:55"
            << "Hub";
        // "X-Type: a" contains the label too, but on the second line, where it is not looked for.
        QTest::newRow("Type elsewhere, seventh line missing")
            << crlf({"M-SEARCH * HTTP/1.1", "X-Type: a", "MAN: \"ssdp:discover\"", "MX: 1", st,
                     "MAC:00:11:22:33:44:55"})
            << true << "00:11:22:33:44:55"
            << "Control Box";
        // The type is compared without its version. The row also shows that the MAC is not checked
        // for form, as "aa" is accepted.
        QTest::newRow("type prefix without :1")
            << crlf({"M-SEARCH * HTTP/1.1", "HOST: x", "MAN: y", "MX: 1",
                     "ST: urn:schemas-orlu-example:device:OrluPowerManagement", "MAC:aa", "Type: Dock"})
            << true << "aa"
            << "Dock";
        QTest::newRow("sixth line missing") << crlf(head) << false << QString() << QString();
        QTest::newRow("sixth line without MAC:")
            << crlf(head + QStringList{"00:11:22:33:44:55", "Type: Hub"}) << false << QString() << QString();
        // Unlike an empty type, an empty MAC has no default, because the MAC is what identifies a
        // box.
        QTest::newRow("MAC: with nothing after it")
            << crlf(head + QStringList{"MAC:", "Type: Hub"}) << false << QString() << QString();
        // Our announcement can come back to us through the group and must not turn into a box.
        QTest::newRow("our own announcement")
            << BoxSsdpMessage::announcement(Domain) << false << QString() << QString();
        QTest::newRow("another vendor's type")
            << crlf({"M-SEARCH * HTTP/1.1", "HOST: x", "MAN: y", "MX: 1",
                     "ST: urn:other-example:device:OrluPowerManagement:1", "MAC:00:11:22:33:44:55"})
            << false << QString() << QString();
        // head.mid(1) keeps the other lines as they were, so the first line alone decides this
        // row.
        QTest::newRow("m-search in lower case")
            << crlf(QStringList{"m-search * HTTP/1.1"} + head.mid(1) + QStringList{"MAC:00:11:22:33:44:55"})
            << false << QString() << QString();
    }

    void boxRequest()
    {
        QFETCH(QByteArray, packet);
        QFETCH(bool, isRecord);
        QFETCH(QString, mac);
        QFETCH(QString, model);
        const std::optional<DocCamUpnpData> record =
            BoxSsdpMessage::parseRequest(packet, Domain, "10.77.0.50");
        QCOMPARE(record.has_value(), isRecord);
        // Nothing more to compare for a rejected packet, and reading an empty optional would be
        // undefined.
        if (!record)
            return;
        QCOMPARE(record->macAddress, mac);
        QCOMPARE(record->modelName, model);
        QCOMPARE(record->deviceName, QString("Box"));
        QCOMPARE(record->ipAddress, QString("10.77.0.50"));
        QCOMPARE(record->ageCount, 1);
        // A box request has no field for serial number or firmware, so both stay empty.
        QVERIFY(record->serialNo.isEmpty() && record->fwVersion.isEmpty());
    }

    // The model description has nine parts separated by colons: name, serial, MAC, model, number,
    // IPv4 address, text, BSSID and an extra. MAC and BSSID use dashes inside, since a colon would
    // split them.
    void fullDescription()
    {
        const QString text = describe(LabName + ":SN-W1-40:00-1a-2b-3c-4d-70:DCW-100:7:10.77.0.40:"
                                                "4f66666963652031:02-00-00-00-00-01:spare",
                                      "<fwversion>W1.2.3</fwversion><ispState>1</ispState>"
                                      "<usePasscode>1</usePasscode>");
        const std::optional<DocCamUpnpData> r = DocCamDescription::parse(text, "10.77.0.40", config);
        QVERIFY(r);
        QCOMPARE(r->deviceName, QString("DC-W1 Lab"));
        QCOMPARE(r->serialNo, QString("SN-W1-40"));
        QCOMPARE(hex(r->macBytes), QString("001a2b3c4d70"));
        QCOMPARE(r->macAddress, QString("00:1A:2B:3C:4D:70"));
        QCOMPARE(r->modelName, QString("DCW-100"));
        QCOMPARE(r->descNumber, 7u);
        // The first octet is the highest byte: 10, 77, 0, 40 are 0A, 4D, 00, 28. This value comes
        // from the description, while ipv4 further down comes from the address passed to parse.
        QCOMPARE(r->descIPv4, 0x0A4D0028u);
        // The text part holds hexadecimal digits, two for each character: 4f is "O", 66 is "f",
        // and so on.
        QCOMPARE(r->descText, QString("Office 1"));
        QCOMPARE(hex(r->bssid), QString("020000000001"));
        QCOMPARE(r->descExtra, QString("spare"));
        QCOMPARE(r->ipv4, 0x0A4D0028u);
        QCOMPARE(r->ipAddress, QString("10.77.0.40"));
        QCOMPARE(r->udn, QString("4d4f-000110.77.0.40"));
        QCOMPARE(r->ispState, true);
        QCOMPARE(r->usePasscode, QString("1"));
        QCOMPARE(r->major, 2u);
        QCOMPARE(r->minor, 3u);
        QCOMPARE(r->fwVersion, QString("W1.2.3"));
        QCOMPARE(r->ageCount, 1);
        QVERIFY2(logger->lines.isEmpty(), qPrintable(logger->lines.join('\n')));
    }

    // One field of the model description or one element changed at a time.
    void descriptionCases_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isRecord");
        // Names only the fields a row is about. A row with a record needs at least one pair, since
        // an empty check names no known field and fails.
        QTest::addColumn<QString>("check"); // "field=value;..." of the record
        QTest::addColumn<QStringList>("lines");

        // Builds the nine parts with usable defaults, except that "x" is no number and 300 is too
        // large for an octet. tail is added without a separator, so it has to bring its own colon.
        auto md = [](const QString& name, const QString& mac = "00-1a-2b-3c-4d-70",
                     const QString& text = "Hall", const QString& bssid = "02-00-00-00-00-01",
                     const QString& tail = QString()) {
            return name + ":SN:" + mac + ":DCW-100:x:10.77.0.300:" + text + ":" + bssid + ":e" + tail;
        };
        const QString h = "10.77.0.40";
        QTest::newRow("name whose classic encoding has a colon")
            << describe(md(HallName)) << true << "deviceName=DC-W1 hall" << QStringList();
        // One part short of the nine required. More than nine are accepted, as the next row shows.
        QTest::newRow("8 parts")
            << describe(LabName + ":SN:00-1a-2b-3c-4d-70:DCW-100:7:10.77.0.40:aa:02-00-00-00-00-01") << false
            << QString() << QStringList{"modelDescription parsing error form ip:" + h};
        QTest::newRow("12 parts: the rest ignored")
            << describe(md(LabName, "00-1a-2b-3c-4d-70", "Hall", "02-00-00-00-00-01", ":9:10:11")) << true
            << "descExtra=e" << QStringList();
        QTest::newRow("no UDN") << describe(md(LabName), QString(), QString()) << false << QString()
                                << QStringList{"Can not get uuid form ip:" + h};
        // With no "uuid:" to start from, the first half is empty and the udn consists of the
        // address alone. An element that is missing altogether is an error instead.
        QTest::newRow("UDN without uuid:")
            << describe(md(LabName), QString(), "<UDN>4d4f</UDN>") << true << "udn=" + h << QStringList();
        // The first 60 characters end inside the opening tag of minor, so the description is
        // missing as well. The log names the uuid, which shows that it is looked for first.
        QTest::newRow("truncated before the UDN") << describe(md(LabName)).left(60) << false << QString()
                                                  << QStringList{"Can not get uuid form ip:" + h};
        // The UDN stands in front here so that parsing gets past it; what fails is the missing
        // closing tag of modelDescription.
        QTest::newRow("truncated after the UDN")
            << ("<root><UDN>uuid:1</UDN><modelDescription>" + md(LabName)) << false << QString()
            << QStringList{"Cannot get modelDescription form ip:" + h};
        QTest::newRow("no modelDescription")
            << "<root><UDN>uuid:1</UDN><modelDescription>x:y</root>" << false << QString()
            << QStringList{"Cannot get modelDescription form ip:" + h};
        // A device of another family is no error, so it is passed over without a log line.
        QTest::newRow("name of no family") << describe(md("2z!Izz")) << false << QString() << QStringList();
        QTest::newRow("empty name: default name, of no family")
            << describe(md(QString())) << false << QString() << QStringList();
        QTest::newRow("name length 1 mod 4 decodes to nothing")
            << describe(md("1z!#z")) << false << QString() << QStringList();
        // A byte-order mark sets the byte order and does not become part of the name. Without one,
        // as in LabName, the text is read as little-endian.
        QTest::newRow("big-endian name after a byte-order mark")
            << describe(md("_O\\z1z!#zqTz5PzQ")) << true << "deviceName=DC-W1" << QStringList();
        QTest::newRow("little-endian byte-order mark")
            << describe(md("__Y$z$,z+0!7z#(z")) << true << "deviceName=DC-W2" << QStringList();
        // A MAC that cannot be split into groups is logged but does not cost the record; its text
        // is kept in upper case.
        QTest::newRow("MAC without separators")
            << describe(md(LabName, "001a2b3c4d5e")) << true << "macAddress=001A2B3C4D5E"
            << QStringList{"mac address parsing error form ip:" + h};
        // A group that is not hexadecimal becomes 00, and of "170" the low byte 70 is kept. The
        // group count is right, so nothing is logged.
        QTest::newRow("MAC group not hexadecimal") << describe(md(LabName, "00-zz-2b-3c-4d-170")) << true
                                                   << "macBytes=00002b3c4d70" << QStringList();
        // With five groups instead of six no byte is taken over: the BSSID stays all zero and the
        // record is kept.
        QTest::newRow("BSSID of five groups")
            << describe(md(LabName, "00-1a-2b-3c-4d-70", "Hall", "02-00-00-00-01")) << true
            << "bssid=000000000000" << QStringList{"bssid parsing error form ip:" + h};
        QTest::newRow("hex text") << describe(md(LabName, "00-1a-2b-3c-4d-70", "4F66666963652031")) << true
                                  << "descText=Office 1" << QStringList();
        // Three digits do not make whole bytes, so the text is kept as it stands.
        QTest::newRow("odd-length hex text")
            << describe(md(LabName, "00-1a-2b-3c-4d-70", "4f6")) << true << "descText=4f6" << QStringList();
        // Relies on the defaults of md: both unreadable values become 0 without a log line.
        QTest::newRow("number and address that are none")
            << describe(md(LabName)) << true << "descNumber=0;descIPv4=0;serialNo=SN" << QStringList();
        QTest::newRow("empty serial")
            << describe(LabName + "::00-1a-2b-3c-4d-70:M:1:1.2.3.4:t:02-00-00-00-00-01:e") << true
            << "serialNo=Unknown;descIPv4=16909060;descNumber=1" << QStringList();
        // Without specVersion the version is taken as 1.0; absent text elements come out empty and
        // log nothing.
        QTest::newRow("no major, no minor, ispState 0")
            << ("<root><modelDescription>" + md(LabName) +
                "</modelDescription><UDN>uuid:1</UDN><ispState>0</ispState></root>")
            << true << "major=1;minor=0;ispState=0;fwVersion=;usePasscode=" << QStringList();
        // The closing tag is looked for after the opening one, so the stray one in front does not
        // count. The value then runs to the end of the text, whereas modelDescription without a
        // closing tag is an error.
        QTest::newRow("closing tag only before the opening tag")
            << ("</fwversion><root><modelDescription>" + md(LabName) +
                "</modelDescription><UDN>uuid:1</UDN><fwversion>9.9")
            << true << "fwVersion=9.9" << QStringList();
    }

    void descriptionCases()
    {
        QFETCH(QString, text);
        QFETCH(bool, isRecord);
        QFETCH(QString, check);
        QFETCH(QStringList, lines);
        const std::optional<DocCamUpnpData> r = DocCamDescription::parse(text, "10.77.0.40", config);
        QCOMPARE(r.has_value(), isRecord);
        // Compared before the early return, so rows without a record have their log checked too.
        QCOMPARE(logger->messages(), lines);
        if (!r)
            return;
        // Turns the fields into text so that a row can name them. A new field has to be entered
        // here before a check can use it.
        const QMap<QString, QString> values{
            {"deviceName", r->deviceName},
            {"macAddress", r->macAddress},
            {"macBytes", hex(r->macBytes)},
            {"bssid", hex(r->bssid)},
            {"descText", r->descText},
            {"descExtra", r->descExtra},
            {"descNumber", QString::number(r->descNumber)},
            {"descIPv4", QString::number(r->descIPv4)},
            {"serialNo", r->serialNo},
            {"udn", r->udn},
            {"major", QString::number(r->major)},
            {"minor", QString::number(r->minor)},
            {"ispState", QString::number(r->ispState)},
            {"fwVersion", r->fwVersion},
            {"usePasscode", r->usePasscode},
        };
        for (const QString& pair : check.split(';')) {
            const QString field = pair.section('=', 0, 0);
            // value() returns an empty string for an unknown key, so a misspelt name could
            // otherwise pass a check such as "fwVersion=".
            QVERIFY2(values.contains(field), qPrintable(field));
            // Takes everything after the first "=", so a value may be empty or contain another
            // "=", but not a ";".
            QCOMPARE(values.value(field), pair.section('=', 1));
        }
    }
};

// A core application is enough, so the tests run without a display.
QTEST_GUILESS_MAIN(TestSsdpParsers)
#include "tst_ssdpparsers.moc"
