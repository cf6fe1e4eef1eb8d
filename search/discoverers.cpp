#include "search/discoverers.h"

#include "search/searchkind.h"
#include "search/ssdpsearchdiscoverers.h"
#include "search/utilitysearchdiscoverer.h"

namespace Discoverers
{

const QList<DiscovererKind>& kinds()
{
    // The utility search first: its cameras win over an SSDP device of the
    // same MAC. The SSDP searches start half a second after it.
    static const QList<DiscovererKind> registered = {
        {SearchKind::Utility, SearchKind::UtilityRow, "utility", 0, false, &UtilitySearchDiscoverer::create},
        {SearchKind::DocCam, SearchKind::DocCamRow, "doccam", 500, true,
         &SsdpSearchDiscoverers::createDocCam},
        {SearchKind::Box, SearchKind::BoxRow, "box", 500, true, &SsdpSearchDiscoverers::createBox},
    };
    return registered;
}

const DiscovererKind* kind(int bit)
{
    for (const DiscovererKind& k : kinds())
        if (k.bit == bit)
            return &k;
    return nullptr;
}

} // namespace Discoverers
