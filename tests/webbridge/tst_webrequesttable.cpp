// The page's request table: each row reaches its handler with what the page
// sent, and a request no row names is answered as ever: not at all. Nothing
// leaves the machine: the search backend is a fake, no update server is set.
#include "../web/webchannelclient.h"
#include "tests/common/fakesearchbackend.h"

#include "update/updateflow.h"
#include "web/webanalytic.h"
#include "web/webconnectiongate.h"
#include "webbridge/pagerequest.h"
#include "webbridge/webbridgecontroller.h"
#include "webbridge/webrequesttable.h"

#include <QSignalSpy>
#include <QtTest>

namespace
{
// Expected texts are compared as whole strings, so key order and the lack of spaces matter:
// QJsonObject writes its keys sorted, which gives name, params, result. `params` goes in as
// ready-made JSON, unquoted. The result is Success even when the name is ErrorMsg.
QString reply(const QString& cmdType, const QString& name, const QString& params)
{
    return QString(R"({"cmd_type":"%1","payload":{"name":"%2","params":%3,"result":"Success"}})")
        .arg(cmdType, name, params);
}

// A request of a later version of the page: its row and this handler are all it takes.
class EchoRequest : public PageRequest
{
public:
    using PageRequest::PageRequest;
    void handle(const WebRequest& request, const Reply&) override
    {
        seen << WebAnalytic::textParam(request.params, "Text");
    }
    QStringList seen;
};
} // namespace

// Requests go in as page text and show up in two places: `calls`, filled by the hooks of the fake
// backend, and the sendText signal of the bridge's protocol object. The hooks are installed once
// and shared, so a test that compares `calls` must clear it first and set `viscaResult` before the
// request. Tests that use a bridge build a fresh one with its own UpdateFlow, so neither carries
// state into the next test.
class TestWebRequestTable : public QObject
{
    Q_OBJECT

    FakeSearchBackend backend;
    QStringList calls; // what reached the backend
    // 0 means the VISCA socket is ready, -1 that it failed. The hook reads it at call time, so a
    // row can change it without new hooks.
    int viscaResult = 0;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        qunsetenv("CAMLINQ_UPDATE_SERVER");
        FakeSearchBackend::Hooks hooks;
        // With an empty address the entry keeps its trailing space, "startSearch ", which the
        // UpdateDeviceList row expects.
        hooks.startSearch = [this](const QString& address) { calls << "startSearch " + address; };
        hooks.setCurNetInterface = [this] {
            calls << "setCurNetInterface";
            return true;
        };
        hooks.inquirePowerStatus = [this](const QString& ip) {
            calls << "inquirePowerStatus " + ip;
            return 1u;
        };
        hooks.checkViscaStatus = [this] {
            calls << "checkViscaStatus";
            return viscaResult;
        };
        backend.hooks = hooks;
    }

    void rows_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("visca");
        QTest::addColumn<QStringList>("expectedCalls");
        QTest::addColumn<QStringList>("expectedReplies");
        // %1 takes the Status value together with its quotes, so the rows below send a JSON
        // string, not a number.
        const QString setPower =
            R"({"cmd_type":"Control","payload":{"name":"SetPower","params":{"Ip":"10.77.0.21",)"
            R"("Mac":"00:1a:2b:00:00:21","Status":%1}}})";
        const QString bindFail = reply("Message", "ErrorMsg", R"({"Msg":"UdpScoket_Bind_Fail"})");
        const QString statusRequest = R"({"cmd_type":"Message","payload":{"name":"Status"}})";
        // The list comes 6 s later (tst_webbridge_lab).
        QTest::newRow("UpdateDeviceList: a search on every discoverer")
            << R"({"cmd_type":"Control","payload":{"name":"UpdateDeviceList"}})" << 0
            << QStringList{"setCurNetInterface", "startSearch "} << QStringList();
        // No checkViscaStatus is expected: power off is turned down before the socket state is
        // even asked for.
        QTest::newRow("SetPower off: refused, nothing sent")
            << setPower.arg("\"0\"") << 0 << QStringList()
            << QStringList{reply("Message", "ErrorMsg", R"({"Msg":"Not_Support_Power_Off"})")};
        QTest::newRow("SetPower on: the power flow asks the camera")
            << setPower.arg("\"1\"") << 0 << QStringList{"checkViscaStatus", "inquirePowerStatus 10.77.0.21"}
            << QStringList();
        QTest::newRow("SetPower on: the power sockets failed")
            << setPower.arg("\"1\"") << -1 << QStringList{"checkViscaStatus"} << QStringList{bindFail};
        QTest::newRow("Status: VISCA ready")
            << statusRequest << 0 << QStringList{"checkViscaStatus"}
            << QStringList{reply("Message", "Status", R"({"Status":"Visca_Bind_Success"})")};
        QTest::newRow("Status: VISCA socket failed")
            << statusRequest << -1 << QStringList{"checkViscaStatus"} << QStringList{bindFail};
        // No update server is set: the flow answers at once, with no window anywhere.
        QTest::newRow("CheckVersion: the update flow answers")
            << R"({"cmd_type":"Control","payload":{"name":"CheckVersion"}})" << 0 << QStringList()
            << QStringList{reply("Message", "ErrorMsg", R"({"Msg":"Download_cfg_Fail"})")};
        const QStringList none;
        QTest::newRow("unknown name")
            << R"({"cmd_type":"Control","payload":{"name":"Reboot"}})" << 0 << none << none;
        QTest::newRow("cmd_type in lower case")
            << R"({"cmd_type":"control","payload":{"name":"UpdateDeviceList"}})" << 0 << none << none;
        QTest::newRow("name in other case")
            << R"({"cmd_type":"Control","payload":{"name":"checkversion"}})" << 0 << none << none;
        // Status is a known name, but a row is chosen by cmd_type and name together, so the wrong
        // pair finds nothing. The next row checks the reverse.
        QTest::newRow("Status under Control")
            << R"({"cmd_type":"Control","payload":{"name":"Status"}})" << 0 << none << none;
        QTest::newRow("SetPower under Message")
            << R"({"cmd_type":"Message","payload":{"name":"SetPower","params":{"Status":"1"}}})" << 0 << none
            << none;
        QTest::newRow("not JSON") << "CheckVersion" << 0 << none << none;
        QTest::newRow("no cmd_type") << R"({"payload":{"name":"CheckVersion"}})" << 0 << none << none;
    }

    void rows()
    {
        QFETCH(QString, text);
        QFETCH(int, visca);
        QFETCH(QStringList, expectedCalls);
        QFETCH(QStringList, expectedReplies);
        viscaResult = visca;
        // Cleared before the controller is built, so a backend call made by its constructor would
        // show up too.
        calls.clear();
        UpdateFlow flow;
        WebBridgeController bridge(&backend, &flow);
        // Must listen before the request is handled: the expected replies are sent during that
        // call, and a later spy would miss them.
        QSignalSpy replies(bridge.pageProtocol(), &WebAnalytic::sendText);
        bridge.handlePageText(text);
        // No event loop runs in between, so this covers what happens synchronously; the delayed
        // device list does not appear.
        QCOMPARE(calls, expectedCalls);
        QStringList texts;
        for (const QList<QVariant>& sent : replies)
            texts << sent.at(0).toString();
        QCOMPARE(texts, expectedReplies);
        QCOMPARE(flow.state(), UpdateFlow::State::Idle);
    }

    // Each request has a row of its own, and a handler of its own.
    void oneRowPerRequest()
    {
        UpdateFlow flow;
        WebBridgeController bridge(&backend, &flow);
        const WebRequestTable& table = bridge.requestTable();
        QCOMPARE(table.size(), 4);
        // The set merges equal pointers, so four entries mean four distinct handlers. A new
        // request changes both counts and needs its pair in the loop.
        QSet<PageRequest*> handlers;
        for (const auto& row :
             {std::make_pair("Control", "UpdateDeviceList"), std::make_pair("Control", "SetPower"),
              std::make_pair("Control", "CheckVersion"), std::make_pair("Message", "Status")}) {
            PageRequest* handler = table.handlerFor(row.first, row.second);
            QVERIFY2(handler, row.second);
            handlers.insert(handler);
        }
        QCOMPARE(handlers.size(), 4);
        QCOMPARE(table.handlerFor("Message", "CheckVersion"), nullptr);
    }

    // A new request is a row and its handler: the decoded params reach it.
    void addedRowReachesItsHandler()
    {
        WebAnalytic page;
        // Lives on the stack, so the table must hold the pointer without deleting it.
        EchoRequest echo(&page, nullptr);
        WebRequestTable table;
        table.add("Control", "Echo", &echo);
        const auto noReply = [](const QString&) {};
        QVERIFY(table.dispatch(
            WebAnalytic::paseFromHtml(
                R"({"cmd_type":"Control","payload":{"name":"Echo","params":{"Text":"hello"}}})"),
            noReply));
        // Echo2 begins with a registered name, so this shows that whole names are matched.
        // dispatch() returns false and the handler is not run.
        QVERIFY(!table.dispatch(
            WebAnalytic::paseFromHtml(R"({"cmd_type":"Control","payload":{"name":"Echo2"}})"), noReply));
        QCOMPARE(echo.seen, QStringList{"hello"});
    }

    // The published object hands the page's texts to the table.
    void pageReachesTheTable()
    {
        calls.clear();
        viscaResult = 0;
        UpdateFlow flow;
        WebBridgeController bridge(&backend, &flow);
        QVERIFY(bridge.startServer()); // a free port: CAMLINQ_WEB_PORT=0
        // The client tries to listen on port 8000 itself, because the origin check wants a
        // loopback port served by this user.
        WebChannelClient page("http://127.0.0.1:8000");
        QVERIFY(page.open(QUrl(QString("ws://127.0.0.1:%1").arg(bridge.bridgeListener()->serverPort()))));
        // Sent first, so an answer to it would arrive ahead of the Status reply and fail the next
        // comparison.
        page.call(R"({"cmd_type":"Control","payload":{"name":"Reboot"}})");
        page.call(R"({"cmd_type":"Message","payload":{"name":"Status"}})");
        QCOMPARE(page.nextText(), reply("Message", "Status", R"({"Status":"Visca_Bind_Success"})"));
        // An empty string means that nothing more arrived within 300 ms, so Status was answered
        // once and Reboot not at all.
        QCOMPARE(page.nextText(300), QString());
        QCOMPARE(calls, QStringList{"checkViscaStatus"});
    }
};

QTEST_MAIN(TestWebRequestTable)
#include "tst_webrequesttable.moc"
