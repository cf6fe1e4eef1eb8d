/*
 * Checks typed text and returns it in one normal form, or nothing when it does not fit. mask
 * builds on ipv4, so it takes over its syntax and range checks and adds its own test of the bits.
 * None of the functions reports an error itself; that is up to the caller.
 */
#include "cliargs.h"

#include "utility/ipcam_utility_pc.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace CliArgs
{

std::optional<QString> ipv4(const QString& text)
{
    // Leading zeros are refused, since some programs read "010" as octal 8.
    static const QRegularExpression form("^(0|[1-9][0-9]{0,2})\\.(0|[1-9][0-9]{0,2})\\.(0|[1-9][0-9]{0,2})\\."
                                         "(0|[1-9][0-9]{0,2})$");
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    QStringList parts;
    for (int i = 1; i <= 4; ++i) {
        // The pattern still lets three digits such as 300 through, so the range is checked here.
        const int v = m.captured(i).toInt();
        if (v > 255)
            return std::nullopt;
        parts << QString::number(v);
    }
    return parts.join('.');
}

std::optional<QString> mac(const QString& text)
{
    static const QRegularExpression form("^[0-9a-fA-F]{2}([:-][0-9a-fA-F]{2}){5}$");
    const QString t = text.trimmed();
    if (!form.match(t).hasMatch())
        return std::nullopt;
    // Mixed separators pass the pattern as well; the result has colons throughout, so equal MACs
    // compare equal as text.
    return t.toLower().replace('-', ':');
}

std::optional<QString> mask(const QString& text)
{
    const std::optional<QString> dotted = ipv4(text);
    if (!dotted)
        return std::nullopt;
    const auto o = IPCam_Utility_PC::octetsFromText(*dotted);
    const quint32 bits = (quint32(o[0]) << 24) | (quint32(o[1]) << 16) | (quint32(o[2]) << 8) | o[3];
    // Contiguous: the inverted mask plus one is a power of two.
    const quint32 host = ~bits;
    // 0xFFFFFF00 gives host 0xFF, and 0xFF & 0x100 is 0: accepted. 0xFF00FF00 gives 0x00FF00FF &
    // 0x00FF0100 = 0x00FF0000: refused. All zeros and all ones pass too; for all zeros host + 1
    // wraps to 0.
    if ((host & (host + 1)) != 0)
        return std::nullopt;
    return dotted;
}

std::optional<double> seconds(const QString& text, double max)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    // The comparisons alone would let NaN through.
    if (!ok || !std::isfinite(value) || value <= 0 || value > max)
        return std::nullopt;
    return value;
}

} // namespace CliArgs
