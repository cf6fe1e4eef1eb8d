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
    // The power steps PowerOnFlow runs a request with. Binds the VISCA
    // sockets (kept while bound on today's addresses): 0, -1 when a bind failed.
    virtual int checkViscaStatus() = 0;
    // Power inquiry / power-on command to the camera at `ip`: 0 and the
    // message's sequence number in `seq`, -1 when nothing was sent. The
    // answers come as viscaAnswer() with that camera and sequence number.
    virtual int inquirePowerStatus(const QString& ip, unsigned int* seq) = 0;
    virtual int sendPowerOn(const QString& ip, unsigned int* seq) = 0;
    // Starts the Wake-on-LAN repeats for `mac`: 0, -2 when it is not a MAC.
    virtual int controlWOL(const QString& mac) = 0;
    // Sockets the utility search of the search just started could bind; -1
    // when not known or when the search has no utility part.
    virtual int searchSocketCount() { return -1; }

signals:
    // The camera refused a settings write (fail case 1: user ID or password).
    void settingFailed(int failCase);
    // A VISCA answer (ViscaOipControl::Answer values) from `ip` to message `seq`.
    void viscaAnswer(const QString& ip, unsigned int seq, int answer);
    // All Wake-on-LAN repeats for `mac` (lower case, ":" separated) have gone out.
    void wakeOnLanSent(const QString& mac);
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
    int checkViscaStatus() override;
    int inquirePowerStatus(const QString& ip, unsigned int* seq) override;
    int sendPowerOn(const QString& ip, unsigned int* seq) override;
    int controlWOL(const QString& mac) override;
    int searchSocketCount() override;

private:
    SearchManager* manager;
};
