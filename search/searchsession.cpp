#include "searchsession.h"

#include "log/camlinqlog.h"
#include "search/searchbackend.h"

#include <algorithm>

SearchSubscription::SearchSubscription(SearchSession* session, const SearchAsk& ask, bool hold)
    : QObject(session), session(session), asked(ask), hold(hold)
{
    asked.tickMs = std::max(1, asked.tickMs);
    asked.durationMs = std::max(asked.tickMs, asked.durationMs);
    timer.setSingleShot(true);
    timer.setInterval(asked.tickMs);
    // A coarse timer may fire 5 % early: the caller gets its full time.
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, [this] {
        if (this->session)
            this->session->tick(this);
    });
}

void SearchSubscription::cancel()
{
    if (done || !session)
        return;
    session->forget(this);
}

namespace
{
// How long a search waits for another program's turn before it goes on
// regardless (that program's search is stuck or endless).
constexpr int turnRetryMs = 100;
constexpr int turnWaitMs = 30000;
} // namespace

SearchSession::SearchSession(SearchBackend* backend, QObject* parent) : QObject(parent), backend(backend)
{
    qRegisterMetaType<searchInfoList>("searchInfoList");
    turnRetry.setInterval(turnRetryMs);
    connect(&turnRetry, &QTimer::timeout, this, &SearchSession::retryTurn);
}

void SearchSession::retryTurn()
{
    ++turnTries;
    if (!backend->takeSearchTurn()) {
        if (turnTries * turnRetryMs < turnWaitMs)
            return;
        _CamlinqLog::log(LogSystem::MAJOR_WARNING,
                         "Another search of this user keeps its port for over %d s: searching regardless.",
                         turnWaitMs / 1000);
    }
    turnRetry.stop();
    haveTurn = true;
    const QList<SearchSubscription*> next = waiting;
    waiting.clear();
    for (SearchSubscription* subscription : next)
        if (!subscription->done)
            admit(subscription);
}

SearchSession::~SearchSession() = default;

SearchSubscription* SearchSession::join(const SearchAsk& ask)
{
    auto* subscription = new SearchSubscription(this, ask, false);
    admit(subscription);
    return subscription;
}

SearchSubscription* SearchSession::hold(int durationMs, int tickMs)
{
    SearchAsk ask;
    ask.searchType = 0;
    ask.durationMs = durationMs;
    ask.tickMs = tickMs;
    auto* subscription = new SearchSubscription(this, ask, true);
    admit(subscription);
    return subscription;
}

void SearchSession::admit(SearchSubscription* subscription)
{
    const SearchAsk& ask = subscription->asked;
    // Only a search waits for its turn: a refusal window's record has gone
    // out already, and its answer must be awaited now.
    if (!subscription->hold && !haveTurn) {
        if (!backend->takeSearchTurn()) {
            // This user's other program searches on the port: its turn first.
            waiting.append(subscription);
            if (!turnRetry.isActive()) {
                _CamlinqLog::log(LogSystem::MAJOR_MSG,
                                 "search waits for another program of this user to end its search");
                turnTries = 0;
                turnRetry.start();
            }
            return;
        }
        haveTurn = true;
    }
    if (!subscription->hold) {
        if (running && searching && sessionType != ask.searchType) {
            // Another kind of search runs on the same sockets: this one comes next.
            waiting.append(subscription);
            return;
        }
        if (running && searching)
            _CamlinqLog::log(LogSystem::MAJOR_MSG, "search joins the running one (%d caller(s) in it)",
                             int(subscribers.size()));
        if (!searching) {
            running = true;
            startSearching(ask.searchType, ask.address);
        }
    }
    running = true;
    subscribers.append(subscription);
    subscription->started = true;
    subscription->timer.start();
}

void SearchSession::startSearching(int searchType, const QString& address)
{
    searching = true;
    sessionType = searchType;
    ++started;
    backend->setSearchType(searchType);
    backend->startSession(address);
    failure = backend->sessionError();
    emit sessionStarted(searchType);
    if (!failure.isEmpty()) {
        _CamlinqLog::log(LogSystem::MAJOR_WARNING, "%s", failure.toUtf8().constData());
        // Told once the callers have connected to what join() gave them.
        QTimer::singleShot(0, this, &SearchSession::failSearches);
    }
}

void SearchSession::failSearches()
{
    if (failure.isEmpty())
        return;
    const QString reason = failure;
    failure.clear();
    searching = false;
    sessionType = 0;
    const QList<SearchSubscription*> all = subscribers;
    for (SearchSubscription* subscription : all) {
        if (subscription->hold)
            continue;
        subscribers.removeAll(subscription);
        subscription->done = true;
        subscription->timer.stop();
        emit subscription->failed(reason);
        subscription->deleteLater();
    }
    searchesDone();
    endIfIdle();
}

void SearchSession::tick(SearchSubscription* subscription)
{
    if (subscription->done)
        return;
    const SearchAsk& ask = subscription->asked;
    const int total = (ask.durationMs + ask.tickMs - 1) / ask.tickMs;
    ++subscription->ticks;
    subscription->lastPercent = int(std::min<qint64>(100, qint64(subscription->ticks) * 100 / total));
    emit subscription->progress(subscription->lastPercent);
    if (subscription->done) // the receiver cancelled it
        return;
    if (subscription->ticks < total) {
        subscription->timer.start();
        return;
    }
    finish(subscription);
    endIfIdle();
}

void SearchSession::finish(SearchSubscription* subscription)
{
    // Read without ending anything: the other callers' sockets stay open.
    const searchInfoList devices =
        subscription->hold ? searchInfoList() : backend->sessionList(subscription->asked.address);
    subscribers.removeAll(subscription);
    subscription->done = true;
    emit subscription->finished(devices);
    subscription->deleteLater();
    searchesDone();
}

bool SearchSession::hasSearchers() const
{
    for (const SearchSubscription* subscription : subscribers)
        if (!subscription->hold)
            return true;
    return false;
}

void SearchSession::searchesDone()
{
    if (hasSearchers())
        return;
    // Its last caller has the list: a later caller gets a search of its own
    // (after a settings write the cameras must answer anew), on the sockets
    // a refusal window may still keep open.
    searching = false;
    sessionType = 0;
    // Without a refusal window the sockets close before the next search.
    endIfIdle();
    const QList<SearchSubscription*> next = waiting;
    waiting.clear();
    for (SearchSubscription* subscription : next)
        if (!subscription->done)
            admit(subscription);
}

void SearchSession::forget(SearchSubscription* subscription)
{
    subscription->done = true;
    subscription->timer.stop();
    subscribers.removeAll(subscription);
    waiting.removeAll(subscription);
    subscription->deleteLater();
    searchesDone();
    endIfIdle();
}

void SearchSession::endIfIdle()
{
    if (!running || !subscribers.isEmpty())
        return;
    // The last caller has its list and no refusal window is open: only now
    // the sockets close, so no caller's read cuts another caller short.
    running = false;
    searching = false;
    sessionType = 0;
    failure.clear();
    backend->endSession();
    backend->releaseSearchTurn();
    haveTurn = false;
    emit sessionEnded();
}
