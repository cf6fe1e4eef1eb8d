/*
 * Cuts values out of device text by plain searching and parses addresses strictly. Missing or
 * malformed input gives an empty optional, so callers can tell an absent value from an empty one.
 */
#include "ssdptext.h"

namespace SsdpText
{

std::optional<QString> after(const QString& text, const QString& open, const QString& close,
                             Qt::CaseSensitivity cs)
{
    const int at = text.indexOf(open, 0, cs);
    if (at < 0)
        return std::nullopt;
    const int from = at + open.size();
    int end = text.size();
    if (!close.isEmpty()) {
        const int c = text.indexOf(close, from, cs);
        // Without a closing mark the value runs to the end of the text.
        if (c >= 0)
            end = c;
    }
    // With open "A:" and close ";", the text "A:1A:2;" gives "1".
    const int again = text.indexOf(open, from, cs);
    if (again >= 0 && again < end)
        end = again;
    return text.mid(from, end - from);
}

std::optional<QString> element(const QString& text, const QString& openTag, const QString& closeTag)
{
    if (!text.contains(openTag) || !text.contains(closeTag))
        return std::nullopt;
    return after(text, openTag, closeTag);
}

QString latin1UpToZero(const QByteArray& packet)
{
    const int zero = packet.indexOf('\0');
    return QString::fromLatin1(zero < 0 ? packet : packet.left(zero));
}

std::optional<quint32> ipv4(const QString& text)
{
    const QStringList parts = text.split('.');
    if (parts.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (const QString& part : parts) {
        // At most three digits, so toUInt() cannot overflow.
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        for (const QChar c : part)
            if (c < '0' || c > '9')
                return std::nullopt;
        const uint octet = part.toUInt();
        if (octet > 255)
            return std::nullopt;
        value = (value << 8) | octet;
    }
    return value;
}

} // namespace SsdpText
