/*
 * Sends each call to its installed hook or, when that hook is empty, to the given manager. The
 * hooks are one set for the whole process, so setHooks affects all callers from their next call
 * on.
 */
#include "searchseam.h"

#include "search/searchmanager.h"

namespace
{
SearchSeam::Hooks& hooks()
{
    static SearchSeam::Hooks h;
    return h;
}
} // namespace

void SearchSeam::setHooks(Hooks h)
{
    // Replaces the whole set: a hook left empty in h is cleared, even if it was installed before.
    hooks() = std::move(h);
}

void SearchSeam::startSearch(SearchManager* manager, const QString& ipAddress)
{
    // The manager is touched only when the hook is empty.
    if (hooks().startSearch)
        hooks().startSearch(ipAddress);
    else
        manager->startSearch(ipAddress);
}

searchInfoList SearchSeam::querySearchList(SearchManager* manager)
{
    return hooks().querySearchList ? hooks().querySearchList() : manager->querySearchList();
}

netCardInfoList SearchSeam::queryNetCardList(SearchManager* manager)
{
    return hooks().queryNetCardList ? hooks().queryNetCardList() : manager->queryNetCardList();
}

void SearchSeam::sendSetting(SearchManager* manager, const IPCam_Utility_PC& settings)
{
    if (hooks().sendSetting)
        hooks().sendSetting(settings);
    else
        manager->sendSetting(settings);
}

int SearchSeam::setWakeOnLen(SearchManager* manager, const QString& ip, const QString& mac)
{
    return hooks().setWakeOnLen ? hooks().setWakeOnLen(ip, mac) : manager->setWakeOnLen(ip, mac);
}

int SearchSeam::checkViscaStatus(SearchManager* manager)
{
    return hooks().checkViscaStatus ? hooks().checkViscaStatus() : manager->checkViscaStatus();
}
