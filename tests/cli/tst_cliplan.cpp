/*
 * Tests the path of a plan file from text to report. CliPlan::parse() turns CSV into rows or a
 * list of errors, check() compares the rows with the cameras a search found, and current(),
 * planned() and changes() work out what a row would alter on its camera. CliApply then renders
 * outcomes as text, JSON and an exit code. Problems carry the line number of the file and are
 * compared as whole lists, so their order and wording are pinned as well. The cameras are records
 * built here, and nothing is sent.
 */
#include "cli/cliapply.h"
#include "cli/cliplan.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace
{
// A QByteArray and not a bare literal, so that + joins it with the rows. It has eight columns, so
// a row needs seven commas even when most cells are empty.
const QByteArray kHeader = "mac,name,mode,ip,mask,gateway,dns1,dns2\n";

// Turns problems into "line: text" strings, so one QCOMPARE covers number, wording, order and
// count, and an unexpected extra problem fails the test too.
QStringList texts(const CliPlan::Problems& problems)
{
    QStringList out;
    for (const CliPlan::Problem& p : problems)
        out << QString("%1: %2").arg(p.line).arg(p.text);
    return out;
}

searchInfoPtr cam(const QString& mac, const QString& ip, bool dhcp = false, const QString& name = "CAM")
{
    auto d = searchInfoPtr::create();
    d->mac = mac;
    d->ip = ip;
    d->name = name;
    d->isDHCP = dhcp;
    d->mask = "255.255.255.0";
    d->gateway = "10.77.0.1";
    d->primaryDNS = "10.77.0.2";
    d->secondaryDNS = "0.0.0.0";
    return d;
}
} // namespace

class TestCliPlan : public QObject
{
    Q_OBJECT

private slots:
    void errors_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("expected");
        // A valid row, added to show that correct rows bring no error of their own and do not hide
        // those of their neighbours.
        const QByteArray ok = "00:1a:2b:3c:4d:01,A,static,10.77.0.50,255.255.255.0,10.77.0.1,,\n";

        QTest::newRow("empty file") << QByteArray()
                                    << QStringList{
                                           "1: no header row (mac,name,mode,ip,mask,gateway,dns1,dns2)"};
        // Comments, indented ones included, and blank lines do not count as a header, so the
        // result is the same as for an empty file.
        QTest::newRow("comments only")
            << QByteArray("# plan\n\n  # more\n")
            << QStringList{"1: no header row (mac,name,mode,ip,mask,gateway,dns1,dns2)"};
        QTest::newRow("header only") << kHeader << QStringList{"1: the plan has no camera rows"};
        // Both header errors are reported, but nothing about the row below, although its eight
        // fields do not fit four columns: rows are not judged under a refused header.
        QTest::newRow("unknown and twice")
            << QByteArray("mac,ip,address,ip\n") + ok
            << QStringList{"1: unknown column \"address\" "
                           "(columns: mac,name,mode,ip,mask,gateway,dns1,dns2)",
                           "1: column ip appears twice"};
        QTest::newRow("no mac column")
            << QByteArray("name,ip\nA,10.77.0.5\n") << QStringList{"1: the header has no mac column"};
        QTest::newRow("field count") << kHeader + "00:1a:2b:3c:4d:01,A,static\n"
                                     << QStringList{"2: 3 fields, the header has 8"};
        QTest::newRow("mac") << kHeader + ",A,,,,,,\n00:1a:2b:3c:4d,B,,,,,,\n"
                             << QStringList{"2: mac: required",
                                            "3: mac: not a MAC address: \"00:1a:2b:3c:4d\""};
        QTest::newRow("mode") << kHeader + "00:1a:2b:3c:4d:01,,fixed,,,,,\n"
                              << QStringList{"2: mode: static or dhcp expected: \"fixed\""};
        // Each cell is judged on its own, so one bad value does not hide the next. With no valid
        // address or mask left, the comparisons between cells add nothing.
        QTest::newRow("addresses")
            << kHeader + "00:1a:2b:3c:4d:01,,static,10.77.0.256,255.0.255.0,10.77.0,1.1.1.1.1,x\n"
            << QStringList{"2: ip: not an IPv4 address: \"10.77.0.256\"",
                           "2: mask: not a subnet mask: \"255.0.255.0\"",
                           "2: gateway: not an IPv4 address: \"10.77.0\"",
                           "2: dns1: not an IPv4 address: \"1.1.1.1.1\"",
                           "2: dns2: not an IPv4 address: \"x\""};
        QTest::newRow("network and broadcast address")
            << kHeader + "00:1a:2b:3c:4d:01,,static,10.77.0.0,255.255.255.0,,,\n"
                         "00:1a:2b:3c:4d:02,,static,10.77.1.255,255.255.254.0,,,\n"
                         "00:1a:2b:3c:4d:03,,static,10.77.1.255,255.255.0.0,,,\n"
            << QStringList{"2: ip: 10.77.0.0 is the network address of 10.77.0.0/255.255.255.0",
                           "3: ip: 10.77.1.255 is the broadcast address of 10.77.0.0/255.255.254.0",
                           "4: ip: 10.77.1.255 is also planned on line 3"};
        QTest::newRow("gateway outside")
            << kHeader + "00:1a:2b:3c:4d:01,,static,10.77.0.50,255.255.255.128,10.77.0.129,,\n"
            << QStringList{"2: gateway: 10.77.0.129 is outside the network 10.77.0.0/255.255.255.128"};
        // Loopback and multicast addresses are refused from the address alone, so parse() can do
        // it although the mask is still unknown.
        QTest::newRow("not a camera address, mask kept")
            << kHeader + "00:1a:2b:3c:4d:01,,,127.0.0.5,,,,\n00:1a:2b:3c:4d:02,,,224.0.0.1,,,,\n"
            << QStringList{"2: ip: 127.0.0.5 is not a camera address",
                           "3: ip: 224.0.0.1 is not a camera address"};
        // MACs are compared after conversion to one spelling, so dashes and capitals do not hide a
        // repeat. The later line gets the error and points to the earlier one.
        QTest::newRow("duplicates in any spelling")
            << kHeader + ok + "00-1A-2B-3C-4D-01,B,,,,,,\n00:1a:2b:3c:4d:02,C,static,10.77.0.50,,,,\n"
            << QStringList{"3: mac: 00:1a:2b:3c:4d:01 is also on line 2",
                           "4: ip: 10.77.0.50 is also planned on line 2"};
        // The last name has 33 characters, one too many. The tab is written as \x09 in the
        // message, so that printing an error does not send the control character to the terminal.
        QTest::newRow("names") << kHeader + "00:1a:2b:3c:4d:01,Kamera \xe2\x86\x92 Saal,,,,,,\n"
                                            "00:1a:2b:3c:4d:02,\"Tab\there\",,,,,,\n"
                                            "00:1a:2b:3c:4d:03,123456789012345678901234567890123,,,,,,\n"
                               << QStringList{
                                      "2: name: only Latin-1 characters can be sent: \"Kamera \u2192 Saal\"",
                                      "3: name: control characters cannot be sent: \"Tab\\x09here\"",
                                      "4: name: longer than 32 characters: "
                                      "\"123456789012345678901234567890123\""};
        QTest::newRow("quotes") << kHeader +
                                       "00:1a:2b:3c:4d:01,\"A\"x,,,,,,\n00:1a:2b:3c:4d:02,B\"q,,,,,,\n" + ok
                                << QStringList{"2: text after a closing quote",
                                               "3: a quote inside an unquoted field"};
        // The error names the line where the quote was opened, not the end of the file, where the
        // reader notices it.
        QTest::newRow("unclosed quote") << kHeader + ok + "00:1a:2b:3c:4d:02,\"B,,,,,,\n\n"
                                        << QStringList{"3: a quoted field is not closed"};
        QTest::newRow("line numbers after a quoted line break")
            << kHeader + "00:1a:2b:3c:4d:01,\"two\nlines\",,,,,,\n# note\n00:1a:2b:3c:4d:02,,,10.77.0.x,,,,\n"
            << QStringList{"2: name: control characters cannot be sent: \"two\\x0alines\"",
                           "5: ip: not an IPv4 address: \"10.77.0.x\""};
        // 0xe9 would be a letter in Latin-1, but in UTF-8 it has to be followed by continuation
        // bytes, and here a comma follows.
        QTest::newRow("not utf-8") << kHeader + ok + "00:1a:2b:3c:4d:02,Caf\xe9,,,,,,\n"
                                   << QStringList{"3: not UTF-8 text"};
    }
    void errors()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, expected);
        const CliPlan::Plan plan = CliPlan::parse(file);
        QCOMPARE(texts(plan.errors), expected);
        QVERIFY(plan.rows.isEmpty()); // an erroneous plan hands out nothing to send
    }

    void rows()
    {
        // Puts the tolerated variations into one file: a byte order mark, mixed line endings, a
        // comment and a blank line, header names in any case and with spaces, a different column
        // order with some columns left out, and no newline at the end.
        const QByteArray file = "\xEF\xBB\xBF# lecture hall 2\r\n"
                                "MAC, Name ,ip,mode,mask\r\n"
                                "\r\n"
                                "00-1A-2B-3C-4D-01,\"Hall, \"\"east\"\"\",10.77.0.50,Static,255.255.0.0\r\n"
                                "00:1a:2b:3c:4d:02,Caf\xc3\xa9,,dhcp,\n"
                                "00:1a:2b:3c:4d:03,,10.77.0.52,,";
        const CliPlan::Plan plan = CliPlan::parse(file);
        QCOMPARE(texts(plan.errors), QStringList());
        QCOMPARE(plan.rows.size(), 3);
        const CliPlan::Row& a = plan.rows[0];
        QCOMPARE(a.line, 4);
        QCOMPARE(a.mac, QString("00:1a:2b:3c:4d:01"));
        QCOMPARE(a.name, QString("Hall, \"east\""));
        QCOMPARE(int(a.mode), int(CliPlan::Mode::Static));
        QCOMPARE(a.ip, QString("10.77.0.50"));
        QCOMPARE(a.mask, QString("255.255.0.0"));
        // A column left out of the header gives the same empty value as an empty cell, which means
        // that the camera's value is kept.
        QVERIFY(a.gateway.isEmpty());
        QCOMPARE(plan.rows[1].name, QString::fromUtf8("Caf\xc3\xa9"));
        QCOMPARE(int(plan.rows[1].mode), int(CliPlan::Mode::Dhcp));
        QCOMPARE(plan.rows[2].line, 6);
        // An empty mode is a value of its own and does not default to static, so a DHCP camera is
        // not switched over unasked.
        QCOMPARE(int(plan.rows[2].mode), int(CliPlan::Mode::Keep));
    }

    void check_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("blocking");
        // These are positions in plan.rows, starting at 0, not line numbers of the file.
        QTest::addColumn<QList<int>>("notFound");
        // Found: .01 at 10.77.0.10, .02 at 10.77.0.11 (DHCP), .99 at 10.77.0.99 (not in any plan),
        // .03 with a name beyond Latin-1.
        QTest::newRow("swap and rename") << kHeader + "00:1a:2b:3c:4d:01,,,10.77.0.11,,,,\n"
                                                      "00:1a:2b:3c:4d:02,X,static,10.77.0.10,,,,\n"
                                         << QStringList() << QList<int>();
        // An address held by a camera inside the plan may be free by the end, as in the swap
        // above. The camera .99 has no row and will stay where it is, so its address is blocked.
        QTest::newRow("camera outside the plan")
            << kHeader + "00:1a:2b:3c:4d:01,,,10.77.0.99,,,,\n"
            << QStringList{"2: ip: 10.77.0.99 is used by the camera 00:1a:2b:3c:4d:99 \"Other\", which is "
                           "not in "
                           "the plan"}
            << QList<int>();
        QTest::newRow("kept address planned again")
            << kHeader + "00:1a:2b:3c:4d:01,Renamed,,,,,,\n00:1a:2b:3c:4d:02,,static,10.77.0.10,,,,\n"
            << QStringList{"3: ip: 10.77.0.10 is also planned on line 2"} << QList<int>();
        QTest::newRow("kept gateway outside the new network")
            << kHeader + "00:1a:2b:3c:4d:01,,,10.88.0.10,,,,\n"
            << QStringList{"2: with the camera's current values, gateway: 10.77.0.1 is outside the network "
                           "10.88.0.0/255.255.255.0"}
            << QList<int>();
        // The empty mode would leave DHCP on, and then the given address would have no effect, so
        // the row is blocked until it says static.
        QTest::newRow("addresses for a DHCP camera need the mode")
            << kHeader + "00:1a:2b:3c:4d:02,,,10.77.0.20,,,,\n"
            << QStringList{"2: mode: the camera uses DHCP now; write static to give it addresses"}
            << QList<int>();
        // Sent back as the bytes the camera reported, whatever their encoding.
        QTest::newRow("kept name outside Latin-1") << kHeader + "00:1a:2b:3c:4d:03,,,,,,,\n"
                                                   << QStringList() << QList<int>();
        // An inventory lists a DHCP camera's addresses as it reports them; any other is refused.
        QTest::newRow("dhcp row with the camera's addresses")
            << kHeader + "00:1a:2b:3c:4d:02,,dhcp,10.77.0.11,255.255.255.0,10.77.0.1,10.77.0.2,0.0.0.0\n"
            << QStringList() << QList<int>();
        QTest::newRow("dhcp row with other addresses")
            << kHeader + "00:1a:2b:3c:4d:02,,DHCP,,,10.77.0.254,,\n"
            << QStringList{"2: mode: dhcp rows leave ip, mask, gateway, dns1 and dns2 empty or as the camera "
                           "reports them"}
            << QList<int>();
        // The camera of the first row did not answer, so its index 0 is listed. That is kept apart
        // from the blocking problems, which stay empty.
        QTest::newRow("not found") << kHeader + "00:1a:2b:3c:4d:07,,dhcp,,,,,\n00:1a:2b:3c:4d:01,,dhcp,,,,,\n"
                                   << QStringList() << QList<int>{0};
    }
    void check()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, blocking);
        QFETCH(QList<int>, notFound);
        const searchInfoList found{
            cam("00:1a:2b:3c:4d:01", "10.77.0.10"), cam("00:1a:2b:3c:4d:02", "10.77.0.11", true),
            cam("00:1a:2b:3c:4d:99", "10.77.0.99", false, "Other"),
            cam("00:1a:2b:3c:4d:03", "10.77.0.12", false, QString::fromUtf8("Saal \u2192 Ost"))};
        const CliPlan::Plan plan = CliPlan::parse(file);
        // A plan with errors has no rows, and check() would then be tested on nothing, so a typing
        // error in the data has to fail here.
        QCOMPARE(texts(plan.errors), QStringList());
        const CliPlan::Check c = CliPlan::check(plan.rows, found);
        QCOMPARE(texts(c.blocking), blocking);
        QCOMPARE(c.notFound, notFound);
    }

    void changes()
    {
        const searchInfoPtr camera = cam("00:1a:2b:3c:4d:01", "10.77.0.10");
        const CliPlan::Plan plan =
            CliPlan::parse(kHeader + "00:1a:2b:3c:4d:01,Lobby,static,10.77.0.50,,,10.77.0.3,\n"
                                     "00:1a:2b:3c:4d:02,,dhcp,,,,,\n");
        // Guards the indexing of rows[0] and rows[1] below.
        QCOMPARE(plan.rows.size(), 2);
        const CliPlan::Settings now = CliPlan::current(*camera);
        // planned() takes the filled cells from the row and the rest from the camera. Mask and
        // gateway are empty here, so they come out equal to the current values and do not show up
        // as changes.
        const CliPlan::Settings to = CliPlan::planned(plan.rows[0], *camera);
        QCOMPARE(CliPlan::changes(now, to),
                 (QStringList{"name: \"CAM\" -> \"Lobby\"", "ip: 10.77.0.10 -> 10.77.0.50",
                              "dns1: 10.77.0.2 -> 10.77.0.3"}));
        // Equal settings give an empty list, so a row that already matches its camera has nothing
        // to write.
        QCOMPARE(CliPlan::changes(to, to), QStringList());
        // To DHCP: the addresses are the server's business, only mode and name count.
        QCOMPARE(CliPlan::changes(now, CliPlan::planned(plan.rows[1], *camera)),
                 QStringList{"mode: static -> dhcp"});
    }

    void report()
    {
        CliApply::Report r;
        r.plan = "hall.csv";
        CliApply::Outcome applied;
        applied.row.line = 2;
        applied.row.mac = "00:1a:2b:3c:4d:01";
        applied.status = CliApply::Status::Applied;
        applied.found = true;
        applied.planned.name = "Lobby";
        applied.detail = "ip: 10.77.0.10 -> 10.77.0.50";
        // The outcomes are copies of the first with some fields replaced, so any field not set
        // again, such as found, keeps its value.
        CliApply::Outcome refused = applied;
        refused.row.line = 3;
        refused.row.mac = "00:1a:2b:3c:4d:02";
        refused.status = CliApply::Status::Refused;
        refused.planned.name = "Bad\x1b[2Jname";
        refused.detail = "Unauthorized";
        CliApply::Outcome unchanged = applied;
        unchanged.row.line = 4;
        unchanged.status = CliApply::Status::Unchanged;
        r.rows << applied << unchanged;
        // A row that needed no write is no failure.
        QCOMPARE(CliApply::exitCode(r), 0);
        // Inserted in the middle, so the rows are applied, refused, unchanged. One refused row is
        // enough to turn the exit code from 0 to 1.
        r.rows.insert(1, refused);
        QCOMPARE(CliApply::exitCode(r), 1);

        const QList<QByteArray> lines = CliApply::reportText(r).split('\n');
        // One heading, three rows, two summary lines and the empty piece after the last newline
        // make 7.
        QCOMPARE(lines.size(), 7);
        QVERIFY(lines[0].startsWith("Line  MAC Address        Name"));
        QCOMPARE(lines[1].indexOf("applied"), lines[0].indexOf("Result"));
        // The escape character appears as the four visible characters \x1b, so printing the report
        // cannot control the terminal. The JSON further down has to return the name exactly as
        // planned.
        QVERIFY2(lines[2].contains("Bad\\x1b[2Jname") && !lines[2].contains('\x1b'), lines[2]);
        QCOMPARE(lines[4], QByteArray("3 rows: 1 applied, 1 unchanged, 1 refused"));
        QCOMPARE(lines[5], QByteArray("changed 1, unchanged 1, failed 1"));

        const QJsonObject json = QJsonDocument::fromJson(CliApply::reportJson(r)).object();
        QCOMPARE(json.value("ok").toBool(), false);
        // The statuses fall into three groups: applied counts as changed, unchanged stands alone,
        // refused counts as failed. "ok" is false because of that one failure.
        QCOMPARE(json.value("summary").toObject(),
                 (QJsonObject{{"changed", 1}, {"unchanged", 1}, {"failed", 1}}));
        const QJsonArray rows = json.value("rows").toArray();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[1].toObject().value("status").toString(), QString("refused"));
        QCOMPARE(rows[1].toObject().value("planned").toObject().value("name").toString(),
                 refused.planned.name);

        // In a dry run a planned row is the expected end state, so the exit code is 0 although
        // nothing was applied.
        r.dryRun = true;
        r.rows = {applied};
        r.rows[0].status = CliApply::Status::Planned;
        QCOMPARE(CliApply::exitCode(r), 0);
        // The row stays as it was, so the conflict alone makes the run fail. The text report then
        // puts the conflicts ahead of everything else.
        r.conflicts << CliPlan::Problem{2, "ip: 10.77.0.50 is used by the camera 00:1a:2b:3c:4d:99"};
        QCOMPARE(CliApply::exitCode(r), 1);
        QVERIFY(CliApply::reportText(r).startsWith("Conflicts, nothing was sent:\n  line 2: ip: 10.77.0.50"));
    }
};

QTEST_GUILESS_MAIN(TestCliPlan)
#include "tst_cliplan.moc"
