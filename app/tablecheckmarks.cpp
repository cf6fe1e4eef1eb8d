/*
 * Paints the results of the commissioning check onto the device table. beginSearch comes first: it
 * stores the two settings and the chosen adapter, and mark later judges the rows by these stored
 * values, so a setting changed during a search takes effect at the next one. Before any
 * beginSearch both flags are off and mark does nothing.
 */
#include "tablecheckmarks.h"

#include "log/camlinqlog.h"
#include "search/commissioningcheck.h"
#include "search/commissioningsetting.h"

#include <QStyle>
#include <QTableWidget>

namespace
{
// The Status column keeps its own text as tool tip.
const int statusColumn = 1;
} // namespace

QString TableCheckMarks::beginSearch(const netCardInfoPtr& chosen, const QString& adapterAddress)
{
    marksProblems = CommissioningSetting::marksProblems();
    listsOtherNetworks = CommissioningSetting::listsOtherNetworks();
    adapter = chosen;
    if (!listsOtherNetworks)
        return adapterAddress;
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "search lists the cameras of other networks too");
    return QString();
}

void TableCheckMarks::mark(QTableWidget* table, const searchInfoList& devices,
                           const netCardInfoList& adapters) const
{
    if (!marksProblems && !listsOtherNetworks)
        return;
    // With no adapter chosen, the check gets an empty list of chosen networks.
    const QList<CommissioningCheck::Network> chosen =
        adapter ? CommissioningCheck::networksOf({adapter}) : QList<CommissioningCheck::Network>();
    const QHash<const searchInfo*, CommissioningCheck::Marks> marks = CommissioningCheck::marksByDevice(
        CommissioningCheck::check(devices, chosen, CommissioningCheck::networksOf(adapters)));
    const QIcon marker = table->style()->standardIcon(QStyle::SP_MessageBoxWarning);
    const QBrush grey = table->palette().brush(QPalette::Disabled, QPalette::Text);
    // Rows and devices are paired by index alone, so the table must not be re-sorted between
    // filling and marking.
    for (int row = 0; row < devices.size() && row < table->rowCount(); ++row) {
        const auto found = marks.constFind(devices[row].data());
        if (found == marks.constEnd())
            continue;
        const bool greyed = listsOtherNetworks && !found->outside.isEmpty();
        // With problem marking on, all texts are shown, one per line; with it off, only the reason
        // for greying, and a row that is not greyed stays untouched.
        const QString text = marksProblems ? found->texts.join('\n') : greyed ? found->outside : QString();
        if (text.isEmpty())
            continue;
        for (int column = 0; column < table->columnCount(); ++column) {
            QTableWidgetItem* item = table->item(row, column);
            if (!item)
                continue;
            if (column != statusColumn)
                item->setToolTip(text);
            if (greyed)
                item->setForeground(grey);
        }
        if (QTableWidgetItem* first = table->item(row, 0)) {
            if (marksProblems)
                first->setIcon(marker);
            // A screen reader does not read the marker; it reads this.
            first->setData(Qt::AccessibleDescriptionRole, text);
        }
    }
}
