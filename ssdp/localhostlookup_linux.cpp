#include "localhostlookup.h"

#include <QMutex>
#include <QMutexLocker>
#include <QNetworkInterface>
#include <QObject>
#include <QTimer>

namespace LocalHostLookup
{

namespace
{
QMutex sourceMutex;
AddressSource& source()
{
    static AddressSource s;
    return s;
}
} // namespace

void setAddressSource(AddressSource s)
{
    QMutexLocker lock(&sourceMutex);
    source() = std::move(s);
}

QList<QHostAddress> localAddresses()
{
    {
        QMutexLocker lock(&sourceMutex);
        if (source())
            return source()();
    }
    QList<QHostAddress> out;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries())
            out.append(entry.ip());
    }
    return out;
}

void lookupLocalHost(QObject* context, std::function<void(const QHostInfo&)> handler)
{
    QHostInfo info;
    info.setHostName(QHostInfo::localHostName());
    info.setAddresses(localAddresses());
    QTimer::singleShot(0, context, [handler = std::move(handler), info] { handler(info); });
}

bool takeIPv4Change(const QHostInfo& hosts, QList<QHostAddress>* known)
{
    QList<QHostAddress> current;
    for (const QHostAddress& address : hosts.addresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            current.append(address);
    bool changed = false;
    for (const QHostAddress& address : qAsConst(current))
        changed = changed || !known->contains(address);
    for (const QHostAddress& address : qAsConst(*known))
        changed = changed || !current.contains(address);
    if (changed)
        *known = current;
    return changed;
}

} // namespace LocalHostLookup
