#include "searchbackend.h"

#include "search/searchmanager.h"

SearchManagerBackend::SearchManagerBackend(QObject* parent)
    : SearchBackend(parent), manager(SearchManager::acquireSearchManager())
{
    connect(manager, &SearchManager::emitUtilitySettingFail, this, &SearchBackend::settingFailed);
    connect(manager, &SearchManager::viscaAnswer, this, &SearchBackend::viscaAnswer);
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

int SearchManagerBackend::searchSocketCount()
{
    return manager->searchSocketCount();
}
