#include "host/networkinterfacemonitor.h"
#include "host/userportsocket.h"
#include "search/searchmanager.h"
#include "tests/common/collectinglogger.h"
#include "tests/common/labrecord.h"
#include "tests/common/otheruser.h"
#include "tests/common/switchableaddresses.h"
#include "visca/wakeonlansender.h"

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
    }
    void cleanupTestCase() { delete log; }

    void bindFailureReportsMinusOne()
    {
        QUdpSocket holder; // another program holding the port without sharing it
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, 52381, QAbstractSocket::DontShareAddress));
        QSignalSpy status(manager, &SearchManager::emitViscaStatus);
        QCOMPARE(manager->setWakeOnLen(OnIp, UnusedMac), -1);
        QCOMPARE(manager->checkViscaStatus(), -1);
        QCOMPARE(log->count("bind udp fail port:52381"), 2);
        QTest::qWait(500);
        QVERIFY(viscaReceived(OnIp).isEmpty());
        QCOMPARE(status.size(), 0);
        // No timer was started: see noStrayTimeout() at the end of the run.
    }

    void standbyCameraIsPoweredOn()
    {
        QSignalSpy status(manager, &SearchManager::emitViscaStatus);
        QCOMPARE(manager->checkViscaStatus(), 0);
        QCOMPARE(manager->setWakeOnLen(StandbyIp, StandbyMac), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!status.isEmpty(), 15000);
        QCOMPARE(status.first().first().toInt(), 5);
        QTest::qWait(300);
        for (const QList<QVariant>& args : status)
            QCOMPARE(args.first().toInt(), 5);

        QVERIFY(log->count("Get VISCA: IP=[10.77.0.10], status=[DEVICE_STATUS_STANDBY]") >= 1);
        QVERIFY(log->count("Recive visca cmd completed.") >= 1);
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
        QSignalSpy status(manager, &SearchManager::emitViscaStatus);
        QCOMPARE(manager->setWakeOnLen(OnIp, "00:1a:2b:3c:4d:11"), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!status.isEmpty(), 15000);
        QCOMPARE(status.first().first().toInt(), 0);
        // Every host socket asks once; let the late answers in before the next
        // request starts its 10 s answer timer.
        QTest::qWait(500);
    }

    void cameraAlreadyOnGetsNoCommand()
    {
        QSignalSpy status(manager, &SearchManager::emitViscaStatus);
        QCOMPARE(manager->setWakeOnLen(OnIp, "00:1a:2b:3c:4d:11"), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!status.isEmpty(), 15000);
        QTest::qWait(300);
        for (const QList<QVariant>& args : status)
            QCOMPARE(args.first().toInt(), 0);
        QVERIFY(log->count("Get VISCA: IP=[10.77.0.11], status=[DEVICE_STATUS_ON]") >= 1);
        const QStringList names = viscaNames(OnIp);
        QVERIFY(!names.isEmpty());
        QCOMPARE(names.count("power-inquiry"), names.size());
    }

    void offlineCameraIsWokenWithoutFreezing()
    {
        QSignalSpy status(manager, &SearchManager::emitViscaStatus);
        LoopWatch watch;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(manager->setWakeOnLen(OfflineIp, OfflineMac), 0);
        QVERIFY(clock.elapsed() < 500);

        QTRY_COMPARE_WITH_TIMEOUT(log->count("Send visca control timeout."), 1, 12000);
        const qint64 timedOutAt = clock.elapsed();
        // A coarse 10 s timer may fire up to 5 % early.
        QVERIFY2(timedOutAt >= 9400, qPrintable(QString::number(timedOutAt)));
        QCOMPARE(log->count("Send wake on lan,mac=00:1a:2b:3c:4d:12"), 1);

        QTRY_COMPARE_WITH_TIMEOUT(magicPerDestination(OfflineMac), fifteenEach(), 12000);
        const qint64 wakeTook = clock.elapsed() - timedOutAt;
        QVERIFY2(wakeTook >= 7500, qPrintable(QString::number(wakeTook))); // 3 passes, not a burst
        QTest::qWait(500);
        QCOMPARE(magicPerDestination(OfflineMac), fifteenEach());
        QTRY_COMPARE_WITH_TIMEOUT(powerStateOf(OfflineMac), QString("on"), 15000);

        // The 100 ms timer kept firing through the whole wake-up (a sleeping
        // sender would stop it for ~10 s; the margin is for a busy machine).
        QVERIFY2(watch.longestGap < 1500, qPrintable(QString("longest pause %1 ms").arg(watch.longestGap)));
        QVERIFY(watch.ticks >= clock.elapsed() / 100 / 2);
        QCOMPARE(status.size(), 0); // a time-out reports no status
        const QList<QJsonObject> asked = viscaReceived(OfflineIp);
        QVERIFY(!asked.isEmpty());
        for (const QJsonObject& o : asked) {
            QCOMPARE(o["fields"].toObject()["payload"].toString(), QString("81090400ff"));
            QCOMPARE(o["action"].toString(), QString("ignored-offline"));
        }
    }

    void emptyAddressWakesAtOnce()
    {
        LoopWatch watch;
        QElapsedTimer clock;
        clock.start();
        QSignalSpy sent(manager, &SearchManager::wakeOnLanSent);
        QCOMPARE(manager->setWakeOnLen("", NoAddressMac), 0);
        QVERIFY(clock.elapsed() < 500);
        QCOMPARE(sent.size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(magicPerDestination(NoAddressMac).size() == DirectedBroadcasts.size(), 1000);
        QTRY_COMPARE_WITH_TIMEOUT(magicPerDestination(NoAddressMac), fifteenEach(), 12000);
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, 1000); // once, after the last repeat
        QTRY_COMPARE_WITH_TIMEOUT(powerStateOf(NoAddressMac), QString("on"), 15000);
        QVERIFY2(watch.longestGap < 1500, qPrintable(QString("longest pause %1 ms").arg(watch.longestGap)));
        QCOMPARE(log->count("Send wake on lan,mac=00:1a:2b:3c:4d:20"), 1);
    }

    // A page repeating its request 500 times: one run of 15 sends per
    // address, not 500; a request for the MAC while it runs joins it.
    void repeatedRequestsJoinOneRun()
    {
        const QString mac = "00:1a:2b:3c:4d:31";
        QSignalSpy sent(manager, &SearchManager::wakeOnLanSent);
        for (int i = 0; i < 500; ++i)
            QCOMPARE(manager->setWakeOnLen("", i % 2 ? mac : mac.toUpper()), 0);
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, 13000);
        QTest::qWait(300);
        QCOMPARE(magicPerDestination(mac), fifteenEach());
        QCOMPARE(log->count("Send wake on lan,mac=00:1A:2B:3C:4D:31"), 1);
        // Once finished, a new request starts a new run.
        QCOMPARE(manager->setWakeOnLen("", mac), 0);
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 2, 13000);
    }

    void notAMacRefusedBeforeSending_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("mac");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("five pairs") << ""
                                    << "00:1a:2b:3c:4d";
        QTest::newRow("not hex") << ""
                                 << "00:1a:2b:3c:4d:zz";
        QTest::newRow("forged log line") << ""
                                         << "00:1a:2b:3c:4d:41\r\n00:00:00 FATAL x";
        QTest::newRow("with a VISCA address") << OnIp << "00-1a-2b-3c-4d-42";
    }
    void notAMacRefusedBeforeSending()
    {
        QFETCH(QString, ip);
        QFETCH(QString, mac);
        const int before = labRecord([](const QJsonObject& o) {
                               return o["event"] == "recv" && (o["kind"] == "wol" || o["kind"] == "visca");
                           }).size();
        QCOMPARE(manager->setWakeOnLen(ip, mac), -2);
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
        QCOMPARE(log->count("Send visca control timeout."), 1);
        QVERIFY(labRecord([](const QJsonObject& o) { return magicFor(o, UnusedMac); }).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPowerFlowLab)
#include "tst_powerflow_lab.moc"
