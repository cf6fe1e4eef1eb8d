#pragma once

#include "host/netcardinfo.h"
#include "search/poweronflow.h"
#include "search/searchinfo.h"
#include "search/settingswriteflow.h"

#include <QObject>
#include <QString>

class SearchBackend;
class SearchManager;

struct SettingsRequest {
    QString mac; // lower-case colon form
    bool dhcp = false;
    QString ip, mask, gateway, dns1, dns2;
    bool keepName = true; // send the name the camera reports now
    QString name;
    QString user;
    QString password;
    QString searchAddress; // host address of the lookup search; empty = any sender
    double searchSeconds = 5;
};

QString powerOutcomeText(PowerOutcome outcome);

// The window's flows (search/) on the search backend, run to their end on a local event loop.
class CliOperations : public QObject
{
    Q_OBJECT
public:
    // `backend` (not owned) takes every call that reaches the network; null: the search manager's.
    explicit CliOperations(SearchBackend* backend = nullptr);

    netCardInfoList adapters();
    // The address of the adapter whose network (its mask; /24 when unknown)
    // holds `ip`; empty (a search of every adapter) when none does, or when
    // the camera is outside that adapter's /24, which its search keeps.
    static QString adapterHolding(const netCardInfoList& adapters, const QString& ip);
    // Which kinds a search looks for (search-type mask); utility cameras by default.
    void setSearchType(int mask);
    // One search as the window runs it: start (or join the search that
    // runs), collect for `seconds`, merge. Empty with searchError() set when
    // the search could not run.
    searchInfoList search(const QString& address, double seconds);
    // Why the last search could not run, in words; empty when it ran.
    QString searchError() const { return lastSearchError; }
    // Looks the camera up, sends the settings record, waits 5 s for a refusal,
    // then searches again and checks the camera answers with what was asked.
    bool applySettings(const SettingsRequest& request, searchInfoPtr* result, QString* error);
    // The same from the send on, for a camera the caller has looked up.
    bool applySettingsTo(const searchInfo& camera, const SettingsRequest& request, searchInfoPtr* result,
                         QString* error);
    // The write alone, to a camera found by a search: sends the record and
    // waits 5 s for a refusal ("Unauthorized" in error). `asked`: what the
    // record asks of the camera, as it went out.
    bool sendSettings(const searchInfo& camera, const SettingsRequest& request, QString* error,
                      SettingsWriteFlow::Asked* asked = nullptr);
    // The search after a write: every sender's reply (the camera may have
    // moved to another network), the camera of `mac` or null.
    searchInfoPtr checkSearch(const QString& mac, double seconds);
    // Success only for what was seen: after Wake-on-LAN the camera's power
    // state is asked until it answers on, within `seconds` of the start.
    PowerOutcome powerOn(const QString& ip, const QString& mac, double seconds);

private:
    SearchManager* manager;
    SearchBackend* backend;
    int searchType = 1;
    QString lastSearchError;
};
