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
    WakeOnLanFailed,     // did not answer, and there is no MAC to wake it by
};

// One power-on request, followed to its outcome: the VISCA power inquiry,
// the power-on of a camera in standby, Wake-on-LAN when the camera does not
// answer within 10 s (or no address is given). It owns the whole state
// machine of its request and takes only the answers of its own camera and
// sequence numbers, so requests running at once never read each other's answers.
class PowerOnFlow : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultPollMs = 1000;
    static constexpr int defaultAnswerMs = 10000;

    // `backend` (not owned, outlives the flow): null for the search manager's.
    // `pollMs`: after a Wake-on-LAN, how often the booting camera is asked
    // for its power state. `answerMs`: how long the camera has to answer the
    // inquiry (and to complete the power-on) before the next step.
    explicit PowerOnFlow(SearchBackend* backend, QObject* parent = nullptr, int pollMs = defaultPollMs,
                         int answerMs = defaultAnswerMs);

    // Starts a request; false (and finished(BindFailed)) when it could not be
    // sent. `mac` may use ":" or "-"; it matters only for Wake-on-LAN.
    // `timeoutMs` < 0: no time limit. `confirmWake`: after a Wake-on-LAN,
    // keep asking until the camera answers on (WokenByWakeOnLan) rather than
    // ending with WakeOnLanSent. A request running is replaced.
    bool start(const QString& ip, const QString& mac, int timeoutMs = -1, bool confirmWake = false);
    bool isRunning() const { return running; }
    // Tells this request from the others in the log and to its requester.
    quint64 requestId() const { return id; }
    // A MAC as the flow takes it (":" or "-" separated) in ":" form; empty when it is none.
    static QString normalizedMac(const QString& mac);
    QString cameraIp() const { return ip; }

signals:
    // This request's power answers (ViscaStatus values): on, command completed.
    void viscaStatus(int status);
    void finished(PowerOutcome outcome);

private:
    enum class Step { Idle, Inquiring, SwitchingOn, Waking, Confirming };

    void receiveAnswer(const QString& fromIp, unsigned int seq, int answer);
    void receiveViscaOnlineState(int mode);
    void receiveViscaCmdCompleted();
    void viscaControlTimeout();
    void wakeOnLanSent(const QString& wokenMac);
    void wake();
    void inquire();
    void finish(PowerOutcome outcome);

    SearchBackend* backend;
    quint64 id = 0;
    QString ip;
    QString mac; // ":" separated, empty when none was given or it is not a MAC
    Step step = Step::Idle;
    unsigned int expectedSeq = 0;
    bool seqValid = false;
    QTimer answerTimer;
    QTimer poll;
    QTimer deadline;
    bool running = false;
    bool confirmWake = false;
    bool woken = false;
};
