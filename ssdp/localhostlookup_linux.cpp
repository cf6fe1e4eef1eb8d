#include "localhostlookup.h"

#include <QMutex>
#include <QMutexLocker>
#include <QNetworkInterface>
#include <QObject>
#include <QTimer>

namespace LocalHostLookup {

namespace {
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

} // namespace LocalHostLookup
