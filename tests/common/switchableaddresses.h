#pragma once

#include "host/hostaddresssource.h"

#include <QMutex>
#include <QMutexLocker>

#include <functional>

// The host's addresses for a test: a list function while one is set (then
// polled, as the kernel knows nothing of it), else the machine's own.
class SwitchableAddresses : public HostAddressSource
{
public:
    using List = std::function<QList<QHostAddress>()>;

    // An empty function goes back to the machine's addresses.
    void set(List list)
    {
        QMutexLocker lock(&mutex);
        current = std::move(list);
    }

    QList<QHostAddress> addresses() const override
    {
        QMutexLocker lock(&mutex);
        return current ? current() : system().addresses();
    }
    bool kernelAnnouncesChanges() const override
    {
        QMutexLocker lock(&mutex);
        return !current;
    }

private:
    mutable QMutex mutex;
    List current;
};

// The test's source, handed to the monitor when the test creates it; it
// outlives the monitors that are never released.
inline SwitchableAddresses& hostAddresses()
{
    static SwitchableAddresses source;
    return source;
}
