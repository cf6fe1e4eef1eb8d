#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>

class SearchBackend;
// search/poweronflow.h
enum class PowerOutcome;

// The page's SetPower requests: each runs its own PowerOnFlow to its own
// outcome and is answered to the page that asked. Bounded, so a page cannot
// turn requests into descriptors and datagrams: `maxRunning` flows at once,
// `maxQueued` waiting their turn, further ones refused in words. A request
// for a camera whose request is running or waiting joins it.
class PagePowerRequests : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultMaxRunning = 4;
    static constexpr int defaultMaxQueued = 16;
    // Pages waiting on one camera's request.
    static constexpr int maxJoined = 32;

    // The page's reply texts for this request (web protocol JSON).
    using Answer = std::function<void(const QString& replyText)>;

    // `backend` (not owned, outlives this). `answerMs`: how long a camera
    // has to answer (PowerOnFlow's 10 s).
    explicit PagePowerRequests(SearchBackend* backend, QObject* parent = nullptr,
                               int maxRunning = defaultMaxRunning, int maxQueued = defaultMaxQueued,
                               int answerMs = 10000);

    // A page's power-on for the camera at `ip` (`mac` for Wake-on-LAN).
    void request(const QString& ip, const QString& mac, const Answer& answer);

    int running() const { return runningCount; }
    int queued() const { return int(waiting.size()); }

    // The texts the page gets besides the described ones.
    static QString busyText();
    static QString wakeOnLanFailedText();

signals:
    // A request reached its outcome (for tests and the log).
    void requestFinished(quint64 requestId, const QString& ip, PowerOutcome outcome);

private:
    struct Request {
        QString key;
        QString ip;
        QString mac;
        QList<Answer> answers;
    };

    static QString keyOf(const QString& ip, const QString& mac);
    void run(Request request);
    void startNext();
    void answerAll(const QString& key, const QString& text);
    void refuse(const Answer& answer);
    void logRefusals();

    SearchBackend* backend;
    int maxRunning;
    int maxQueued;
    int answerMs;
    int runningCount = 0;
    // Running requests by camera, with the pages waiting on them.
    QHash<QString, Request> active;
    std::deque<Request> waiting;
    int refusedUnlogged = 0;
};
