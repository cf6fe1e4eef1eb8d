/*
 * Connects the flows to the process-wide SearchManager through the SearchBackend interface. Calls
 * go down to the manager nearly unchanged, and the manager's signals come back up as the backend's
 * own. The base class can make a session of its own, while the manager's backend hands out the
 * manager's shared one, so that separate backends join the same search.
 */
#include "searchbackend.h"

#include "search/searchmanager.h"
#include "search/searchsession.h"

// The session gets this backend both as what it drives and as its parent, so it is deleted with
// the backend. Later calls return the same object.
SearchSession* SearchBackend::sessions()
{
    if (!ownSession)
        ownSession = new SearchSession(this, this);
    return ownSession;
}

SearchManagerBackend::SearchManagerBackend(QObject* parent)
    : SearchBackend(parent), manager(SearchManager::acquireSearchManager())
{
    // Signal to signal: each backend passes on what the manager emits, whichever backend made the
    // request. Receivers have to filter, as PowerOnFlow does by address and sequence number.
    connect(manager, &SearchManager::emitUtilitySettingFail, this, &SearchBackend::settingFailed);
    connect(manager, &SearchManager::viscaAnswer, this, &SearchBackend::viscaAnswer);
    connect(manager, &SearchManager::wakeOnLanSent, this, &SearchBackend::wakeOnLanSent);
}

void SearchManagerBackend::startSearch(const QString& ipAddress)
{
    manager->startSearch(ipAddress);
}

// Lists the devices found so far. Without a running session the manager's query also ends the
// search; with one, the list is only read, and the empty address means rows from every sender.
searchInfoList SearchManagerBackend::querySearchList()
{
    // A read never ends the search a session runs for its callers.
    if (manager->sessions()->isRunning())
        return manager->currentSearchList(QString());
    return manager->querySearchList();
}

netCardInfoList SearchManagerBackend::queryNetCardList()
{
    return manager->queryNetCardList();
}

bool SearchManagerBackend::setCurNetInterface()
{
    return manager->setCurNetInterface();
}

void SearchManagerBackend::sendSetting(const IPCam_Utility_PC& settings)
{
    manager->sendSetting(settings);
}

int SearchManagerBackend::checkViscaStatus()
{
    return manager->checkViscaStatus();
}

int SearchManagerBackend::inquirePowerStatus(const QString& ip, unsigned int* seq)
{
    return manager->inquirePowerStatus(ip, seq);
}

int SearchManagerBackend::sendPowerOn(const QString& ip, unsigned int* seq)
{
    return manager->sendPowerOn(ip, seq);
}

int SearchManagerBackend::controlWOL(const QString& mac)
{
    return manager->controlWOL(mac);
}

SearchSession* SearchManagerBackend::sessions()
{
    // Every backend of the process shares the search manager's session.
    return manager->sessions();
}

void SearchManagerBackend::setSearchType(int mask)
{
    manager->setSearchType(mask);
}

int SearchManagerBackend::searchType() const
{
    return manager->getSearchType();
}

// Here the address does not narrow the search, which collects from every sender; it is applied
// later, when sessionList() is asked for a caller's rows.
void SearchManagerBackend::startSession(const QString& address)
{
    manager->startSessionSearch(address);
}

QString SearchManagerBackend::sessionError()
{
    return manager->searchStartError();
}

searchInfoList SearchManagerBackend::sessionList(const QString& address)
{
    return manager->currentSearchList(address);
}

void SearchManagerBackend::endSession()
{
    manager->endSearch();
}

bool SearchManagerBackend::takeSearchTurn()
{
    return manager->takeSearchTurn();
}

void SearchManagerBackend::releaseSearchTurn()
{
    manager->releaseSearchTurn();
}
