/*
 * Supplies the local host's addresses from the running network interfaces and tells when the IPv4
 * ones have changed. The list is gathered at the moment of the call; only its delivery waits for
 * the event loop, so a handler never runs inside the call that asked for it.
 */
#include "localhostlookup.h"

#include <QNetworkInterface>
#include <QObject>
#include <QTimer>

namespace LocalHostLookup
{

QList<QHostAddress> localAddresses()
{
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

void lookupLocalHost(QObject* context, std::function<void(const QHostInfo&)> handler,
                     const AddressSource& addresses)
{
    // The error stays at its default, NoError, even when no address is found.
    QHostInfo info;
    info.setHostName(QHostInfo::localHostName());
    info.setAddresses(addresses ? addresses() : localAddresses());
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
    // The second pass finds addresses that went away: with A and B known and only A current, the
    // first pass sees no change and this one notices B. Order and duplicates do not count.
    for (const QHostAddress& address : qAsConst(*known))
        changed = changed || !current.contains(address);
    if (changed)
        *known = current;
    return changed;
}

} // namespace LocalHostLookup
