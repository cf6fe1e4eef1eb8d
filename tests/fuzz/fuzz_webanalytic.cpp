// The web page protocol on arbitrary bytes: the request parser and the reply
// builders. Byte 0 picks the reply codes; the rest is the request text (as
// UTF-8) and, read as UTF-16, the texts of a device row. Properties: a request
// raises at most one signal, and only the one its command type and name ask
// for, with the parameters it carries; text after a zero never counts; every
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
QStringList raised;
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

void checkRequest(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes.constData(), bytes.size());
    raised.clear();
    analytic->paseFromHtml(text);
    FUZZ_CHECK(raised.size() <= 1);

    QByteArray utf8 = text.toUtf8();
    if (utf8.indexOf('\0') >= 0)
        utf8.truncate(utf8.indexOf('\0'));
    const QJsonObject request = QJsonDocument::fromJson(utf8).object();
    const QString cmdType = request.value("cmd_type").toString();
    const QJsonObject payload = request.value("payload").toObject();
    const QString name = payload.value("name").toString();
    QString expected;
    if (cmdType == "Control" && (name == "UpdateDeviceList" || name == "CheckVersion"))
        expected = name;
    else if (cmdType == "Control" && name == "SetPower") {
        const QJsonObject params = payload.value("params").toObject();
        const int status = params.value("Status").toString().toInt();
        expected = QString("SetPower %1|%2|%3")
                       .arg(params.value("Ip").toString(), params.value("Mac").toString())
                       .arg(status);
    } else if (cmdType == "Message" && name == "Status")
        expected = "Status";
    FUZZ_CHECK(expected.isEmpty() ? raised.isEmpty() : raised == QStringList{expected});

    // What follows a zero is not part of the request.
    const QStringList first = raised;
    raised.clear();
    analytic->paseFromHtml(text + QChar(0) +
                           "{\"cmd_type\":\"Control\",\"payload\":{\"name\":\"CheckVersion\"}}");
    FUZZ_CHECK(raised == first);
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
    auto note = [](const QString& what) { return [what] { raised << what; }; };
    QObject::connect(analytic, &WebAnalytic::UpdateDeviceList, note("UpdateDeviceList"));
    QObject::connect(analytic, &WebAnalytic::checkVersion, note("CheckVersion"));
    QObject::connect(analytic, &WebAnalytic::checkViscaStatus, note("Status"));
    QObject::connect(analytic, &WebAnalytic::setDevicePowerStatus,
                     [](const QString& ip, const QString& mac, int s) {
                         raised << QString("SetPower %1|%2|%3").arg(ip, mac).arg(s);
                     });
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
