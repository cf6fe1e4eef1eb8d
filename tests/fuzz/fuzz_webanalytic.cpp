// The web page protocol on arbitrary bytes: the request parser and the reply
// builders. Byte 0 picks the reply codes; the rest is the request text (as
// UTF-8) and, read as UTF-16, the texts of a device row. Properties: a request
// decodes to the command type, name and parameters it carries (the power
// request's as the bridge reads them); text after a zero never counts; every
// reply is compact JSON that reads back to the values it was built from.

#include "fuzzcheck.h"

#include "web/webanalytic.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace
{

WebAnalytic* analytic = nullptr;
QStringList replies;

// Qt's JSON reader drops some U+FEFF even inside a string (the page's reader
// keeps them): compared without them.
QString readable(QString text)
{
    return text.remove(QChar(0xFEFF));
}

QJsonObject reply(const QString& text, const QString& cmdType, const QString& name)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError && doc.isObject());
    FUZZ_CHECK(readable(QString::fromUtf8(doc.toJson(QJsonDocument::Compact))) == readable(text));
    const QJsonObject envelope = doc.object();
    FUZZ_CHECK(envelope.value("cmd_type").toString() == cmdType);
    const QJsonObject payload = envelope.value("payload").toObject();
    FUZZ_CHECK(payload.value("name").toString() == name && payload.value("result").toString() == "Success");
    return payload;
}

QString described(const WebRequest& request)
{
    return QString("%1|%2|%3|%4|%5")
        .arg(request.cmdType, request.name, WebAnalytic::textParam(request.params, "Ip"),
             WebAnalytic::textParam(request.params, "Mac"))
        .arg(WebAnalytic::numberParam(request.params, "Status"));
}

void checkRequest(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes.constData(), bytes.size());
    const WebRequest decoded = WebAnalytic::paseFromHtml(text);

    QByteArray utf8 = text.toUtf8();
    if (utf8.indexOf('\0') >= 0)
        utf8.truncate(utf8.indexOf('\0'));
    const QJsonObject request = QJsonDocument::fromJson(utf8).object();
    const QJsonObject payload = request.value("payload").toObject();
    const QJsonObject params = payload.value("params").toObject();
    FUZZ_CHECK(decoded.cmdType == request.value("cmd_type").toString());
    FUZZ_CHECK(decoded.name == payload.value("name").toString());
    FUZZ_CHECK(decoded.params == params);
    FUZZ_CHECK(WebAnalytic::textParam(decoded.params, "Ip") == params.value("Ip").toString());
    FUZZ_CHECK(WebAnalytic::numberParam(decoded.params, "Status") ==
               params.value("Status").toString().toInt());

    // What follows a zero is not part of the request.
    const WebRequest cut = WebAnalytic::paseFromHtml(
        text + QChar(0) + "{\"cmd_type\":\"Control\",\"payload\":{\"name\":\"CheckVersion\"}}");
    FUZZ_CHECK(described(cut) == described(decoded) && cut.params == decoded.params);
}

void checkReplies(uchar selector, const QByteArray& bytes)
{
    // Raw UTF-16 as a camera's decoded name gives it: lone surrogates included.
    const QString any(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    const QStringList parts = any.split(QChar(1));
    auto part = [&](int i) { return i < parts.size() ? parts.at(i) : QString(); };
    WebDeviceRow row;
    row.searchType = selector % 3;
    row.name = part(0);
    row.model = part(1);
    row.serialNo = part(2);
    row.ip = part(3);
    row.mac = part(4);
    row.fwVersion = part(5);

    replies.clear();
    analytic->sendDeviceList({row, row});
    analytic->sendFailCase(int(selector % 9) - 1);
    analytic->sendStatus(selector % 7);
    analytic->sendIsNeedUpdate(selector & 0x80 ? 1 : 0, part(6));
    FUZZ_CHECK(replies.size() == 4);

    const QJsonArray devices = reply(replies[0], "Control", "UpdateDeviceList").value("params").toArray();
    FUZZ_CHECK(devices.size() == 2);
    for (const QJsonValue& value : devices) {
        const QJsonObject device = value.toObject();
        FUZZ_CHECK(device.value("SearchType").toString() == QString::number(row.searchType));
        // Qt's writer escapes what UTF-8 cannot carry (a lone surrogate as
        // \ud800), so every text reads back as it was.
        FUZZ_CHECK(readable(device.value("Name").toString()) == readable(row.name));
        FUZZ_CHECK(readable(device.value("Model").toString()) == readable(row.model));
        FUZZ_CHECK(readable(device.value("SerialNo").toString()) == readable(row.serialNo));
        FUZZ_CHECK(readable(device.value("ipAddress").toString()) == readable(row.ip));
        FUZZ_CHECK(readable(device.value("macAddress").toString()) == readable(row.mac));
        FUZZ_CHECK(readable(device.value("fwVersion").toString()) == readable(row.fwVersion));
    }
    reply(replies[1], "Message", "ErrorMsg");
    reply(replies[2], "Message", "Status");
    const QJsonObject update = reply(replies[3], "Control", "CheckVersion").value("params").toObject();
    FUZZ_CHECK(readable(update.value("Version").toString()) ==
               (selector & 0x80 ? readable(part(6)) : QString()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    analytic = new WebAnalytic;
    QObject::connect(analytic, &WebAnalytic::sendText, [](const QString& text) { replies << text; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    checkRequest(bytes);
    checkReplies(data[0], bytes);
    return 0;
}
