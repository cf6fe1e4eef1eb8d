#pragma once

#include <QHostAddress>
#include <QList>

// Where the interface monitor reads this machine's addresses from.
class HostAddressSource
{
public:
    virtual ~HostAddressSource();

    virtual QList<QHostAddress> addresses() const = 0;
    // True when the kernel's address and link messages tell of every change,
    // so no poll is needed; a source the kernel knows nothing of is polled.
    virtual bool kernelAnnouncesChanges() const = 0;

    // QNetworkInterface::allAddresses(); lives as long as the process.
    static const HostAddressSource& system();
};
