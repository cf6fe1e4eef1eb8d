#include "addresscheck.h"

#include "ipcam_utility_pc.h"

namespace AddressCheck
{

namespace
{
quint32 value(const QString& dotted)
{
    const auto o = IPCam_Utility_PC::octetsFromText(dotted);
    return (quint32(o[0]) << 24) | (quint32(o[1]) << 16) | (quint32(o[2]) << 8) | o[3];
}

QString dotted(quint32 v)
{
    return QString("%1.%2.%3.%4").arg(v >> 24).arg((v >> 16) & 255).arg((v >> 8) & 255).arg(v & 255);
}
} // namespace

bool isContiguousMask(quint32 mask)
{
    // Contiguous: the inverted mask plus one is a power of two.
    const quint32 host = ~mask;
    return (host & (host + 1)) == 0;
}

std::optional<quint32> parse(const QString& text)
{
    // By hand, no list of parts: a check of thousands of cameras parses every address.
    const QChar* c = text.constData();
    const QChar* const end = c + text.size();
    quint32 v = 0;
    for (int octetIndex = 0; octetIndex < 4; ++octetIndex) {
        if (octetIndex > 0) {
            if (c == end || *c != QLatin1Char('.'))
                return std::nullopt;
            ++c;
        }
        uint octet = 0;
        int digits = 0;
        for (; c != end && c->unicode() >= '0' && c->unicode() <= '9'; ++c) {
            if (++digits > 3)
                return std::nullopt;
            octet = octet * 10 + (c->unicode() - '0');
        }
        if (digits == 0 || octet > 255)
            return std::nullopt;
        v = (v << 8) | octet;
    }
    if (c != end)
        return std::nullopt;
    return v;
}

QString networkText(quint32 address, quint32 mask)
{
    if (!isContiguousMask(mask))
        return dotted(address & mask) + "/" + dotted(mask);
    int bits = 0;
    for (quint32 m = mask; m & 0x80000000u; m <<= 1)
        ++bits;
    return dotted(address & mask) + "/" + QString::number(bits);
}

QStringList errors(const QString& ipText, const QString& maskText, const QString& gatewayText)
{
    QStringList out;
    const quint32 ip = value(ipText);
    const quint32 top = ip >> 24;
    // 0 means "this network", 127 is loopback, and 224 upwards is multicast and reserved.
    // Returning at once spares the user follow-up messages.
    if (top == 0 || top == 127 || top >= 224) {
        out << "ip: " + ipText + " is not a camera address";
        return out;
    }
    const quint32 mask = value(maskText);
    if (!isContiguousMask(mask)) {
        out << "mask: " + maskText + " is not a contiguous subnet mask";
        return out;
    }
    const quint32 network = ip & mask;
    const QString net = dotted(network) + "/" + maskText;
    // /31 and /32 have no network or broadcast address of their own.
    if (~mask > 1) {
        if (ip == network)
            out << "ip: " + ipText + " is the network address of " + net;
        else if (ip == (network | ~mask))
            out << "ip: " + ipText + " is the broadcast address of " + net;
    }
    const quint32 gateway = gatewayText.isEmpty() ? 0 : value(gatewayText);
    if (gateway != 0 && (gateway & mask) != network)
        out << "gateway: " + gatewayText + " is outside the network " + net;
    return out;
}

} // namespace AddressCheck
