#pragma once

#include "search/searchdiscoverer.h"

#include <QList>

// Every discovery protocol the search runs, in the order its rows are
// listed. A new protocol is a folder of its own (its library and an adapter
// with the SearchDiscoverer contract) and one line in discoverers.cpp.
struct DiscovererKind {
    int bit;                 // its bit in the search-type mask (SearchKind)
    int rowType;             // searchInfo::searchType of its rows
    const char* name;        // as camlinq-cli --type and the setting write it
    int startDelayMs;        // from the search's start to its broadcast
    bool comparedWithListed; // a row whose MAC is listed already is dropped
    SearchDiscoverer* (*create)();
};

namespace Discoverers
{
const QList<DiscovererKind>& kinds();
// The kind of `bit`; null when none is registered for it.
const DiscovererKind* kind(int bit);
} // namespace Discoverers
