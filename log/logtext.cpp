/*
 * Turns outside text or raw bytes into a printable byte string, one input character at a time.
 * Text keeps its readable non-ASCII characters as UTF-8, while bytes of unknown encoding keep only
 * printable ASCII.
 */
#include "log/logtext.h"

#include <QVector>

namespace
{

void appendHex(QByteArray& out, uint value, int digits)
{
    // Pads to at least the given width: 7 with two digits becomes "07".
    out += QByteArray::number(value, 16).rightJustified(digits, '0');
}

// C0 and C1 controls, DEL, the line and paragraph separators, which some
// viewers break lines at, and the bidirectional controls, which reorder it.
bool isControl(uint c)
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

namespace LogText
{

QByteArray escaped(const QString& value)
{
    QByteArray out;
    const QVector<uint> chars = value.left(maxShown + 1).toUcs4();
    out.reserve(chars.size());
    int shown = 0;
    for (const uint c : chars) {
        // The limit counts characters read, not bytes written, so no escape is cut halfway.
        if (++shown > maxShown)
            break;
        switch (c) {
        // Doubling keeps a typed backslash and n ("\\n") apart from a real line feed ("\n").
        case '\\':
            out += "\\\\";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case 0x1b:
            out += "\\e";
            continue;
        default:
            break;
        }
        if (!isControl(c)) {
            out += QString::fromUcs4(&c, 1).toUtf8();
        } else if (c < 0x100) {
            out += "\\x";
            appendHex(out, c, 2);
        } else {
            out += "\\u{";
            appendHex(out, c, 4);
            out += '}';
        }
    }
    if (chars.size() > maxShown)
        out += "...(" + QByteArray::number(value.toUcs4().size() - maxShown) + " more)";
    return out;
}

QByteArray escapedBytes(const QByteArray& value)
{
    QByteArray out;
    out.reserve(qMin(value.size(), maxShown));
    for (const char ch : value.left(maxShown)) {
        // Where char is signed, bytes from 0x80 up would be negative and spoil the hex digits.
        const uchar c = uchar(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7f) {
            out += ch;
        } else {
            // Line feeds have no short form here: they come out as "\x0a".
            out += "\\x";
            appendHex(out, c, 2);
        }
    }
    // 300 bytes show 256 and end in "...(44 more)".
    if (value.size() > maxShown)
        out += "...(" + QByteArray::number(value.size() - maxShown) + " more)";
    return out;
}

} // namespace LogText
