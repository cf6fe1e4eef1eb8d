/*
 * Schedules power-on flows so that one camera has one request at a time, whichever pages ask. A
 * request joins a running or waiting one with the same key, starts a flow, queues, or is refused.
 * Status signals of a flow are turned into reply texts for the pages joined to it; its finished
 * signal frees the slot and lets the queue move on. The count of running flows and the table of
 * active requests change together.
 */
#include "pagepowerrequests.h"

#include "log/camlinqlog.h"
#include "search/poweronflow.h"
#include "search/viscastatus.h"
#include "web/webanalytic.h"
#include "web/webcodes.h"

// The header's default for answerMs is the literal 10000; if the flow's own value changes, the
// build stops here until both agree.
static_assert(PowerOnFlow::defaultAnswerMs == 10000, "the default answer time of the header");

PagePowerRequests::PagePowerRequests(SearchBackend* backend, QObject* parent, int maxRunning, int maxQueued,
                                     int answerMs)
    : QObject(parent), backend(backend), maxRunning(maxRunning), maxQueued(maxQueued), answerMs(answerMs)
{
}

QString PagePowerRequests::busyText()
{
    return WebAnalytic::errorMessageText(
        "Too many power requests at once: this one was not started. Ask again when the running ones have "
        "finished.");
}

QString PagePowerRequests::wakeOnLanFailedText()
{
    return WebAnalytic::errorMessageText(
        "Wake-on-LAN failed: the camera did not answer and there is no MAC address to wake it by.");
}

QString PagePowerRequests::keyOf(const QString& ip, const QString& mac)
{
    // One camera, one request: two flows for one address would share its
    // sequence numbers and read each other's answers.
    if (!ip.isEmpty())
        return "ip:" + ip;
    // Lower case makes two spellings of one MAC share a key. A text that normalizes to nothing is
    // used as it came, cut to 64 characters so the key stays short.
    const QString normalized = PowerOnFlow::normalizedMac(mac).toLower();
    return "mac:" + (normalized.isEmpty() ? mac.left(64) : normalized);
}

void PagePowerRequests::request(const QString& ip, const QString& mac, const Answer& answer)
{
    const QString key = keyOf(ip, mac);
    auto joined = active.find(key);
    if (joined != active.end()) {
        // The first asker counts too: 32 pages can share a request, and the 33rd is refused
        // although the request itself goes on.
        if (joined->answers.size() >= maxJoined)
            refuse(answer);
        else
            joined->answers.append(answer);
        return;
    }
    for (Request& queued : waiting) {
        if (queued.key != key)
            continue;
        if (queued.answers.size() >= maxJoined)
            refuse(answer);
        else
            queued.answers.append(answer);
        return;
    }
    Request request{key, ip, mac, {answer}};
    // With the defaults, requests for 4 different cameras run, 16 more wait, and a 21st is
    // refused.
    if (runningCount < maxRunning)
        run(request);
    else if (int(waiting.size()) < maxQueued)
        waiting.push_back(request);
    else
        refuse(answer);
}

void PagePowerRequests::run(Request request)
{
    const QString key = request.key;
    auto* flow = new PowerOnFlow(backend, this, PowerOnFlow::defaultPollMs, answerMs);
    ++runningCount;
    // Entered before start(), so that a signal the flow sends early finds the pages to answer.
    active.insert(key, request);
    // A status does not end the request: the entry and its slot stay until finished arrives.
    // Status values other than these two are only logged.
    connect(flow, &PowerOnFlow::viscaStatus, this, [this, key](int status) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Camlinq receive visca stats:%d", status);
        if (status == ViscaStatus::CommandCompleted)
            answerAll(key, WebAnalytic::statusText(WebStatus::ViscaSendCmdCompleted));
        else if (status == ViscaStatus::AlreadyOn)
            answerAll(key, WebAnalytic::failCaseText(WebFailCase::WolPowerAlreadyOn));
    });
    // The order matters: answerAll() looks the key up in active, and the ip is copied out before
    // the entry goes. The flow is deleted later because this runs inside its own signal, which
    // also keeps requestId() usable below. startNext() comes after the count has dropped, or it
    // would see no free slot.
    connect(flow, &PowerOnFlow::finished, this, [this, key, flow](PowerOutcome outcome) {
        if (outcome == PowerOutcome::BindFailed)
            answerAll(key, WebAnalytic::failCaseText(WebFailCase::UdpSocketBindFail));
        else if (outcome == PowerOutcome::WakeOnLanFailed)
            answerAll(key, wakeOnLanFailedText());
        const QString ip = active.value(key).ip;
        active.remove(key);
        --runningCount;
        flow->deleteLater();
        emit requestFinished(flow->requestId(), ip, outcome);
        logRefusals();
        startNext();
    });
    flow->start(request.ip, request.mac);
}

void PagePowerRequests::startNext()
{
    while (runningCount < maxRunning && !waiting.empty()) {
        // Copied before pop_front(), which destroys the element that front() refers to.
        Request next = waiting.front();
        waiting.pop_front();
        run(next);
    }
}

void PagePowerRequests::answerAll(const QString& key, const QString& text)
{
    const auto found = active.constFind(key);
    if (found == active.constEnd())
        return;
    for (const Answer& answer : found->answers)
        answer(text);
}

void PagePowerRequests::refuse(const Answer& answer)
{
    // One line per burst; the count follows when a request ends.
    if (++refusedUnlogged == 1)
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Power request refused: %d running, %d waiting", runningCount,
                         int(waiting.size()));
    answer(busyText());
}

void PagePowerRequests::logRefusals()
{
    // A single refusal already has its line from refuse(). After five, this logs 5, the first one
    // included.
    if (refusedUnlogged > 1)
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Power requests refused while busy: %d", refusedUnlogged);
    refusedUnlogged = 0;
}
