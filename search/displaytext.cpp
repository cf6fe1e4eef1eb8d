#include "search/displaytext.h"

#include <algorithm>

namespace DisplayText
{

bool isBidiControl(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

QString defused(QString text)
{
    // Most texts hold none: looked at without a copy (a table of thousands
    // of rows passes every cell through here).
    const QString& seen = text;
    if (std::none_of(seen.cbegin(), seen.cend(), isBidiControl))
        return text;
    for (QChar& c : text)
        if (isBidiControl(c))
            c = QChar::ReplacementCharacter;
    return text;
}

} // namespace DisplayText
