#pragma once

#include "orlubase_export.h"

#include <QDate>
#include <QDateTime>
#include <QtGlobal>

// Where the program reads the time. Whatever decides by the calendar or by
// elapsed time takes a Clock, so a test can set the time instead of waiting
// for it; Clock::system() is the real one.
class ORLUBASE_EXPORT Clock
{
public:
    virtual ~Clock();

    // Local wall-clock time.
    virtual QDateTime now() const = 0;
    // Milliseconds on a clock that never goes back (not related to now()).
    virtual qint64 monotonicMs() const = 0;

    QDate today() const { return now().date(); }

    // The machine's clock; lives as long as the process.
    static const Clock& system();
};
