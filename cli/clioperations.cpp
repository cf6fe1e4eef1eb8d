#include "clioperations.h"

#include "cliargs.h"
#include "log/camlinqlog.h"
#include "search/searchmanager.h"
#include "search/viscastatus.h"
#include "terminal.h"
#include "utility/ipcam_utility_pc.h"
#include "visca/viscaoipcontrol.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace
{
// Settings write: how long a refusal may take, as in the window.
constexpr int kRefusalWaitMs = 5000;
// After Wake-on-LAN: how often the booting camera is asked for its power state.
constexpr int kPowerPollMs = 1000;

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
    case PowerOutcome::BindFailed:
        return "bind failed";
    case PowerOutcome::NotOnAfterWakeOnLan:
        return "Wake-on-LAN sent, but the camera did not answer as on";
    case PowerOutcome::NoAnswer:
        break;
    }
    return "no answer";
}

CliOperations::CliOperations() : manager(SearchManager::acquireSearchManager())
{
    manager->setSearchType(SearchManager::SearchUtility);
}

netCardInfoList CliOperations::adapters()
{
    return manager->queryNetCardList();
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
        if (progress)
            fprintf(stderr, "\rSearching... %3d%%",
                    int(std::min<qint64>(100, clock.elapsed() * 100 / total)));
        if (clock.elapsed() >= total)
            loop.quit();
    });
    tick.start();
    loop.exec();
    if (progress)
        fprintf(stderr, "\r%20s\r", "");
}

searchInfoList CliOperations::search(const QString& address, double seconds)
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "start search %s", address.toLatin1().constData());
    manager->startSearch(address);
    wait(seconds);
    return manager->querySearchList();
}

bool CliOperations::sendSettings(const searchInfo& camera, const SettingsRequest& request, QString* error,
                                 QString* sentNameOut)
{
    // The record of the window's settings form; with DHCP the addresses the
    // camera reports now are sent along, as the disabled entries are there.
    const QString name = request.keepName ? camera.name : request.name;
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
    IPCam_Utility_PC record = IPCam_Utility_PC::settingsWrite(form);
    // The camera keeps what went out, not what was asked: Latin-1 with "?"
    // for other characters, cut to the field.
    const QString sentName =
        QString::fromLatin1(record.deviceName, int(strnlen(record.deviceName, sizeof record.deviceName)));
    if (sentNameOut)
        *sentNameOut = sentName;

    int refusals = 0;
    const QMetaObject::Connection refused =
        connect(manager, &SearchManager::emitUtilitySettingFail, this, [&refusals](int) { ++refusals; });
    manager->sendSetting(record);
    memset(&record, 0, sizeof record); // no copy of the password lingers here

    QEventLoop loop;
    QTimer::singleShot(kRefusalWaitMs, &loop, &QEventLoop::quit);
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (refusals)
            loop.quit();
    });
    poll.start(50);
    loop.exec();
    disconnect(refused);
    if (refusals) {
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

    // The camera may have moved to another network: take every sender's reply.
    const searchInfoPtr now = findByMac(search(QString(), request.searchSeconds), request.mac);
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
    if (!matches || now->name != sentName) {
        *error = "The camera " + request.mac + " answers, but not with the requested settings.";
        return false;
    }
    return true;
}

PowerOutcome CliOperations::powerOn(const QString& ip, const QString& mac, double seconds)
{
    QEventLoop loop;
    bool wakeOnLanSent = false;
    PowerOutcome outcome = PowerOutcome::NoAnswer;
    ViscaOipControl* visca = ViscaOipControl::acquireViscaOipControl();
    QTimer poll;
    poll.setInterval(kPowerPollMs);
    // The manager answers each power reply: "on" as AlreadyOn, standby is switched on (CommandCompleted).
    connect(&poll, &QTimer::timeout, &loop, [&] { visca->viscaOipControlInquiryCmdPowerStatus(ip); });
    connect(manager, &SearchManager::emitViscaStatus, &loop, [&](int status) {
        if (status != ViscaStatus::AlreadyOn && status != ViscaStatus::CommandCompleted)
            return;
        outcome = wakeOnLanSent                      ? PowerOutcome::WokenByWakeOnLan
                  : status == ViscaStatus::AlreadyOn ? PowerOutcome::On
                                                     : PowerOutcome::SwitchedOn;
        loop.quit();
    });
    connect(manager, &SearchManager::wakeOnLanSent, &loop, [&] {
        wakeOnLanSent = true;
        outcome = PowerOutcome::NotOnAfterWakeOnLan;
        poll.start();
        visca->viscaOipControlInquiryCmdPowerStatus(ip);
    });
    if (manager->setWakeOnLen(ip, mac) != 0) {
        ViscaOipControl::release();
        return PowerOutcome::BindFailed;
    }
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    ViscaOipControl::release();
    return outcome;
}
