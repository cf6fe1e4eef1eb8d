// camlinq-cli's operations on the shared flows, with a fake backend: the
// texts and outcomes the tool prints, without a packet leaving the machine.
#include "cli/clioperations.h"
#include "search/viscastatus.h"
#include "tests/common/fakesearchbackend.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

namespace
{
searchInfoPtr camera(const QString& ip, const QString& name = "Hall")
{
    auto info = searchInfoPtr::create();
    info->mac = "00:1a:2b:00:00:21";
    info->ip = ip;
    info->mask = "255.255.255.0";
    info->gateway = "10.77.0.1";
    // A camera reports every address as dotted text, 0.0.0.0 when unset.
    info->primaryDNS = info->secondaryDNS = "0.0.0.0";
    info->name = name;
    return info;
}

SettingsRequest request(const QString& ip)
{
    SettingsRequest r;
    r.mac = "00:1a:2b:00:00:21";
    r.ip = ip;
    r.mask = "255.255.255.0";
    r.gateway = "10.77.0.1";
    r.user = "admin";
    r.password = "secret99";
    r.searchSeconds = 0.2;
    return r;
}
} // namespace

class TestCliOperations : public QObject
{
    Q_OBJECT

private slots:
    // A refusal ends the write at once with "Unauthorized"; no check search follows.
    void refusedWrite()
    {
        FakeSearchBackend backend;
        int writes = 0;
        QStringList searches;
        backend.hooks.sendSetting = [&](const IPCam_Utility_PC&) {
            ++writes;
            QTimer::singleShot(300, &backend, [&] { emit backend.settingFailed(1); });
        };
        backend.hooks.startSearch = [&](const QString& address) { searches << address; };
        CliOperations ops(&backend);
        searchInfoPtr result;
        QString error;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!ops.applySettingsTo(*camera("10.77.0.21"), request("10.77.0.50"), &result, &error));
        QVERIFY(clock.elapsed() < 3000);
        QCOMPARE(error, QString("Unauthorized"));
        QCOMPARE(writes, 1);
        QVERIFY(searches.isEmpty());
    }

    // No refusal within the 5 s: the check search finds the camera by its
    // MAC, though the list around it changed, and compares what it answers.
    void writeThenCheck_data()
    {
        QTest::addColumn<QString>("answersWith");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QString>("expectedError");
        QTest::newRow("new address") << "10.77.0.50" << true << "";
        QTest::newRow("old address")
            << "10.77.0.21" << false
            << "The camera 00:1a:2b:00:00:21 answers, but not with the requested settings.";
        QTest::newRow("gone") << "" << false
                              << "The camera 00:1a:2b:00:00:21 did not answer after the change.";
    }
    void writeThenCheck()
    {
        QFETCH(QString, answersWith);
        QFETCH(bool, applied);
        QFETCH(QString, expectedError);
        FakeSearchBackend backend;
        searchInfoList list;
        QStringList searches;
        backend.hooks.startSearch = [&](const QString& address) {
            searches << address;
            auto other = searchInfoPtr::create();
            other->mac = "00:1a:2b:00:00:99";
            list = {other};
            if (!answersWith.isEmpty())
                list << camera(answersWith);
        };
        backend.hooks.querySearchList = [&] { return list; };
        CliOperations ops(&backend);
        searchInfoPtr result;
        QString error;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(ops.applySettingsTo(*camera("10.77.0.21"), request("10.77.0.50"), &result, &error), applied);
        // The refusal window of the window's check: 50 ticks of 100 ms.
        QVERIFY2(clock.elapsed() >= 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(error, expectedError);
        QCOMPARE(searches, QStringList{QString()}); // every sender's reply
        if (!answersWith.isEmpty())
            QCOMPARE(result->ip, answersWith);
    }

    // Success only for what was seen: after the Wake-on-LAN the camera is
    // asked until it answers on.
    void powerOn()
    {
        FakeSearchBackend backend;
        int inquiries = 0;
        backend.hooks.setWakeOnLen = [&](const QString&, const QString&) {
            QTimer::singleShot(10, &backend, [&] { emit backend.wakeOnLanSent(); });
            return 0;
        };
        backend.hooks.inquirePowerStatus = [&](const QString&) {
            if (++inquiries == 2)
                QTimer::singleShot(0, &backend, [&] { emit backend.viscaStatus(ViscaStatus::AlreadyOn); });
        };
        CliOperations ops(&backend);
        const PowerOutcome outcome = ops.powerOn("10.77.0.11", "00:1a:2b:3c:4d:5f", 10);
        QCOMPARE(powerOutcomeText(outcome), QString("woken by Wake-on-LAN"));
        QCOMPARE(inquiries, 2);

        backend.hooks.setWakeOnLen = [](const QString&, const QString&) { return -1; };
        QCOMPARE(powerOutcomeText(ops.powerOn("10.77.0.11", "00:1a:2b:3c:4d:5f", 10)),
                 QString("bind failed"));
    }
};

QTEST_MAIN(TestCliOperations)
#include "tst_clioperations.moc"
