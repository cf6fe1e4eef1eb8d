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

    // A camera that answers: on, or switched on from standby; other answers
    // are passed on but end nothing.
    void powerAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<PowerOutcome>("expected");
        QTest::newRow("on") << int(ViscaStatus::AlreadyOn) << PowerOutcome::On;
        QTest::newRow("standby, switched on")
            << int(ViscaStatus::CommandCompleted) << PowerOutcome::SwitchedOn;
    }
    void powerAnswers()
    {
        QFETCH(int, status);
        QFETCH(PowerOutcome, expected);
        FakeSearchBackend backend;
        QList<QPair<QString, QString>> requests;
        backend.hooks.setWakeOnLen = [&](const QString& ip, const QString& mac) {
            requests.append({ip, mac});
            return 0;
        };
        PowerOnFlow flow(&backend, nullptr, tickMs);
        QSignalSpy finished(&flow, &PowerOnFlow::finished);
        QSignalSpy relayed(&flow, &PowerOnFlow::viscaStatus);
        QVERIFY(flow.start("10.77.0.11", "00:1a:2b:3c:4d:5f", 5000, true));
        QVERIFY(flow.isRunning());
        emit backend.viscaStatus(3);
        QCOMPARE(finished.count(), 0);
        emit backend.viscaStatus(status);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().value<PowerOutcome>(), expected);
        QCOMPARE(requests, (QList<QPair<QString, QString>>{{"10.77.0.11", "00:1a:2b:3c:4d:5f"}}));
        // Answers are passed on whether a request runs or not.
        emit backend.viscaStatus(status);
        QCOMPARE(relayed.count(), 3);
        QCOMPARE(finished.count(), 1);
    }

    // Sockets that cannot be bound, and a camera that never answers.
    void powerFailures()
    {
        FakeSearchBackend backend;
        backend.hooks.setWakeOnLen = [](const QString&, const QString&) { return -1; };
        PowerOnFlow flow(&backend, nullptr, tickMs);
        QSignalSpy finished(&flow, &PowerOnFlow::finished);
        QVERIFY(!flow.start("10.77.0.11", "00:1a:2b:3c:4d:5f", 5000, true));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().value<PowerOutcome>(), PowerOutcome::BindFailed);
        QVERIFY(!flow.isRunning());

        backend.hooks.setWakeOnLen = [](const QString&, const QString&) { return 0; };
        finished.clear();
        QVERIFY(flow.start("10.77.0.11", "00:1a:2b:3c:4d:5f", 50, true));
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().first().value<PowerOutcome>(), PowerOutcome::NoAnswer);
    }

    // No answer, so the manager wakes the camera by Wake-on-LAN: confirming,
    // the flow asks the camera's power state until it answers on (or the time
    // runs out); without confirming, the Wake-on-LAN is the end.
    void powerWakeOnLanFallback_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("onAtInquiry"); // 0: never on
        QTest::addColumn<PowerOutcome>("expected");
        QTest::newRow("confirmed on the third inquiry") << true << 3 << PowerOutcome::WokenByWakeOnLan;
        QTest::newRow("never on") << true << 0 << PowerOutcome::NotOnAfterWakeOnLan;
        QTest::newRow("not confirmed") << false << 1 << PowerOutcome::WakeOnLanSent;
    }
    void powerWakeOnLanFallback()
    {
        QFETCH(bool, confirm);
        QFETCH(int, onAtInquiry);
        QFETCH(PowerOutcome, expected);
        FakeSearchBackend backend;
        QStringList inquiries;
        backend.hooks.setWakeOnLen = [&](const QString&, const QString&) {
            // The manager's 10 s without an answer, then the magic packets.
            QTimer::singleShot(2 * tickMs, &backend, [&] { emit backend.wakeOnLanSent(); });
            return 0;
        };
        backend.hooks.inquirePowerStatus = [&](const QString& ip) {
            inquiries << ip;
            if (inquiries.size() == onAtInquiry)
                QTimer::singleShot(0, &backend, [&] { emit backend.viscaStatus(ViscaStatus::AlreadyOn); });
        };
        PowerOnFlow flow(&backend, nullptr, tickMs);
        QSignalSpy finished(&flow, &PowerOnFlow::finished);
        QVERIFY(flow.start("10.77.0.11", "00:1a:2b:3c:4d:5f", 400, confirm));
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().value<PowerOutcome>(), expected);
        if (!confirm)
            QVERIFY(inquiries.isEmpty());
        else if (onAtInquiry)
            QCOMPARE(inquiries, QVector<QString>(onAtInquiry, "10.77.0.11").toList());
        else
            QVERIFY(inquiries.size() >= 3);
        // The polling stops with the end.
        const int asked = inquiries.size();
        QTest::qWait(10 * tickMs);
        QCOMPARE(inquiries.size(), asked);
    }
};

QTEST_MAIN(TestFlows)
#include "tst_flows.moc"
