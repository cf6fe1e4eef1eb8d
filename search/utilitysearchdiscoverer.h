#pragma once

#include "search/searchdiscoverer.h"

// The utility search broadcast (utility/) behind the discoverers' contract.
namespace UtilitySearchDiscoverer
{
// Acquires the utility search; release() gives it back.
SearchDiscoverer* create();
} // namespace UtilitySearchDiscoverer
