#pragma once

#include "searchinfo.h"

// The device table's header-click rule, kept apart from the window so it can
// be tested without widgets. One direction flag serves every column.
class DeviceTableSort
{
public:
    using Comparator = bool (*)(const searchInfo*, const searchInfo*);

    // Columns 0..2 (No., Status, Progress) never sort.
    static constexpr int FirstSortableColumn = 3;

    // Comparator for a table column (3 model .. 8 IPv6), or null for any other column.
    static Comparator comparatorFor(int column, bool ascending);

    // One click on header `index`. Returns false when the click is ignored
    // (unsortable column, or progressValue != 0 while a search or settings
    // change runs); then neither `sortToggle` nor `records` change. Otherwise
    // flips `sortToggle` (0 -> 1 ascending, else -> 0 descending), sorts
    // `records` in place (unstable) and returns true: the caller then rewrites
    // its rows and refreshes the form.
    static bool headerClicked(int index, int progressValue, int& sortToggle, searchInfoList& records);
};
