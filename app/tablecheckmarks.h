#pragma once

#include "host/netcardinfo.h"
#include "search/searchinfo.h"

#include <QString>

class QTableWidget;

// The commissioning check on the window's device table, when the settings
// turn it on (search/commissioningsetting.h); off, the table is as it always was.
// The judgement is the pure check's; this only paints the rows.
class TableCheckMarks
{
public:
    // At a search's start: reads the settings and keeps the chosen adapter.
    // Returns the address the search starts from: the adapter's, or every
    // sender's (empty) when cameras of other networks are listed.
    QString beginSearch(const netCardInfoPtr& adapter, const QString& adapterAddress);

    // Marks the rows of `table`, filled from `devices` in order: a problem
    // row gets a warning marker and its problems as tool tip; a camera outside
    // the chosen adapter's network (or without an address) is greyed, with
    // the reason, and stays selectable.
    // The user turned the markers on or off between searches.
    void setMarksProblems(bool on) { marksProblems = on; }

    void mark(QTableWidget* table, const searchInfoList& devices, const netCardInfoList& adapters) const;

private:
    bool marksProblems = false;
    bool listsOtherNetworks = false;
    netCardInfoPtr adapter;
};
