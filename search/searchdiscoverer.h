#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One device as a discoverer reports it: the fields a device row takes.
struct DiscoveredDevice {
    QString deviceName;
    QByteArray deviceNameBytes; // as the device sent it, where it tells (a kept name goes back as these)
    QString modelName;
    QString serialNo;
    QString ipAddress;
    QString macAddress; // as the device reports it; lower-cased for the row
    QString fwVersion;
    // The utility search's cameras tell their network settings too.
    bool isDhcp = false;
    QString subnetMask, gateway, primaryDns, secondaryDns, ipv6Address;
};

// What the search manager drives in a discoverer (utility search, wireless
// document cameras, control boxes; registered in discoverers.cpp). Each
// provides an adapter with this interface; the manager acquires it once and
// releases it on destruction.
class SearchDiscoverer
{
public:
    virtual ~SearchDiscoverer() = default;
    // Host address to search on; empty means every local IPv4 address.
    virtual void setCurIPAddress(const QString& ipAddress) = 0;
    virtual void startBroadcast() = 0;
    // Ends the running search and returns what it found, in the discoverer's order.
    virtual QList<DiscoveredDevice> queryWirelessDocCams() = 0;
    // What the running search has found so far, the search running on (a
    // discoverer that cannot tell ends it).
    virtual QList<DiscoveredDevice> currentDevices() { return queryWirelessDocCams(); }
    // Empty while its search runs; otherwise why it cannot (its port held), in words.
    virtual QString startError() { return QString(); }
    virtual void shutdown() = 0;
    // Gives back the manager's acquisition.
    virtual void release() = 0;
};
