// The Prometheus exposition of camlinq-cli export: exact texts for small
// fixtures, the label escaping, and what the state keeps between exports.
#include "cli/cliprometheus.h"

#include <QtTest>

using CliPrometheus::Camera;
using CliPrometheus::State;
using CommissioningCheck::Kind;

namespace
{
searchInfoPtr device(const QString& mac, const QString& ip, const QString& name, int type = 0)
{
    auto d = searchInfoPtr::create();
    d->mac = mac;
    d->ip = ip;
    d->name = name;
    d->model = "CL-200";
    d->fwVersion = "1.0.0";
    d->searchType = type;
    return d;
}

CommissioningCheck::Problem problem(Kind kind)
{
    CommissioningCheck::Problem p;
    p.kind = kind;
    return p;
}

const qint64 kNow = 1767513600250; // 2026-01-04 08:00:00.25 UTC
const qint64 kDay = 86400 * 1000;
} // namespace

class TestCliPrometheus : public QObject
{
    Q_OBJECT

private slots:
    void labelValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("plain") << "Lobby 2" << QByteArray("Lobby 2");
        QTest::newRow("backslash") << "a\\b" << QByteArray("a\\\\b");
        QTest::newRow("quote") << "say \"hi\"" << QByteArray("say \\\"hi\\\"");
        QTest::newRow("newline") << "two\nlines" << QByteArray("two\\nlines");
        QTest::newRow("escaped escape") << "\\n" << QByteArray("\\\\n");
        QTest::newRow("carriage return") << "a\rb" << QByteArray("a?b");
        QTest::newRow("tab, escape, delete") << "a\tb\x1b[7m\x7f" << QByteArray("a?b?[7m?");
        QTest::newRow("C1 control") << QString("a") + QChar(0x85) + "b" << QByteArray("a?b");
        QTest::newRow("NUL") << QString("a") + QChar(0) + "b" << QByteArray("a?b");
        QTest::newRow("UTF-8 kept") << QString::fromUtf8("Salle-Été")
                                    << QByteArray("Salle-\xc3\x89t\xc3\xa9");
        QTest::newRow("line separator is no line end")
            << QString(QChar(0x2028)) << QByteArray("\xe2\x80\xa8");
    }
    void labelValue()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, written);
        QCOMPARE(CliPrometheus::labelValue(text), written);
    }

    // A camera heard now, one heard only before, a document camera without a
    // power answer: every metric, in order, with its HELP and TYPE.
    void exposition()
    {
        CliPrometheus::Export in;
        in.nowMs = kNow;
        in.cameras.insert("00:1a:2b:00:00:21", Camera{"00:1a:2b:00:00:21", "10.77.0.21", "CL-200",
                                                      "Lobby \"A\"", "1.0.0", "utility", kNow});
        in.cameras.insert("00:1a:2b:00:00:22", Camera{"00:1a:2b:00:00:22", "10.77.0.22", "CL-300X", "Hall",
                                                      "2.1", "utility", kNow - kDay});
        in.cameras.insert("00:1a:2b:00:00:40", Camera{"00:1a:2b:00:00:40", "10.77.0.40", "DCW-100",
                                                      "Desk\nTwo", "", "doccam", kNow});
        in.heard = {"00:1a:2b:00:00:21", "00:1a:2b:00:00:40"};
        in.searchedTypes = {0, 1};
        in.problems = {problem(Kind::NoAddress), problem(Kind::DuplicateAddress),
                       problem(Kind::DuplicateAddress)};
        in.powerAsked = true;
        // A gone camera's last answer is not reported as its state now.
        in.powerOn = {{"00:1a:2b:00:00:21", true}, {"00:1a:2b:00:00:22", false}};
        in.searchSeconds = 5.0123;
        // moc reads no raw string literals: the expected text line by line.
        const QStringList expected{
            "# HELP camlinq_camera_info Camera labels as last heard (value always 1).",
            "# TYPE camlinq_camera_info gauge",
            "camlinq_camera_info{mac=\"00:1a:2b:00:00:21\",ip=\"10.77.0.21\",model=\"CL-200\",name=\"Lobby "
            "\\\"A\\\"\",firmware=\"1.0.0\",type=\"utility\"} 1",
            "camlinq_camera_info{mac=\"00:1a:2b:00:00:22\",ip=\"10.77.0.22\",model=\"CL-300X\",name=\"Hall\","
            "firmware=\"2.1\",type=\"utility\"} 1",
            "camlinq_camera_info{mac=\"00:1a:2b:00:00:40\",ip=\"10.77.0.40\",model=\"DCW-100\",name="
            "\"Desk\\nTwo\",firmware=\"\",type=\"doccam\"} 1",
            "# HELP camlinq_camera_up 1 if the camera answered this search, 0 if only an earlier one.",
            "# TYPE camlinq_camera_up gauge",
            "camlinq_camera_up{mac=\"00:1a:2b:00:00:21\"} 1",
            "camlinq_camera_up{mac=\"00:1a:2b:00:00:22\"} 0",
            "camlinq_camera_up{mac=\"00:1a:2b:00:00:40\"} 1",
            "# HELP camlinq_camera_last_seen_timestamp_seconds When the camera last answered a search (Unix "
            "time).",
            "# TYPE camlinq_camera_last_seen_timestamp_seconds gauge",
            "camlinq_camera_last_seen_timestamp_seconds{mac=\"00:1a:2b:00:00:21\"} 1767513600.25",
            "camlinq_camera_last_seen_timestamp_seconds{mac=\"00:1a:2b:00:00:22\"} 1767427200.25",
            "camlinq_camera_last_seen_timestamp_seconds{mac=\"00:1a:2b:00:00:40\"} 1767513600.25",
            "# HELP camlinq_problems Problems of each kind that camlinq-cli check reports.",
            "# TYPE camlinq_problems gauge",
            "camlinq_problems{kind=\"duplicate-address\"} 2",
            "camlinq_problems{kind=\"other-network\"} 0",
            "camlinq_problems{kind=\"gateway-outside\"} 0",
            "camlinq_problems{kind=\"duplicate-name\"} 0",
            "camlinq_problems{kind=\"no-address\"} 1",
            "# HELP camlinq_search_duration_seconds How long the search collected replies.",
            "# TYPE camlinq_search_duration_seconds gauge",
            "camlinq_search_duration_seconds 5.012",
            "# HELP camlinq_export_timestamp_seconds When this file was written (Unix time).",
            "# TYPE camlinq_export_timestamp_seconds gauge",
            "camlinq_export_timestamp_seconds 1767513600.25",
            "# HELP camlinq_cameras Cameras of each type that answered this search.",
            "# TYPE camlinq_cameras gauge",
            "camlinq_cameras{type=\"utility\"} 1",
            "camlinq_cameras{type=\"doccam\"} 1",
            "# HELP camlinq_camera_power_on 1 if the camera answered the VISCA power inquiry with on, 0 with "
            "standby.",
            "# TYPE camlinq_camera_power_on gauge",
            "camlinq_camera_power_on{mac=\"00:1a:2b:00:00:21\"} 1"};
        QCOMPARE(QString::fromUtf8(CliPrometheus::exposition(in)).split('\n'), expected + QStringList{""});
    }

    // Nothing heard, nothing remembered: the per-camera metrics are left out
    // (a HELP without samples says nothing), the counts are there as zeros.
    void emptyExposition()
    {
        CliPrometheus::Export in;
        in.nowMs = 1767513600000;
        in.searchedTypes = {0};
        in.powerAsked = true;
        const QByteArray text = CliPrometheus::exposition(in);
        QVERIFY(!text.contains("camlinq_camera_"));
        QVERIFY(text.contains("\ncamlinq_problems{kind=\"no-address\"} 0\n"));
        QVERIFY(text.contains("\ncamlinq_export_timestamp_seconds 1767513600\n"));
        QVERIFY(text.endsWith("\ncamlinq_cameras{type=\"utility\"} 0\n"));
    }

    void merged()
    {
        State previous;
        // Gone for 6 days: kept with its labels as last heard; 8 days: forgotten.
        previous.insert("00:1a:2b:00:00:01", Camera{"00:1a:2b:00:00:01", "10.77.0.1", "CL-100", "Old", "1",
                                                    "utility", kNow - 6 * kDay});
        previous.insert("00:1a:2b:00:00:02", Camera{"00:1a:2b:00:00:02", "10.77.0.2", "CL-100", "Older", "1",
                                                    "utility", kNow - 8 * kDay});
        previous.insert("00:1a:2b:00:00:03", Camera{"00:1a:2b:00:00:03", "10.77.0.3", "CL-100", "Before", "1",
                                                    "utility", kNow - kDay});
        const searchInfoList heard{
            device("00:1A:2B:00:00:03", "10.77.0.33", "Renamed"), // upper case: the same camera
            device("00:1a:2b:00:00:04", "10.77.0.4", "New", 2),
            device("00:1a:2b:00:00:04", "10.77.0.44", "Same MAC, other model"),
            device("", "10.77.0.5", "No MAC"),
        };
        const State state = CliPrometheus::merged(previous, heard, kNow, 7 * kDay);
        QCOMPARE(state.keys(), (QStringList{"00:1a:2b:00:00:01", "00:1a:2b:00:00:03", "00:1a:2b:00:00:04"}));
        QCOMPARE(state.value("00:1a:2b:00:00:01").name, QString("Old"));
        QCOMPARE(state.value("00:1a:2b:00:00:01").lastSeenMs, kNow - 6 * kDay);
        const Camera renamed = state.value("00:1a:2b:00:00:03");
        QCOMPARE(renamed.mac, QString("00:1a:2b:00:00:03"));
        QCOMPARE(renamed.ip, QString("10.77.0.33"));
        QCOMPARE(renamed.name, QString("Renamed"));
        QCOMPARE(renamed.lastSeenMs, kNow);
        QCOMPARE(state.value("00:1a:2b:00:00:04").name, QString("New"));
        QCOMPARE(state.value("00:1a:2b:00:00:04").type, QString("box"));
    }

    void stateFile()
    {
        State state;
        state.insert("00:1a:2b:00:00:01", Camera{"00:1a:2b:00:00:01", "10.77.0.1", "CL-100", "A\n\"b\"\x1b",
                                                 "1.0", "doccam", kNow});
        const std::optional<State> back = CliPrometheus::parseState(CliPrometheus::stateJson(state));
        QVERIFY(back);
        QCOMPARE(back->size(), 1);
        const Camera c = back->value("00:1a:2b:00:00:01");
        QCOMPARE(QStringList({c.mac, c.ip, c.model, c.name, c.firmware, c.type}),
                 QStringList({"00:1a:2b:00:00:01", "10.77.0.1", "CL-100", "A\n\"b\"\x1b", "1.0", "doccam"}));
        QCOMPARE(c.lastSeenMs, kNow);

        for (const char* broken : {"", "{", "[]", "{\"cameras\": 3}", "\xff\xfe"})
            QVERIFY2(!CliPrometheus::parseState(broken), broken);
        const std::optional<State> noMac =
            CliPrometheus::parseState("{\"cameras\": [{\"ip\": \"10.77.0.9\"}, 7]}");
        QVERIFY(noMac && noMac->isEmpty());
        // A time no clock gives is taken as long ago: forgotten at the next export.
        for (const char* time : {"1e300", "-5", "\"soon\""}) {
            const QByteArray json =
                QByteArray("{\"cameras\": [{\"mac\": \"00:1a:2b:00:00:01\", \"lastSeenMs\": ") + time + "}]}";
            const std::optional<State> odd = CliPrometheus::parseState(json);
            QVERIFY2(odd && odd->value("00:1a:2b:00:00:01").lastSeenMs == 0, time);
            QVERIFY(CliPrometheus::merged(*odd, {}, kNow, 7 * kDay).isEmpty());
        }
    }
};

QTEST_APPLESS_MAIN(TestCliPrometheus)
#include "tst_cliprometheus.moc"
