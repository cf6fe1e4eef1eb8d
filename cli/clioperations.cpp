/*
 * Runs the asynchronous search, settings and power flows as plain blocking calls. A call creates
 * its flow or joins a search session on the backend, connects the signals to a local QEventLoop,
 * and spins that loop until the end signal arrives, with lambdas carrying the result into local
 * variables. A settings change chains these: look the camera up, send the record, then search
 * again and compare. The reason of a failed search lands in lastSearchError, which each search
 * clears at its start, so it must be read before the next one. Progress goes to standard error,
 * and only when that is a terminal.
 */
#include "clioperations.h"

#include "cliargs.h"
#include "log/camlinqlog.h"
#include "search/searchbackend.h"
#include "search/searchmanager.h"
#include "search/searchsession.h"
#include "search/settingswriteflow.h"
#include "terminal.h"
#include "utility/addresscheck.h"
#include "utility/ipcam_utility_pc.h"

#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace
{
// After Wake-on-LAN: how often the booting camera is asked for its power state.
constexpr int kPowerPollMs = 1000;

void showProgress(bool shown, int percent)
{
    if (shown)
        fprintf(stderr, "\rSearching... %3d%%", percent);
}

// Twenty blanks cover the longest progress text, "Searching... 100%" with 17 characters, and the
// cursor returns to the line start.
void clearProgress(bool shown)
{
    if (shown)
        fprintf(stderr, "\r%20s\r", "");
}

searchInfoPtr findByMac(const searchInfoList& devices, const QString& mac)
{
    for (const searchInfoPtr& d : devices)
        if (d->mac.compare(mac, Qt::CaseInsensitive) == 0)
            return d;
    return {};
}
} // namespace

QString powerOutcomeText(PowerOutcome outcome)
{
    // Without a default label a compiler can warn about an outcome added later; NoAnswer breaks
    // out to the final return, which also ends the function for a value outside the enum.
    switch (outcome) {
    case PowerOutcome::On:
        return "on";
    case PowerOutcome::SwitchedOn:
        return "switched on";
    case PowerOutcome::WokenByWakeOnLan:
        return "woken by Wake-on-LAN";
    case PowerOutcome::WakeOnLanSent:
        return "Wake-on-LAN sent";
    case PowerOutcome::BindFailed:
        return "bind failed";
    case PowerOutcome::NotOnAfterWakeOnLan:
        return "Wake-on-LAN sent, but the camera did not answer as on";
    case PowerOutcome::WakeOnLanFailed:
        return "no answer, and no MAC address to wake the camera by Wake-on-LAN";
    case PowerOutcome::NoAnswer:
        break;
    }
    return "no answer";
}

CliOperations::CliOperations(SearchBackend* injected)
    : manager(SearchManager::acquireSearchManager()),
      backend(injected ? injected : new SearchManagerBackend(this))
{
    // The manager is set up even with an injected backend. The kind is kept twice, in the manager
    // and in the member that search puts into each SearchAsk, so setSearchType must change both.
    manager->setSearchType(SearchManager::SearchUtility);
    searchType = SearchManager::SearchUtility;
}

netCardInfoList CliOperations::adapters()
{
    return backend->queryNetCardList();
}

QString CliOperations::adapterHolding(const netCardInfoList& adapters, const QString& ip)
{
    const std::optional<quint32> camera = AddressCheck::parse(ip);
    if (!camera)
        return QString();
    for (const netCardInfoPtr& adapter : adapters) {
        const std::optional<quint32> own = AddressCheck::parse(adapter->ipAddress);
        const std::optional<quint32> mask =
            AddressCheck::parse(adapter->netmask.isEmpty() ? QString("255.255.255.0") : adapter->netmask);
        if (!own || !mask || !AddressCheck::sameNetwork(*own, *camera, *mask))
            continue;
        // A search from an adapter keeps the replies of its /24 only: a wider
        // network is searched on every adapter instead.
        return (*own >> 8) == (*camera >> 8) ? adapter->ipAddress : QString();
    }
    return QString();
}

void CliOperations::setSearchType(int mask)
{
    manager->setSearchType(mask);
    searchType = mask;
}

searchInfoList CliOperations::search(const QString& address, double seconds)
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "start search %s", address.toLatin1().constData());
    lastSearchError.clear();
    const bool progress = Terminal::isTerminal(Terminal::StandardError);
    SearchAsk ask;
    ask.address = address;
    ask.searchType = searchType;
    // Cut to whole milliseconds, at least 1: 2.5 s gives 2500, while 0.0004 s gives 0 and is
    // raised to 1.
    ask.durationMs = int(std::max<qint64>(1, qint64(seconds * 1000)));
    QPointer<SearchSubscription> run = backend->sessions()->join(ask);
    QEventLoop loop;
    searchInfoList devices;
    // The loop is the context object of these connections, so they end with it and no lambda runs
    // later on locals that are gone.
    connect(run, &SearchSubscription::progress, &loop,
            [progress](int percent) { showProgress(progress, percent); });
    connect(run, &SearchSubscription::finished, &loop, [&](const searchInfoList& found) {
        devices = found;
        loop.quit();
    });
    connect(run, &SearchSubscription::failed, &loop, [&](const QString& reason) {
        lastSearchError = reason;
        loop.quit();
    });
    loop.exec();
    clearProgress(progress);
    return devices;
}

searchInfoPtr CliOperations::checkSearch(const QString& mac, double seconds)
{
    const bool progress = Terminal::isTerminal(Terminal::StandardError);
    SettingsWriteFlow flow(backend);
    QEventLoop loop;
    searchInfoPtr now;
    connect(&flow, &SettingsWriteFlow::searchProgress, &loop,
            [progress](int percent) { showProgress(progress, percent); });
    lastSearchError.clear();
    // Does not quit the loop: the wait ends with checked alone, so a null result plus a reason
    // means that the search failed.
    connect(&flow, &SettingsWriteFlow::searchFailed, &loop,
            [this](const QString& reason) { lastSearchError = reason; });
    connect(&flow, &SettingsWriteFlow::checked, &loop, [&](const searchInfoPtr& found) {
        now = found;
        loop.quit();
    });
    flow.startCheckSearch(QString(), seconds, mac);
    loop.exec();
    clearProgress(progress);
    return now;
}

bool CliOperations::sendSettings(const searchInfo& camera, const SettingsRequest& request, QString* error,
                                 SettingsWriteFlow::Asked* askedOut)
{
    // The record of the window's settings form; with DHCP the addresses the
    // camera reports now are sent along, as the disabled entries are there.
    // A name the camera has now goes back as the bytes it sent.
    const bool keptName = request.keepName || request.name == camera.name;
    const QString name = keptName ? camera.name : request.name;
    IPCam_Utility_PC::Settings form;
    form.dhcp = request.dhcp;
    form.ip = IPCam_Utility_PC::octetsFromText(request.dhcp ? camera.ip : request.ip);
    form.mask = IPCam_Utility_PC::octetsFromText(request.dhcp ? camera.mask : request.mask);
    form.gateway = IPCam_Utility_PC::octetsFromText(request.dhcp ? camera.gateway : request.gateway);
    form.primaryDns = IPCam_Utility_PC::octetsFromText(request.dhcp ? camera.primaryDNS : request.dns1);
    form.secondaryDns = IPCam_Utility_PC::octetsFromText(request.dhcp ? camera.secondaryDNS : request.dns2);
    form.mac = camera.mac;
    form.deviceName = name;
    form.userId = request.user;
    form.password = request.password;
    // Only a kept name travels as raw bytes, since turning its text back into bytes need not give
    // what the camera sent; a new name goes by deviceName alone.
    if (keptName)
        form.deviceNameBytes = reportedNameBytes(camera);
    // Nothing that the record would cut or alter is sent.
    const QStringList problems = IPCam_Utility_PC::textProblems(form);
    if (!problems.isEmpty()) {
        *error = "The settings were not sent: " + problems.join(" ");
        return false;
    }
    IPCam_Utility_PC record = IPCam_Utility_PC::settingsWrite(form);
    // Taken now, because the record is zeroed below; the later check compares the camera's answer
    // with this.
    if (askedOut)
        *askedOut = SettingsWriteFlow::askedOf(form, record);

    SettingsWriteFlow flow(backend);
    QEventLoop loop;
    // Both signals end the loop; this flag tells a refusal from a wait that passed without one.
    bool refused = false;
    connect(&flow, &SettingsWriteFlow::refused, &loop, [&] {
        refused = true;
        loop.quit();
    });
    connect(&flow, &SettingsWriteFlow::written, &loop, &QEventLoop::quit);
    flow.start(record);
    memset(&record, 0, sizeof record); // no copy of the password lingers here
    loop.exec();
    if (refused) {
        *error = "Unauthorized";
        return false;
    }
    return true;
}

bool CliOperations::applySettings(const SettingsRequest& request, searchInfoPtr* result, QString* error)
{
    // search leaves its reason in lastSearchError, so a search that could not run is reported as
    // such, not as a missing camera.
    const searchInfoPtr camera = findByMac(search(request.searchAddress, request.searchSeconds), request.mac);
    if (!lastSearchError.isEmpty()) {
        *error = lastSearchError;
        return false;
    }
    if (!camera) {
        *error = "No camera with the MAC address " + request.mac + " answered the search.";
        return false;
    }
    return applySettingsTo(*camera, request, result, error);
}

bool CliOperations::applySettingsTo(const searchInfo& camera, const SettingsRequest& request,
                                    searchInfoPtr* result, QString* error)
{
    // This is the kind's number, not the mask given to setSearchType: number 0 is bit value 1
    // there.
    if (camera.searchType != 0) {
        *error = "The device " + request.mac + " does not take network settings.";
        return false;
    }
    SettingsWriteFlow::Asked asked;
    if (!sendSettings(camera, request, error, &asked))
        return false;

    // The flow's check, as the window runs it: every sender's reply (the
    // camera may have moved to another network), compared with what was asked.
    const bool progress = Terminal::isTerminal(Terminal::StandardError);
    SettingsWriteFlow flow(backend);
    QEventLoop loop;
    searchInfoPtr now;
    bool asAsked = false;
    lastSearchError.clear();
    connect(&flow, &SettingsWriteFlow::searchProgress, &loop,
            [progress](int percent) { showProgress(progress, percent); });
    connect(&flow, &SettingsWriteFlow::searchFailed, &loop,
            [this](const QString& reason) { lastSearchError = reason; });
    connect(&flow, &SettingsWriteFlow::verified, &loop, [&](const searchInfoPtr& found, bool matches) {
        now = found;
        asAsked = matches;
        loop.quit();
    });
    flow.startCheck(QString(), request.searchSeconds, asked);
    loop.exec();
    clearProgress(progress);
    // A reason counts only when no camera was found; a camera that answered is judged by its
    // settings even if a failure was noted.
    if (!now && !lastSearchError.isEmpty()) {
        *error = lastSearchError;
        return false;
    }
    if (!now) {
        *error = "The camera " + request.mac + " did not answer after the change.";
        return false;
    }
    *result = now;
    // By now *result is set, so on this failure, unlike the earlier ones, the caller can show what
    // the camera reports.
    if (!asAsked) {
        *error = "The camera " + request.mac + " answers, but not with the requested settings.";
        return false;
    }
    return true;
}

PowerOutcome CliOperations::powerOn(const QString& ip, const QString& mac, double seconds)
{
    PowerOnFlow flow(backend, nullptr, kPowerPollMs);
    QEventLoop loop;
    PowerOutcome outcome = PowerOutcome::NoAnswer;
    connect(&flow, &PowerOnFlow::finished, &loop, [&](PowerOutcome result) {
        outcome = result;
        loop.quit();
    });
    // Success only for what was seen: after a Wake-on-LAN the camera must answer on.
    if (!flow.start(ip, mac, int(seconds * 1000), true))
        return PowerOutcome::BindFailed;
    // If the flow already ended inside start, its quit came before exec and would be lost;
    // entering the loop then would wait forever.
    if (flow.isRunning())
        loop.exec();
    return outcome;
}
