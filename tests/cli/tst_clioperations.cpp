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
// Builds a record as a search would report it. The MAC is fixed and equal to the one in request(),
// because the check after a write finds the camera by MAC while its address may have changed.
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

// Agrees with camera() in MAC, mask and gateway, so a test that passes another address asks for a
// change of address alone. The 0.2 s search keeps the check after a write short.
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

// Runs CliOperations against hooks that stand for single backend calls. The operations block until
// they have an outcome, and the answers are signals sent from timers on the same thread, so they
// arrive while the operation runs its event loop. The hooks capture test locals by reference and
// must not be called after the test returns.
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
            // The refusal comes 300 ms after the write, while the operation is already waiting.
            // With the backend as context object, the timer is dropped if the backend is destroyed
            // first.
            QTimer::singleShot(300, &backend, [&] { emit backend.settingFailed(1); });
        };
        backend.hooks.startSearch = [&](const QString& address) { searches << address; };
        // Declared after the backend it points to, so it is destroyed before it.
        CliOperations ops(&backend);
        searchInfoPtr result;
        QString error;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!ops.applySettingsTo(*camera("10.77.0.21"), request("10.77.0.50"), &result, &error));
        // The bound lies between the 300 ms refusal and the full 5 s wait, so it proves that the
        // refusal itself ended the waiting.
        QVERIFY(clock.elapsed() < 3000);
        QCOMPARE(error, QString("Unauthorized"));
        QCOMPARE(writes, 1);
        QVERIFY(searches.isEmpty());
    }

    // The name the camera has goes back as the bytes it sent; texts the record
    // cannot carry are refused in words and nothing is sent.
    void textsOfTheWrite_data()
    {
        // When true, the name column is not used and the camera's own name goes back.
        QTest::addColumn<bool>("keepName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("sentName"); // null: nothing sent
        QTest::addColumn<QString>("error");
        // The UTF-8 form takes 11 bytes, because each accented letter needs two. Latin-1 would
        // need 9, so the bytes sent show which encoding was chosen.
        const QByteArray utf8 = "Salle-\xc3\x89t\xc3\xa9";
        QTest::newRow("kept") << true << QString() << "admin"
                              << "secret99" << utf8 << "Unauthorized";
        // The typed name equals the one the camera reported, so it counts as unchanged and goes
        // out as the original UTF-8 bytes, not converted to Latin-1.
        QTest::newRow("given as it is") << false << QString::fromUtf8(utf8) << "admin"
                                        << "secret99" << utf8 << "Unauthorized";
        // This name differs from the camera's, so it is converted: the last letter becomes the
        // single byte 0xe9.
        QTest::newRow("new, Latin-1") << false << QString::fromUtf8("Salle-Ouest é") << "admin"
                                      << "secret99" << QByteArray("Salle-Ouest \xe9") << "Unauthorized";
        const QString notSent = "The settings were not sent: ";
        QTest::newRow("new, outside Latin-1")
            << false << QString::fromUtf8("Salle \u2192 Est") << "admin"
            << "secret99" << QByteArray()
            << notSent + "The device name holds a character the camera cannot take (only Latin-1 characters "
                         "can be sent).";
        // 34 characters, one more than the limit. The kept name is valid, so the user ID is the
        // sole reason for the refusal.
        QTest::newRow("user ID too long")
            << true << QString() << QString("u").repeated(34) << "secret99" << QByteArray()
            << notSent + "The user ID is longer than the camera takes (33 "
                         "characters at most).";
        // U+0153 looks like a Western European letter but has no place in Latin-1, which ends at
        // U+00FF.
        QTest::newRow("password outside Latin-1")
            << true << QString() << "admin" << QString::fromUtf8("s\u0153cret") << QByteArray()
            << notSent + "The password holds a character the camera cannot take (only Latin-1 characters can "
                         "be sent).";
    }
    void textsOfTheWrite()
    {
        QFETCH(bool, keepName);
        QFETCH(QString, name);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QByteArray, sentName);
        QFETCH(QString, error);
        FakeSearchBackend backend;
        QList<QByteArray> names;
        backend.hooks.sendSetting = [&](const IPCam_Utility_PC& record) {
            // A name that fills the whole field has no terminating zero, so the length is limited
            // to the size of the field.
            names << QByteArray(record.deviceName,
                                int(qstrnlen(record.deviceName, sizeof record.deviceName)));
            // Refused at once: the write's texts are all this test needs.
            QTimer::singleShot(0, &backend, [&] { emit backend.settingFailed(1); });
        };
        // The decoded name and the raw bytes must describe the same text: the first is compared
        // with what the user typed, the second is what gets sent.
        searchInfoPtr cam = camera("10.77.0.21", QString::fromUtf8("Salle-\xc3\x89t\xc3\xa9"));
        cam->nameBytes = "Salle-\xc3\x89t\xc3\xa9";
        SettingsRequest r = request("10.77.0.50");
        r.keepName = keepName;
        r.name = name;
        r.user = user;
        r.password = password;
        CliOperations ops(&backend);
        QString got;
        // False is expected in every row, since even a write that goes out is refused by the hook.
        // The error text and the recorded names tell the two cases apart.
        QVERIFY(!ops.sendSettings(*cam, r, &got));
        QCOMPARE(got, error);
        // Messages end up on the terminal, so a refusal may name the field but not quote the
        // password.
        QVERIFY(!got.contains(password));
        // isNull() and not isEmpty(): a null value means that no write took place at all, which
        // differs from a write with an empty name.
        QCOMPARE(names, sentName.isNull() ? QList<QByteArray>() : QList<QByteArray>{sentName});
    }

    // No refusal within the 5 s: the check search finds the camera by its
    // MAC, though the list around it changed, and compares what it answers.
    void writeThenCheck_data()
    {
        // The address at which the camera is found after the write; empty means that it stays
        // silent.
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
        // The list is filled when the check search starts, not before. A different camera comes
        // first, so taking the first entry, or the position from an earlier list, would pick the
        // wrong device.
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
        // No refusal is emitted here. Silence for the whole window does not count as success by
        // itself; what the check search finds decides the outcome.
        QCOMPARE(ops.applySettingsTo(*camera("10.77.0.21"), request("10.77.0.50"), &result, &error), applied);
        // The refusal window of the window's check: 50 ticks of 100 ms.
        QVERIFY2(clock.elapsed() >= 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(error, expectedError);
        // Exactly one search, with an empty address: the camera may answer from its old or its new
        // address, so replies must not be limited to one of them.
        QCOMPARE(searches, QStringList{QString()}); // every sender's reply
        if (!answersWith.isEmpty())
            QCOMPARE(result->ip, answersWith);
    }

    // The power flow run to its end (the Wake-on-LAN steps: tst_flows, cli_lab).
    void powerOn()
    {
        // Standby, then the power-on completes: each answer carries its message's number.
        FakeSearchBackend backend;
        QStringList sent;
        // Returns the message number first and emits the answer from the event loop afterwards.
        // Emitted directly, the signal would arrive before the caller knew which number to wait
        // for. The values are captured by copy because the call has returned by then.
        const auto answer = [&backend](const QString& ip, unsigned int seq, int what) {
            QTimer::singleShot(0, &backend,
                               [&backend, ip, seq, what] { emit backend.viscaAnswer(ip, seq, what); });
            return seq;
        };
        backend.hooks.inquirePowerStatus = [&](const QString& ip) {
            sent << "inquiry";
            return answer(ip, 4, ViscaAnswer::Standby);
        };
        // A number other than the inquiry's 4, so the answer to one message cannot be taken for
        // the answer to the other.
        backend.hooks.sendPowerOn = [&](const QString& ip) {
            sent << "power-on";
            return answer(ip, 5, ViscaAnswer::Completed);
        };
        CliOperations ops(&backend);
        QCOMPARE(powerOutcomeText(ops.powerOn("10.77.0.11", "00:1a:2b:3c:4d:5f", 10)),
                 QString("switched on"));
        // The state is asked for first, and the power-on goes out once, after the Standby answer.
        QCOMPARE(sent, QStringList({"inquiry", "power-on"}));

        // A status of -1 makes the operation end with its own outcome, although the other hooks
        // would still answer.
        backend.hooks.checkViscaStatus = [] { return -1; };
        QCOMPARE(powerOutcomeText(ops.powerOn("10.77.0.11", "00:1a:2b:3c:4d:5f", 10)),
                 QString("bind failed"));
    }

    // power-on without --mac searches from the adapter whose network holds
    // the camera, or from every adapter.
    void adapterHolding_data()
    {
        QTest::addColumn<QString>("camera");
        QTest::addColumn<QString>("adapter");
        QTest::newRow("first adapter's network") << "10.77.0.11"
                                                 << "10.77.0.1";
        QTest::newRow("second adapter's network") << "10.88.0.20"
                                                  << "10.88.0.1";
        QTest::newRow("mask not reported: /24") << "10.99.0.5"
                                                << "10.99.0.1";
        QTest::newRow("in a /16, outside its /24: every adapter") << "172.16.9.9"
                                                                  << "";
        QTest::newRow("no adapter's network: every adapter") << "192.168.1.50"
                                                             << "";
        QTest::newRow("not an address") << "camera"
                                        << "";
    }
    void adapterHolding()
    {
        QFETCH(QString, camera);
        QFETCH(QString, adapter);
        netCardInfoList adapters;
        // The first element spells out its type so that the list can be deduced; the other braces
        // convert to it.
        for (const auto& [ip, mask] : {std::pair<QString, QString>{"10.77.0.1", "255.255.255.0"},
                                       {"10.88.0.1", "255.255.255.0"},
                                       {"10.99.0.1", ""},
                                       {"172.16.0.1", "255.255.0.0"}}) {
            auto a = netCardInfoPtr::create();
            a->ipAddress = ip;
            a->netmask = mask;
            adapters << a;
        }
        QCOMPARE(CliOperations::adapterHolding(adapters, camera), adapter);
    }
};

QTEST_MAIN(TestCliOperations)
#include "tst_clioperations.moc"
