// The page protocol: request texts in, reply texts out, compared with the exact texts.
#include "web/webanalytic.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

// Lets a list of rows be stored in a test column. It has to stand at global scope and before the
// first addColumn that uses the type.
Q_DECLARE_METATYPE(QList<WebDeviceRow>)

namespace
{
// Six strings in a row, which the compiler cannot tell apart: name, model, serial, ip, mac,
// firmware. This order differs from that of the keys in the reply text.
WebDeviceRow row(int type, const QString& name, const QString& model, const QString& serial,
                 const QString& ip, const QString& mac, const QString& fw)
{
    WebDeviceRow r;
    r.searchType = type;
    r.name = name;
    r.model = model;
    r.serialNo = serial;
    r.ip = ip;
    r.mac = mac;
    r.fwVersion = fw;
    return r;
}

// Returns the text of the single reply, or a count such as "0 replies" when there is not exactly
// one. A missing or doubled reply thus shows up in the caller's comparison as a readable
// difference.
QString onlyReply(QSignalSpy& spy)
{
    if (spy.count() != 1)
        return QString("%1 replies").arg(spy.count());
    return spy.first().first().toString();
}
} // namespace

// Replies are caught from the sendText signal and compared as whole strings, because key order and
// spacing are part of what is checked. Requests go the other way, through the static decoding
// functions, and are flattened to one line for comparison.
class TestWebAnalytic : public QObject
{
    Q_OBJECT

private slots:
    void deviceList_data()
    {
        QTest::addColumn<QList<WebDeviceRow>>("rows");
        QTest::addColumn<QByteArray>("expected");
        // With no devices, params is still there as an empty array.
        QTest::newRow("empty")
            << QList<WebDeviceRow>()
            << QByteArray(
                   "{\"cmd_type\":\"Control\",\"payload\":{\"name\":\"UpdateDeviceList\",\"params\":[],"
                   "\"result\":\"Success\"}}");
        QTest::newRow("two in list order, non-ASCII name as UTF-8")
            << QList<WebDeviceRow>{row(0, "Zoë 会議室", "CL-200", "", "10.77.0.21", "00:1a:2b:00:00:21",
                                       "2.1.7"),
                                   row(2, "Box", "CB-1", "SN-9", "10.77.0.5", "00:1a:2b:00:00:05", "1.0")}
            << QByteArray("{\"cmd_type\":\"Control\",\"payload\":{\"name\":\"UpdateDeviceList\",\"params\":["
                          "{\"Model\":\"CL-200\",\"Name\":\"Zoë 会議室\",\"SearchType\":\"0\","
                          "\"SerialNo\":\"\",\"fwVersion\":\"2.1.7\",\"ipAddress\":\"10.77.0.21\","
                          "\"macAddress\":\"00:1a:2b:00:00:21\"},"
                          "{\"Model\":\"CB-1\",\"Name\":\"Box\",\"SearchType\":\"2\",\"SerialNo\":\"SN-9\","
                          "\"fwVersion\":\"1.0\","
                          "\"ipAddress\":\"10.77.0.5\",\"macAddress\":\"00:1a:2b:00:00:05\"}],\"result\":"
                          "\"Success\"}}");
        QTest::newRow("quote and backslash escaped")
            << QList<WebDeviceRow>{row(1, "a\"b\\c", "M", "", "", "", "")}
            << QByteArray("{\"cmd_type\":\"Control\",\"payload\":{\"name\":\"UpdateDeviceList\",\"params\":["
                          "{\"Model\":\"M\",\"Name\":\"a\\\"b\\\\c\",\"SearchType\":\"1\",\"SerialNo\":\"\","
                          "\"fwVersion\":\"\",\"ipAddress\":\"\","
                          "\"macAddress\":\"\"}],\"result\":\"Success\"}}");
    }
    void deviceList()
    {
        QFETCH(QList<WebDeviceRow>, rows);
        QFETCH(QByteArray, expected);
        WebAnalytic analytic;
        // The spy must be connected before the call, since it records only what is emitted
        // afterwards. No event loop runs between the call and the comparison, so the reply has to
        // be emitted before sendDeviceList() returns.
        QSignalSpy spy(&analytic, &WebAnalytic::sendText);
        analytic.sendDeviceList(rows);
        QCOMPARE(onlyReply(spy).toUtf8(), expected);
    }

    // The list is written by hand: byte for byte what QJsonDocument writes,
    // for every text a camera may report.
    void deviceListAsQtWritesIt_data()
    {
        QTest::addColumn<QString>("text");
        // Each way a surrogate can lack its partner: a high one before a letter, a low one after a
        // letter, a low one followed by a high one, and a high one at the end of the text.
        const ushort lone[] = {0xd800, 'x', 0xdc00, 0xdc00, 0xd800};
        const ushort pair[] = {0xd83d, 0xde00};
        // 0x1f is the last character that JSON requires to be escaped, and 0x7f is a control
        // character that may stand as it is. The space after \x7f ends the hex escape.
        QTest::newRow("controls") << QString::fromUtf8("\x01\x1f\b\f\n\r\t\x7f end");
        // Built from a QChar because a zero inside a literal would end the text there, and "after"
        // would be lost.
        QTest::newRow("zero") << QString(QChar(0)) + "after";
        QTest::newRow("separators") << QString::fromUtf8("a\u2028b\u2029c\u00a0");
        QTest::newRow("pair") << QString::fromUtf16(pair, 2);
        QTest::newRow("lone and reversed surrogates") << QString::fromUtf16(lone, 5);
        QTest::newRow("plain") << QString("CAM-10.77.0.9");
    }
    void deviceListAsQtWritesIt()
    {
        QFETCH(QString, text);
        // The first row carries the text in all six string fields, so a field written without
        // escaping is found. The second has it in the last field alone, between plain values.
        const QList<WebDeviceRow> rows{row(0, text, text, text, text, text, text),
                                       row(1, "n", "m", "s", "10.0.0.1", "00:1a:2b:00:00:01", text)};
        // The order of the inserts does not matter, since QJsonObject writes its keys sorted.
        // deviceListText() has to produce that sorted order itself.
        QJsonArray devices;
        for (const WebDeviceRow& r : rows) {
            QJsonObject device;
            device.insert("SearchType", QString::number(r.searchType));
            device.insert("Name", r.name);
            device.insert("Model", r.model);
            device.insert("SerialNo", r.serialNo);
            device.insert("ipAddress", r.ip);
            device.insert("macAddress", r.mac);
            device.insert("fwVersion", r.fwVersion);
            devices.append(device);
        }
        const QJsonObject payload{{"name", "UpdateDeviceList"}, {"params", devices}, {"result", "Success"}};
        const QJsonObject envelope{{"cmd_type", "Control"}, {"payload", payload}};
        // toJson() gives UTF-8, which cannot hold a lone surrogate. The expected text therefore
        // contains whatever Qt puts in its place, and the hand-written list must contain the same.
        const QString expected = QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact));
        QCOMPARE(WebAnalytic::deviceListText(rows), expected);
    }

    void replies_data()
    {
        QTest::addColumn<QString>("builder");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("expected");
        // %1 takes the whole params object, so a row can also pass an empty one.
        const QString fail = "{\"cmd_type\":\"Message\",\"payload\":{\"name\":\"ErrorMsg\",\"params\":%1,"
                             "\"result\":\"Success\"}}";
        QTest::newRow("fail 1") << "fail" << 1 << "" << fail.arg("{\"Msg\":\"UdpScoket_Bind_Fail\"}");
        QTest::newRow("fail 2") << "fail" << 2 << "" << fail.arg("{\"Msg\":\"Not_Support_Power_Off\"}");
        QTest::newRow("fail 3") << "fail" << 3 << "" << fail.arg("{\"Msg\":\"WOL_Power_Already_On\"}");
        // A code without a message of its own, here 4, 5 and -1, still produces a reply, with
        // empty params.
        QTest::newRow("fail 4") << "fail" << 4 << "" << fail.arg("{}");
        QTest::newRow("fail 5") << "fail" << 5 << "" << fail.arg("{}");
        QTest::newRow("fail 6") << "fail" << 6 << "" << fail.arg("{\"Msg\":\"Download_cfg_Fail\"}");
        QTest::newRow("fail 7") << "fail" << 7 << "" << fail.arg("{\"Msg\":\"Download_zip_Fail\"}");
        QTest::newRow("fail -1") << "fail" << -1 << "" << fail.arg("{}");
        const QString status = "{\"cmd_type\":\"Message\",\"payload\":{\"name\":\"Status\",\"params\":%1,"
                               "\"result\":\"Success\"}}";
        // Of the status codes tried here, 4 and 5 have a text; 0 and 1 give empty params.
        QTest::newRow("status 4") << "status" << 4 << "" << status.arg("{\"Status\":\"Visca_Bind_Success\"}");
        QTest::newRow("status 5") << "status" << 5 << ""
                                  << status.arg("{\"Status\":\"Visca_Send_Cmd_Completed\"}");
        QTest::newRow("status 1") << "status" << 1 << "" << status.arg("{}");
        QTest::newRow("status 0") << "status" << 0 << "" << status.arg("{}");
        // The two literals are joined before arg() sees them, so the % at the end of one and the 1
        // at the start of the next form the %1 placeholder.
        const QString update = "{\"cmd_type\":\"Control\",\"payload\":{\"name\":\"CheckVersion\",\"params\":%"
                               "1,\"result\":\"Success\"}}";
        // For code 0 the version given is replaced by an empty string, but the Version key stays
        // in the reply.
        QTest::newRow("update 0 drops the version")
            << "update" << 0 << "1.2.0.0"
            << update.arg("{\"Status\":\"Is_not_need_update\",\"Version\":\"\"}");
        QTest::newRow("update 1") << "update" << 1 << "1.2.0.0"
                                  << update.arg("{\"Status\":\"Is_need_update\",\"Version\":\"1.2.0.0\"}");
        QTest::newRow("update -3 counts as non-zero")
            << "update" << -3 << "2.0" << update.arg("{\"Status\":\"Is_need_update\",\"Version\":\"2.0\"}");
    }
    void replies()
    {
        QFETCH(QString, builder);
        QFETCH(int, code);
        QFETCH(QString, version);
        QFETCH(QString, expected);
        WebAnalytic analytic;
        QSignalSpy spy(&analytic, &WebAnalytic::sendText);
        // Calls the builder named in the row; whatever is neither fail nor status goes to the
        // update check. The version matters to that last one alone.
        const auto send = [&](int c, const QString& v) {
            if (builder == "fail")
                analytic.sendFailCase(c);
            else if (builder == "status")
                analytic.sendStatus(c);
            else
                analytic.sendIsNeedUpdate(c, v);
        };
        send(code, version);
        // Must come before the next send, because onlyReply() accepts exactly one recorded signal.
        QCOMPARE(onlyReply(spy), expected);
        // Fixed replies are kept once built: the same text again after another reply.
        send(code == 1 ? 0 : 1, "9.9");
        // The reply in between used another code: 0 when the row's is 1, otherwise 1. For the -3
        // row both codes are non-zero and only the versions differ, "2.0" against "9.9", so a
        // reply kept by its status alone would come back with the wrong version.
        send(code, version);
        QCOMPARE(spy.size(), 3);
        QCOMPARE(spy.at(2).at(0).toString(), expected);
    }

    // Decoding only: which request a decoded text is, is the bridge's request table.
    void requests_data()
    {
        // A part that is missing or of the wrong type shows as nothing between the bars, and
        // Status as 0, so "||||0" means that nothing could be decoded.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // cmd_type|name|Ip|Mac|Status as decoded
        QTest::newRow("update list")
            << "{\"cmd_type\":\"Control\",\"payload\":{\"name\":\"UpdateDeviceList\"}}"
            << "Control|UpdateDeviceList|||0";
        QTest::newRow("set power")
            << "{\"cmd_type\":\"Control\",\"payload\":{\"name\":\"SetPower\",\"params\":{\"Ip\":\"10.77.0."
               "21\",\"Mac\":\"00:1a:2b:00:00:21\",\"Status\":\"1\"}}}"
            << "Control|SetPower|10.77.0.21|00:1a:2b:00:00:21|1";
        QTest::newRow("set power, status 0")
            << "{\"cmd_type\":\"Control\",\"payload\":{\"name\":\"SetPower\",\"params\":{\"Ip\":\"1.2.3.4\","
               "\"Mac\":\"m\",\"Status\":\"0\"}}}"
            << "Control|SetPower|1.2.3.4|m|0";
        // Status is taken from a JSON string only. The number 1 reads as 0, the same value as a
        // missing status.
        QTest::newRow("status as a JSON number reads 0")
            << "{\"cmd_type\":\"Control\",\"payload\":{\"name\":\"SetPower\",\"params\":{\"Ip\":\"1.2.3.4\","
               "\"Mac\":\"m\",\"Status\":1}}}"
            << "Control|SetPower|1.2.3.4|m|0";
        QTest::newRow("status not a number reads 0")
            << "{\"cmd_type\":\"Control\",\"payload\":{\"name\":\"SetPower\",\"params\":{\"Ip\":\"1.2.3.4\","
               "\"Mac\":\"m\",\"Status\":\"on\"}}}"
            << "Control|SetPower|1.2.3.4|m|0";
        QTest::newRow("status -12 in base 10") << "{\"cmd_type\":\"Control\",\"payload\":{\"name\":"
                                                  "\"SetPower\",\"params\":{\"Status\":\"-12\"}}}"
                                               << "Control|SetPower|||-12";
        QTest::newRow("params missing") << "{\"cmd_type\":\"Control\",\"payload\":{\"name\":\"SetPower\"}}"
                                        << "Control|SetPower|||0";
        // An array where an object belongs counts as having no params; the type and the name are
        // still decoded.
        QTest::newRow("params an array") << "{\"cmd_type\":\"Control\",\"payload\":{\"name\":\"SetPower\","
                                            "\"params\":[\"1.2.3.4\"]}}"
                                         << "Control|SetPower|||0";
        QTest::newRow("check version") << "{\"cmd_type\":\"Control\",\"payload\":{\"name\":\"CheckVersion\"}}"
                                       << "Control|CheckVersion|||0";
        QTest::newRow("visca status") << "{\"cmd_type\":\"Message\",\"payload\":{\"name\":\"Status\"}}"
                                      << "Message|Status|||0";
        // Decoding ends at the first zero character. What stands before it is a complete request
        // here, so the rest does no harm.
        QTest::newRow("text cut at a zero byte")
            << QString("{\"cmd_type\":\"Message\",\"payload\":{\"name\":\"Status\"}}") + QChar(0) + "garbage"
            << "Message|Status|||0";
        // The same cut leaves an unfinished object, which is not JSON, so even cmd_type is lost
        // although it was read before the zero.
        QTest::newRow("zero byte inside the request")
            << QString("{\"cmd_type\":\"Message\",") + QChar(0) + "\"payload\":{\"name\":\"Status\"}}"
            << "||||0";
        QTest::newRow("control in lower case kept as it is")
            << "{\"cmd_type\":\"control\",\"payload\":{\"name\":\"UpdateDeviceList\"}}"
            << "control|UpdateDeviceList|||0";
        QTest::newRow("not JSON") << "UpdateDeviceList"
                                  << "||||0";
        QTest::newRow("array") << "[{\"cmd_type\":\"Control\",\"payload\":{\"name\":\"UpdateDeviceList\"}}]"
                               << "||||0";
        // Each part is decoded on its own: a payload of the wrong type empties the name but keeps
        // cmd_type.
        QTest::newRow("payload not an object")
            << "{\"cmd_type\":\"Control\",\"payload\":\"UpdateDeviceList\"}"
            << "Control||||0";
        QTest::newRow("name not a string") << "{\"cmd_type\":\"Control\",\"payload\":{\"name\":7}}"
                                           << "Control||||0";
        QTest::newRow("empty") << ""
                               << "||||0";
    }
    void requests()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The four texts go in with one arg() call, which does not search inserted text for
        // placeholders, so a value containing %2 would stay as it is. The number follows in a
        // second call and takes the remaining %5.
        auto decoded = [](const QString& text) {
            const WebRequest request = WebAnalytic::paseFromHtml(text);
            return QString("%1|%2|%3|%4|%5")
                .arg(request.cmdType, request.name, WebAnalytic::textParam(request.params, "Ip"),
                     WebAnalytic::textParam(request.params, "Mac"))
                .arg(WebAnalytic::numberParam(request.params, "Status"));
        };
        // After another request and again: a repeated text means the same
        // (it is not parsed twice), another one its own.
        QCOMPARE(decoded("{\"cmd_type\":\"Control\",\"payload\":{\"name\":\"SetPower\",\"params\":{"
                         "\"Ip\":\"9.9.9.9\",\"Mac\":\"x\",\"Status\":\"7\"}}}"),
                 QString("Control|SetPower|9.9.9.9|x|7"));
        // The first call follows a different request, so it must not return that one's values. The
        // second repeats the same text and must give the same result without a new parse.
        QCOMPARE(decoded(text), expected);
        QCOMPARE(decoded(text), expected);
    }
};

// The signals are emitted and recorded directly, so a main without a display is enough.
QTEST_GUILESS_MAIN(TestWebAnalytic)
#include "tst_webanalytic.moc"
