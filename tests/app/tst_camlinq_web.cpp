// The window's update-check answers: to the web page when the page asked,
// as boxes otherwise. The bridge sits on a free loopback port here.
#include "../common/collectinglogger.h"
#include "../web/webchannelclient.h"

#include "camlinq.h"
#include "searchseam.h"
#include "uiseams.h"

#include "web/webconnectiongate.h"

#include <QApplication>
#include <QWebSocketServer>
#include <QtTest>

class TestCamlinqWeb : public QObject
{
    Q_OBJECT

private:
    QStringList boxes;

    static QString failText(const QString& msg)
    {
        return QString(
                   R"({"cmd_type":"Message","payload":{"name":"ErrorMsg","params":{"Msg":"%1"},"result":"Success"}})")
            .arg(msg);
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(qEnvironmentVariable("CAMLINQ_WEB_PORT"), QString("0"));
        SearchSeam::Hooks hooks;
        hooks.queryNetCardList = [] { return netCardInfoList(); };
        hooks.startSearch = [](const QString&) {};
        SearchSeam::setHooks(hooks);
        UiSeams::setInformationHook(
            [this](const QString& title, const QString& text) { boxes << title + "|" + text; });
    }

    void serverFailure_data()
    {
        QTest::addColumn<bool>("fromWeb");
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("webText");
        // No update server is set here: an automatic check says nothing about the configuration.
        QTest::newRow("cfg, automatic check") << false << -4 << ""
                                              << "";
        QTest::newRow("zip, automatic check") << false << -5 << "Software Update|Download zip file fail !!"
                                              << "";
        QTest::newRow("other, automatic check") << false << -2 << ""
                                                << "";
        QTest::newRow("cfg, web check") << true << -4 << "" << failText("Download_cfg_Fail");
        QTest::newRow("zip, web check") << true << -5 << "" << failText("Download_zip_Fail");
        QTest::newRow("other, web check") << true << -1 << ""
                                          << "";
    }
    void serverFailure()
    {
        QFETCH(bool, fromWeb);
        QFETCH(int, reason);
        QFETCH(QString, box);
        QFETCH(QString, webText);
        boxes.clear();
        Camlinq window;
        QVERIFY(window.webServer());
        QCOMPARE(window.webListener()->serverAddress(), QHostAddress(QHostAddress::LocalHost));
        WebChannelClient page("http://127.0.0.1:8000");
        QVERIFY(page.open(QUrl(QString("ws://127.0.0.1:%1").arg(window.webListener()->serverPort()))));
        if (fromWeb) {
            page.call(R"({"cmd_type":"Control","payload":{"name":"CheckVersion"}})");
            // The download manager's own answer: no update server is set here.
            QCOMPARE(page.nextText(3000), failText("Download_cfg_Fail"));
        }
        QVERIFY(QMetaObject::invokeMethod(&window, "connectServerFail", Q_ARG(int, reason)));
        QCOMPARE(page.nextText(webText.isEmpty() ? 300 : 3000), webText);
        QCOMPARE(boxes, box.isEmpty() ? QStringList() : QStringList{box});
    }

    // CR, LF and ESC from the page reach the log escaped, on one line.
    void powerRequestLoggedEscaped()
    {
        CaptureLogger log;
        Camlinq window;
        QVERIFY(window.webServer());
        WebChannelClient page("http://127.0.0.1:8000");
        QVERIFY(page.open(QUrl(QString("ws://127.0.0.1:%1").arg(window.webListener()->serverPort()))));
        page.call("{\"cmd_type\":\"Control\",\"payload\":{\"name\":\"SetPower\",\"params\":{\"Ip\":"
                  "\"10.77.0.21\\r\\n00:00:00.000 FATAL        forged\",\"Mac\":\"00:1a\\u001b[2J\","
                  "\"Status\":\"0\"}}}");
        QCOMPARE(page.nextText(3000), failText("Not_Support_Power_Off"));
        QCOMPARE(log.count("set power status from web(ip=10.77.0.21\\r\\n00:00:00.000 FATAL        forged, "
                           "mac=00:1a\\e[2J, status=0)"),
                 1);
    }
};

QTEST_MAIN(TestCamlinqWeb)
#include "tst_camlinq_web.moc"
