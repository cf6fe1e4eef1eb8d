// The page's SetPower over the real bridge, the real VISCA and Wake-on-LAN
// sockets and the lab's simulated cameras: requests at once each reach their
// own outcome and their own page; a storm of requests stays bounded.
#include "tests/common/collectinglogger.h"
#include "tests/common/labrecord.h"
#include "webchannelclient.h"

#include "search/poweronflow.h"
#include "webbridge/pagepowerrequests.h"
#include "webbridge/webbridgecontroller.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

Q_DECLARE_METATYPE(PowerOutcome)

namespace
{

const QUrl bridgeUrl("ws://127.0.0.1:15248");
const QString Origin = "http://127.0.0.1:8000";

QString reply(const QString& name, const QString& params)
{
    return QString(R"({"cmd_type":"Message","payload":{"name":"%1","params":%2,"result":"Success"}})")
        .arg(name, params);
}
const QString AlreadyOn = reply("ErrorMsg", R"({"Msg":"WOL_Power_Already_On"})");
const QString Completed = reply("Status", R"({"Status":"Visca_Send_Cmd_Completed"})");

QString setPower(const QString& ip, const QString& mac)
{
    return QString(R"({"cmd_type":"Control","payload":{"name":"SetPower","params":{"Ip":"%1","Mac":"%2",)"
                   R"("Status":"1"}}})")
        .arg(ip, mac);
}

int openDescriptors()
{
    return QDir("/proc/self/fd").entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size();
}

// Magic packets received for `mac` (one per destination address and repeat).
int magicFor(const QString& mac)
{
    return labRecord([&](const QJsonObject& o) {
               return o["event"] == "recv" && o["kind"] == "wol" &&
                      o["fields"].toObject()["macs"].toArray().contains(QJsonValue(mac));
           })
        .size();
}

// MACs of which any magic packet was received.
QSet<QString> wokenMacs()
{
    QSet<QString> out;
    for (const QJsonObject& o :
         labRecord([](const QJsonObject& o) { return o["event"] == "recv" && o["kind"] == "wol"; }))
        for (const QJsonValue& mac : o["fields"].toObject()["macs"].toArray())
            out << mac.toString();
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

} // namespace

class TestPagePowerLab : public QObject
{
    Q_OBJECT

    CaptureLogger* log = nullptr;
    WebBridgeController* bridge = nullptr;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariable("CAMLINQ_LAB") != "1")
            QFAIL("run inside tests/lab/lab.sh: the bridge binds its port and the flow broadcasts");
        qRegisterMetaType<PowerOutcome>();
        log = new CaptureLogger;
        bridge = new WebBridgeController(nullptr, nullptr, this); // the search manager's backend
        QVERIFY(bridge->startServer());
    }
    void cleanupTestCase() { delete log; }

    // Five pages at once, five cameras: the one that is on answers at once
    // and only its page hears it; the silent one and the one answering errors
    // are woken after their 10 s and their pages hear nothing; a request
    // without a MAC for a silent camera is answered with the Wake-on-LAN
    // failure; a dash-separated MAC is a MAC.
    void pagesGetTheirOwnCamerasAnswers()
    {
        WebChannelClient offline(Origin), erring(Origin), noMac(Origin), on(Origin), standby(Origin);
        for (WebChannelClient* page : {&offline, &erring, &noMac, &on, &standby})
            QVERIFY(page->open(bridgeUrl));
        QElapsedTimer clock;
        clock.start();
        offline.call(setPower("10.77.0.41", "00-1a-2b-00-00-41"));
        erring.call(setPower("10.77.0.43", "00:1a:2b:00:00:43"));
        noMac.call(setPower("10.77.0.45", ""));
        QTest::qWait(1500);
        on.call(setPower("10.77.0.42", ""));
        standby.call(setPower("10.77.0.44", "00-1A-2B-00-00-44"));
        QCOMPARE(on.nextText(3000), AlreadyOn);
        QCOMPARE(standby.nextText(3000), Completed);
        QCOMPARE(powerStateOf("00:1a:2b:00:00:44"), QString("on"));

        QCOMPARE(noMac.nextText(12000), PagePowerRequests::wakeOnLanFailedText());
        QVERIFY2(clock.elapsed() >= 9900, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(log->count("Send wake on lan,mac=00:1a:2b:00:00:41") == 1);
        QVERIFY(log->count("Send wake on lan,mac=00:1a:2b:00:00:43") == 1);
        QTRY_COMPARE_WITH_TIMEOUT(magicFor("00:1a:2b:00:00:41"), 15, 12000);
        QTRY_COMPARE_WITH_TIMEOUT(magicFor("00:1a:2b:00:00:43"), 15, 2000);
        QCOMPARE(magicFor("00:1a:2b:00:00:45"), 0);
        QTRY_COMPARE_WITH_TIMEOUT(powerStateOf("00:1a:2b:00:00:41"), QString("on"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(bridge->pagePowerRequests()->running(), 0, 3000);
        QTest::qWait(300);

        // Nobody heard another camera's answer (a Wake-on-LAN answers nothing).
        QCOMPARE(offline.texts, QStringList());
        QCOMPARE(erring.texts, QStringList());
        QCOMPARE(noMac.texts, QStringList());
        QCOMPARE(on.texts, QStringList());
        QCOMPARE(standby.texts, QStringList());
        QCOMPARE(log->count("Get VISCA: IP=[10.77.0.43], status=[DEVICE_STATUS_ON]"), 0);
    }

    // 2 000 requests for distinct MACs at once: a few run, a bounded queue
    // waits, the rest are refused in words at once; descriptors and
    // datagrams stay bounded, the page stays served, nothing is lost.
    void stormIsBounded()
    {
        PagePowerRequests* requests = bridge->pagePowerRequests();
        const int running = PagePowerRequests::defaultMaxRunning;
        const int queued = PagePowerRequests::defaultMaxQueued;
        QSignalSpy finished(requests, &PagePowerRequests::requestFinished);
        WebChannelClient storm(Origin), other(Origin);
        QVERIFY(storm.open(bridgeUrl));
        QVERIFY(other.open(bridgeUrl));
        const int descriptors = openDescriptors();
        log->clear();
        // An outside value as long as a message may carry: the log line stays short.
        storm.call(R"({"cmd_type":"Control","payload":{"name":"SetPower","params":{"Ip":")" +
                   QString(60000, '1') + R"(","Mac":"","Status":"0"}}})");
        QCOMPARE(storm.nextText(3000), reply("ErrorMsg", R"({"Msg":"Not_Support_Power_Off"})"));
        QElapsedTimer clock;
        clock.start();
        const int total = 2000;
        for (int i = 0; i < total; ++i)
            storm.call(setPower("", QString("02:00:00:00:%1:%2")
                                        .arg(i / 256, 2, 16, QChar('0'))
                                        .arg(i % 256, 2, 16, QChar('0'))));
        other.call(R"({"cmd_type":"Message","payload":{"name":"Status"}})");
        QCOMPARE(other.nextText(3000), reply("Status", R"({"Status":"Visca_Bind_Success"})"));
        // The readiness answer still goes to every page, as before.
        const auto refusals = [&storm] { return storm.texts.count(PagePowerRequests::busyText()); };
        int peak = 0;
        while (refusals() < total - running - queued && clock.elapsed() < 15000) {
            peak = qMax(peak, openDescriptors());
            QTest::qWait(50);
        }
        QTest::qWait(200);
        QCOMPARE(refusals(), total - running - queued);
        storm.texts.removeAll(reply("Status", R"({"Status":"Visca_Bind_Success"})"));
        QCOMPARE(storm.texts.size(), total - running - queued);
        QCOMPARE(requests->running(), running);
        QCOMPARE(requests->queued(), queued);
        QVERIFY2(peak <= descriptors + 4, qPrintable(QString("%1 -> %2").arg(descriptors).arg(peak)));
        QCOMPARE(
            wokenMacs().intersect({"02:00:00:00:00:00", "02:00:00:00:00:03", "02:00:00:00:00:04"}).size(), 2);
        QCOMPARE(log->count("Power request refused: 4 running, 16 waiting"), 1);
        for (const QString& line : log->messages())
            QVERIFY2(line.size() < 400, qPrintable(line.left(200)));

        // The first four end with their 15 repeats; four of the waiting take their place.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), running, 13000);
        QCOMPARE(requests->running(), running);
        QCOMPARE(requests->queued(), queued - running);
        for (const QList<QVariant>& done : finished)
            QCOMPARE(done.at(2).value<PowerOutcome>(), PowerOutcome::WakeOnLanSent);
        QCOMPARE(magicFor("02:00:00:00:00:00"), 15);
        QTRY_VERIFY_WITH_TIMEOUT(magicFor("02:00:00:00:00:04") > 0, 2000);
        QCOMPARE(log->count(QString("Power requests refused while busy: %1").arg(total - running - queued)),
                 1);
        QVERIFY(openDescriptors() <= descriptors + 4);
        QCOMPARE(storm.texts.size(), total - running - queued);
    }
};

QTEST_GUILESS_MAIN(TestPagePowerLab)
#include "tst_pagepower_lab.moc"
