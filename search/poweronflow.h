#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class SearchBackend;

enum class PowerOutcome {
    On,                  // answered "on": nothing was sent
    SwitchedOn,          // was in standby and completed the power-on
    WokenByWakeOnLan,    // did not answer, was woken and then answered on
    WakeOnLanSent,       // did not answer; Wake-on-LAN went out, not confirmed
    BindFailed,          // the power request's sockets could not be bound
    NoAnswer,            // nothing within the time
    NotOnAfterWakeOnLan, // woken, but never answered on within the time
};

// A power-on as the window's page and camlinq-cli ask for it: the search
// manager's flow (VISCA power inquiry, power-on from standby, Wake-on-LAN
// when the camera does not answer in 10 s), followed to its outcome.
class PowerOnFlow : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultPollMs = 1000;

    // `backend` (not owned, outlives the flow): null for the search manager's.
    // `pollMs`: after a Wake-on-LAN, how often the booting camera is asked
    // for its power state (a clock of the flow's own for now).
    explicit PowerOnFlow(SearchBackend* backend, QObject* parent = nullptr, int pollMs = defaultPollMs);

    // Starts a request; false (and finished(BindFailed)) when it could not be
    // sent. `timeoutMs` < 0: no time limit. `confirmWake`: after a
    // Wake-on-LAN, keep asking until the camera answers on (WokenByWakeOnLan)
    // rather than ending with WakeOnLanSent. A request running is replaced.
    bool start(const QString& ip, const QString& mac, int timeoutMs = -1, bool confirmWake = false);
    bool isRunning() const { return running; }

signals:
    // Every power answer the backend reports (ViscaStatus values), running
    // or not: the search manager does not tell one camera's answer from another's.
    void viscaStatus(int status);
    void finished(PowerOutcome outcome);

private:
    void answer(int status);
    void wakeOnLanSent();
    void finish(PowerOutcome outcome);

    SearchBackend* backend;
    QString ip;
    QTimer poll;
    QTimer deadline;
    bool running = false;
    bool confirmWake = false;
    bool woken = false;
};
