#pragma once

#include "host/hostaddresssource.h"

#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QTimer>

#include <functional>

class NetlinkEventSource;

// Keeps the host addresses our UDP sockets bind to and reports when that set
// changes, while switched on. Listens to the kernel's address and link
// messages; polls once a second only where those cannot be had (and for a
// source whose changes the kernel does not announce). Lives on the GUI thread.
class NetworkInterfaceMonitor : public QObject
{
    Q_OBJECT

public:
    // The call that creates the monitor tells it where the host's addresses
    // come from (the source must outlive it); later calls share that monitor.
    static NetworkInterfaceMonitor*
    acquireNetworkInterfaceMonitor(const HostAddressSource& source = HostAddressSource::system());
    static void release();
    // Whether it has been made (and not yet given back): a program part
    // working on a fake backend must make none.
    static bool instanceExists();

    // The system's addresses with the "any" address in front.
    QList<QHostAddress> getAllNetworkInterfaceAddresses() const;
    // Usable for binding: not 127.0.0.1, and IPv4 or "any".
    static bool isIPv4Protocol(const QHostAddress& address);
    void processIPv4Addresses(const std::function<void(const QHostAddress&)>& visitor) const;
    // Rescans; copies the result into `out` when it is non-empty. Returns whether it is.
    // A set other than the last one reported is reported (networkInterfaceHasChanged).
    bool getNetworkInterfaceList(QList<QHostAddress>& out);
    void checkNetInterfaceChanged(bool enable);

    bool isMonitoring() const { return polling; }
    // Switched on and fed by the kernel's messages rather than the 1 s poll.
    bool isEventDriven() const;

signals:
    void networkInterfaceHasChanged();

public slots:
    void networkInterfaceMonitorFunc();

private:
    explicit NetworkInterfaceMonitor(const HostAddressSource& source);
    ~NetworkInterfaceMonitor() override;

    // Same addresses, in any order (the poll ignores a reordering too).
    static bool sameAddressSet(const QList<QHostAddress>& a, const QList<QHostAddress>& b);

    static NetworkInterfaceMonitor* instNetworkInterfaceMonitor;
    static int refCount;
    static QMutex dataMutex;

    const HostAddressSource& source;
    QList<QHostAddress> addressList;
    QTimer monitorTimer;
    // Gathers the messages of one change (an address and its link, a burst)
    // into one check.
    QTimer settleTimer;
    NetlinkEventSource* eventSource = nullptr;
    bool polling = false;
};
