#pragma once

// The event loop's longest absence, as a 5 ms timer on the GUI thread sees
// it: the flood and stall tests and bench/run_stall_bench.sh measure with it.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// This thread's time on a CPU and waiting for one, in ns
// (/proc/thread-self/schedstat); false where the kernel keeps no such count.
inline bool schedTimes(int fd, qint64& runningNs, qint64& waitingNs)
{
    char text[96] = {};
    if (fd < 0 || pread(fd, text, sizeof text - 1, 0) <= 0)
        return false;
    unsigned long long running = 0, waiting = 0;
    if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2)
        return false;
    runningNs = qint64(running);
    waitingNs = qint64(waiting);
    return true;
}

// The longest gap between ticks of a 5 ms timer: how long the event loop was
// away. Time the thread only waited for a CPU (other processes of a busy
// machine) is not the program's and is left out; the raw gap is kept too.
class StallMeter : public QObject
{
public:
    StallMeter() : schedstat(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC))
    {
        timer.setInterval(5);
        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, this, [this] { tick(); });
    }
    ~StallMeter() override
    {
        if (schedstat >= 0)
            ::close(schedstat);
    }
    void start()
    {
        longest = {};
        counted = schedTimes(schedstat, lastRunning, lastWaiting);
        clock.start();
        since.start();
        timer.start();
    }
    // The longest gap in ms, waits for a CPU left out.
    qint64 stop()
    {
        tick();
        timer.stop();
        return longest.ownMs;
    }
    qint64 longestSoFarMs() const { return longest.ownMs; }
    // The longest gap as measured, and how it was spent.
    QString describe() const
    {
        if (!counted)
            return QString("%1 ms; this kernel does not count waits for a CPU").arg(longest.ownMs);
        return QString(
                   "%1 ms (%2 ms in all: %3 ms on a CPU, %4 ms waiting for one; over %5 ms after the start)")
            .arg(longest.ownMs)
            .arg(longest.wallMs)
            .arg(longest.runningMs)
            .arg(longest.waitingMs)
            .arg(longest.endedAtMs);
    }

private:
    struct Gap {
        qint64 ownMs = 0, wallMs = 0, runningMs = 0, waitingMs = 0, endedAtMs = 0;
    };

    void tick()
    {
        Gap gap;
        const qint64 wallNs = clock.nsecsElapsed();
        clock.restart();
        qint64 running = 0, waiting = 0;
        if (counted && schedTimes(schedstat, running, waiting)) {
            gap.runningMs = (running - lastRunning) / 1000000;
            gap.waitingMs = (waiting - lastWaiting) / 1000000;
            lastRunning = running;
            lastWaiting = waiting;
        } else {
            counted = false;
        }
        gap.wallMs = wallNs / 1000000;
        gap.endedAtMs = since.elapsed();
        gap.ownMs = gap.wallMs - gap.waitingMs;
        if (gap.ownMs > longest.ownMs)
            longest = gap;
    }

    QTimer timer;
    QElapsedTimer clock;
    QElapsedTimer since;
    const int schedstat;
    bool counted = false;
    qint64 lastRunning = 0, lastWaiting = 0;
    Gap longest;
};
