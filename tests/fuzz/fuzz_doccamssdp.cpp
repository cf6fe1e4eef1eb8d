// The document camera's SSDP message handling and its description parser on
// arbitrary bytes. The input is read three ways: as a datagram, as a device
// description, and as the fields of a description we build and parse back.
// Properties: a datagram is dropped exactly when its first line or device
// type is not ours, silently; a fetch or bye-bye carries an http(s) location
// with a host taken from the datagram and a known sub-type; bytes after a
// zero never change the outcome; a parsed record is of the family and its
// split fields hold no separator; a description built from any fields parses
// back to those fields.

#include "fuzzcheck.h"

#include "encoding/uuencodemachine.h"
#include "ssdp/doccamdescription.h"
#include "ssdp/doccamssdpmessage.h"
#include "ssdp/ssdptext.h"

#include "tests/common/collectinglogger.h"

#include <QCoreApplication>
#include <QUrl>

#include <vector>

namespace
{

const QString DocCamType = "urn:schemas-orlu-example:device:WirelessDocCam:1";
const QString Host = "10.77.0.40";

CaptureLogger* logger = nullptr;
UuencodeMachine* uuencoder = nullptr;
DocCamDescription::Config config;

bool sameResult(const DocCamSsdpMessage::Result& a, const DocCamSsdpMessage::Result& b)
{
    return a.action == b.action && a.location == b.location && a.host == b.host && a.subType == b.subType;
}

void checkMessage(const QByteArray& packet)
{
    const QString text = SsdpText::latin1UpToZero(packet);
    logger->clear();
    const DocCamSsdpMessage::Result r = DocCamSsdpMessage::handle(packet, DocCamType);
    const QStringList lines = logger->messages();

    const QString first = text.section("\r\n", 0, 0);
    const bool ours =
        (first == "NOTIFY * HTTP/1.1" || first == "HTTP/1.1 200 OK") && text.contains(DocCamType);
    FUZZ_CHECK((r.action == DocCamSsdpMessage::Dropped) == !ours);
    if (r.action == DocCamSsdpMessage::Dropped)
        FUZZ_CHECK(lines.isEmpty() && r.location.isEmpty());
    if (r.action == DocCamSsdpMessage::Rejected)
        FUZZ_CHECK(lines.size() == 1);
    if (r.action == DocCamSsdpMessage::Fetch || r.action == DocCamSsdpMessage::ByeBye) {
        FUZZ_CHECK(lines.size() <= 1);
        FUZZ_CHECK(!r.location.isEmpty() && text.contains(r.location) && !r.location.contains("\r\n"));
        const QUrl url(r.location, QUrl::TolerantMode);
        const QString scheme = url.scheme().toLower();
        FUZZ_CHECK(scheme == "http" || scheme == "https");
        FUZZ_CHECK(!r.host.isEmpty() && r.host == url.host(QUrl::FullyDecoded));
        FUZZ_CHECK(r.action == DocCamSsdpMessage::ByeBye ? r.subType == "byebye"
                                                         : (r.subType == "alive" || r.subType == "update"));
    }

    // Read as zero-terminated text: what follows a zero is never seen.
    QByteArray longer = packet.left(packet.indexOf('\0') < 0 ? packet.size() : packet.indexOf('\0'));
    longer.append('\0').append("\r\nLOCATION: http://10.77.0.99/x\r\n" + DocCamType.toLatin1());
    FUZZ_CHECK(sameResult(DocCamSsdpMessage::handle(longer, DocCamType), r));
}

void checkDescription(const QString& text)
{
    logger->clear();
    const std::optional<DocCamUpnpData> r = DocCamDescription::parse(text, Host, config);
    const int lines = logger->messages().size();
    if (!r) {
        FUZZ_CHECK(lines <= 1);
        return;
    }
    FUZZ_CHECK(lines <= 2);
    for (const char* tag : {"<UDN>", "</UDN>", "<modelDescription>", "</modelDescription>"})
        FUZZ_CHECK(text.contains(QLatin1String(tag)));
    bool family = false;
    for (const QString& code : config.familyCodes)
        family = family || r->deviceName.contains(code);
    FUZZ_CHECK(family);
    FUZZ_CHECK(!r->serialNo.isEmpty());
    for (const QString* field : {&r->serialNo, &r->modelName, &r->descExtra, &r->macAddress})
        FUZZ_CHECK(!field->contains(':') || field == &r->macAddress);
    FUZZ_CHECK(r->ipAddress == Host && r->ipv4 == 0x0A4D0028u && r->udn.endsWith(Host) && r->ageCount == 1);
    FUZZ_CHECK(r->macAddress == r->macAddress.toUpper());
}

QString clean(QString field)
{
    for (const QChar c : {QChar(':'), QChar('<'), QChar('>')})
        field.remove(c);
    return field;
}

QString uuencodedUtf16(const QString& name)
{
    QByteArray utf16;
    for (const QChar c : name)
        utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    std::vector<char> out(size_t(UuencodeMachine::countRequiredEncodeBufLen(utf16.size())) + 1);
    const int n = uuencoder->encode(utf16.constData(), out.data(), utf16.size());
    FUZZ_CHECK(n >= 0);
    return QString::fromLatin1(out.data(), n);
}

// Nine fields from the input (split at 0x01), written as a camera writes
// them, must come back out of the parser.
void checkBuilt(const QByteArray& input)
{
    QList<QByteArray> raw = input.split('\x01');
    while (raw.size() < 6)
        raw.append(QByteArray());
    const QString name = "DC-W2 " + clean(QString::fromLatin1(raw[0].left(40)));
    const QString serial = clean(QString::fromLatin1(raw[1]));
    const QString model = clean(QString::fromLatin1(raw[2]));
    const QString label = clean(QString::fromLatin1(raw[3]));
    const QString extra = clean(QString::fromLatin1(raw[4]));
    const QByteArray mac = raw[5].leftJustified(6, '\0', true);
    QStringList groups;
    for (const char b : mac)
        groups << QString::number(uchar(b), 16).rightJustified(2, '0');
    const QString descText = QString::fromLatin1(label.toUtf8().toHex());

    const QString md = uuencodedUtf16(name) + ":" + serial + ":" + groups.join('-') + ":" + model +
                       ":42:10.1.2.3:" + descText + ":" + groups.join('-') + ":" + extra;
    const QString text = "<root><UDN>uuid:cam-1</UDN><modelDescription>" + md +
                         "</modelDescription><fwversion>W1</fwversion></root>";
    logger->clear();
    const std::optional<DocCamUpnpData> r = DocCamDescription::parse(text, Host, config);
    FUZZ_CHECK(r);
    FUZZ_CHECK(logger->messages().isEmpty());
    FUZZ_CHECK(r->deviceName == name);
    FUZZ_CHECK(r->serialNo == (serial.isEmpty() ? QString("Unknown") : serial));
    FUZZ_CHECK(r->modelName == model && r->descExtra == extra && r->descText == label);
    FUZZ_CHECK(r->descNumber == 42 && r->descIPv4 == 0x0A010203u && r->fwVersion == "W1");
    FUZZ_CHECK(r->udn == "cam-1" + Host);
    FUZZ_CHECK(r->macAddress == groups.join(':').toUpper());
    FUZZ_CHECK(QByteArray(reinterpret_cast<const char*>(r->macBytes), 6) == mac);
    FUZZ_CHECK(QByteArray(reinterpret_cast<const char*>(r->bssid), 6) == mac);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    logger = new CaptureLogger;
    uuencoder = new UuencodeMachine;
    FUZZ_CHECK(uuencoder->applySsdpAlphabet() == 0);
    config = {uuencoder, {"DC-W1", "DC-W2"}, "Orlu Wireless DocCam"};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    checkMessage(bytes);
    checkDescription(SsdpText::latin1UpToZero(bytes));
    checkBuilt(bytes);
    return 0;
}
