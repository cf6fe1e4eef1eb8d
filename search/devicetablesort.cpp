/*
 * Turns a click on a table header into a sort of the device records, with the direction taken from
 * a flag the caller keeps between clicks.
 */
#include "devicetablesort.h"

#include <algorithm>

DeviceTableSort::Comparator DeviceTableSort::comparatorFor(int column, bool ascending)
{
    switch (column) {
    case 3:
        return ascending ? compareModelUp : compareModelDown;
    case 4:
        return ascending ? compareNameUp : compareNameDown;
    case 5:
        return ascending ? compareVersionUp : compareVersionDown;
    case 6:
        return ascending ? compareIpv4Up : compareIpv4Down;
    case 7:
        return ascending ? compareMacUp : compareMacDown;
    case 8:
        return ascending ? compareIpv6Up : compareIpv6Down;
    default:
        return nullptr;
    }
}

bool DeviceTableSort::headerClicked(int index, int progressValue, int& sortToggle, searchInfoList& records)
{
    if (index < FirstSortableColumn)
        return false;
    // The rows are being updated by a search or a settings change.
    if (progressValue != 0)
        return false;

    bool ascending;
    // The flag belongs to no column: after an ascending sort by model, a first click on the MAC
    // header sorts descending.
    if (sortToggle == 0) {
        sortToggle = 1;
        ascending = true;
    } else {
        sortToggle = 0;
        ascending = false;
    }

    const Comparator less = comparatorFor(index, ascending);
    // A column past 8 has no comparator: the flag has flipped and the result is true, but the
    // records keep their order.
    if (less) {
        std::sort(records.begin(), records.end(), [less](const searchInfoPtr& a, const searchInfoPtr& b) {
            return less(a.data(), b.data());
        });
    }
    return true;
}
