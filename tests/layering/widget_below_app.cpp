// Must not build: search/ links no Qt Widgets, so no message box can be opened from it.
#include "search/searchmanager.h"

#include <QMessageBox>

void widgetProbe()
{
    QMessageBox::information(nullptr, "Search", "below the window");
}
