// The control box's request parser on arbitrary bytes. Properties: a record
// comes only from an M-SEARCH naming the box type of our domain; its MAC text
// is the non-empty rest of the sixth line after "MAC:" and never spans a line;
// its type is a line's text or the default; the fixed fields hold; bytes
// after a zero never change the outcome; a request built from any MAC and
// type text parses back to them.

#include "fuzzcheck.h"

#include "ssdp/boxssdpmessage.h"
#include "ssdp/ssdptext.h"

#include <QStringList>

namespace
{

const QString Domain = "schemas-orlu-example";
const QString Sender = "10.77.0.50";

bool same(const std::optional<DocCamUpnpData>& a, const std::optional<DocCamUpnpData>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->macAddress == b->macAddress && a->modelName == b->modelName);
}

void checkParsed(const QByteArray& packet)
{
    const std::optional<DocCamUpnpData> r = BoxSsdpMessage::parseRequest(packet, Domain, Sender);
    QByteArray longer = packet.left(packet.indexOf('\0') < 0 ? packet.size() : packet.indexOf('\0'));
    longer.append('\0').append("\r\nMAC:00:00:00:00:00:01\r\nType: Hub\r\n");
    FUZZ_CHECK(same(BoxSsdpMessage::parseRequest(longer, Domain, Sender), r));
    if (!r)
        return;
    const QString text = SsdpText::latin1UpToZero(packet);
    FUZZ_CHECK(text.contains("M-SEARCH") && text.contains("urn:" + Domain + ":device:OrluPowerManagement"));
    const QStringList lines = text.split("\r\n");
    FUZZ_CHECK(lines.size() > 5);
    FUZZ_CHECK(!r->macAddress.isEmpty() && !r->macAddress.contains("\r\n") &&
               !r->macAddress.contains("MAC:"));
    FUZZ_CHECK(lines.at(5).contains("MAC:" + r->macAddress));
    FUZZ_CHECK(!r->modelName.isEmpty() && !r->modelName.contains("\r\n"));
    FUZZ_CHECK(r->modelName == "Control Box" ||
               (lines.size() > 6 && lines.at(6).contains("Type: " + r->modelName)));
    FUZZ_CHECK(r->deviceName == "Box" && r->ipAddress == Sender && r->ageCount == 1);
    FUZZ_CHECK(r->serialNo.isEmpty() && r->udn.isEmpty() && r->fwVersion.isEmpty());
}

// The input split at its first 0x01 into a MAC text and a type text, each
// cut at a line end or a zero and freed of what would end it early.
void checkBuilt(const QByteArray& input)
{
    const int cut = input.indexOf('\x01');
    auto field = [](QByteArray f, const char* marker) {
        f = f.left(f.indexOf('\0') < 0 ? f.size() : f.indexOf('\0'));
        f.replace('\r', "").replace('\n', "");
        while (f.contains(marker))
            f.replace(marker, "");
        return QString::fromLatin1(f);
    };
    const QString mac = field(cut < 0 ? input : input.left(cut), "MAC:");
    const QString type = field(cut < 0 ? QByteArray() : input.mid(cut + 1), "Type: ");
    if (mac.isEmpty())
        return;
    // "Type" anywhere in the text (even in the MAC) makes the seventh line count.
    const QString request = "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1988\r\nMAN: \"ssdp:discover\"\r\n"
                            "MX: 3\r\nST: urn:" +
                            Domain + ":device:OrluPowerManagement:1\r\nMAC:" + mac + "\r\nType: " + type +
                            "\r\n\r\n";
    const std::optional<DocCamUpnpData> r = BoxSsdpMessage::parseRequest(request.toLatin1(), Domain, Sender);
    FUZZ_CHECK(r);
    FUZZ_CHECK(r->macAddress == mac);
    FUZZ_CHECK(r->modelName == (type.isEmpty() ? QString("Control Box") : type));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    checkParsed(bytes);
    checkBuilt(bytes);
    return 0;
}
