/*
 * Makes text fit on one log line by rewriting control characters and line separators as backslash
 * escapes. escaped works on Unicode code points and keeps other text as UTF-8, while escapedBytes
 * works on single bytes and passes only printable ASCII. Both use appendHex for the numeric forms.
 */
#include "log/logtext.h"

#include <QVector>

namespace
{

void appendHex(QByteArray& out, uint value, int digits)
{
    // Pads but never cuts: 7 with two digits gives 07.
    out += QByteArray::number(value, 16).rightJustified(digits, '0');
}

// C0 and C1 controls, DEL, and the line and paragraph separators, which some
// viewers break lines at.
bool isControl(uint c)
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029;
}

} // namespace

namespace LogText
{

QByteArray escaped(const QString& value)
{
    QByteArray out;
    out.reserve(value.size());
    // UCS-4 joins surrogate pairs, so a character beyond 0xffff is encoded whole.
    for (const uint c : value.toUcs4()) {
        switch (c) {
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
    return out;
}

QByteArray escapedBytes(const QByteArray& value)
{
    QByteArray out;
    out.reserve(value.size());
    for (const char ch : value) {
        // The unsigned cast matters for bytes from 0x80 up: as a negative char, 0xe9 would widen
        // to ffffffe9 in appendHex.
        const uchar c = uchar(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7f) {
            out += ch;
        } else {
            out += "\\x";
            appendHex(out, c, 2);
        }
    }
    return out;
}

} // namespace LogText
