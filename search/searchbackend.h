#pragma once

#include "host/netcardinfo.h"
#include "search/searchinfo.h"
#include "utility/ipcam_utility_pc.h"

#include <QObject>
#include <QString>

class SearchManager;

// The calls of the window's and the CLI's flows that reach the network or
// this machine's adapters. The flows take one at construction; tests hand
// them a fake so nothing leaves the machine.
class SearchBackend : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void startSearch(const QString& ipAddress) = 0;
    virtual searchInfoList querySearchList() = 0;
    virtual netCardInfoList queryNetCardList() = 0;
    // Picks the adapter a search of every sender goes out on.
    virtual bool setCurNetInterface() = 0;
    virtual void sendSetting(const IPCam_Utility_PC& settings) = 0;
    // 0 when the power request was started, -1 when its sockets could not be bound.
    virtual int setWakeOnLen(const QString& ip, const QString& mac) = 0;
    virtual int checkViscaStatus() = 0;
    // Asks the camera at `ip` for its power state; the answer comes as viscaStatus().
    virtual void inquirePowerStatus(const QString& ip) = 0;
    // Sockets the utility search of the search just started could bind; -1
    // when not known or when the search has no utility part.
    virtual int searchSocketCount() { return -1; }

signals:
    // The camera refused a settings write (fail case 1: user ID or password).
    void settingFailed(int failCase);
    // A power answer, ViscaStatus values.
    void viscaStatus(int status);
    // All Wake-on-LAN repeats of one request have gone out.
    void wakeOnLanSent();
};

// The real backend: every call goes to the process's search manager.
class SearchManagerBackend : public SearchBackend
{
    Q_OBJECT
public:
    explicit SearchManagerBackend(QObject* parent = nullptr);

    void startSearch(const QString& ipAddress) override;
    searchInfoList querySearchList() override;
    netCardInfoList queryNetCardList() override;
    bool setCurNetInterface() override;
    void sendSetting(const IPCam_Utility_PC& settings) override;
    int setWakeOnLen(const QString& ip, const QString& mac) override;
    int checkViscaStatus() override;
    void inquirePowerStatus(const QString& ip) override;
    int searchSocketCount() override;

private:
    SearchManager* manager;
};
