#pragma once

#include "host/netcardinfo.h"
#include "search/searchinfo.h"

#include <QBrush>
#include <QIcon>
#include <QSharedPointer>
#include <QString>
#include <QTableWidgetItem>
#include <QVector>

#include <functional>

class QTableWidget;

// The commissioning check on the window's device table, when the settings
// turn it on (search/commissioningsetting.h); off, the table is as it always was.
// The judgement is the pure check's; this only paints the rows.
class TableCheckMarks
{
public:
    // How marks look: the table's disabled text and the style's warning
    // icon, taken on the GUI thread and shared by every marked row.
    struct Look {
        QBrush grey;
        QIcon marker; // null unless problems are marked
    };
    // What one row shows of the check: its problems (or the reason it is
    // greyed) as tool tip, greyed text, the warning marker in its first cell.
    struct RowMark {
        QString text;
        bool greyed = false;
        QSharedPointer<const Look> look;
    };
    using RowMarkPtr = QSharedPointer<const RowMark>;
    using RowMarks = QVector<RowMarkPtr>;

    // At a search's start: reads the settings and keeps the chosen adapter.
    // Returns the address the search starts from: the adapter's, or every
    // sender's (empty) when cameras of other networks are listed.
    QString beginSearch(const netCardInfoPtr& adapter, const QString& adapterAddress);

    // False when the settings leave the table unmarked.
    bool isOn() const { return marksProblems || listsOtherNetworks; }

    // The judgement for rows of `table`, to be filled from `devices` in
    // order: a function that touches no widget, so a big list is judged on
    // another thread. It gives one mark per device (null: nothing to show):
    // a problem row gets a warning marker and its problems as tool tip; a
    // camera outside the chosen adapter's network (or without an address) is
    // greyed, with the reason, and stays selectable. Empty when the marks are off.
    std::function<RowMarks()> judge(const QTableWidget* table, const searchInfoList& devices,
                                    const netCardInfoList& adapters) const;

    // The user turned the markers on or off between searches.
    void setMarksProblems(bool on) { marksProblems = on; }

private:
    bool marksProblems = false;
    bool listsOtherNetworks = false;
    netCardInfoPtr adapter;
    mutable QIcon marker;
};

// A cell of the device table that shows its row's mark: the cells of a row
// share one mark rather than each holding copies of its texts (a table of
// thousands of rows is filled at once). What is set on the cell itself wins.
class DeviceTableCell : public QTableWidgetItem
{
public:
    DeviceTableCell(const QString& text, int column, TableCheckMarks::RowMarkPtr mark);
    QVariant data(int role) const override;

private:
    int column;
    TableCheckMarks::RowMarkPtr mark;
};
