#include "searchbackend.h"

#include "search/searchmanager.h"

SearchManagerBackend::SearchManagerBackend(QObject* parent)
    : SearchBackend(parent), manager(SearchManager::acquireSearchManager())
{
    connect(manager, &SearchManager::emitUtilitySettingFail, this, &SearchBackend::settingFailed);
    connect(manager, &SearchManager::emitViscaStatus, this, &SearchBackend::viscaStatus);
    connect(manager, &SearchManager::wakeOnLanSent, this, &SearchBackend::wakeOnLanSent);
}

void SearchManagerBackend::startSearch(const QString& ipAddress)
{
    manager->startSearch(ipAddress);
}

searchInfoList SearchManagerBackend::querySearchList()
{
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

int SearchManagerBackend::setWakeOnLen(const QString& ip, const QString& mac)
{
    return manager->setWakeOnLen(ip, mac);
}

int SearchManagerBackend::checkViscaStatus()
{
    return manager->checkViscaStatus();
}

void SearchManagerBackend::inquirePowerStatus(const QString& ip)
{
    manager->inquirePowerStatus(ip);
}

int SearchManagerBackend::searchSocketCount()
{
    return manager->searchSocketCount();
}
