#pragma once

#include "host/netcardinfo.h"
#include "search/searchinfo.h"
#include "utility/ipcam_utility_pc.h"

#include <QString>

#include <functional>

class SearchManager;

// The window's calls into the search manager that reach the network or the
// host's adapters. Tests install hooks so a window can run without sending a
// search or a settings write from this machine; by default every call goes
// to the search manager.
class SearchSeam
{
public:
    struct Hooks {
        std::function<void(const QString& ipAddress)> startSearch;
        std::function<searchInfoList()> querySearchList;
        std::function<netCardInfoList()> queryNetCardList;
        std::function<void(const IPCam_Utility_PC& settings)> sendSetting;
        std::function<int(const QString& ip, const QString& mac)> setWakeOnLen;
        std::function<int()> checkViscaStatus;
    };

    // Hooks left empty fall through to the search manager.
    static void setHooks(Hooks hooks);

    static void startSearch(SearchManager* manager, const QString& ipAddress);
    static searchInfoList querySearchList(SearchManager* manager);
    static netCardInfoList queryNetCardList(SearchManager* manager);
    static void sendSetting(SearchManager* manager, const IPCam_Utility_PC& settings);
    static int setWakeOnLen(SearchManager* manager, const QString& ip, const QString& mac);
    static int checkViscaStatus(SearchManager* manager);
};
