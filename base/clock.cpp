/*
 * Reads wall-clock time from Qt and counts steady milliseconds from the moment the shared clock is
 * built, at the first system() call.
 */
#include "clock.h"

#include <QElapsedTimer>

namespace
{
class SystemClock final : public Clock
{
public:
    SystemClock() { started.start(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 monotonicMs() const override { return started.elapsed(); }

private:
    QElapsedTimer started;
};
} // namespace

Clock::~Clock() = default;

const Clock& Clock::system()
{
    static const SystemClock clock;
    return clock;
}
