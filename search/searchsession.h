#pragma once

#include "search/searchinfo.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class SearchBackend;
class SearchSession;

// What one caller asks of a search.
struct SearchAsk {
    // The caller's adapter: its /24 is listed. Empty: every sender's reply.
    QString address;
    // The kinds it lists (search-type mask).
    int searchType = 1;
    // How long the caller collects from its joining on, in ticks of tickMs
    // (the window: 50 ticks of 100 ms).
    int durationMs = 5000;
    int tickMs = 100;
};

// One caller's part in a search session: its own progress and, at its time,
// the complete list of the session it joined, as it asked for it. Owned by
// the session (deleted some time after it finished or was cancelled).
class SearchSubscription : public QObject
{
    Q_OBJECT
public:
    const SearchAsk& ask() const { return asked; }
    bool isHold() const { return hold; }
    bool isDone() const { return done; }
    int percent() const { return lastPercent; }
    // Stops listening; the session runs on for the others.
    void cancel();

signals:
    // Every tick, 0 to 100 percent of the caller's own time.
    void progress(int percent);
    void finished(const searchInfoList& devices);
    // The search could not run (its port is held, for one): the reason in words.
    void failed(const QString& reason);

private:
    friend class SearchSession;
    SearchSubscription(SearchSession* session, const SearchAsk& ask, bool hold);

    QPointer<SearchSession> session;
    SearchAsk asked;
    bool hold = false;
    bool done = false;
    bool started = false; // its ticks run (it waits while another session ends)
    int ticks = 0;
    int lastPercent = 0;
    QTimer timer;
};

// The one search of a program at a time. A caller joins the running session
// when it lists the same kinds (its clock starts at its joining, the session's
// sockets stay open until the last caller has its list), or waits for it to
// end and starts the next. No caller ends a session or closes its sockets:
// the session does, once no caller and no hold (a settings write's refusal
// window) needs them. Every caller's time is counted here, by its ticks.
class SearchSession : public QObject
{
    Q_OBJECT
public:
    // `backend` (not owned) outlives the session.
    explicit SearchSession(SearchBackend* backend, QObject* parent = nullptr);
    ~SearchSession() override;

    // Joins the running session or the next one.
    SearchSubscription* join(const SearchAsk& ask);
    // Keeps the search sockets open for `durationMs` (a settings write's
    // refusal window) without a search of its own; its progress ticks as a
    // search's do, finished() comes with an empty list.
    SearchSubscription* hold(int durationMs, int tickMs = 100);

    bool isRunning() const { return running; }
    // Kinds of the running session; 0 while only a hold keeps it.
    int runningSearchType() const { return searching ? sessionType : 0; }
    // Searches started since this object was made (tests, the storm bound).
    int sessionsStarted() const { return started; }
    int subscriberCount() const { return subscribers.size(); }

signals:
    void sessionStarted(int searchType);
    void sessionEnded();

private:
    friend class SearchSubscription;
    void admit(SearchSubscription* subscription);
    void startSearching(int searchType, const QString& address);
    void tick(SearchSubscription* subscription);
    void finish(SearchSubscription* subscription);
    void failSearches();
    void endIfIdle();
    void retryTurn();
    void searchesDone();
    bool hasSearchers() const;
    void forget(SearchSubscription* subscription);

    SearchBackend* backend;
    QString failure; // why the running search could not start
    // Waiting for this user's other program to end its search on the port.
    bool haveTurn = false;
    QTimer turnRetry;
    int turnTries = 0;
    QList<SearchSubscription*> subscribers; // joined, in the running session
    QList<SearchSubscription*> waiting;     // for the next session
    bool running = false;
    bool searching = false;
    int sessionType = 0;
    int started = 0;
};
