#include "host/networkinterfacemonitor.h"

#include "host/netlinkeventsource.h"
#include "log/camlinqlog.h"

#include <QMutexLocker>
#include <QPointer>

NetworkInterfaceMonitor* NetworkInterfaceMonitor::instNetworkInterfaceMonitor = nullptr;
int NetworkInterfaceMonitor::refCount = 0;
QMutex NetworkInterfaceMonitor::dataMutex;

namespace
{
// Well inside the promised 100 ms, long enough for the messages of one change.
const int kSettleMs = 20;
} // namespace

NetworkInterfaceMonitor*
NetworkInterfaceMonitor::acquireNetworkInterfaceMonitor(const HostAddressSource& source)
{
    QMutexLocker lock(&dataMutex);
    if (!instNetworkInterfaceMonitor)
        instNetworkInterfaceMonitor = new NetworkInterfaceMonitor(source);
    ++refCount;
    return instNetworkInterfaceMonitor;
}

void NetworkInterfaceMonitor::release()
{
    // The mutex stays held during the delete, so nothing the destructor runs may call acquire or
    // release.
    QMutexLocker lock(&dataMutex);
    if (refCount <= 0)
        return; // unbalanced release: nothing to give back
    if (--refCount == 0) {
        delete instNetworkInterfaceMonitor;
        instNetworkInterfaceMonitor = nullptr;
    }
}

NetworkInterfaceMonitor::NetworkInterfaceMonitor(const HostAddressSource& source)
    : QObject(nullptr), source(source)
{
    // Fills the baseline before anyone can connect, so the addresses present at the start are not
    // reported as a change.
    processIPv4Addresses([this](const QHostAddress& address) {
        addressList.append(address);
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "add address %s", address.toString().toLatin1().constData());
    });
    monitorTimer.setInterval(1000);
    monitorTimer.setSingleShot(true);
    connect(&monitorTimer, &QTimer::timeout, this, &NetworkInterfaceMonitor::networkInterfaceMonitorFunc);
    settleTimer.setInterval(kSettleMs);
    settleTimer.setSingleShot(true);
    connect(&settleTimer, &QTimer::timeout, this, &NetworkInterfaceMonitor::networkInterfaceMonitorFunc);
    eventSource = new NetlinkEventSource(this);
    // Each message restarts the timer: messages at 0, 10 and 25 ms lead to one check at about 45
    // ms. With settleTimer as the context, the connection ends when that timer is destroyed, which
    // happens before the child eventSource goes.
    connect(eventSource, &NetlinkEventSource::addressesMayHaveChanged, &settleTimer,
            [this] { settleTimer.start(); });
}

NetworkInterfaceMonitor::~NetworkInterfaceMonitor()
{
    addressList.clear();
    disconnect(&monitorTimer, &QTimer::timeout, this, &NetworkInterfaceMonitor::networkInterfaceMonitorFunc);
    monitorTimer.stop();
    settleTimer.stop();
}

QList<QHostAddress> NetworkInterfaceMonitor::getAllNetworkInterfaceAddresses() const
{
    QList<QHostAddress> addresses = source.addresses();
    // The "any" entry passes isIPv4Protocol, so a host without a network still yields one address.
    addresses.prepend(QHostAddress(QHostAddress::Any));
    return addresses;
}

bool NetworkInterfaceMonitor::isIPv4Protocol(const QHostAddress& address)
{
    if (address == QHostAddress(QHostAddress::LocalHost))
        return false;
    const QAbstractSocket::NetworkLayerProtocol protocol = address.protocol();
    // QHostAddress::Any reports AnyIPProtocol, not IPv4Protocol, and has to be let through by
    // name.
    return protocol == QAbstractSocket::IPv4Protocol || protocol == QAbstractSocket::AnyIPProtocol;
}

void NetworkInterfaceMonitor::processIPv4Addresses(
    const std::function<void(const QHostAddress&)>& visitor) const
{
    const QList<QHostAddress> addresses = getAllNetworkInterfaceAddresses();
    for (const QHostAddress& address : addresses) {
        if (isIPv4Protocol(address))
            visitor(address);
    }
}

bool NetworkInterfaceMonitor::getNetworkInterfaceList(QList<QHostAddress>& out)
{
    QList<QHostAddress> present;
    processIPv4Addresses([&present](const QHostAddress& address) { present.append(address); });
    if (present.isEmpty())
        return false;
    if (out != present)
        out = present;
    // The list is also the poll's baseline: a rescan that finds another set
    // reports it here, once, or the poll would compare with it and stay quiet.
    if (sameAddressSet(present, addressList))
        return true;
    // Stored before the signal, so a listener that calls this method again finds the same set and
    // does not set off another signal.
    addressList = present;
    emit networkInterfaceHasChanged();
    return true;
}

bool NetworkInterfaceMonitor::sameAddressSet(const QList<QHostAddress>& a, const QList<QHostAddress>& b)
{
    if (a.size() != b.size())
        return false;
    // With equal sizes and no address listed twice, one direction is enough: {A, B} against {B, C}
    // already fails at A.
    for (const QHostAddress& address : a) {
        if (!b.contains(address))
            return false;
    }
    return true;
}

void NetworkInterfaceMonitor::checkNetInterfaceChanged(bool enable)
{
    polling = enable;
    if (!enable) {
        monitorTimer.stop();
        settleTimer.stop();
        eventSource->close();
        return;
    }
    if (source.kernelAnnouncesChanges() && eventSource->open()) {
        monitorTimer.stop();
        // What changed while we were not listening is told at once.
        settleTimer.start();
    } else {
        // A closed source makes networkInterfaceMonitorFunc re-arm the poll. The first poll comes
        // one second from now, not at once.
        eventSource->close();
        monitorTimer.start();
    }
}

bool NetworkInterfaceMonitor::isEventDriven() const
{
    return polling && eventSource->isOpen();
}

void NetworkInterfaceMonitor::networkInterfaceMonitorFunc()
{
    QList<QHostAddress> present;
    int newCount = 0;
    processIPv4Addresses([&](const QHostAddress& address) {
        present.append(address);
        if (!addressList.contains(address))
            ++newCount;
    });
    const int presentCount = present.size();

    bool allLost = false;
    if (presentCount == 0) {
        allLost = !addressList.isEmpty();
        addressList.clear();
    }

    // A listener may switch polling off or even release us while handling the signal.
    QPointer<NetworkInterfaceMonitor> self(this);
    // Against a baseline of {A, B}, finding {A, C} counts one new address, and finding {A} gives 1
    // against 2; both are reported. {B, A} trips neither test.
    if (newCount > 0 || (presentCount > 0 && presentCount != addressList.size())) {
        addressList = present;
        emit networkInterfaceHasChanged();
    } else if (allLost) {
        emit networkInterfaceHasChanged();
    }
    if (!self)
        return;

    // The poll timer is single-shot and starts again only after the listeners are done, so slow
    // ones cannot make checks pile up. polling is read here because a listener may have changed
    // it.
    if (polling && !eventSource->isOpen())
        monitorTimer.start();
}

bool NetworkInterfaceMonitor::instanceExists()
{
    QMutexLocker lock(&dataMutex);
    return instNetworkInterfaceMonitor != nullptr;
}
