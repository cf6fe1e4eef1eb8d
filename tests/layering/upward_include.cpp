// Must not build: visca/ stands below search/, so search's headers are out of its reach.
#include "search/searchmanager.h"
#include "visca/viscaoipcontrol.h"

SearchManager* upwardProbe()
{
    return SearchManager::acquireSearchManager();
}
