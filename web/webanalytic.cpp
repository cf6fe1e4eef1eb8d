#include "webanalytic.h"

#include "webcodes.h"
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

WebRequest WebAnalytic::paseFromHtml(const QString& text)
{
    // The page's texts are UTF-8; whatever follows a zero byte is not part of the request.
    QByteArray bytes = text.toUtf8();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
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
    bool ok = false;
    const int value = params.value(QLatin1String(key)).toString().toInt(&ok, 10);
    return ok ? value : 0;
}

void WebAnalytic::sendDeviceList(QList<WebDeviceRow> list)
{
    QJsonArray devices;
    for (const WebDeviceRow& row : list) {
        QJsonObject device;
        device.insert("SearchType", QString::number(row.searchType));
        device.insert("Name", row.name);
        device.insert("Model", row.model);
        device.insert("SerialNo", row.serialNo);
        device.insert("ipAddress", row.ip);
        device.insert("macAddress", row.mac);
        device.insert("fwVersion", row.fwVersion);
        devices.append(device);
    }
    emit sendText(replyText("Control", "UpdateDeviceList", devices));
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

QString WebAnalytic::errorMessageText(const QString& message)
{
    QJsonObject params;
    params.insert("Msg", message);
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
