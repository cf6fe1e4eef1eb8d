/*
 * Runs a settings write as two timed phases: start() sends the record and counts ticks while a
 * refusal may arrive, and startCheckSearch() searches for a set time and then looks a MAC up in
 * the list. Both phases call abort() first and share the running flag, so beginning one ends the
 * other. Outcomes leave as signals.
 */
#include "settingswriteflow.h"

#include "log/camlinqlog.h"
#include "search/searchbackend.h"

#include <algorithm>
#include <cstring>

SettingsWriteFlow::SettingsWriteFlow(SearchBackend* backend, QObject* parent, int tickMs)
    : QObject(parent), backend(backend ? backend : new SearchManagerBackend(this))
{
    tickTimer.setInterval(tickMs);
    tickTimer.setSingleShot(true);
    connect(&tickTimer, &QTimer::timeout, this, &SettingsWriteFlow::tick);
    searchTimer.setInterval(tickMs);
    connect(&searchTimer, &QTimer::timeout, this, &SettingsWriteFlow::searchTick);
    // A refusal that arrives outside a check is kept until the next start(), which clears it.
    connect(this->backend, &SearchBackend::settingFailed, this, [this](int fail) { failCase = fail; });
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
    tickTimer.start();
}

void SettingsWriteFlow::abort()
{
    tickTimer.stop();
    searchTimer.stop();
    running = false;
    progressValue = 0;
}

void SettingsWriteFlow::tick()
{
    progressValue += progressStep;
    emit progressChanged(progressValue);
    // A slot on progressChanged may call abort(); going on would then rearm the timer of an ended
    // check.
    if (!running) // the receiver ended the check
        return;
    // Steps of 2 give 98 on tick 49, which rearms the single-shot timer; tick 50 gives 100 and
    // ends the check.
    if (progressValue <= 99) {
        if (failCase == 1) {
            running = false;
            progressValue = 0;
            emit refused();
            return;
        }
        tickTimer.start();
        return;
    }
    running = false;
    progressValue = 0;
    emit written();
}

void SettingsWriteFlow::startCheckSearch(const QString& ipAddress, double seconds, const QString& mac)
{
    abort();
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "start search %s", ipAddress.toLatin1().constData());
    checkMac = mac;
    // At least 1 ms, because searchTick() divides by it; 0.5 seconds gives 500.
    searchMs = std::max<qint64>(1, qint64(seconds * 1000));
    running = true;
    backend->startSearch(ipAddress);
    searchClock.start();
    searchTimer.start();
}

void SettingsWriteFlow::searchTick()
{
    const qint64 elapsed = searchClock.elapsed();
    emit searchProgress(int(std::min<qint64>(100, elapsed * 100 / searchMs)));
    if (!running || elapsed < searchMs)
        return;
    searchTimer.stop();
    running = false;
    searchInfoPtr now;
    // The first row with the MAC wins, whatever its address; without one, now stays null.
    for (const searchInfoPtr& device : backend->querySearchList())
        if (device->mac.compare(checkMac, Qt::CaseInsensitive) == 0) {
            now = device;
            break;
        }
    emit checked(now);
}
