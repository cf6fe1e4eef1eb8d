/*
 * Turns printf-style formats into log text, as a QString or as Latin-1 bytes. A first pass checks
 * that the whole format uses only plain conversions; if so, one template expands it into either of
 * two writers with the same methods, otherwise QString::vasprintf does the work. The check must
 * end before the first argument is read, because a va_list can't be rewound. Latin1Buffer, the
 * target of the byte route, starts on its own fixed storage and moves to the heap when that is
 * full.
 */
#include "logformat.h"

#include <cstring>

namespace LogFormat
{
namespace
{

enum class Length { None, Long, LongLong };

// The conversions expanded here; flags, width, precision and other length
// modifiers are left to Qt.
bool parseSpec(const char*& c, Length* length, char* conversion)
{
    // c stands just after the '%' and ends past the conversion on success. A format that ends in
    // '%' meets the terminator below and is refused, as is a third 'l'.
    Length l = Length::None;
    if (*c == 'l') {
        ++c;
        l = Length::Long;
        if (*c == 'l') {
            ++c;
            l = Length::LongLong;
        }
    }
    switch (*c) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
        break;
    case 's':
    case 'c':
        // %ls and %lc take wide characters, which are left to Qt.
        if (l != Length::None)
            return false;
        break;
    default:
        return false;
    }
    *length = l;
    *conversion = *c++;
    return true;
}

bool isSimple(const char* format)
{
    for (const char* c = format; *c;) {
        if (static_cast<unsigned char>(*c) >= 0x80)
            return false; // Qt reads literal text as UTF-8
        if (*c++ != '%')
            continue;
        if (*c == '%') {
            ++c;
            continue;
        }
        Length length;
        char conversion;
        if (!parseSpec(c, &length, &conversion))
            return false;
    }
    return true;
}

// Characters written straight into the result's storage, grown when needed.
class Writer
{
public:
    explicit Writer(int estimate) : text(estimate, Qt::Uninitialized), out(text.data()) {}

    void put(char c)
    {
        reserve(1);
        out[used++] = QLatin1Char(c);
    }
    void putAscii(const char* chars, int n)
    {
        reserve(n);
        for (int i = 0; i < n; ++i)
            out[used + i] = QLatin1Char(chars[i]);
        used += n;
    }
    // UTF-8 text with bytes outside ASCII.
    void putUtf8(const char* chars)
    {
        const QString decoded = QString::fromUtf8(chars);
        reserve(decoded.size());
        std::memcpy(static_cast<void*>(out + used), decoded.constData(),
                    size_t(decoded.size()) * sizeof(QChar));
        used += decoded.size();
    }
    QString finish()
    {
        text.resize(used);
        return std::move(text);
    }

private:
    void reserve(int n)
    {
        if (used + n <= text.size())
            return;
        // At least doubles, so many small pieces cost few reallocations: 60 characters with 55
        // used and 10 to come grow to 120. The storage may move, hence the new out.
        text.resize(qMax(text.size() * 2, used + n));
        out = text.data();
    }

    QString text;
    QChar* out;
    int used = 0;
};

// The same for Latin-1 bytes.
class Latin1Writer
{
public:
    explicit Latin1Writer(Latin1Buffer& out) : out(out) {}
    void put(char c) { out.append(c); }
    void putAscii(const char* chars, int n) { out.append(chars, n); }
    void putUtf8(const char* chars) { out.appendLatin1(QString::fromUtf8(chars)); }

private:
    Latin1Buffer& out;
};

template <typename Out> void putDigits(Out& out, unsigned long long value, unsigned base, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Enough for the largest 64-bit value, which has 20 decimal digits.
    char reversed[24];
    int n = 0;
    // Digits come out lowest first and are turned round below: 26 in base 16 gives 'a', then '1',
    // so "1a". The test at the end lets 0 print as "0".
    do {
        reversed[n++] = digits[value % base];
        value /= base;
    } while (value);
    char text[24];
    for (int i = 0; i < n; ++i)
        text[i] = reversed[n - 1 - i];
    out.putAscii(text, n);
}

// Expands a format isSimple() accepted.
template <typename Out> void expand(Out& out, const char* format, va_list args)
{
    for (const char* c = format; *c;) {
        if (*c != '%') {
            const char* start = c;
            while (*c && *c != '%')
                ++c;
            out.putAscii(start, int(c - start));
            continue;
        }
        ++c;
        if (*c == '%') {
            out.put('%');
            ++c;
            continue;
        }
        Length length = Length::None;
        char conversion = 0;
        // The result needs no check, as isSimple() has run the same parser over this format.
        parseSpec(c, &length, &conversion);
        switch (conversion) {
        case 's': {
            const char* text = va_arg(args, const char*);
            // A null string prints nothing, but its argument has been read, so the next conversion
            // gets the right one.
            if (!text)
                break;
            const char* t = text;
            while (*t && static_cast<unsigned char>(*t) < 0x80)
                ++t;
            if (!*t)
                out.putAscii(text, int(t - text));
            else
                out.putUtf8(text);
            break;
        }
        case 'c':
            out.put(static_cast<char>(static_cast<unsigned char>(va_arg(args, int))));
            break;
        case 'd':
        case 'i': {
            // Each length must be read as the type the caller passed, or this and later arguments
            // come out wrong.
            long long value = length == Length::None   ? va_arg(args, int)
                              : length == Length::Long ? va_arg(args, long)
                                                       : va_arg(args, long long);
            unsigned long long magnitude = static_cast<unsigned long long>(value);
            if (value < 0) {
                out.put('-');
                // Negated as unsigned, since the lowest long long has no positive counterpart; -5
                // is held as 2^64 - 5, and 0 minus that is 5.
                magnitude = 0 - magnitude;
            }
            putDigits(out, magnitude, 10, false);
            break;
        }
        default: { // u, x, X
            const unsigned long long value = length == Length::None   ? va_arg(args, unsigned int)
                                             : length == Length::Long ? va_arg(args, unsigned long)
                                                                      : va_arg(args, unsigned long long);
            putDigits(out, value, conversion == 'u' ? 10 : 16, conversion == 'X');
            break;
        }
        }
    }
}

} // namespace

QString vasprintf(const char* format, va_list args)
{
    if (!format || !*format || !isSimple(format))
        return QString::vasprintf(format, args);
    Writer out(int(qstrlen(format)) + 48);
    expand(out, format, args);
    return out.finish();
}

void appendFormatted(Latin1Buffer& out, const char* format, va_list args)
{
    if (!format || !*format || !isSimple(format)) {
        out.appendLatin1(QString::vasprintf(format, args));
        return;
    }
    Latin1Writer writer(out);
    expand(writer, format, args);
}

void Latin1Buffer::grow(int n)
{
    // Doubled, or more for a long piece: with 10 bytes used of 512, 3000 more give 3010, not 1024.
    const int wanted = qMax(capacity * 2, used + n);
    // Only the first growth has to copy; later ones start from heap, whose resize keeps its bytes.
    if (out == storage) {
        heap.resize(wanted);
        std::memcpy(heap.data(), storage, size_t(used));
    } else {
        heap.resize(wanted);
    }
    out = heap.data();
    capacity = wanted;
}

void Latin1Buffer::append(const char* chars, int n)
{
    if (used + n > capacity)
        grow(n);
    std::memcpy(out + used, chars, size_t(n));
    used += n;
}

void Latin1Buffer::appendLatin1(const QString& text)
{
    const int n = text.size();
    if (used + n > capacity)
        grow(n);
    const QChar* c = text.constData();
    for (int i = 0; i < n; ++i) {
        const ushort u = c[i].unicode();
        // U+00E9 becomes the byte E9, U+20AC a '?'. A character outside the basic plane is two
        // UTF-16 units and gives two.
        out[used + i] = u < 0x100 ? static_cast<char>(u) : '?';
    }
    used += n;
}

void appendLatin1(QByteArray& out, const QString& text)
{
    const int start = out.size();
    // Sized once, one byte per UTF-16 unit; the pointer is fetched afterwards because resizing may
    // move the data.
    out.resize(start + text.size());
    char* o = out.data() + start;
    const QChar* c = text.constData();
    for (int i = 0, n = text.size(); i < n; ++i) {
        const ushort u = c[i].unicode();
        o[i] = u < 0x100 ? static_cast<char>(u) : '?';
    }
}

} // namespace LogFormat
