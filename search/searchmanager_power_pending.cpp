// Built only while the power-control flow is not part of the program yet:
// every power request fails loudly instead of pretending to succeed.
#include "searchmanager.h"

#include "app/camlinqlog.h"

namespace {
void notAvailable(const char* what)
{
    _CamlinqLog::log(LogSystem::ERROR, "SearchManager: power control is not built in (%s)", what);
}
} // namespace

int SearchManager::controlWOL(QString)
{
    notAvailable("controlWOL");
    return -1;
}

int SearchManager::setWakeOnLen(QString, QString)
{
    notAvailable("setWakeOnLen");
    return -1;
}

int SearchManager::checkViscaStatus()
{
    notAvailable("checkViscaStatus");
    return -1;
}

void SearchManager::viscaControlTimeout()
{
    notAvailable("viscaControlTimeout");
}

void SearchManager::receiveViscaOnlineState(QString, int)
{
    notAvailable("receiveViscaOnlineState");
}

void SearchManager::receiveViscaCmdCompleted()
{
    notAvailable("receiveViscaCmdCompleted");
}
