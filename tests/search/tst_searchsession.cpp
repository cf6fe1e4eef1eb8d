// The search session on a backend that records what the session asks of it:
// who joins, who waits, when the sockets close. Short ticks, no network.
#include "search/searchsession.h"
#include "tests/common/fakesearchbackend.h"

#include <QSignalSpy>
#include <QtTest>

namespace
{
constexpr int tickMs = 5;

// Records the session's calls in order: "start <type> <address>",
// "list <address>", "end", "turn", "release".
class RecordingBackend : public FakeSearchBackend
{
public:
    QStringList calls;
    QString error;
    bool turnFree = true;
    searchInfoList found;

    void setSearchType(int mask) override { type = mask; }
    void startSession(const QString& address) override
    {
        calls << QString("start %1 %2").arg(type).arg(address);
    }
    QString sessionError() override { return error; }
    searchInfoList sessionList(const QString& address) override
    {
        calls << "list " + address;
        return found;
    }
    void endSession() override { calls << "end"; }
    bool takeSearchTurn() override
    {
        if (turnFree)
            calls << "turn";
        return turnFree;
    }
    void releaseSearchTurn() override { calls << "release"; }

private:
    int type = 0;
};

SearchAsk ask(const QString& address, int ticks, int type = 1)
{
    SearchAsk a;
    a.address = address;
    a.searchType = type;
    a.durationMs = ticks * tickMs;
    a.tickMs = tickMs;
    return a;
}

searchInfoPtr row(const QString& mac)
{
    auto info = searchInfoPtr::create();
    info->mac = mac;
    return info;
}
} // namespace

class TestSearchSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<searchInfoList>(); }

    // A second caller joins the search that runs: one broadcast, each caller
    // its list (read for its own address) at its own time, and the sockets
    // close only after the last has it.
    void callersJoinOneSearch()
    {
        RecordingBackend backend;
        backend.found = {row("00:1a:2b:00:00:01"), row("00:1a:2b:00:00:02")};
        SearchSession session(&backend);
        SearchSubscription* window = session.join(ask("10.77.0.1", 20));
        QSignalSpy windowDone(window, &SearchSubscription::finished);
        QTest::qWait(5 * tickMs);
        SearchSubscription* page = session.join(ask("", 20));
        QSignalSpy pageDone(page, &SearchSubscription::finished);
        QVERIFY(windowDone.wait(2000));
        QCOMPARE(pageDone.count(), 0);
        QCOMPARE(backend.calls, QStringList({"turn", "start 1 10.77.0.1", "list 10.77.0.1"}));
        QVERIFY(pageDone.wait(2000));
        QCOMPARE(backend.calls,
                 QStringList({"turn", "start 1 10.77.0.1", "list 10.77.0.1", "list ", "end", "release"}));
        QCOMPARE(pageDone.first().first().value<searchInfoList>().size(), 2);
        QCOMPARE(session.sessionsStarted(), 1);
        QVERIFY(!session.isRunning());
    }

    // A settings write's refusal window keeps the sockets open past the
    // lists read inside it; a search after the last list starts afresh
    // (the cameras must answer again after a write).
    void holdKeepsSocketsOpen()
    {
        RecordingBackend backend;
        SearchSession session(&backend);
        SearchSubscription* refusalWindow = session.hold(30 * tickMs, tickMs);
        QSignalSpy holdDone(refusalWindow, &SearchSubscription::finished);
        QList<int> percents;
        connect(refusalWindow, &SearchSubscription::progress, [&](int p) { percents << p; });
        SearchSubscription* page = session.join(ask("", 5));
        QSignalSpy pageDone(page, &SearchSubscription::finished);
        QVERIFY(pageDone.wait(2000));
        QVERIFY(!backend.calls.contains("end"));
        SearchSubscription* again = session.join(ask("", 5));
        QSignalSpy againDone(again, &SearchSubscription::finished);
        QVERIFY(againDone.wait(2000));
        QVERIFY(!backend.calls.contains("end"));
        QVERIFY(holdDone.wait(2000));
        QCOMPARE(backend.calls,
                 QStringList({"turn", "start 1 ", "list ", "start 1 ", "list ", "end", "release"}));
        QCOMPARE(percents.size(), 30);
        QCOMPARE(percents.last(), 100);
        QVERIFY(std::is_sorted(percents.begin(), percents.end()));
    }

    // A caller of other kinds waits for the running search to end; a caller
    // that cancels leaves the others' search running.
    void otherKindsWaitCancelEndsNothing()
    {
        RecordingBackend backend;
        SearchSession session(&backend);
        SearchSubscription* first = session.join(ask("", 10, 1));
        SearchSubscription* leaving = session.join(ask("", 40, 1));
        SearchSubscription* all = session.join(ask("", 10, 7));
        QSignalSpy firstDone(first, &SearchSubscription::finished);
        QSignalSpy allDone(all, &SearchSubscription::finished);
        QVERIFY(firstDone.wait(2000));
        QCOMPARE(allDone.count(), 0);
        QVERIFY(!backend.calls.contains("end"));
        leaving->cancel();
        QVERIFY(allDone.wait(2000));
        QCOMPARE(backend.calls, QStringList({"turn", "start 1 ", "list ", "end", "release", "turn",
                                             "start 7 ", "list ", "end", "release"}));
    }

    // A search that cannot bind fails every caller in words, and the next
    // caller tries again; a refusal window running beside it runs on.
    void bindFailureIsReported()
    {
        RecordingBackend backend;
        backend.error = "Cannot search: UDP port 8000 is held by another program (user 1001).";
        SearchSession session(&backend);
        SearchSubscription* refusalWindow = session.hold(20 * tickMs, tickMs);
        QSignalSpy holdDone(refusalWindow, &SearchSubscription::finished);
        SearchSubscription* cli = session.join(ask("", 10));
        QSignalSpy failed(cli, &SearchSubscription::failed);
        QSignalSpy finished(cli, &SearchSubscription::finished);
        QVERIFY(failed.wait(2000));
        QCOMPARE(failed.first().first().toString(), backend.error);
        QCOMPARE(finished.count(), 0);
        QVERIFY(!holdDone.count());
        backend.error.clear();
        SearchSubscription* retry = session.join(ask("", 5));
        QSignalSpy retried(retry, &SearchSubscription::finished);
        QVERIFY(retried.wait(2000));
        QCOMPARE(backend.calls.count("start 1 "), 2);
        QVERIFY(holdDone.wait(2000));
    }

    // While another program of this user has the port, the search waits
    // for its turn; its time starts only then. A refusal window does not
    // wait: its record has gone out already.
    void waitsForTheTurn()
    {
        RecordingBackend backend;
        backend.turnFree = false;
        SearchSession session(&backend);
        SearchSubscription* refusalWindow = session.hold(4 * tickMs, tickMs);
        QSignalSpy holdDone(refusalWindow, &SearchSubscription::finished);
        SearchSubscription* cli = session.join(ask("", 4));
        QSignalSpy done(cli, &SearchSubscription::finished);
        QVERIFY(holdDone.wait(2000));
        QTest::qWait(250);
        QCOMPARE(done.count(), 0);
        QCOMPARE(backend.calls, QStringList({"end", "release"})); // the hold's sockets
        backend.calls.clear();
        backend.turnFree = true;
        QVERIFY(done.wait(2000));
        QCOMPARE(backend.calls, QStringList({"turn", "start 1 ", "list ", "end", "release"}));
    }
};

QTEST_GUILESS_MAIN(TestSearchSession)
#include "tst_searchsession.moc"
