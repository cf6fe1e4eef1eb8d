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

std::function<TableCheckMarks::RowMarks()> TableCheckMarks::judge(const QTableWidget* table,
                                                                  const searchInfoList& devices,
                                                                  const netCardInfoList& adapters) const
{
    if (!isOn())
        return [] { return RowMarks(); };
    auto* look = new Look;
    look->grey = table->palette().brush(QPalette::Disabled, QPalette::Text);
    // The style draws it once; every marked row shares it.
    if (marksProblems && marker.isNull())
        marker = table->style()->standardIcon(QStyle::SP_MessageBoxWarning);
    if (marksProblems)
        look->marker = marker;
    const QSharedPointer<const Look> shared(look);
    const QList<CommissioningCheck::Network> chosen =
        adapter ? CommissioningCheck::networksOf({adapter}) : QList<CommissioningCheck::Network>();
    const QList<CommissioningCheck::Network> host = CommissioningCheck::networksOf(adapters);
    const bool problems = marksProblems;
    const bool others = listsOtherNetworks;
    return [devices, chosen, host, shared, problems, others] {
        const QHash<const searchInfo*, CommissioningCheck::Marks> marks =
            CommissioningCheck::marksByDevice(CommissioningCheck::check(devices, chosen, host));
        RowMarks rows(devices.size());
        for (int row = 0; row < devices.size(); ++row) {
            const auto found = marks.constFind(devices[row].data());
            if (found == marks.constEnd())
                continue;
            const bool greyed = others && !found->outside.isEmpty();
            const QString text = problems ? found->texts.join('\n') : greyed ? found->outside : QString();
            if (text.isEmpty())
                continue;
            auto* mark = new RowMark;
            mark->text = text;
            mark->greyed = greyed;
            mark->look = shared;
            rows[row] = RowMarkPtr(mark);
        }
        return rows;
    };
}

DeviceTableCell::DeviceTableCell(const QString& text, int column, TableCheckMarks::RowMarkPtr mark)
    : QTableWidgetItem(text), column(column), mark(std::move(mark))
{
}

QVariant DeviceTableCell::data(int role) const
{
    const QVariant own = QTableWidgetItem::data(role);
    if (!mark || own.isValid())
        return own;
    switch (role) {
    case Qt::ToolTipRole:
        return column != statusColumn ? QVariant(mark->text) : own;
    case Qt::ForegroundRole:
        return mark->greyed ? QVariant(mark->look->grey) : own;
    case Qt::DecorationRole:
        return column == 0 && !mark->look->marker.isNull() ? QVariant(mark->look->marker) : own;
    case Qt::AccessibleDescriptionRole:
        // A screen reader does not read the marker; it reads this.
        return column == 0 ? QVariant(mark->text) : own;
    default:
        return own;
    }
}
