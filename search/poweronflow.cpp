/*
 * Takes one camera from a power inquiry to a single finished() outcome. An answer of "on" ends the
 * request, standby leads to a power-on command, and silence until answerTimer fires leads to
 * Wake-on-LAN, optionally followed by polling. Answers and the Wake-on-LAN notice arrive as
 * backend signals and are checked against running, step, ip and expectedSeq before they move the
 * request on. The flag woken is kept to the end, because it decides which outcome the same answer
 * or time-out is reported as.
 */
#include "poweronflow.h"

#include "log/camlinqlog.h"
#include "log/logtext.h"
#include "search/searchbackend.h"
#include "search/viscastatus.h"
#include "visca/wakeonlansender.h"

namespace
{
// Shared by the flows of the process and incremented before use, so the first request gets 1 and
// an id of 0 means that no request was started yet.
quint64 nextRequestId = 0;

// Addresses come from the page or the command line: bounded in the log.
QByteArray logged(const QString& value)
{
    // The cut to 64 UTF-16 units comes before the escaping, so the logged text can be longer than
    // 64 where characters are escaped.
    return LogText::escaped(value.left(64));
}
} // namespace

PowerOnFlow::PowerOnFlow(SearchBackend* backend, QObject* parent, int pollMs, int answerMs)
    : QObject(parent), backend(backend ? backend : new SearchManagerBackend(this))
{
    answerTimer.setSingleShot(true);
    answerTimer.setInterval(answerMs);
    // A coarse timer may fire 5 % early; the camera gets its full time.
    answerTimer.setTimerType(Qt::PreciseTimer);
    connect(&answerTimer, &QTimer::timeout, this, &PowerOnFlow::viscaControlTimeout);
    // Unlike the other two timers, poll repeats: it sends a fresh inquiry at each interval until
    // the flow stops it.
    poll.setInterval(pollMs);
    connect(&poll, &QTimer::timeout, this, &PowerOnFlow::inquire);
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, this,
            [this] { finish(woken ? PowerOutcome::NotOnAfterWakeOnLan : PowerOutcome::NoAnswer); });
    connect(this->backend, &SearchBackend::viscaAnswer, this, &PowerOnFlow::receiveAnswer);
    connect(this->backend, &SearchBackend::wakeOnLanSent, this, &PowerOnFlow::wakeOnLanSent);
}

QString PowerOnFlow::normalizedMac(const QString& text)
{
    return WakeOnLanSender::normalizedMac(text);
}

bool PowerOnFlow::start(const QString& cameraIp, const QString& cameraMac, int timeoutMs, bool confirm)
{
    // A request still running is dropped here without a finished() of its own; stopping its timers
    // keeps them from firing into the new request.
    answerTimer.stop();
    poll.stop();
    deadline.stop();
    id = ++nextRequestId;
    ip = cameraIp;
    mac = WakeOnLanSender::normalizedMac(cameraMac);
    confirmWake = confirm;
    woken = false;
    seqValid = false;
    running = true;
    // The deadline spans the whole request, Wake-on-LAN and polling included, while answerTimer
    // bounds a single step. With a negative limit, polling after a confirmed wake goes on until
    // the camera answers.
    if (timeoutMs >= 0)
        deadline.start(timeoutMs);
    if (ip.isEmpty()) {
        // No address to ask: wake it at once.
        wake();
        // True even if wake() has already ended the request with WakeOnLanFailed: finished() can
        // be emitted before start() returns, so callers connect to it first.
        return true;
    }
    if (backend->checkViscaStatus() != 0) {
        finish(PowerOutcome::BindFailed);
        return false;
    }
    step = Step::Inquiring;
    inquire();
    // Started even when the inquiry could not be sent: seqValid is then false, no answer matches,
    // and the time-out leads on to Wake-on-LAN.
    answerTimer.start();
    return true;
}

void PowerOnFlow::inquire()
{
    // Each inquiry replaces expectedSeq. If message 7 is unanswered when message 8 goes out, a
    // later answer to 7 is ignored.
    unsigned int seq = 0;
    seqValid = backend->inquirePowerStatus(ip, &seq) == 0;
    expectedSeq = seq;
}

void PowerOnFlow::receiveAnswer(const QString& fromIp, unsigned int seq, int answer)
{
    // Only this request's camera and its latest message: another request's
    // answer, or a stale one, is not about this request.
    if (!running || !seqValid || fromIp != ip || seq != expectedSeq)
        return;
    switch (answer) {
    case ViscaAnswer::PowerOn:
    case ViscaAnswer::Standby:
        // Once the power-on command is out, only its completion counts; a power state no longer
        // changes the step.
        if (step != Step::SwitchingOn)
            receiveViscaOnlineState(answer);
        break;
    case ViscaAnswer::Completed:
        if (step == Step::SwitchingOn)
            receiveViscaCmdCompleted();
        break;
    case ViscaAnswer::Error:
        // An error tells nothing about the power state: the camera is taken
        // as not answering (the time-out and Wake-on-LAN follow).
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "VISCA error answer from %s: no power state (request %llu)",
                         logged(fromIp).constData(), static_cast<unsigned long long>(id));
        break;
    default:
        break;
    }
}

// Handles an answered power state, also a late one that comes after Wake-on-LAN has begun. Standby
// starts the power-on step, and on ends the request.
void PowerOnFlow::receiveViscaOnlineState(int mode)
{
    answerTimer.stop();
    QString status;
    if (mode == ViscaAnswer::Standby)
        status = "DEVICE_STATUS_STANDBY";
    else if (mode == ViscaAnswer::PowerOn)
        status = "DEVICE_STATUS_ON";
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "%s",
                     QString("Get VISCA: IP=[%1], status=[%2]").arg(ip, status).toUtf8().constData());
    if (mode == ViscaAnswer::Standby) {
        // Another poll would overwrite expectedSeq, and the completion of the power-on would then
        // no longer match.
        poll.stop();
        step = Step::SwitchingOn;
        unsigned int seq = 0;
        seqValid = backend->sendPowerOn(ip, &seq) == 0;
        expectedSeq = seq;
        // A power-on whose completion never comes must not hold the request.
        answerTimer.start();
        return;
    }
    emit viscaStatus(ViscaStatus::AlreadyOn);
    finish(woken ? PowerOutcome::WokenByWakeOnLan : PowerOutcome::On);
}

void PowerOnFlow::receiveViscaCmdCompleted()
{
    answerTimer.stop();
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Recive visca cmd completed.");
    emit viscaStatus(ViscaStatus::CommandCompleted);
    finish(woken ? PowerOutcome::WokenByWakeOnLan : PowerOutcome::SwitchedOn);
}

// The answer time ran out. In the power-on step this ends the request; in the inquiry step the
// camera counts as unreachable and is woken.
void PowerOnFlow::viscaControlTimeout()
{
    if (step == Step::SwitchingOn) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Power-on of %s not completed in time (request %llu)",
                         logged(ip).constData(), static_cast<unsigned long long>(id));
        finish(woken ? PowerOutcome::NotOnAfterWakeOnLan : PowerOutcome::NoAnswer);
        return;
    }
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Send visca control timeout.");
    wake();
}

void PowerOnFlow::wake()
{
    // The inquiry stays answerable: a late answer is still handled.
    if (mac.isEmpty() || backend->controlWOL(mac) != 0) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "No MAC address to wake the camera at %s by Wake-on-LAN",
                         logged(ip).constData());
        finish(PowerOutcome::WakeOnLanFailed);
        return;
    }
    step = Step::Waking;
    woken = true;
}

// The backend's signal reaches every flow connected to it, so the step and the MAC decide whether
// it concerns this one. Without an address there is nobody to ask, so such a request ends here
// even if confirmation was wanted.
void PowerOnFlow::wakeOnLanSent(const QString& wokenMac)
{
    if (!running || step != Step::Waking || wokenMac.compare(mac, Qt::CaseInsensitive) != 0)
        return;
    if (!confirmWake || ip.isEmpty()) {
        finish(PowerOutcome::WakeOnLanSent);
        return;
    }
    step = Step::Confirming;
    poll.start();
    inquire();
}

// The one way a request ends with an outcome. The state is cleared before the signal goes out, so
// a slot may call start() on this flow at once and its new request is not wiped afterwards.
void PowerOnFlow::finish(PowerOutcome outcome)
{
    answerTimer.stop();
    poll.stop();
    deadline.stop();
    step = Step::Idle;
    seqValid = false;
    running = false;
    emit finished(outcome);
}
