/*
 * Turns the page's JSON request texts into WebRequest values and builds the JSON replies that go
 * out through the sendText signal. A request text is first compared with the last one on its
 * thread, then parsed; the param helpers read single values from the result. Replies without data
 * are built on first use by static text functions and kept in the object, while the device list is
 * written by hand for speed.
 */
#include "webanalytic.h"

#include "webcodes.h"
#include "websockettransport.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace
{

// QJsonObject keeps its keys in ascending order, which is the order the page expects.
QString replyText(const QString& cmdType, const QString& name, const QJsonValue& params)
{
    // "result" is "Success" even in an ErrorMsg reply. "Message", "Status" and empty params give
    // {"cmd_type":"Message","payload":{"name":"Status","params":{},"result":"Success"}}.
    QJsonObject payload;
    payload.insert("name", name);
    payload.insert("params", params);
    payload.insert("result", "Success");
    QJsonObject envelope;
    envelope.insert("cmd_type", cmdType);
    envelope.insert("payload", payload);
    return QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact));
}

} // namespace

WebAnalytic::WebAnalytic(QObject* parent) : QObject(parent) {}

WebRequest WebAnalytic::paseFromHtml(const QString& text)
{
    // A page asks the same few things again and again: a text equal to the
    // last one means what it meant then, and is not parsed again.
    thread_local QString lastText;
    // The kept pair is per thread, so this static function needs no lock. Only one text is
    // remembered: two texts that alternate are decoded every time.
    thread_local WebRequest lastDecoded;
    thread_local bool haveLast = false;
    if (haveLast && text == lastText)
        return lastDecoded;
    WebRequest decoded = decode(text);
    lastText = text;
    lastDecoded = decoded;
    haveLast = true;
    return decoded;
}

WebRequest WebAnalytic::decode(const QString& text)
{
    // The page's texts are UTF-8; whatever follows a zero byte is not part of the request.
    QByteArray bytes = text.toUtf8();
    // Bytes left after the zero would make fromJson reject the whole text as trailing garbage.
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    // A failed parse or a top-level array gives an empty object here, and keys missing from it
    // read as empty strings and empty params, so no step below needs a check.
    const QJsonObject request = QJsonDocument::fromJson(bytes).object();

    WebRequest decoded;
    decoded.cmdType = request.value("cmd_type").toString();
    const QJsonObject payload = request.value("payload").toObject();
    decoded.name = payload.value("name").toString();
    decoded.params = payload.value("params").toObject();
    return decoded;
}

QString WebAnalytic::textParam(const QJsonObject& params, const char* key)
{
    return params.value(QLatin1String(key)).toString();
}

int WebAnalytic::numberParam(const QJsonObject& params, const char* key)
{
    // Only strings count: "12" gives 12, but the JSON number 12 gives 0, because toString() of a
    // number value is empty. "0x1F" and "3000000000" (beyond int) give 0 too, so a caller cannot
    // tell a failure from a sent "0".
    bool ok = false;
    const int value = params.value(QLatin1String(key)).toString().toInt(&ok, 10);
    return ok ? value : 0;
}

void WebAnalytic::sendDeviceList(QList<WebDeviceRow> list)
{
    emit sendText(deviceListText(list));
}

void WebAnalytic::sendDeviceListText(const QString& text)
{
    // Written out again for each page: that too is done aside.
    const WebSocketTransport::BigMessages big;
    // `big` lives until the emit has returned, so directly connected slots run within its
    // lifetime.
    emit sendText(text);
}

namespace
{
// A JSON string as QJsonDocument writes it (compact): the same escapes, the
// same lower-case hex, a lone surrogate as \u escape.
void appendJsonString(QString& out, const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    out += QLatin1Char('"');
    const QChar* c = text.constData();
    const QChar* const end = c + text.size();
    for (; c != end; ++c) {
        const ushort u = c->unicode();
        // Everything from the space upwards is copied as it is, non-ASCII included, except the
        // quote, the backslash and surrogates.
        if (u >= 0x20 && u != '"' && u != '\\' && !QChar::isSurrogate(u)) {
            out += *c;
            continue;
        }
        // A valid pair is copied whole, and ++c steps over its second half. The test against `end`
        // comes first, so a high surrogate in last place is never paired with what lies behind the
        // text.
        if (QChar::isHighSurrogate(u) && c + 1 != end && (c + 1)->isLowSurrogate()) {
            out += *c;
            out += *++c;
            continue;
        }
        out += QLatin1Char('\\');
        switch (u) {
        case '"':
            out += QLatin1Char('"');
            break;
        case '\\':
            out += QLatin1Char('\\');
            break;
        case '\b':
            out += QLatin1Char('b');
            break;
        case '\f':
            out += QLatin1Char('f');
            break;
        case '\n':
            out += QLatin1Char('n');
            break;
        case '\r':
            out += QLatin1Char('r');
            break;
        case '\t':
            out += QLatin1Char('t');
            break;
        default:
            out += QLatin1Char('u');
            // Four hex digits, highest first: 0x1f gives 001f.
            for (int shift = 12; shift >= 0; shift -= 4)
                out += QLatin1Char(hex[(u >> shift) & 0xf]);
            break;
        }
    }
    out += QLatin1Char('"');
}
} // namespace

QString WebAnalytic::deviceListText(const QList<WebDeviceRow>& list)
{
    // Written straight out, each device once: as QJsonObjects a list of
    // thousands cost tens of milliseconds of the GUI thread. The keys stand
    // in the order QJsonObject keeps them (ascending, upper case first).
    QString out;
    // The envelope takes 91 characters, and a row with a one-digit search type 100 besides its
    // texts, so the estimate has some slack. Escapes are not counted; many of them only make the
    // string grow again.
    int size = 96;
    for (const WebDeviceRow& row : list)
        size += 112 + row.name.size() + row.model.size() + row.serialNo.size() + row.ip.size() +
                row.mac.size() + row.fwVersion.size();
    out.reserve(size);
    out += QLatin1String("{\"cmd_type\":\"Control\",\"payload\":{\"name\":\"UpdateDeviceList\",\"params\":[");
    bool first = true;
    for (const WebDeviceRow& row : list) {
        // The comma goes before each row but the first, so an empty list gives "params":[].
        out += first ? QLatin1String("{\"Model\":") : QLatin1String(",{\"Model\":");
        first = false;
        appendJsonString(out, row.model);
        out += QLatin1String(",\"Name\":");
        appendJsonString(out, row.name);
        out += QLatin1String(",\"SearchType\":\"");
        out += QString::number(row.searchType);
        out += QLatin1String("\",\"SerialNo\":");
        appendJsonString(out, row.serialNo);
        out += QLatin1String(",\"fwVersion\":");
        appendJsonString(out, row.fwVersion);
        out += QLatin1String(",\"ipAddress\":");
        appendJsonString(out, row.ip);
        out += QLatin1String(",\"macAddress\":");
        appendJsonString(out, row.mac);
        out += QLatin1Char('}');
    }
    out += QLatin1String("],\"result\":\"Success\"}}");
    return out;
}

const QString& WebAnalytic::fixedReply(QHash<int, QString>& texts, int code, QString (*build)(int))
{
    // `build` runs only when the code has no text yet. The returned reference points into the hash
    // and holds until the hash changes, so use it at once.
    auto known = texts.find(code);
    if (known == texts.end())
        known = texts.insert(code, build(code));
    return *known;
}

void WebAnalytic::sendFailCase(int failCase)
{
    // Codes without a message share one text, so the kept texts stay few.
    const bool known = failCase == WebFailCase::UdpSocketBindFail ||
                       failCase == WebFailCase::NotSupportPowerOff ||
                       failCase == WebFailCase::WolPowerAlreadyOn ||
                       failCase == WebFailCase::DownloadCfgFail || failCase == WebFailCase::DownloadZipFail;
    // 0 is none of the named cases, so failCaseText leaves the params of the shared text empty.
    emit sendText(fixedReply(failTexts, known ? failCase : 0, failCaseText));
}

QString WebAnalytic::failCaseText(int failCase)
{
    QJsonObject params;
    switch (failCase) {
    case WebFailCase::UdpSocketBindFail:
        params.insert("Msg", "UdpScoket_Bind_Fail");
        break;
    case WebFailCase::NotSupportPowerOff:
        params.insert("Msg", "Not_Support_Power_Off");
        break;
    case WebFailCase::WolPowerAlreadyOn:
        params.insert("Msg", "WOL_Power_Already_On");
        break;
    case WebFailCase::DownloadCfgFail:
        params.insert("Msg", "Download_cfg_Fail");
        break;
    case WebFailCase::DownloadZipFail:
        params.insert("Msg", "Download_zip_Fail");
        break;
    default:
        break;
    }
    return replyText("Message", "ErrorMsg", params);
}

QString WebAnalytic::errorMessageText(const QString& message)
{
    QJsonObject params;
    params.insert("Msg", message);
    return replyText("Message", "ErrorMsg", params);
}

void WebAnalytic::sendStatus(int status)
{
    // As in sendFailCase, a status without a text, such as 9, is sent as 0 with empty params.
    emit sendText(fixedReply(
        statusTexts,
        status == WebStatus::ViscaBindSuccess || status == WebStatus::ViscaSendCmdCompleted ? status : 0,
        statusText));
}

QString WebAnalytic::statusText(int status)
{
    QJsonObject params;
    if (status == WebStatus::ViscaBindSuccess)
        params.insert("Status", "Visca_Bind_Success");
    else if (status == WebStatus::ViscaSendCmdCompleted)
        params.insert("Status", "Visca_Send_Cmd_Completed");
    return replyText("Message", "Status", params);
}

void WebAnalytic::sendIsNeedUpdate(int needUpdate, QString version)
{
    QJsonObject params;
    if (needUpdate == 0) {
        // A null string means not built yet; replyText never returns one. `version` plays no part
        // on this path, which is why one kept text serves every call.
        if (upToDateText.isNull()) {
            params.insert("Status", "Is_not_need_update");
            params.insert("Version", "");
            upToDateText = replyText("Control", "CheckVersion", params);
        }
        emit sendText(upToDateText);
        return;
    }
    params.insert("Status", "Is_need_update");
    params.insert("Version", version);
    emit sendText(replyText("Control", "CheckVersion", params));
}
