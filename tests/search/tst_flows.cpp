// The settings-write and power-on flows on a fake backend: short ticks, no network.
#include "search/poweronflow.h"
#include "search/settingswriteflow.h"
#include "search/viscastatus.h"
#include "tests/common/fakesearchbackend.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <cstring>

Q_DECLARE_METATYPE(PowerOutcome)

namespace
{
constexpr int tickMs = 5;

searchInfoPtr camera(const QString& mac, const QString& ip)
{
    auto info = searchInfoPtr::create();
    info->mac = mac;
    info->ip = ip;
    return info;
}

// One camera behind a fake backend that answers each message as scripted,
// with the message's own sequence number; `sent` lists what went out.
struct ScriptedCamera {
    FakeSearchBackend backend;
    int inquiry = 0;   // ViscaOipControl::Answer before a wake-up, 0 silent
    int afterWake = 0; // after it
    int powerOn = 0;
    QStringList sent;
    unsigned int seq = 0;
    bool woken = false;

    ScriptedCamera()
    {
        backend.hooks.inquirePowerStatus = [this](const QString& ip) {
            return message("inquiry " + ip, ip, woken ? afterWake : inquiry);
        };
        backend.hooks.sendPowerOn = [this](const QString& ip) {
            return message("power-on " + ip, ip, powerOn);
        };
        backend.hooks.controlWOL = [this](const QString& mac) {
            sent << "wol " + mac;
            QTimer::singleShot(2 * tickMs, &backend, [this, mac] {
                woken = true;
                emit backend.wakeOnLanSent(mac.toLower());
            });
            return 0;
        };
    }
    unsigned int message(const QString& what, const QString& ip, int answer)
    {
        sent << what;
        const unsigned int mine = seq++;
        if (answer != 0)
            QTimer::singleShot(0, &backend,
                               [this, ip, mine, answer] { emit backend.viscaAnswer(ip, mine, answer); });
        return mine;
    }
};

IPCam_Utility_PC record(const QString& mac)
{
    IPCam_Utility_PC::Settings form;
    form.mac = mac;
    form.deviceName = "CAM1";
    form.userId = "admin";
    form.password = "secret99";
    form.ip = {10, 77, 0, 50};
    form.mask = {255, 255, 255, 0};
    return IPCam_Utility_PC::settingsWrite(form);
}
} // namespace

class TestFlows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<PowerOutcome>(); }

    // No refusal: the record goes out once, unchanged, and the progress runs
    // 2, 4, ... 100 before the flow reports the write.
    void writeWithoutRefusal()
    {
        FakeSearchBackend backend;
        QList<QByteArray> sent;
        backend.hooks.sendSetting = [&](const IPCam_Utility_PC& r) {
            sent << QByteArray(reinterpret_cast<const char*>(&r), sizeof r);
        };
        SettingsWriteFlow flow(&backend, nullptr, tickMs);
        QList<int> progress;
        connect(&flow, &SettingsWriteFlow::progressChanged, [&](int value) { progress << value; });
        QSignalSpy written(&flow, &SettingsWriteFlow::written);
        QSignalSpy refused(&flow, &SettingsWriteFlow::refused);
        const IPCam_Utility_PC expected = record("00:1a:2b:3c:4d:5e");
        flow.start(expected);
        QVERIFY(flow.isRunning());
        QVERIFY(written.wait(5000));
        QCOMPARE(sent,
                 QList<QByteArray>{QByteArray(reinterpret_cast<const char*>(&expected), sizeof expected)});
        QCOMPARE(progress.size(), 50);
        for (int i = 0; i < progress.size(); ++i)
            QCOMPARE(progress[i], 2 * (i + 1));
        QCOMPARE(refused.count(), 0);
        QVERIFY(!flow.isRunning());
        QCOMPARE(flow.progress(), 0);
    }

    // A refusal ("Unauthorized") ends the check at the next tick that reads
    // it (a refusal reported during a tick's progress: that tick), up to the
    // last tick under 100; only fail case 1 is one, and one left over from
    // before start() does not count.
    void refusal_data()
    {
        QTest::addColumn<int>("failCase");
        QTest::addColumn<int>("afterTicks"); // -1: before start()
        QTest::addColumn<bool>("refusedExpected");
        QTest::newRow("at once") << 1 << 0 << true;
        QTest::newRow("half-way") << 1 << 25 << true;
        QTest::newRow("last tick") << 1 << 49 << true;
        QTest::newRow("at 100") << 1 << 50 << false;
        QTest::newRow("other fail case") << 2 << 10 << false;
        QTest::newRow("before start") << 1 << -1 << false;
    }
    void refusal()
    {
        QFETCH(int, failCase);
        QFETCH(int, afterTicks);
        QFETCH(bool, refusedExpected);
        FakeSearchBackend backend;
        SettingsWriteFlow flow(&backend, nullptr, tickMs);
        int ticks = 0;
        connect(&flow, &SettingsWriteFlow::progressChanged, [&](int) {
            if (++ticks == afterTicks)
                emit backend.settingFailed(failCase);
        });
        QSignalSpy written(&flow, &SettingsWriteFlow::written);
        QSignalSpy refused(&flow, &SettingsWriteFlow::refused);
        if (afterTicks < 0)
            emit backend.settingFailed(failCase);
        flow.start(record("00:1a:2b:3c:4d:5e"));
        if (afterTicks == 0)
            emit backend.settingFailed(failCase);
        QTRY_VERIFY_WITH_TIMEOUT(written.count() + refused.count() == 1, 5000);
        QCOMPARE(refused.count(), refusedExpected ? 1 : 0);
        if (refusedExpected)
            QCOMPARE(ticks, std::max(afterTicks, 1));
        QVERIFY(!flow.isRunning());
        // Nothing more comes after the end, a late refusal included.
        emit backend.settingFailed(1);
        QTest::qWait(20 * tickMs);
        QCOMPARE(written.count() + refused.count(), 1);
    }

    // The window ends the check when its row is gone: no result follows.
    void abortFromProgress()
    {
        FakeSearchBackend backend;
        SettingsWriteFlow flow(&backend, nullptr, tickMs);
        connect(&flow, &SettingsWriteFlow::progressChanged, &flow, [&](int value) {
            if (value == 10)
                flow.abort();
        });
        QSignalSpy progress(&flow, &SettingsWriteFlow::progressChanged);
        QSignalSpy written(&flow, &SettingsWriteFlow::written);
        QSignalSpy refused(&flow, &SettingsWriteFlow::refused);
        flow.start(record("00:1a:2b:3c:4d:5e"));
        QTest::qWait(80 * tickMs);
        QCOMPARE(progress.count(), 5);
        QCOMPARE(written.count() + refused.count(), 0);
    }

    // The check search looks the camera up by its MAC in the list as it is
    // at the end: rows that came, went or moved on the way do not matter;
    // a camera that does not answer is reported as null.
    void checkSearch_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("expectedIp"); // empty: not found
        QTest::newRow("moved to another row and address") << "00:1A:2B:00:00:02"
                                                          << "10.88.0.2";
        QTest::newRow("gone") << "00:1a:2b:00:00:03"
                              << "";
    }
    void checkSearch()
    {
        QFETCH(QString, mac);
        QFETCH(QString, expectedIp);
        FakeSearchBackend backend;
        searchInfoList list{camera("00:1a:2b:00:00:01", "10.77.0.1"),
                            camera("00:1a:2b:00:00:02", "10.77.0.2"),
                            camera("00:1a:2b:00:00:03", "10.77.0.3")};
        QStringList searches;
        backend.hooks.startSearch = [&](const QString& address) { searches << address; };
        backend.hooks.querySearchList = [&] { return list; };
        SettingsWriteFlow flow(&backend, nullptr, tickMs);
        QList<int> percents;
        connect(&flow, &SettingsWriteFlow::searchProgress, [&](int percent) {
            percents << percent;
            if (percents.size() == 3) // the list changes while the search runs
                list = {camera("00:1a:2b:00:00:04", "10.77.0.4"), camera("00:1a:2b:00:00:02", "10.88.0.2"),
                        camera("00:1a:2b:00:00:01", "10.77.0.1")};
        });
        QSignalSpy checked(&flow, &SettingsWriteFlow::checked);
        flow.startCheckSearch(QString(), 0.2, mac);
        QVERIFY(checked.wait(5000));
        QCOMPARE(searches, QStringList{QString()});
        QVERIFY(percents.size() >= 3);
        QCOMPARE(percents.last(), 100);
        QVERIFY(std::is_sorted(percents.begin(), percents.end()));
        const searchInfoPtr now = checked.first().first().value<searchInfoPtr>();
        QCOMPARE(now ? now->ip : QString(), expectedIp);
        QVERIFY(!flow.isRunning());
    }

    // One power request on a scripted camera: each row is what the camera
    // answers to the inquiry (before and after a Wake-on-LAN) and to the power-on.
    void powerSteps_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<int>("inquiry");   // the answer to the inquiry before a wake-up; 0 none
        QTest::addColumn<int>("afterWake"); // the answer to inquiries after the wake-up; 0 none
        QTest::addColumn<int>("powerOn");   // the answer to the power-on; 0 none
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<PowerOutcome>("expected");
        const QString ip = "10.77.0.11";
        const QString mac = "00:1a:2b:3c:4d:5f";
        const int on = ViscaAnswer::PowerOn;
        const int standby = ViscaAnswer::Standby;
        const int done = ViscaAnswer::Completed;
        const int error = ViscaAnswer::Error;
        QTest::newRow("on") << ip << mac << on << 0 << 0 << false << QStringList{"inquiry " + ip}
                            << QList<int>{ViscaStatus::AlreadyOn} << PowerOutcome::On;
        QTest::newRow("standby, switched on")
            << ip << mac << standby << 0 << done << false << QStringList{"inquiry " + ip, "power-on " + ip}
            << QList<int>{ViscaStatus::CommandCompleted} << PowerOutcome::SwitchedOn;
        // An error answer tells nothing about the power state.
        QTest::newRow("error answer: woken as if silent")
            << ip << mac << error << 0 << 0 << false << QStringList{"inquiry " + ip, "wol " + mac}
            << QList<int>{} << PowerOutcome::WakeOnLanSent;
        QTest::newRow("error answer, then on after the wake-up")
            << ip << mac << error << on << 0 << true
            << QStringList{"inquiry " + ip, "wol " + mac, "inquiry " + ip}
            << QList<int>{ViscaStatus::AlreadyOn} << PowerOutcome::WokenByWakeOnLan;
        QTest::newRow("silent, woken into standby, switched on")
            << ip << mac << 0 << standby << done << true
            << QStringList{"inquiry " + ip, "wol " + mac, "inquiry " + ip, "power-on " + ip}
            << QList<int>{ViscaStatus::CommandCompleted} << PowerOutcome::WokenByWakeOnLan;
        QTest::newRow("standby, the power-on never completes")
            << ip << mac << standby << 0 << 0 << false << QStringList{"inquiry " + ip, "power-on " + ip}
            << QList<int>{} << PowerOutcome::NoAnswer;
        QTest::newRow("standby, the power-on fails")
            << ip << mac << standby << 0 << error << false << QStringList{"inquiry " + ip, "power-on " + ip}
            << QList<int>{} << PowerOutcome::NoAnswer;
        // The MAC only matters for the Wake-on-LAN.
        QTest::newRow("no MAC, on") << ip << "" << on << 0 << 0 << false << QStringList{"inquiry " + ip}
                                    << QList<int>{ViscaStatus::AlreadyOn} << PowerOutcome::On;
        QTest::newRow("no MAC, silent") << ip << "" << 0 << 0 << 0 << false << QStringList{"inquiry " + ip}
                                        << QList<int>{} << PowerOutcome::WakeOnLanFailed;
        QTest::newRow("not a MAC, silent")
            << ip << "00:1a:2b" << 0 << 0 << 0 << false << QStringList{"inquiry " + ip} << QList<int>{}
            << PowerOutcome::WakeOnLanFailed;
        QTest::newRow("dash-separated MAC") << ip << "00-1A-2b-3c-4d-5f" << 0 << 0 << 0 << false
                                            << QStringList{"inquiry " + ip, "wol 00:1A:2b:3c:4d:5f"}
                                            << QList<int>{} << PowerOutcome::WakeOnLanSent;
        QTest::newRow("no address: woken at once")
            << "" << mac << 0 << 0 << 0 << true << QStringList{"wol " + mac} << QList<int>{}
            << PowerOutcome::WakeOnLanSent;
        QTest::newRow("no address, no MAC")
            << ""
            << "" << 0 << 0 << 0 << false << QStringList{} << QList<int>{} << PowerOutcome::WakeOnLanFailed;
    }
    void powerSteps()
    {
        QFETCH(QString, ip);
        QFETCH(QString, mac);
        QFETCH(int, inquiry);
        QFETCH(int, afterWake);
        QFETCH(int, powerOn);
        QFETCH(bool, confirm);
        QFETCH(QStringList, sent);
        QFETCH(QList<int>, statuses);
        QFETCH(PowerOutcome, expected);
        ScriptedCamera camera;
        camera.inquiry = inquiry;
        camera.afterWake = afterWake;
        camera.powerOn = powerOn;
        PowerOnFlow flow(&camera.backend, nullptr, 4 * tickMs, 20 * tickMs);
        QSignalSpy finished(&flow, &PowerOnFlow::finished);
        QList<int> seen;
        connect(&flow, &PowerOnFlow::viscaStatus, [&](int status) { seen << status; });
        QVERIFY(flow.start(ip, mac, 2000, confirm));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 3000);
        QCOMPARE(finished.first().first().value<PowerOutcome>(), expected);
        QCOMPARE(camera.sent, sent);
        QCOMPARE(seen, statuses);
        QVERIFY(!flow.isRunning());
        // Nothing more once finished: no poll, no late step.
        QTest::qWait(30 * tickMs);
        QCOMPARE(camera.sent, sent);
        QCOMPARE(finished.count(), 1);
    }

    // An answer after the answer time is still handled while the camera is
    // being woken: standby leads to the power-on, and its completion is the end.
    void powerLateAnswerStillHandled()
    {
        FakeSearchBackend backend;
        QStringList sent;
        backend.hooks.inquirePowerStatus = [&](const QString& ip) {
            sent << "inquiry";
            QTimer::singleShot(30 * tickMs, &backend,
                               [&backend, ip] { emit backend.viscaAnswer(ip, 0, ViscaAnswer::Standby); });
            return 0u;
        };
        backend.hooks.sendPowerOn = [&](const QString& ip) {
            sent << "power-on";
            QTimer::singleShot(0, &backend,
                               [&backend, ip] { emit backend.viscaAnswer(ip, 1, ViscaAnswer::Completed); });
            return 1u;
        };
        backend.hooks.controlWOL = [&](const QString& mac) {
            sent << "wol";
            // The repeats take longer than the late answer.
            QTimer::singleShot(100 * tickMs, &backend, [&backend, mac] { emit backend.wakeOnLanSent(mac); });
            return 0;
        };
        PowerOnFlow flow(&backend, nullptr, tickMs, 20 * tickMs);
        QSignalSpy finished(&flow, &PowerOnFlow::finished);
        QSignalSpy statuses(&flow, &PowerOnFlow::viscaStatus);
        QVERIFY(flow.start("10.77.0.11", "00:1a:2b:3c:4d:5f"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 3000);
        QCOMPARE(finished.first().first().value<PowerOutcome>(), PowerOutcome::WokenByWakeOnLan);
        QCOMPARE(sent, QStringList({"inquiry", "wol", "power-on"}));
        QCOMPARE(statuses.count(), 1);
        QCOMPARE(statuses.first().first().toInt(), int(ViscaStatus::CommandCompleted));
    }

    // Sockets that cannot be bound: nothing is sent.
    void powerBindFailure()
    {
        ScriptedCamera camera;
        camera.backend.hooks.checkViscaStatus = [] { return -1; };
        PowerOnFlow flow(&camera.backend, nullptr, tickMs, 20 * tickMs);
        QSignalSpy finished(&flow, &PowerOnFlow::finished);
        QVERIFY(!flow.start("10.77.0.11", "00:1a:2b:3c:4d:5f", 5000, true));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().value<PowerOutcome>(), PowerOutcome::BindFailed);
        QVERIFY(camera.sent.isEmpty());
    }

    // Two requests at once on one backend: each takes only its own camera's
    // answers to its own messages, and only its own MAC's wake-up.
    void powerRequestsKeepTheirAnswers()
    {
        FakeSearchBackend backend;
        QHash<QString, unsigned int> seqs;
        backend.hooks.inquirePowerStatus = [&](const QString& ip) { return seqs[ip]++; };
        QStringList wakes;
        backend.hooks.controlWOL = [&](const QString& mac) {
            wakes << mac;
            return 0;
        };
        PowerOnFlow a(&backend, nullptr, tickMs, 40 * tickMs);
        PowerOnFlow b(&backend, nullptr, tickMs, 40 * tickMs);
        QSignalSpy aDone(&a, &PowerOnFlow::finished);
        QSignalSpy bDone(&b, &PowerOnFlow::finished);
        QVERIFY(a.start("10.77.0.12", "00:1a:2b:3c:4d:12"));
        QVERIFY(b.start("10.77.0.11", "00:1a:2b:3c:4d:11"));
        QVERIFY(a.requestId() != b.requestId());
        emit backend.viscaAnswer("10.77.0.12", 7, ViscaAnswer::PowerOn); // not its message
        emit backend.viscaAnswer("10.77.0.11", 0, ViscaAnswer::PowerOn); // b's
        QCOMPARE(bDone.count(), 1);
        QCOMPARE(bDone.first().first().value<PowerOutcome>(), PowerOutcome::On);
        QCOMPARE(aDone.count(), 0);
        // a: no answer in time, so its wake-up; another MAC's repeats are not its own.
        QTRY_COMPARE_WITH_TIMEOUT(wakes, QStringList{"00:1a:2b:3c:4d:12"}, 2000);
        emit backend.wakeOnLanSent("00:1a:2b:3c:4d:11");
        QCOMPARE(aDone.count(), 0);
        emit backend.wakeOnLanSent("00:1a:2b:3c:4d:12");
        QCOMPARE(aDone.count(), 1);
        QCOMPARE(aDone.first().first().value<PowerOutcome>(), PowerOutcome::WakeOnLanSent);
    }
};

QTEST_MAIN(TestFlows)
#include "tst_flows.moc"
