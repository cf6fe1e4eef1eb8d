// The window and a page on its bridge together: the update-check answers (to
// the page when the page asked, as boxes otherwise) and the page's device
// list during a settings change. The bridge sits on a free loopback port here.
#include "../common/collectinglogger.h"
#include "../web/webchannelclient.h"

#include "camlinq.h"
#include "tests/common/uihooks.h"

#include "tests/common/fakesearchbackend.h"

#include "search/searchmanager.h"
#include "web/webconnectiongate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QProgressBar>
#include <QWebSocketServer>
#include <QtTest>

namespace
{
searchInfoPtr camera(const QString& name, const QString& ip, const QString& mac)
{
    auto r = searchInfoPtr::create();
    r->name = name;
    r->model = "CL-200";
    r->ip = ip;
    r->mac = mac;
    r->mask = "255.255.255.0";
    return r;
}
} // namespace

class TestCamlinqWeb : public QObject
{
    Q_OBJECT

    // Answers the window's boxes and calls in place of the desktop.
    UiHooks ui;

private:
    // Declared first: it outlives the windows.
    FakeSearchBackend searchBackend;
    QStringList boxes;
    searchInfoList managerList; // what the search manager has found
    QStringList searches;
    QList<IPCam_Utility_PC> writes;

    static QString cell(Camlinq& window, int row, int column)
    {
        QTableWidgetItem* item = window.searchTable->item(row, column);
        return item ? item->text() : QString();
    }

    static void clickRow(Camlinq& window, int row)
    {
        QAbstractItemView* table = window.searchTable;
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(row, 4)).center());
    }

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
        FakeSearchBackend::Hooks hooks;
        hooks.queryNetCardList = [] { return netCardInfoList(); };
        hooks.startSearch = [this](const QString& address) { searches << address; };
        hooks.querySearchList = [this] { return managerList; };
        hooks.sendSetting = [this](const IPCam_Utility_PC& settings) { writes << settings; };
        searchBackend.hooks = hooks;
        ui.onInformation = [this](const QString& title, const QString& text) { boxes << title + "|" + text; };
    }

    void init()
    {
        managerList.clear();
        searches.clear();
        writes.clear();
        boxes.clear();
    }

    // The page asks for the list, the user applies a change to the last row,
    // and the page's list (shorter than that row: a camera stopped answering)
    // arrives during the check. The change still finishes on the row it began on.
    void pageListDuringSettingsChange_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("refused") << true;
        QTest::newRow("accepted") << false;
    }
    void pageListDuringSettingsChange()
    {
        QFETCH(bool, refused);
        Camlinq window(&searchBackend, ui);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.webServer());
        WebChannelClient page("http://127.0.0.1:0");
        QVERIFY(page.open(QUrl(QString("ws://127.0.0.1:%1").arg(window.webListener()->serverPort()))));

        const searchInfoList three = {camera("Alpha", "10.77.0.31", "00:1a:2b:00:00:31"),
                                      camera("Mike", "10.77.0.32", "00:1a:2b:00:00:32"),
                                      camera("Zulu", "10.77.0.33", "00:1a:2b:00:00:33")};
        managerList = three;
        window.updateSearchList();
        QCOMPARE(window.searchTable->rowCount(), 3);

        page.call(R"({"cmd_type":"Control","payload":{"name":"UpdateDeviceList"}})");
        QTest::qWait(2500); // the list comes 6 s after asking: 3.5 s into the check
        clickRow(window, 2);
        QCOMPARE(window.EditDeviceName->text(), QString("Zulu"));
        window.EditUserID->setText("admin");
        window.EditPassword->setText(refused ? "wrong" : "admin");
        QTest::mouseClick(window.btnApply, Qt::LeftButton);
        QCOMPARE(writes.size(), 1);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(writes[0].macAddress), 6).toHex(),
                 QByteArray("001a2b000033"));
        QCOMPARE(cell(window, 2, 1), QString("Setting and checking"));

        managerList = {three[0]};
        const QString list = page.nextText(6500);
        QVERIFY2(list.contains("Alpha") && !list.contains("Zulu"), qPrintable(list));
        QVERIFY(!window.btnSearch->isEnabled()); // the check still runs
        // The table still shows what the window searched.
        QCOMPARE(cell(window, 2, 4), QString("Zulu"));

        if (refused) {
            emit searchBackend.settingFailed(1);
            QTRY_COMPARE_WITH_TIMEOUT(cell(window, 2, 1), QString("Unauthorized"), 1000);
            QVERIFY(!window.searchTable->cellWidget(2, 2));
            QCOMPARE(searches, QStringList({""})); // the page's search only
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(searches.size() == 2, 4000);
            QTRY_VERIFY_WITH_TIMEOUT(window.btnSearch->isEnabled(), 7000);
        }
        QVERIFY(window.btnApply->isEnabled());
        QVERIFY(window.btnSearch->isEnabled());
    }

    // After a write the window checks, with the flow, that the camera
    // answers with what was asked, wherever it answers: said only when not.
    void windowChecksTheWrite_data()
    {
        QTest::addColumn<QString>("answersWith"); // empty: it does not answer
        QTest::addColumn<QStringList>("expectedBoxes");
        QTest::newRow("as asked") << "10.77.0.50" << QStringList();
        QTest::newRow("old address")
            << "10.77.0.31"
            << QStringList(
                   {"Setting|The camera 00:1a:2b:00:00:31 answers, but not with the requested settings."});
        QTest::newRow("gone")
            << "" << QStringList({"Setting|The camera 00:1a:2b:00:00:31 did not answer after the change."});
    }
    void windowChecksTheWrite()
    {
        QFETCH(QString, answersWith);
        QFETCH(QStringList, expectedBoxes);
        Camlinq window(&searchBackend, ui);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const searchInfoPtr alpha = camera("Alpha", "10.77.0.31", "00:1a:2b:00:00:31");
        alpha->gateway = "10.77.0.1";
        alpha->primaryDNS = alpha->secondaryDNS = "0.0.0.0";
        managerList = {alpha};
        window.updateSearchList();
        clickRow(window, 0);
        window.frameIPAddress->setIP({10, 77, 0, 50});
        window.EditUserID->setText("admin");
        window.EditPassword->setText("admin");
        QTest::mouseClick(window.btnApply, Qt::LeftButton);
        QCOMPARE(writes.size(), 1);
        managerList.clear();
        if (!answersWith.isEmpty()) {
            const auto now = searchInfoPtr::create(*alpha);
            now->ip = answersWith;
            managerList = {now};
        }
        QTRY_VERIFY_WITH_TIMEOUT(searches.size() == 1, 7000); // the window's search and the check in one
        QTRY_VERIFY_WITH_TIMEOUT(window.btnSearch->isEnabled(), 7000);
        QTest::qWait(300);
        QCOMPARE(searches.size(), 1);
        QCOMPARE(boxes, expectedBoxes);
    }

    // No update server is set here: each requester hears of the failed check
    // in its own way (the download's failures: tst_update_lab).
    void serverFailure_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("webText");
        // An automatic check says nothing about a server that was never set.
        QTest::newRow("automatic check") << "daily"
                                         << ""
                                         << "";
        QTest::newRow("About's check") << "about"
                                       << "Software Update|Download cfg file fail !!"
                                       << "";
        QTest::newRow("page's check") << "page"
                                      << "" << failText("Download_cfg_Fail");
    }
    void serverFailure()
    {
        QFETCH(QString, who);
        QFETCH(QString, box);
        QFETCH(QString, webText);
        boxes.clear();
        Camlinq window(&searchBackend, ui);
        QVERIFY(window.webServer());
        QCOMPARE(window.webListener()->serverAddress(), QHostAddress(QHostAddress::LocalHost));
        WebChannelClient page("http://127.0.0.1:0");
        QVERIFY(page.open(QUrl(QString("ws://127.0.0.1:%1").arg(window.webListener()->serverPort()))));
        if (who == "page")
            page.call(R"({"cmd_type":"Control","payload":{"name":"CheckVersion"}})");
        else if (who == "about")
            window.checkSWUpdate();
        else
            window.startAutoUpdateCheck();
        QCOMPARE(page.nextText(webText.isEmpty() ? 300 : 3000), webText);
        QCOMPARE(page.nextText(300), QString());
        QCOMPARE(boxes, box.isEmpty() ? QStringList() : QStringList{box});
    }

    // CR, LF and ESC from the page reach the log escaped, on one line.
    void powerRequestLoggedEscaped()
    {
        CaptureLogger log;
        Camlinq window(&searchBackend, ui);
        QVERIFY(window.webServer());
        WebChannelClient page("http://127.0.0.1:0");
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
