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

void WebAnalytic::paseFromHtml(QString text)
{
    // A page asks the same few things again and again: a text equal to the
    // last one means what it meant then, and is not parsed again.
    if (!lastRequest.valid || text != lastRequest.text) {
        lastRequest = parseRequest(text);
        lastRequest.text = text;
        lastRequest.valid = true;
    }
    switch (lastRequest.kind) {
    case Request::UpdateDeviceList:
        emit UpdateDeviceList();
        break;
    case Request::SetPower:
        emit setDevicePowerStatus(lastRequest.ip, lastRequest.mac, lastRequest.status);
        break;
    case Request::CheckVersion:
        emit checkVersion();
        break;
    case Request::Status:
        emit checkViscaStatus();
        break;
    case Request::None:
        break;
    }
}

WebAnalytic::ParsedRequest WebAnalytic::parseRequest(const QString& text)
{
    ParsedRequest parsed;
    // The page's texts are UTF-8; whatever follows a zero byte is not part of the request.
    QByteArray bytes = text.toUtf8();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    const QJsonObject request = QJsonDocument::fromJson(bytes).object();

    const QString cmdType = request.value("cmd_type").toString();
    const QJsonObject payload = request.value("payload").toObject();
    const QString name = payload.value("name").toString();
    if (cmdType == "Control") {
        if (name == "UpdateDeviceList") {
            parsed.kind = Request::UpdateDeviceList;
        } else if (name == "SetPower") {
            const QJsonObject params = payload.value("params").toObject();
            bool ok = false;
            const int status = params.value("Status").toString().toInt(&ok, 10);
            parsed.kind = Request::SetPower;
            parsed.ip = params.value("Ip").toString();
            parsed.mac = params.value("Mac").toString();
            parsed.status = ok ? status : 0;
        } else if (name == "CheckVersion") {
            parsed.kind = Request::CheckVersion;
        }
    } else if (cmdType == "Message") {
        if (name == "Status")
            parsed.kind = Request::Status;
    }
    return parsed;
}

void WebAnalytic::sendDeviceList(QList<WebDeviceRow> list)
{
    emit sendText(deviceListText(list));
}

void WebAnalytic::sendDeviceListText(const QString& text)
{
    // Written out again for each page: that too is done aside.
    const WebSocketTransport::BigMessages big;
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
        if (u >= 0x20 && u != '"' && u != '\\' && !QChar::isSurrogate(u)) {
            out += *c;
            continue;
        }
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
    int size = 96;
    for (const WebDeviceRow& row : list)
        size += 112 + row.name.size() + row.model.size() + row.serialNo.size() + row.ip.size() +
                row.mac.size() + row.fwVersion.size();
    out.reserve(size);
    out += QLatin1String("{\"cmd_type\":\"Control\",\"payload\":{\"name\":\"UpdateDeviceList\",\"params\":[");
    bool first = true;
    for (const WebDeviceRow& row : list) {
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

void WebAnalytic::sendStatus(int status)
{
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
