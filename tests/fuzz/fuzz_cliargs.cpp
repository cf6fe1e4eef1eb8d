// camlinq-cli's argument checks on arbitrary text (read as UTF-8 and as
// Latin-1). Properties: an accepted address is four plain decimal octets
// and checks again to itself; an accepted mask is an accepted address whose
// ones are contiguous; an accepted MAC is six lower-case colon parts and
// names the same bytes as the text; accepted seconds are a number in (0, 600].

#include "fuzzcheck.h"

#include "cli/cliargs.h"

#include <QRegularExpression>
#include <QStringList>

namespace
{

void check(const QString& text)
{
    static const QRegularExpression dotted("^(0|[1-9][0-9]{0,2})(\\.(0|[1-9][0-9]{0,2})){3}$");
    if (const auto ip = CliArgs::ipv4(text)) {
        FUZZ_CHECK(dotted.match(*ip).hasMatch());
        for (const QString& part : ip->split('.'))
            FUZZ_CHECK(part.toInt() <= 255);
        FUZZ_CHECK(CliArgs::ipv4(*ip) == ip);
    }
    if (const auto mask = CliArgs::mask(text)) {
        FUZZ_CHECK(CliArgs::ipv4(text) == mask);
        quint32 bits = 0;
        for (const QString& part : mask->split('.'))
            bits = (bits << 8) | quint32(part.toInt());
        bool seenZero = false;
        for (int i = 31; i >= 0; --i) {
            const bool one = bits & (1u << i);
            FUZZ_CHECK(!(one && seenZero));
            seenZero |= !one;
        }
    } else if (const auto ip = CliArgs::ipv4(text)) {
        quint32 bits = 0;
        for (const QString& part : ip->split('.'))
            bits = (bits << 8) | quint32(part.toInt());
        FUZZ_CHECK(((~bits) & (~bits + 1)) != 0); // refused only when not contiguous
    }
    if (const auto mac = CliArgs::mac(text)) {
        static const QRegularExpression form("^[0-9a-f]{2}(:[0-9a-f]{2}){5}$");
        FUZZ_CHECK(form.match(*mac).hasMatch());
        QString digits = text.trimmed().toLower();
        digits.remove(':').remove('-');
        QString macDigits = *mac;
        FUZZ_CHECK(macDigits.remove(':') == digits);
        FUZZ_CHECK(CliArgs::mac(*mac) == mac);
    }
    if (const auto seconds = CliArgs::seconds(text, 600))
        FUZZ_CHECK(*seconds > 0 && *seconds <= 600); // false for NaN
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    check(QString::fromUtf8(text, int(size)));
    check(QString::fromLatin1(text, int(size)));
    return 0;
}
