/*
 * Sends a settings record to a camera, listens for a refusal, and in a separate step searches for
 * that camera to compare what it now reports with what was asked. Both steps run as subscriptions
 * on the backend's shared search session, which drives them by its ticks. They share the running
 * flag and the progress value, and each start aborts whatever was under way, so one step runs at a
 * time.
 */
#include "settingswriteflow.h"

#include "log/camlinqlog.h"
#include "search/searchbackend.h"
#include "search/searchsession.h"

#include <algorithm>
#include <cstring>

namespace
{
// The refusal window: 50 ticks, the progress rising by 2 each.
constexpr int refusalTicks = 100 / SettingsWriteFlow::progressStep;
} // namespace

SettingsWriteFlow::SettingsWriteFlow(SearchBackend* backend, QObject* parent, int tickMs)
    : QObject(parent), backend(backend ? backend : new SearchManagerBackend(this)), tickMs(tickMs)
{
    // A refusal that arrives outside a check is kept until the next start(), which clears it.
    connect(this->backend, &SearchBackend::settingFailed, this, [this](int fail) { failCase = fail; });
}

// The session owns the subscriptions, so without this an open window or check would run on after
// the flow is gone.
SettingsWriteFlow::~SettingsWriteFlow()
{
    abort();
}

// Disconnects before cancelling, so nothing from the old subscription reaches this flow again. A
// null pointer is fine.
void SettingsWriteFlow::drop(QPointer<SearchSubscription>& subscription)
{
    if (subscription) {
        disconnect(subscription, nullptr, this, nullptr);
        subscription->cancel();
    }
    subscription = nullptr;
}

void SettingsWriteFlow::start(const IPCam_Utility_PC& record)
{
    abort();
    IPCam_Utility_PC copy = record;
    backend->sendSetting(copy);
    memset(&copy, 0, sizeof copy); // no copy of the password lingers here
    failCase = 0;
    progressValue = 0;
    running = true;
    // The sockets the record went out on stay open until the window has run,
    // whoever reads a list meanwhile.
    refusalWindow = backend->sessions()->hold(refusalTicks * tickMs, tickMs);
    connect(refusalWindow, &SearchSubscription::progress, this, &SettingsWriteFlow::holdProgress);
    connect(refusalWindow, &SearchSubscription::finished, this, [this] {
        refusalWindow = nullptr;
        if (!running)
            return;
        running = false;
        progressValue = 0;
        emit written();
    });
}

void SettingsWriteFlow::abort()
{
    drop(refusalWindow);
    drop(checkSearch);
    running = false;
    progressValue = 0;
}

void SettingsWriteFlow::holdProgress(int percent)
{
    progressValue = percent;
    emit progressChanged(progressValue);
    if (!running) // the receiver ended the check
        return;
    // With 50 ticks the percentage is 2 per tick: a refusal is acted on up to tick 49 (98), while
    // tick 50 (100) leads to written(). Dropping the window inside its own progress signal marks
    // it done, so the session sends no finished() for it.
    if (progressValue <= 99 && failCase == 1) {
        drop(refusalWindow);
        running = false;
        progressValue = 0;
        emit refused();
    }
}

// Addresses come from the form as dotted text; the name comes from the record, where strnlen stops
// at the field's end if no zero byte terminates it.
SettingsWriteFlow::Asked SettingsWriteFlow::askedOf(const IPCam_Utility_PC::Settings& form,
                                                    const IPCam_Utility_PC& record)
{
    auto dotted = [](const std::array<unsigned char, 4>& o) {
        return QString("%1.%2.%3.%4").arg(o[0]).arg(o[1]).arg(o[2]).arg(o[3]);
    };
    Asked asked;
    asked.mac = form.mac;
    asked.dhcp = form.dhcp;
    asked.ip = dotted(form.ip);
    asked.mask = dotted(form.mask);
    asked.gateway = dotted(form.gateway);
    asked.dns1 = dotted(form.primaryDns);
    asked.dns2 = dotted(form.secondaryDns);
    // The camera keeps what went out, not what was typed.
    asked.nameBytes =
        QByteArray(record.deviceName, int(strnlen(record.deviceName, sizeof record.deviceName)));
    asked.name = QString::fromLatin1(asked.nameBytes);
    return asked;
}

bool SettingsWriteFlow::answersAsAsked(const searchInfo& now, const Asked& asked)
{
    // With DHCP only the flag is compared, since the server hands out the addresses.
    const bool addresses = asked.dhcp ? now.isDHCP
                                      : !now.isDHCP && now.ip == asked.ip && now.mask == asked.mask &&
                                            now.gateway == asked.gateway && now.primaryDNS == asked.dns1 &&
                                            now.secondaryDNS == asked.dns2;
    // A camera may hand back the bytes it was given, or the same name in its own encoding.
    return addresses && (now.name == asked.name || reportedNameBytes(now) == asked.nameBytes);
}

void SettingsWriteFlow::startCheck(const QString& ipAddress, double seconds, const Asked& asked)
{
    startCheckSearch(ipAddress, seconds, asked.mac);
    // Set after startCheckSearch(), which clears it; the session delivers results from timers, so
    // none comes before this line.
    checkAsked = asked;
}

void SettingsWriteFlow::startCheckSearch(const QString& ipAddress, double seconds, const QString& mac)
{
    abort();
    checkAsked.reset();
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "start search %s", ipAddress.toLatin1().constData());
    checkMac = mac;
    running = true;
    SearchAsk ask;
    ask.address = ipAddress;
    ask.searchType = 1; // settings are a utility camera's
    // 2.5 seconds become 2500 ms; the subscription raises anything shorter than one tick to a full
    // tick.
    ask.durationMs = int(std::max<qint64>(1, qint64(seconds * 1000)));
    ask.tickMs = tickMs;
    checkSearch = backend->sessions()->join(ask);
    connect(checkSearch, &SearchSubscription::progress, this, &SettingsWriteFlow::searchProgress);
    auto done = [this](const searchInfoList& devices) {
        checkSearch = nullptr;
        running = false;
        searchInfoPtr now;
        for (const searchInfoPtr& device : devices)
            if (device->mac.compare(checkMac, Qt::CaseInsensitive) == 0) {
                now = device;
                break;
            }
        // Taken and cleared before checked() goes out, because a receiver may start another check
        // there and set a new value.
        const std::optional<Asked> asked = checkAsked;
        checkAsked.reset();
        emit checked(now);
        if (asked)
            emit verified(now, now && answersAsAsked(*now, *asked));
    };
    connect(checkSearch, &SearchSubscription::finished, this, done);
    // A failed search also ends through done(): with no devices, checked() carries a null pointer
    // and verified(), if due, reports false.
    connect(checkSearch, &SearchSubscription::failed, this, [this, done](const QString& reason) {
        emit searchFailed(reason);
        done({});
    });
}
