#pragma once

#include "host/instancelock.h"

#include <QProcessEnvironment>
#include <QString>

// One copy of the program per user, decided by a lock in the user's runtime
// folder taken before anything else: the first start holds it and runs;
// every later one hands its request (the window, or a URL) to it over the
// command channel and ends. The kernel frees the lock with its holder, so a
// copy killed with -9 never keeps the next start out. Copies that do not
// share a runtime folder (other containers, test runs) do not meet.
class SingleInstance
{
public:
    enum Decision {
        Run,         // this is the copy that runs (it holds the lock)
        RunUnlocked, // no safe runtime folder: runs without lock or channel
        HandedOver,  // the running copy took the request: end with status 0
        NoAnswer     // a copy holds the lock but does not answer: end with status 0
    };

#if defined(__SANITIZE_ADDRESS__)
    // A sanitized copy needs several times as long to reach its event loop,
    // where it answers: its waits stretch alike (a test build only).
    static const int kSlowBuild = 3;
#else
    static const int kSlowBuild = 1;
#endif
    // Hand-over time, as camlinq-cli's.
    static const int kHandOverMs = 3000 * kSlowBuild;
    // How long a start waits for a copy that does not answer to end.
    static const int kTakeOverMs = 5000 * kSlowBuild;
    // A copy restarted after a crash waits this long for the crashed one to end.
    static const int kRestartMs = 10000;

    // The runtime folder + "/camlinq.lock"; empty, with `error` set, without a safe folder.
    static QString lockPath(QString* error);

    // Claims the lock, or hands the start's request to the copy holding it.
    // `url` is a URL of the scheme to hand over (or empty); `hide` a start
    // that asks only for the tray, which has nothing to hand over.
    Decision start(const QString& url, bool hide, QString* error);

    bool holdsLock() const
    {
        return lock.isLocked();
    }

private:
    InstanceLock lock;
};

// Environment for a copy started by the crash handler: marks it as a
// restart, which waits for the crashed copy to let go of the lock instead of
// handing its start to it.
QProcessEnvironment restartEnvironment();
