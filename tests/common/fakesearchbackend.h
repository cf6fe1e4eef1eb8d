/*
 * Stands in for the real search backend by passing each overridden call to a replaceable function
 * of the same name. Code under test sees an ordinary SearchBackend, while the test decides the
 * answers, records the arguments and emits the signals that a real backend would send later.
 */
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
        std::function<int(const QString& ip, const QString& mac)> setWakeOnLen;
        std::function<int()> checkViscaStatus;
        std::function<void(const QString& ip)> inquirePowerStatus;
    };
    // Public and read at each call, so a test can swap a hook between two steps. Whatever a hook
    // captures by reference must outlive the calls.
    Hooks hooks;

    void startSearch(const QString& ipAddress) override
    {
        // Calling an empty std::function throws std::bad_function_call, hence the check here and
        // in the other overrides.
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
    int setWakeOnLen(const QString& ip, const QString& mac) override
    {
        return hooks.setWakeOnLen ? hooks.setWakeOnLen(ip, mac) : 0;
    }
    int checkViscaStatus() override { return hooks.checkViscaStatus ? hooks.checkViscaStatus() : 0; }
    void inquirePowerStatus(const QString& ip) override
    {
        if (hooks.inquirePowerStatus)
            hooks.inquirePowerStatus(ip);
    }
};
