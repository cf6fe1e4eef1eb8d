#include "utility/utilityreplycodec.h"

#include "log/camlinqlog.h"

#include <QStringList>

#include <cstring>

namespace UtilityReplyCodec
{
const char* const RefusalText = "Invalid ID";

// "%d.%d.%d.%d" of four unsigned octets; returns the length.
int formatDotted(const uchar* p, char* out)
{
    char* o = out;
    for (int i = 0; i < 4; ++i) {
        unsigned v = p[i];
        if (v >= 100) {
            *o++ = static_cast<char>('0' + v / 100);
            v %= 100;
            *o++ = static_cast<char>('0' + v / 10);
        } else if (v >= 10) {
            *o++ = static_cast<char>('0' + v / 10);
        }
        *o++ = static_cast<char>('0' + v % 10);
        if (i < 3)
            *o++ = '.';
    }
    return static_cast<int>(o - out);
}

// "%02x:%02x:%02x:%02x:%02x:%02x"
void formatMac(const uchar* p, char* out)
{
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < 6; ++i) {
        *out++ = hex[p[i] >> 4];
        *out++ = hex[p[i] & 0xf];
        if (i < 5)
            *out++ = ':';
    }
}

quint64 macValue(const uchar* p)
{
    quint64 value = 0;
    for (int i = 0; i < 6; ++i)
        value = (value << 8) | p[i];
    return value;
}

// The value of a MAC text as the parser writes it ("xx:xx:xx:xx:xx:xx",
// either letter case); false for any other text.
bool macValue(const QString& text, quint64* value)
{
    if (text.size() != MacTextLength)
        return false;
    quint64 v = 0;
    for (int i = 0; i < MacTextLength; ++i) {
        const ushort c = text.at(i).unicode();
        if (i % 3 == 2) {
            if (c != ':')
                return false;
            continue;
        }
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        v = (v << 4) | static_cast<quint64>(digit);
    }
    *value = v;
    return true;
}

// Field text up to its first NUL; a text filling its field ends there.
Field field(const char* reply, int replySize, int at, int width)
{
    const int end = qMin(replySize, at + width);
    if (at >= end)
        return {reply, 0};
    const char* p = reply + at;
    return {p, static_cast<int>(qstrnlen(p, static_cast<uint>(end - at)))};
}

bool isAscii(const char* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (static_cast<uchar>(p[i]) >= 0x80)
            return false;
    return true;
}

bool isAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// Sets target to the field's text; an equal text is left as it is, which
// spares an allocation for the repeated replies of a known camera.
void assignText(QString& target, Field f)
{
    if (isAscii(f.data, f.size)) {
        if (target != QLatin1String(f.data, f.size))
            target = QString::fromLatin1(f.data, f.size);
        return;
    }
    target = QString::fromUtf8(f.data, f.size);
}

void assignName(UtilitySearchCamInfo& out, Field f)
{
    assignText(out.deviceName, f);
    if (out.deviceNameBytes != QByteArray::fromRawData(f.data, f.size))
        out.deviceNameBytes = QByteArray(f.data, f.size);
}

void assignDotted(QString& target, const uchar* p)
{
    char text[DottedMax];
    const int n = formatDotted(p, text);
    if (target != QLatin1String(text, n))
        target = QString::fromLatin1(text, n);
}

// Whether merging reply into the record last merged from lastReply would
// change nothing: a repeat updates firmware, addresses and name (all within
// [IpAt, Ipv6At)) and a serial number that is not empty.
bool repeatsMergedReply(const QByteArray& lastReply, const char* reply, int size, bool extended)
{
    if (lastReply.size() < Ipv6At || size < Ipv6At ||
        std::memcmp(lastReply.constData() + IpAt, reply + IpAt, Ipv6At - IpAt) != 0)
        return false;
    if (!extended || reply[SerialAt] == '\0')
        return true;
    // The record's serial number is the last reply's only if that one had one.
    return lastReply.size() >= SerialAt + SerialWidth && lastReply.at(SerialAt) != '\0' &&
           std::memcmp(lastReply.constData() + SerialAt, reply + SerialAt, SerialWidth) == 0;
}

// Model names compared without regard to letter case, as case-folded texts.
bool sameModel(const QString& known, Field model)
{
    if (isAscii(model.data, model.size) && isAscii(known)) {
        if (known.size() != model.size)
            return false;
        for (int i = 0; i < model.size; ++i) {
            char a = static_cast<char>(known.at(i).unicode());
            char b = model.data[i];
            if (a >= 'A' && a <= 'Z')
                a = static_cast<char>(a - 'A' + 'a');
            if (b >= 'A' && b <= 'Z')
                b = static_cast<char>(b - 'A' + 'a');
            if (a != b)
                return false;
        }
        return true;
    }
    return known.toCaseFolded() == QString::fromUtf8(model.data, model.size).toCaseFolded();
}

bool sameModel(const QString& known, const QString& model)
{
    if (isAscii(model)) {
        const QByteArray latin = model.toLatin1();
        return sameModel(known, Field{latin.constData(), latin.size()});
    }
    return known.toCaseFolded() == model.toCaseFolded();
}

bool isRefusal(const QByteArray& datagram)
{
    const int length = static_cast<int>(qstrnlen(datagram.constData(), static_cast<uint>(datagram.size())));
    return QByteArray::fromRawData(datagram.constData(), length).contains(RefusalText);
}

BindFilter compileBindFilter(const QString& bindIp)
{
    BindFilter filter;
    if (bindIp.isEmpty())
        return filter;
    filter.acceptAll = false;
    // A sender's dotted text has plain decimal octets, so a part with a sign,
    // a blank or a leading zero can never equal one.
    const QStringList parts = bindIp.split(QLatin1Char('.'));
    if (parts.size() < 3)
        return filter;
    quint32 prefix = 0;
    for (int i = 0; i < 3; ++i) {
        const QString& part = parts[i];
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.at(0) == QLatin1Char('0')))
            return filter;
        uint value = 0;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return filter;
            value = value * 10 + (c.unicode() - '0');
        }
        if (value > 255)
            return filter;
        prefix = (prefix << 8) | value;
    }
    filter.matchable = true;
    filter.prefix = prefix;
    return filter;
}

bool senderAccepted(const BindFilter& filter, quint32 senderIPv4)
{
    if (filter.acceptAll || (filter.matchable && (senderIPv4 >> 8) == filter.prefix))
        return true;
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "broadcastBindIpAddress, ipv4AddressString diff.");
    return false;
}

bool parseReply(const QByteArray& reply, bool extended, UtilitySearchCamInfo& out)
{
    const char* data = reply.constData();
    const int size = reply.size();
    if (size < (extended ? ExtendedReplyLength : BasicReplyLength))
        return false;
    // Texts are read as UTF-8 with invalid bytes replaced: a model name in
    // another encoding, or with a control byte, is still a camera. Where
    // such texts are shown or logged, their control characters are defused.
    fillRecord(out, data, size, extended);
    return true;
}

void fillRecord(UtilitySearchCamInfo& out, const char* data, int size, bool extended)
{
    const auto* p = reinterpret_cast<const uchar*>(data);
    char mac[MacTextLength];
    formatMac(p + MacAt, mac);
    if (out.macAddress != QLatin1String(mac, MacTextLength))
        out.macAddress = QString::fromLatin1(mac, MacTextLength);
    assignText(out.modelName, field(data, size, ModelAt, ModelWidth));
    assignText(out.fwVersion, field(data, size, FwVersionAt, FwVersionWidth));
    assignDotted(out.ipAddress, p + IpAt);
    assignDotted(out.subnetMask, p + MaskAt);
    assignDotted(out.gateway, p + GatewayAt);
    assignName(out, field(data, size, DeviceNameAt, DeviceNameWidth));
    out.isDhcp = std::memcmp(data + AddressModeAt, "dhcp", 4) == 0;
    assignDotted(out.primaryDns, p + PrimaryDnsAt);
    assignDotted(out.secondaryDns, p + SecondaryDnsAt);
    assignText(out.ipv6Address, field(data, size, Ipv6At, extended ? Ipv6ExtendedWidth : Ipv6BasicWidth));
    if (extended)
        assignText(out.serialNo, field(data, size, SerialAt, SerialWidth));
    else
        out.serialNo = QString();
    out.aliveCount = 1;
}
} // namespace UtilityReplyCodec
