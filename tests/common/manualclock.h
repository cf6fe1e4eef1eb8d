/*
 * Keeps wall time and monotonic time as separate values behind the Clock interface.
 */
#pragma once

#include "clock.h"

#include <QDateTime>

// A clock that stands still until the test moves it.
class ManualClock : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 12, 17), QTime(9, 0))) : current(start) {}

    QDateTime now() const override { return current; }
    qint64 monotonicMs() const override { return monotonic; }

    // Moves wall time only; monotonicMs() stays, as when a system clock is corrected. Use
    // advanceMs() to let time pass on both.
    void set(const QDateTime& time) { current = time; }
    void setDate(const QDate& date) { current.setDate(date); }
    void advanceMs(qint64 ms)
    {
        current = current.addMSecs(ms);
        monotonic += ms;
    }

private:
    QDateTime current;
    qint64 monotonic = 0;
};
