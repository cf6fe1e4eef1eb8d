#pragma once

#include "search/searchdiscoverer.h"

// The search manager's adapters over the SSDP discoverers: bit 2 drives the
// wireless document camera discoverer, bit 4 the control box discoverer.
namespace SsdpSearchDiscoverers
{

// Acquires the discoverer of that mask bit; null for any other bit.
SearchDiscoverer* create(int searchTypeBit);
SearchDiscoverer* createDocCam();
SearchDiscoverer* createBox();

} // namespace SsdpSearchDiscoverers
