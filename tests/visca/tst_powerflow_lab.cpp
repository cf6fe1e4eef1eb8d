#include "host/networkinterfacemonitor.h"
#include "host/userportsocket.h"
#include "search/poweronflow.h"
#include "search/searchbackend.h"
#include "search/searchmanager.h"
#include "search/viscastatus.h"
#include "tests/common/collectinglogger.h"
#include "tests/common/labrecord.h"
#include "tests/common/otheruser.h"
#include "tests/common/switchableaddresses.h"
#include "visca/wakeonlansender.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QUdpSocket>
#include <QtTest>

#include <functional>

// Runs inside the network lab only: the flow broadcasts Wake-on-LAN packets.
namespace
{

const QString StandbyIp = "10.77.0.10";
const QString StandbyMac = "00:1a:2b:3c:4d:10";
const QString OnIp = "10.77.0.11";
const QString OfflineIp = "10.77.0.12";
const QString OfflineMac = "00:1a:2b:3c:4d:12";
const QString ErringIp = "10.77.0.13"; // answers 90 60 02 FF until woken
const QString ErringMac = "00:1a:2b:3c:4d:13";
const QString NoMacIp = "10.77.0.14";
const QString NoMacMac = "00:1a:2b:3c:4d:14";
const QString NoAddressMac = "00:1a:2b:3c:4d:20";
const QString UnusedMac = "00:1a:2b:3c:4d:99"; // no camera has it
const QStringList DirectedBroadcasts{"10.77.0.255", "10.88.0.255"};

QList<QJsonObject> viscaReceived(const QString& cameraIp)
{
    return labRecord([&](const QJsonObject& o) {
        return o["event"] == "recv" && o["kind"] == "visca" && o["dst"] == cameraIp;
    });
}

QStringList viscaNames(const QString& cameraIp)
{
    QStringList names;
    for (const QJsonObject& o : viscaReceived(cameraIp))
        names << o["fields"].toObject()["name"].toString();
    return names;
}

bool magicFor(const QJsonObject& o, const QString& mac)
{
    return o["event"] == "recv" && o["kind"] == "wol" &&
           o["fields"].toObject()["macs"].toArray().contains(QJsonValue(mac));
}

// Magic packets for `mac` received per destination address.
QMap<QString, int> magicPerDestination(const QString& mac)
{
    QMap<QString, int> out;
    for (const QJsonObject& o : labRecord([&](const QJsonObject& o) { return magicFor(o, mac); }))
        ++out[o["dst"].toString()];
    return out;
}

QMap<QString, int> fifteenEach()
{
    QMap<QString, int> out;
    for (const QString& b : DirectedBroadcasts)
        out[b] = WakeOnLanSender::TotalSends;
    return out;
}

QString powerStateOf(const QString& mac)
{
    QString state;
    for (const QJsonObject& o : labRecord([&](const QJsonObject& o) {
             return o["event"] == "state" && o["what"] == "power" && o["camera"] == mac;
         }))
        state = o["new"].toString();
    return state;
}

int openDescriptors()
{
    return QDir("/proc/self/fd").entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size();
}

// One request on the search manager's backend, its outcome and statuses kept.
struct Request {
    PowerOnFlow flow;
    QList<PowerOutcome> outcomes;
    QList<int> statuses;
    explicit Request(SearchBackend* backend) : flow(backend)
    {
        QObject::connect(&flow, &PowerOnFlow::finished, [this](PowerOutcome o) { outcomes << o; });
        QObject::connect(&flow, &PowerOnFlow::viscaStatus, [this](int s) { statuses << s; });
    }
    bool done() const { return !outcomes.isEmpty(); }
};

// Counts ticks of a 100 ms timer and the longest pause between two of them.
struct LoopWatch {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestGap = 0;
    int ticks = 0;
    LoopWatch()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longestGap = qMax(longestGap, now - last);
            last = now;
            ++ticks;
        });
        clock.start();
        timer.start(100);
    }
};

} // namespace

class TestPowerFlowLab : public QObject
{
    Q_OBJECT

    CaptureLogger* log = nullptr;
    SearchManager* manager = nullptr;
    SearchBackend* backend = nullptr;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariable("CAMLINQ_LAB") != "1")
            QFAIL("this test broadcasts Wake-on-LAN packets: run it only inside tests/lab/lab.sh");
        log = new CaptureLogger;
        // Created here first, so every user shares the test's address source.
        NetworkInterfaceMonitor::acquireNetworkInterfaceMonitor(hostAddresses());
        manager = SearchManager::acquireSearchManager();
        QVERIFY(manager);
        backend = new SearchManagerBackend(this);
    }
    void cleanupTestCase() { delete log; }

    void bindFailureReportsBindFailed()
    {
        QUdpSocket holder; // another program holding the port without sharing it
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, 52381, QAbstractSocket::DontShareAddress));
        Request request(backend);
        QVERIFY(!request.flow.start(OnIp, UnusedMac));
        QCOMPARE(request.outcomes, QList<PowerOutcome>{PowerOutcome::BindFailed});
        QCOMPARE(manager->checkViscaStatus(), -1);
        QCOMPARE(log->count("bind udp fail port:52381"), 2);
        QTest::qWait(500);
        QVERIFY(viscaReceived(OnIp).isEmpty());
        QVERIFY(request.statuses.isEmpty());
        // No timer was started: see noStrayTimeout() at the end of the run.
    }

    void standbyCameraIsPoweredOn()
    {
        Request request(backend);
        QVERIFY(request.flow.start(StandbyIp, StandbyMac));
        QTRY_VERIFY_WITH_TIMEOUT(request.done(), 15000);
        QCOMPARE(request.outcomes, QList<PowerOutcome>{PowerOutcome::SwitchedOn});
        QCOMPARE(request.statuses, QList<int>{ViscaStatus::CommandCompleted});

        QCOMPARE(log->count("Get VISCA: IP=[10.77.0.10], status=[DEVICE_STATUS_STANDBY]"), 1);
        QCOMPARE(log->count("Recive visca cmd completed."), 1);
        const QStringList names = viscaNames(StandbyIp);
        QVERIFY2(!names.isEmpty() && names.first() == "power-inquiry", qPrintable(names.join(",")));
        QVERIFY2(names.contains("power-on"), qPrintable(names.join(",")));
        QVERIFY(names.lastIndexOf("power-inquiry") < names.indexOf("power-on"));
        for (const QJsonObject& o : viscaReceived(StandbyIp)) {
            if (o["fields"].toObject()["name"] == "power-on")
                QCOMPARE(o["fields"].toObject()["payload"].toString(), QString("8101040002ff"));
        }
        QCOMPARE(powerStateOf(StandbyMac), QString("on"));
    }

    // An adapter address that went away since the list was last read (no
    // poll running) must not make every later power request fail.
    void vanishedAddressDoesNotBreakPowerRequests()
    {
        hostAddresses().set([] { return QNetworkInterface::allAddresses() << QHostAddress("10.77.0.77"); });
        QVERIFY(manager->setCurNetInterface());
        hostAddresses().set({});
        Request request(backend);
        QVERIFY(request.flow.start(OnIp, "00:1a:2b:3c:4d:11"));
        QTRY_VERIFY_WITH_TIMEOUT(request.done(), 15000);
        QCOMPARE(request.outcomes, QList<PowerOutcome>{PowerOutcome::On});
    }

    // The MAC only matters for Wake-on-LAN: without one the inquiry still goes out.
    void cameraAlreadyOnGetsNoCommand()
    {
        Request request(backend);
        QVERIFY(request.flow.start(OnIp, ""));
        QTRY_VERIFY_WITH_TIMEOUT(request.done(), 15000);
        QCOMPARE(request.outcomes, QList<PowerOutcome>{PowerOutcome::On});
        QCOMPARE(request.statuses, QList<int>{ViscaStatus::AlreadyOn});
        QVERIFY(log->count("Get VISCA: IP=[10.77.0.11], status=[DEVICE_STATUS_ON]") >= 1);
        const QStringList names = viscaNames(OnIp);
        QVERIFY(!names.isEmpty());
        QCOMPARE(names.count("power-inquiry"), names.size());
    }

    // Requests at once, each to its own outcome over the same sockets: a
    // silent camera (dash-separated MAC), one answering errors, one whose MAC
    // was not given, and 1.5 s later one that is on. Nothing freezes.
    void requestsAtOnceEachToItsOwnOutcome()
    {
        LoopWatch watch;
        QElapsedTimer clock;
        clock.start();
        Request offline(backend), erring(backend), noMac(backend), on(backend);
        QVERIFY(offline.flow.start(OfflineIp, "00-1a-2b-3c-4d-12"));
        QVERIFY(erring.flow.start(ErringIp, ErringMac, 40000, true));
        QVERIFY(noMac.flow.start(NoMacIp, ""));
        QVERIFY(clock.elapsed() < 500);
        QTest::qWait(1500);
        QVERIFY(on.flow.start(OnIp, "00:1a:2b:3c:4d:11"));
        QTRY_VERIFY_WITH_TIMEOUT(on.done(), 3000);
        QCOMPARE(on.outcomes, QList<PowerOutcome>{PowerOutcome::On});
        QCOMPARE(on.statuses, QList<int>{ViscaStatus::AlreadyOn});
        // The answer of the camera that is on was no one else's.
        QVERIFY(offline.flow.isRunning() && erring.flow.isRunning() && noMac.flow.isRunning());
        QVERIFY(offline.statuses.isEmpty() && erring.statuses.isEmpty() && noMac.statuses.isEmpty());

        QTRY_COMPARE_WITH_TIMEOUT(log->count("Send visca control timeout."), 3, 12000);
        const qint64 timedOutAt = clock.elapsed();
        // The camera's full 10 s; the error answers did not count as an answer.
        QVERIFY2(timedOutAt >= 9900, qPrintable(QString::number(timedOutAt)));
        QVERIFY(log->count("Get VISCA: IP=[10.77.0.13], status=[DEVICE_STATUS_ON]") == 0);
        QVERIFY(log->count("VISCA error answer from 10.77.0.13: no power state (request " +
                           QString::number(erring.flow.requestId()) + ")") >= 1);
        QCOMPARE(noMac.outcomes, QList<PowerOutcome>{PowerOutcome::WakeOnLanFailed});
        QCOMPARE(log->count("Send wake on lan,mac=00:1a:2b:3c:4d:12"), 1);
        QCOMPARE(log->count("Send wake on lan,mac=00:1a:2b:3c:4d:13"), 1);

        QTRY_COMPARE_WITH_TIMEOUT(magicPerDestination(OfflineMac), fifteenEach(), 12000);
        const qint64 wakeTook = clock.elapsed() - timedOutAt;
        QVERIFY2(wakeTook >= 7500, qPrintable(QString::number(wakeTook))); // 3 passes, not a burst
        QTRY_VERIFY_WITH_TIMEOUT(offline.done(), 2000);
        QCOMPARE(offline.outcomes, QList<PowerOutcome>{PowerOutcome::WakeOnLanSent});
        QCOMPARE(magicPerDestination(ErringMac), fifteenEach());
        QTRY_VERIFY_WITH_TIMEOUT(erring.done(), 5000);
        QCOMPARE(erring.outcomes, QList<PowerOutcome>{PowerOutcome::WokenByWakeOnLan});
        QCOMPARE(erring.statuses, QList<int>{ViscaStatus::AlreadyOn});
        QTRY_COMPARE_WITH_TIMEOUT(powerStateOf(OfflineMac), QString("on"), 15000);
        QTest::qWait(300);
        QCOMPARE(magicPerDestination(OfflineMac), fifteenEach());
        QVERIFY(magicPerDestination(NoMacMac).isEmpty());

        // The 100 ms timer kept firing through the whole wake-up (a sleeping
        // sender would stop it for ~10 s; the margin is for a busy machine).
        QVERIFY2(watch.longestGap < 1500, qPrintable(QString("longest pause %1 ms").arg(watch.longestGap)));
        QVERIFY(watch.ticks >= clock.elapsed() / 100 / 2);
        for (const QJsonObject& o : viscaReceived(OfflineIp)) {
            QCOMPARE(o["fields"].toObject()["payload"].toString(), QString("81090400ff"));
            QCOMPARE(o["action"].toString(), QString("ignored-offline"));
        }
    }

    // A page repeating its request 500 times: one run of 15 sends per
    // address, not 500; a request for the MAC while it runs joins it. Beside
    // it 50 other MACs and a request without an address: one socket for all.
    void wakeUpsJoinAndShareOneSocket()
    {
        const QString mac = "00:1a:2b:3c:4d:31";
        QSignalSpy sent(manager, &SearchManager::wakeOnLanSent);
        const int descriptors = openDescriptors();
        LoopWatch watch;
        Request noAddress(backend);
        QVERIFY(noAddress.flow.start("", NoAddressMac));
        for (int i = 0; i < 500; ++i)
            QCOMPARE(manager->controlWOL(i % 2 ? mac : mac.toUpper()), 0);
        for (int i = 0; i < 50; ++i)
            QCOMPARE(manager->controlWOL(QString("02:00:00:00:01:%1").arg(i, 2, 16, QChar('0'))), 0);
        QVERIFY2(openDescriptors() <= descriptors + 1,
                 qPrintable(QString("%1 -> %2").arg(descriptors).arg(openDescriptors())));
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 52, 13000);
        QVERIFY(openDescriptors() <= descriptors + 1);
        QTest::qWait(300);
        QCOMPARE(magicPerDestination(mac), fifteenEach());
        QCOMPARE(magicPerDestination("02:00:00:00:01:31"), fifteenEach());
        QCOMPARE(log->count("Send wake on lan,mac=00:1A:2B:3C:4D:31"), 1);
        QCOMPARE(noAddress.outcomes, QList<PowerOutcome>{PowerOutcome::WakeOnLanSent});
        QCOMPARE(magicPerDestination(NoAddressMac), fifteenEach());
        QTRY_COMPARE_WITH_TIMEOUT(powerStateOf(NoAddressMac), QString("on"), 15000);
        QVERIFY2(watch.longestGap < 1500, qPrintable(QString("longest pause %1 ms").arg(watch.longestGap)));
        // Once finished, a new request starts a new run.
        QCOMPARE(manager->controlWOL(mac), 0);
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 53, 13000);
        QCOMPARE(sent.last().first().toString(), mac);
    }

    void notAMacRefusedBeforeSending_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::newRow("empty") << "";
        QTest::newRow("five pairs") << "00:1a:2b:3c:4d";
        QTest::newRow("not hex") << "00:1a:2b:3c:4d:zz";
        QTest::newRow("mixed separators") << "00:1a-2b:3c:4d:41";
        QTest::newRow("forged log line") << "00:1a:2b:3c:4d:41\r\n00:00:00 FATAL x";
    }
    void notAMacRefusedBeforeSending()
    {
        QFETCH(QString, mac);
        const int before = labRecord([](const QJsonObject& o) {
                               return o["event"] == "recv" && (o["kind"] == "wol" || o["kind"] == "visca");
                           }).size();
        QCOMPARE(manager->controlWOL(mac), -2);
        QTest::qWait(300);
        QCOMPARE(labRecord([](const QJsonObject& o) {
                     return o["event"] == "recv" && (o["kind"] == "wol" || o["kind"] == "visca");
                 }).size(),
                 before);
        for (const QString& line : log->messages())
            QVERIFY2(!line.contains('\n') && !line.contains('\r'), qPrintable(line));
    }

    // Another user binding the VISCA port after us, the way that used to
    // take the power answers: every such bind fails now.
    void otherUserCannotShareViscaPort()
    {
        const QString reason = OtherUser::unavailableReason();
        if (!reason.isEmpty()) {
            if (qEnvironmentVariable("CI") == "true")
                QFAIL(qPrintable(reason));
            QSKIP(qPrintable(reason));
        }
        QCOMPARE(manager->checkViscaStatus(), 0); // binds 52381 on every address
        QCOMPARE(OtherUser::udpBindsOnPort(52381, {"0.0.0.0", "10.77.0.1"}), 0);
        // Our own second socket still may share it.
        QUdpSocket own;
        QVERIFY(UserPortSocket::bind(&own, QHostAddress("10.77.0.1"), 52381));
    }

    void noStrayTimeout()
    {
        // Well over 10 s after the failed request: its MAC was never woken.
        QCOMPARE(log->count("Send visca control timeout."), 3);
        QVERIFY(labRecord([](const QJsonObject& o) { return magicFor(o, UnusedMac); }).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPowerFlowLab)
#include "tst_powerflow_lab.moc"
