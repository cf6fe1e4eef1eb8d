/*
 * Follows a power request to its outcome. start() hands it to the backend, whose signals come back
 * through answer() and wakeOnLanSent(); finish() stops both timers before it reports. `running`
 * makes signals that arrive after the end harmless to the outcome, and `woken` decides how a later
 * answer or a timeout is read.
 */
#include "poweronflow.h"

#include "search/searchbackend.h"
#include "search/viscastatus.h"

PowerOnFlow::PowerOnFlow(SearchBackend* backend, QObject* parent, int pollMs)
    : QObject(parent), backend(backend ? backend : new SearchManagerBackend(this))
{
    poll.setInterval(pollMs);
    // The parameter `backend` hides the member and may be null, hence this->backend.
    connect(&poll, &QTimer::timeout, this, [this] { this->backend->inquirePowerStatus(ip); });
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, this,
            [this] { finish(woken ? PowerOutcome::NotOnAfterWakeOnLan : PowerOutcome::NoAnswer); });
    connect(this->backend, &SearchBackend::viscaStatus, this, &PowerOnFlow::answer);
    connect(this->backend, &SearchBackend::wakeOnLanSent, this, &PowerOnFlow::wakeOnLanSent);
}

bool PowerOnFlow::start(const QString& cameraIp, const QString& mac, int timeoutMs, bool confirm)
{
    poll.stop();
    deadline.stop();
    ip = cameraIp;
    confirmWake = confirm;
    woken = false;
    // Set before the call: an empty address wakes the camera within it.
    running = true;
    if (backend->setWakeOnLen(cameraIp, mac) != 0) {
        finish(PowerOutcome::BindFailed);
        return false;
    }
    // The call above may already have ended the request; a deadline started then would report a
    // second outcome.
    if (running && timeoutMs >= 0)
        deadline.start(timeoutMs);
    return true;
}

void PowerOnFlow::answer(int status)
{
    emit viscaStatus(status);
    if (!running || (status != ViscaStatus::AlreadyOn && status != ViscaStatus::CommandCompleted))
        return;
    finish(woken                              ? PowerOutcome::WokenByWakeOnLan
           : status == ViscaStatus::AlreadyOn ? PowerOutcome::On
                                              : PowerOutcome::SwitchedOn);
}

void PowerOnFlow::wakeOnLanSent()
{
    if (!running)
        return;
    woken = true;
    if (!confirmWake) {
        finish(PowerOutcome::WakeOnLanSent);
        return;
    }
    // The first question goes out at once, the next after one interval. The deadline set in
    // start() runs on and is not extended.
    poll.start();
    backend->inquirePowerStatus(ip);
}

void PowerOnFlow::finish(PowerOutcome outcome)
{
    poll.stop();
    deadline.stop();
    running = false;
    emit finished(outcome);
}
