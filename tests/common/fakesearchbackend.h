#pragma once

#include "search/searchbackend.h"

#include <functional>

// A search backend for tests: nothing reaches the network. Each call goes to
// its hook; a hook left empty does nothing and answers empty (0, true).
// Signals are emitted by the test: emit fake.settingFailed(1).
class FakeSearchBackend : public SearchBackend
{
public:
    struct Hooks {
        std::function<void(const QString& ipAddress)> startSearch;
        std::function<searchInfoList()> querySearchList;
        std::function<netCardInfoList()> queryNetCardList;
        std::function<bool()> setCurNetInterface;
        std::function<void(const IPCam_Utility_PC& settings)> sendSetting;
        std::function<int()> checkViscaStatus;
        // Power messages: the hook returns the sequence number it was sent with.
        std::function<unsigned int(const QString& ip)> inquirePowerStatus;
        std::function<unsigned int(const QString& ip)> sendPowerOn;
        std::function<int(const QString& mac)> controlWOL;
    };
    // Public and read at each call, so a test can swap a hook between two steps. Whatever a hook
    // captures by reference must outlive the calls.
    Hooks hooks;

    void startSearch(const QString& ipAddress) override
    {
        if (hooks.startSearch)
            hooks.startSearch(ipAddress);
    }
    searchInfoList querySearchList() override
    {
        return hooks.querySearchList ? hooks.querySearchList() : searchInfoList();
    }
    netCardInfoList queryNetCardList() override
    {
        return hooks.queryNetCardList ? hooks.queryNetCardList() : netCardInfoList();
    }
    bool setCurNetInterface() override
    {
        return hooks.setCurNetInterface ? hooks.setCurNetInterface() : true;
    }
    void sendSetting(const IPCam_Utility_PC& settings) override
    {
        if (hooks.sendSetting)
            hooks.sendSetting(settings);
    }
    int checkViscaStatus() override { return hooks.checkViscaStatus ? hooks.checkViscaStatus() : 0; }
    int inquirePowerStatus(const QString& ip, unsigned int* seq) override
    {
        *seq = hooks.inquirePowerStatus ? hooks.inquirePowerStatus(ip) : 0;
        return 0;
    }
    int sendPowerOn(const QString& ip, unsigned int* seq) override
    {
        *seq = hooks.sendPowerOn ? hooks.sendPowerOn(ip) : 0;
        return 0;
    }
    int controlWOL(const QString& mac) override { return hooks.controlWOL ? hooks.controlWOL(mac) : 0; }
};
