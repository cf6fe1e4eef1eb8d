#include "clioperations.h"

#include "cliargs.h"
#include "log/camlinqlog.h"
#include "search/searchbackend.h"
#include "search/searchmanager.h"
#include "search/settingswriteflow.h"
#include "terminal.h"
#include "utility/addresscheck.h"
#include "utility/ipcam_utility_pc.h"

#include <QElapsedTimer>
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
    manager->setSearchType(SearchManager::SearchUtility);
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
}

void CliOperations::wait(double seconds)
{
    const bool progress = Terminal::isTerminal(Terminal::StandardError);
    QElapsedTimer clock;
    clock.start();
    const qint64 total = qint64(seconds * 1000);
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(100);
    connect(&tick, &QTimer::timeout, &loop, [&] {
        showProgress(progress, int(std::min<qint64>(100, clock.elapsed() * 100 / total)));
        if (clock.elapsed() >= total)
            loop.quit();
    });
    tick.start();
    loop.exec();
    clearProgress(progress);
}

searchInfoList CliOperations::search(const QString& address, double seconds, QString* error)
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "start search %s", address.toLatin1().constData());
    backend->startSearch(address);
    if (error && backend->searchSocketCount() == 0) {
        *error = "the search could not run: no socket could be bound to UDP port 8000";
        backend->querySearchList(); // ends the search
        return {};
    }
    wait(seconds);
    return backend->querySearchList();
}

searchInfoPtr CliOperations::checkSearch(const QString& mac, double seconds)
{
    const bool progress = Terminal::isTerminal(Terminal::StandardError);
    SettingsWriteFlow flow(backend);
    QEventLoop loop;
    searchInfoPtr now;
    connect(&flow, &SettingsWriteFlow::searchProgress, &loop,
            [progress](int percent) { showProgress(progress, percent); });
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
                                 QString* sentNameOut)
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
    if (keptName)
        form.deviceNameBytes = reportedNameBytes(camera);
    // Nothing that the record would cut or alter is sent.
    const QStringList problems = IPCam_Utility_PC::textProblems(form);
    if (!problems.isEmpty()) {
        *error = "The settings were not sent: " + problems.join(" ");
        return false;
    }
    IPCam_Utility_PC record = IPCam_Utility_PC::settingsWrite(form);
    if (sentNameOut)
        *sentNameOut = name;

    SettingsWriteFlow flow(backend);
    QEventLoop loop;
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
    const searchInfoPtr camera = findByMac(search(request.searchAddress, request.searchSeconds), request.mac);
    if (!camera) {
        *error = "No camera with the MAC address " + request.mac + " answered the search.";
        return false;
    }
    return applySettingsTo(*camera, request, result, error);
}

bool CliOperations::applySettingsTo(const searchInfo& camera, const SettingsRequest& request,
                                    searchInfoPtr* result, QString* error)
{
    if (camera.searchType != 0) {
        *error = "The device " + request.mac + " does not take network settings.";
        return false;
    }
    QString sentName;
    if (!sendSettings(camera, request, error, &sentName))
        return false;
    // The bytes that went out: the kept name's own, else the typed name in Latin-1.
    const QByteArray sentBytes = sentName == camera.name ? reportedNameBytes(camera) : sentName.toLatin1();

    const searchInfoPtr now = checkSearch(request.mac, request.searchSeconds);
    if (!now) {
        *error = "The camera " + request.mac + " did not answer after the change.";
        return false;
    }
    const bool matches = request.dhcp
                             ? now->isDHCP
                             : !now->isDHCP && now->ip == request.ip && now->mask == request.mask &&
                                   now->gateway == request.gateway && now->primaryDNS == request.dns1 &&
                                   now->secondaryDNS == request.dns2;
    *result = now;
    // A camera may hand back the bytes it was given, or the same name in its own encoding.
    const bool nameMatches = now->name == sentName || reportedNameBytes(*now) == sentBytes;
    if (!matches || !nameMatches) {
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
    if (flow.isRunning())
        loop.exec();
    return outcome;
}
