#include "search/displaytext.h"

namespace DisplayText
{

bool isBidiControl(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

QString defused(QString text)
{
    for (QChar& c : text)
        if (isBidiControl(c))
            c = QChar::ReplacementCharacter;
    return text;
}

} // namespace DisplayText
