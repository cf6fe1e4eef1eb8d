#pragma once

#include <QHostAddress>
#include <QHostInfo>
#include <QList>

#include <functional>

class QObject;

// The discoverers ask for the local host's addresses by looking up the host
// name. On Linux the name resolves to a loopback address (Debian's
// /etc/hosts) or not at all, so the answer is built from the running
// interfaces instead; it arrives asynchronously, like a name lookup.
namespace LocalHostLookup
{

using AddressSource = std::function<QList<QHostAddress>()>;

// Hands a QHostInfo with the host's addresses (from `addresses`, else
// localAddresses()) to `handler` from the event loop, unless `context` is
// gone by then.
void lookupLocalHost(QObject* context, std::function<void(const QHostInfo&)> handler,
                     const AddressSource& addresses = {});
// The non-loopback addresses of running interfaces, in interface order.
QList<QHostAddress> localAddresses();
// The IPv4 addresses of `hosts`; when they differ from *known (as a set),
// they replace it and the answer is true.
bool takeIPv4Change(const QHostInfo& hosts, QList<QHostAddress>* known);

} // namespace LocalHostLookup
