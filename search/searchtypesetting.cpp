/*
 * Turns the search type setting into a bit mask. windowSearchType() fetches the text and parse()
 * reads it, first as one number and then as a list of names; an empty result is logged and
 * replaced by utility search.
 */
#include "searchtypesetting.h"

#include "log/camlinqlog.h"
#include "search/discoverers.h"
#include "search/searchkind.h"
#include "ssdp/ssdpsettings.h"

#include <QStringList>

namespace SearchTypeSetting
{

std::optional<int> parse(const QString& text)
{
    bool isNumber = false;
    const int number = text.trimmed().toInt(&isNumber);
    // Text that is a number is settled here: 5 passes as 1 + 4, while 0 or 8 gives nullopt.
    if (isNumber)
        return number >= 1 && number <= SearchKind::All ? std::optional<int>(number) : std::nullopt;
    int mask = 0;
    const QStringList names = text.split(',');
    for (const QString& raw : names) {
        const QString name = raw.trimmed().toLower();
        if (name == "all") {
            mask |= SearchKind::All;
            continue;
        }
        // The names the discoverers are registered with.
        int bit = 0;
        for (const DiscovererKind& kind : Discoverers::kinds())
            if (name == QLatin1String(kind.name))
                bit = kind.bit;
        // One unknown or empty item rejects the whole text, so "box," fails on the piece after its
        // comma.
        if (!bit)
            return std::nullopt;
        mask |= bit;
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
