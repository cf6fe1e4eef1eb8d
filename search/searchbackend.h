#pragma once

#include "host/netcardinfo.h"
#include "search/searchinfo.h"
#include "utility/ipcam_utility_pc.h"

#include <QObject>
#include <QString>

class SearchManager;
class SearchSession;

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

    // The program's one search at a time: every caller joins it (made on
    // first use, a child of this backend, unless the backend shares one).
    virtual SearchSession* sessions();

    // What the session drives. The defaults fit a backend whose list is
    // already what its callers want (the tests' stand-in).
    virtual void setSearchType(int mask) { Q_UNUSED(mask) }
    // The kinds a search looks for when its caller names none (the window's setting).
    virtual int searchType() const { return 1; }
    // Starts collecting; `address` is the adapter of the caller that started it.
    virtual void startSession(const QString& address) { startSearch(address); }
    // Empty while the search can run; otherwise why it cannot, in words.
    virtual QString sessionError() { return QString(); }
    // What the running search has found, as a caller of `address` lists it
    // (the /24 rule; empty: every sender). Closes nothing.
    virtual searchInfoList sessionList(const QString& address)
    {
        Q_UNUSED(address)
        return querySearchList();
    }
    // Closes the search's sockets.
    virtual void endSession() {}
    // A search's turn on its port among this user's programs: false while
    // another has it. Given back once the session's sockets are closed.
    virtual bool takeSearchTurn() { return true; }
    virtual void releaseSearchTurn() {}

signals:
    // The camera refused a settings write (fail case 1: user ID or password).
    void settingFailed(int failCase);
    // A VISCA answer (ViscaOipControl::Answer values) from `ip` to message `seq`.
    void viscaAnswer(const QString& ip, unsigned int seq, int answer);
    // All Wake-on-LAN repeats for `mac` (lower case, ":" separated) have gone out.
    void wakeOnLanSent(const QString& mac);

private:
    SearchSession* ownSession = nullptr;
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

    SearchSession* sessions() override;
    void setSearchType(int mask) override;
    int searchType() const override;
    void startSession(const QString& address) override;
    QString sessionError() override;
    searchInfoList sessionList(const QString& address) override;
    void endSession() override;
    bool takeSearchTurn() override;
    void releaseSearchTurn() override;

private:
    SearchManager* manager;
};
