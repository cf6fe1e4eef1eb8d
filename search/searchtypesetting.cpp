/*
 * Turns the search-type setting into a mask of the bits 1, 2 and 4. windowSearchType() falls back
 * to 1 when parse() returns no value.
 */
#include "searchtypesetting.h"

#include "log/camlinqlog.h"
#include "ssdp/ssdpsettings.h"

#include <QStringList>

namespace SearchTypeSetting
{

std::optional<int> parse(const QString& text)
{
    bool isNumber = false;
    const int number = text.trimmed().toInt(&isNumber);
    if (isNumber)
        return number >= 1 && number <= 7 ? std::optional<int>(number) : std::nullopt;
    // Names are combined by OR, so "utility, Box" gives 1 | 4 = 5 and a repeated name changes
    // nothing. One unknown or empty name, as in "box,", rejects the whole text.
    int mask = 0;
    const QStringList names = text.split(',');
    for (const QString& raw : names) {
        const QString name = raw.trimmed().toLower();
        if (name == "utility")
            mask |= 1;
        else if (name == "doccam")
            mask |= 2;
        else if (name == "box")
            mask |= 4;
        else if (name == "all")
            mask |= 7;
        else
            return std::nullopt;
    }
    return mask;
}

int windowSearchType()
{
    const QString text = SsdpSettings::value("CAMLINQ_SEARCH_TYPE", "Search/SearchType", "1");
    const std::optional<int> mask = parse(text);
    if (!mask) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "search type setting unusable:%s, searching with 1",
                         text.toLatin1().constData());
        return 1;
    }
    return *mask;
}

} // namespace SearchTypeSetting
