#pragma once

#include <QString>

// The window's use of the commissioning check, off unless the settings file
// (or the environment, which wins) turns it on, so the table stays as described:
//
//   CAMLINQ_CHECK_MARK            [Check] MarkProblems       false
//   CAMLINQ_CHECK_OTHER_NETWORKS  [Check] ListOtherNetworks  false
//
// "true", "yes", "on" or "1" (any case) turn a value on. The table's context
// menu writes the file's values.
namespace CommissioningSetting
{

// Rows of cameras with a problem carry a marker and the problem as tool tip.
bool marksProblems();
// The search takes every sender's reply; cameras outside the chosen adapter's
// network are listed greyed, with the reason, and can be given an address.
bool listsOtherNetworks();
// The environment sets the value: the file's is not used.
bool marksProblemsFromEnvironment();
bool listsOtherNetworksFromEnvironment();
// Stores the value in the settings file; false when it could not be written.
bool setMarksProblems(bool on);
bool setListsOtherNetworks(bool on);
// The reading of one value.
bool isOn(const QString& text);

} // namespace CommissioningSetting
