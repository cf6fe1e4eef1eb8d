/*
 * Checks the parsers that turn typed text into addresses, masks and durations, and the three
 * renderings of a device list: CSV, JSON and a text table. The parser tests are table-driven: Qt
 * Test runs a _data function first, then calls the slot of the same name once per row, where
 * QFETCH reads the columns by name and type. The formatting tests build records in memory and
 * compare the rendered bytes, so column order, quoting and padding are pinned exactly.
 */
#include "cli/cliargs.h"
#include "cli/cliformat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

class TestCliArgs : public QObject
{
    Q_OBJECT

private slots:
    void ipv4_data()
    {
        // The column type must match the QFETCH in the test, and a row must stream its values in
        // the order the columns were added.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: refused
        QTest::newRow("plain") << "10.77.0.5"
                               << "10.77.0.5";
        QTest::newRow("edges") << "0.0.0.0"
                               << "0.0.0.0";
        QTest::newRow("broadcast") << "255.255.255.255"
                                   << "255.255.255.255";
        QTest::newRow("spaces trimmed") << " 10.0.0.1 "
                                        << "10.0.0.1";
        QTest::newRow("octet 256") << "10.0.0.256"
                                   << "";
        QTest::newRow("leading zero") << "10.0.0.01"
                                      << "";
        QTest::newRow("three parts") << "10.0.1"
                                     << "";
        QTest::newRow("five parts") << "10.0.0.1.2"
                                    << "";
        QTest::newRow("letters") << "10.0.0.a"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
        // An integer conversion would take the sign, so a part has to be checked as digits and not
        // just as a number that converts.
        QTest::newRow("sign") << "10.0.0.-1"
                              << "";
    }
    void ipv4()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // A refusal is an empty optional, turned here into a null QString. Qt compares null and
        // empty strings as equal, so it matches the "" of the refused rows.
        QCOMPARE(CliArgs::ipv4(text).value_or(QString()), expected);
    }

    void mac_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("lower") << "00:1a:2b:3c:4d:5e"
                               << "00:1a:2b:3c:4d:5e";
        // Whatever case and separator come in, the result has one spelling, lower case with
        // colons, so two MACs can be compared as plain strings.
        QTest::newRow("upper, dashes") << "00-1A-2B-3C-4D-5E"
                                       << "00:1a:2b:3c:4d:5e";
        QTest::newRow("five parts") << "00:1a:2b:3c:4d"
                                    << "";
        QTest::newRow("seven parts") << "00:1a:2b:3c:4d:5e:6f"
                                     << "";
        QTest::newRow("one digit part") << "0:1a:2b:3c:4d:5e"
                                        << "";
        QTest::newRow("not hex") << "00:1a:2b:3c:4d:5g"
                                 << "";
        QTest::newRow("no separators") << "001a2b3c4d5e"
                                       << "";
    }
    void mac()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(CliArgs::mac(text).value_or(QString()), expected);
    }

    void mask_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("/24") << "255.255.255.0" << true;
        QTest::newRow("/16") << "255.255.0.0" << true;
        QTest::newRow("/0") << "0.0.0.0" << true;
        QTest::newRow("/32") << "255.255.255.255" << true;
        QTest::newRow("/25") << "255.255.255.128" << true;
        QTest::newRow("hole") << "255.0.255.0" << false;
        QTest::newRow("reversed") << "0.0.0.255" << false;
        QTest::newRow("not an address") << "255.255.255" << false;
    }
    void mask()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(CliArgs::mask(text).has_value(), valid);
    }

    void seconds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected"); // 0: refused
        QTest::newRow("plain") << "5" << 5.0;
        QTest::newRow("fraction") << "0.5" << 0.5;
        QTest::newRow("at most") << "600" << 600.0;
        QTest::newRow("too long") << "600.5" << 0.0;
        QTest::newRow("zero") << "0" << 0.0;
        QTest::newRow("negative") << "-1" << 0.0;
        QTest::newRow("nan") << "nan" << 0.0;
        QTest::newRow("inf") << "inf" << 0.0;
        QTest::newRow("not a number") << "five" << 0.0;
    }
    void seconds()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        // The limit is the second argument and is inclusive: 600 passes and 600.5 does not. Using
        // 0 for a refusal is unambiguous because zero is itself refused.
        const std::optional<double> value = CliArgs::seconds(text, 600);
        QCOMPARE(value.value_or(0), expected);
    }

    void formats()
    {
        auto cam = searchInfoPtr::create();
        cam->name = "Lobby, \"east\"";
        cam->model = "CL-200";
        cam->serialNo = "SN-1";
        cam->ip = "10.77.0.10";
        cam->mac = "00:1a:2b:3c:4d:5e";
        cam->fwVersion = "2.1.7";
        cam->isDHCP = true;
        cam->mask = "255.255.255.0";
        cam->ipv6 = "fe80::1";
        // The second record keeps its defaults, so the list also covers a device that reported
        // nothing.
        const searchInfoList list{cam, searchInfoPtr::create()};

        const QList<QByteArray> csv = CliFormat::devicesCsv(list).split('\n');
        // The text ends with a newline, and split() returns an empty piece after it: 1 + 2 + 1 =
        // 4.
        QCOMPARE(csv.size(), 4); // header, two devices, empty tail
        // The plan's columns first, so an inventory can be applied as it stands.
        QCOMPARE(csv[0], QByteArray("mac,name,mode,ip,mask,gateway,dns1,dns2,SearchType,Model,SerialNo,"
                                    "fwVersion,ipv6"));
        // The name holds a comma and quotes, so its cell is quoted and each inner quote doubled.
        // The three empty cells after the mask are gateway, dns1 and dns2, which were left unset.
        QCOMPARE(csv[1],
                 QByteArray("00:1a:2b:3c:4d:5e,\"Lobby, \"\"east\"\"\",dhcp,10.77.0.10,255.255.255.0,,,,"
                            "0,CL-200,SN-1,2.1.7,fe80::1"));

        const QJsonArray json = QJsonDocument::fromJson(CliFormat::devicesJson(list)).array();
        QCOMPARE(json.size(), 2);
        const QJsonObject first = json.at(0).toObject();
        // The type counts as well as the value: toString() on a JSON number gives an empty string,
        // so SearchType has to be written as text. DHCP below has to be a real boolean for the
        // same reason.
        QCOMPARE(first.value("SearchType").toString(), QString("0"));
        QCOMPARE(first.value("Name").toString(), cam->name);
        QCOMPARE(first.value("macAddress").toString(), cam->mac);
        QCOMPARE(first.value("DHCP").toBool(), true);

        const QList<QByteArray> table = CliFormat::devicesTable(list).split('\n');
        QVERIFY(table[0].startsWith("No.  Model Name  Device Name"));
        // The address must start at the same offset as its heading. Byte offsets serve as columns
        // here because this text is plain ASCII.
        QCOMPARE(table[1].indexOf("10.77.0.10"), table[0].indexOf("IPv4 Address"));
    }

    // Texts a camera (or anyone on the LAN) sends: defused in table and CSV, exact in JSON.
    void untrustedText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tableCell");
        QTest::addColumn<QString>("csvCell");
        // Each control character becomes one "?", and the printable rest of the sequence stays as
        // harmless text.
        QTest::newRow("escape sequence") << "Cam\x1b]0;owned\x07"
                                         << "Cam?]0;owned?"
                                         << "Cam?]0;owned?";
        // 0x9b is the one-character form of ESC [, so filtering below 0x20 would miss it. It is
        // added as a QChar because a lone 0x9b byte in a literal is not valid UTF-8.
        QTest::newRow("C1 control") << QString("A") + QChar(0x9b) + "2J"
                                    << "A?2J"
                                    << "A?2J";
        QTest::newRow("newline") << "two\nlines"
                                 << "two?lines"
                                 << "two?lines";
        // A spreadsheet may evaluate a cell that starts with =, +, - or @, so the CSV puts an
        // apostrophe in front. Quoting comes after that, which is why the apostrophe stands inside
        // the outer quotes here, while +1 below needs no quotes.
        QTest::newRow("formula =") << "=HYPERLINK(\"x\")"
                                   << "=HYPERLINK(\"x\")"
                                   << "\"'=HYPERLINK(\"\"x\"\")\"";
        QTest::newRow("formula +") << "+1"
                                   << "+1"
                                   << "'+1";
        QTest::newRow("formula -") << "-2+3"
                                   << "-2+3"
                                   << "'-2+3";
        QTest::newRow("formula @") << "@SUM(A1)"
                                   << "@SUM(A1)"
                                   << "'@SUM(A1)";
        QTest::newRow("plain, non-ASCII") << QString::fromUtf8("Hörsaal 1") << QString::fromUtf8("Hörsaal 1")
                                          << QString::fromUtf8("Hörsaal 1");
        // "Lobby" and a right-to-left override that shows "txt.exe" as "exe.txt".
        QTest::newRow("bidi override")
            << QString::fromUtf8("Lobby\u202Etxt.exe") << QString::fromUtf8("Lobby\uFFFDtxt.exe")
            << QString::fromUtf8("Lobby\uFFFDtxt.exe");
        QTest::newRow("bidi isolates") << QString::fromUtf8("\u2066A\u2067B\u2068C\u2069")
                                       << QString::fromUtf8("\uFFFDA\uFFFDB\uFFFDC\uFFFD")
                                       << QString::fromUtf8("\uFFFDA\uFFFDB\uFFFDC\uFFFD");
        QTest::newRow("embeddings") << QString::fromUtf8("\u202AX\u202BY\u202CZ\u202D")
                                    << QString::fromUtf8("\uFFFDX\uFFFDY\uFFFDZ\uFFFD")
                                    << QString::fromUtf8("\uFFFDX\uFFFDY\uFFFDZ\uFFFD");
    }
    void untrustedText()
    {
        QFETCH(QString, name);
        QFETCH(QString, tableCell);
        QFETCH(QString, csvCell);
        auto cam = searchInfoPtr::create();
        cam->name = name;
        cam->model = "CL-200";
        const QList<QByteArray> table = CliFormat::devicesTable({cam}).split('\n');
        // Cells are padded to the column width and separated by two spaces: "CL-200" fills 10 and
        // the name at least 11, the length of "Device Name". leftJustified() does not cut longer
        // names, so the column must grow with them.
        QCOMPARE(QString::fromUtf8(table[1]), "1    CL-200      " + tableCell.leftJustified(11) + "  " +
                                                  QString(10, ' ') + "  " + QString(12, ' ') + "  " +
                                                  QString(11, ' ') + "  ");
        const QList<QByteArray> csv = CliFormat::devicesCsv({cam}).split('\n');
        // The record has no MAC, so the line starts with a comma, and isDHCP left at its default
        // gives "static".
        QCOMPARE(QString::fromUtf8(csv[1]), "," + csvCell + ",static,,,,,,0,CL-200,,,");
        const QJsonArray json = QJsonDocument::fromJson(CliFormat::devicesJson({cam})).array();
        // JSON escapes controls itself; bidirectional controls are defused like the table's.
        const QString inJson = json.at(0).toObject().value("Name").toString();
        // U+FFFD in the table cell marks the bidirectional rows, where JSON carries the replaced
        // text too. In the other rows the name must survive the round trip unchanged, even where
        // the table shows "?".
        QCOMPARE(inJson, tableCell.contains(QChar::ReplacementCharacter) ? tableCell : name);
    }
};

QTEST_GUILESS_MAIN(TestCliArgs)
#include "tst_cliargs.moc"
