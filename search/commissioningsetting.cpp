/*
 * Reads two switches through SsdpSettings; text that is not one of the accepted words, a
 * misspelling for example, counts as off.
 */
#include "commissioningsetting.h"

#include "ssdp/ssdpsettings.h"

#include <QStringList>

namespace CommissioningSetting
{

bool isOn(const QString& text)
{
    return QStringList{"true", "yes", "on", "1"}.contains(text.trimmed().toLower());
}

bool marksProblems()
{
    return isOn(SsdpSettings::value("CAMLINQ_CHECK_MARK", "Check/MarkProblems", "false"));
}

bool listsOtherNetworks()
{
    return isOn(SsdpSettings::value("CAMLINQ_CHECK_OTHER_NETWORKS", "Check/ListOtherNetworks", "false"));
}

} // namespace CommissioningSetting
