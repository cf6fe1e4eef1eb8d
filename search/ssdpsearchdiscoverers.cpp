/*
 * Puts the two reference-counted SSDP managers behind the SearchDiscoverer interface through one
 * template. Each adapter acquires its manager on construction, passes calls straight on and
 * returns devices as DiscoveredDevice copies. An adapter lives on the heap until release() gives
 * the manager back and deletes the adapter.
 */
#include "ssdpsearchdiscoverers.h"

#include "search/searchkind.h"
#include "ssdp/boxpnpmanager.h"
#include "ssdp/netdoccampnpmanager.h"

namespace
{

DiscoveredDevice toDevice(const DocCamUpnpData& record)
{
    DiscoveredDevice device;
    device.deviceName = record.deviceName;
    device.modelName = record.modelName;
    device.serialNo = record.serialNo;
    device.ipAddress = record.ipAddress;
    device.macAddress = record.macAddress;
    device.fwVersion = record.fwVersion;
    return device;
}

// One adapter per acquisition; release() gives the acquisition back.
template <typename Manager, Manager* (*Acquire)(LocalHostLookup::AddressSource, const Clock*),
          void (*Release)()>
class Adapter : public SearchDiscoverer
{
public:
    // The empty source and the null clock mean the running interfaces and the system clock; they
    // count only when this call creates the manager.
    Adapter() : manager(Acquire({}, nullptr)) {}
    void setCurIPAddress(const QString& ipAddress) override { manager->setCurIPAddress(ipAddress); }
    void startBroadcast() override { manager->startBroadcast(); }
    QList<DiscoveredDevice> queryWirelessDocCams() override
    {
        // The records stay the discoverer's: copy what a row takes at once.
        QList<DiscoveredDevice> devices;
        // With the document camera manager this query also ends the search and closes its sockets,
        // while currentDevices() lets it run on.
        for (const DocCamUpnpData* record : manager->queryWirelessDocCams())
            devices.append(toDevice(*record));
        return devices;
    }
    QList<DiscoveredDevice> currentDevices() override
    {
        QList<DiscoveredDevice> devices;
        for (const DocCamUpnpData* record : manager->foundDevices())
            devices.append(toDevice(*record));
        return devices;
    }
    void shutdown() override { manager->shutdown(); }
    void release() override
    {
        // This may give back the last reference, so manager must not be used afterwards.
        Release();
        delete this;
    }

private:
    Manager* manager;
};

using DocCamAdapter = Adapter<NetDocCamPnPManager, &NetDocCamPnPManager::acquireNetDocCamPnPManager,
                              &NetDocCamPnPManager::release>;
using BoxAdapter = Adapter<BoxPnPManager, &BoxPnPManager::acquireBoxPnPManager, &BoxPnPManager::release>;

} // namespace

namespace SsdpSearchDiscoverers
{

SearchDiscoverer* createDocCam()
{
    return new DocCamAdapter;
}

SearchDiscoverer* createBox()
{
    return new BoxAdapter;
}

SearchDiscoverer* create(int searchTypeBit)
{
    // Compared for equality, so a mask with both bits set (2 + 4 = 6) gets null.
    if (searchTypeBit == SearchKind::DocCam)
        return createDocCam();
    if (searchTypeBit == SearchKind::Box)
        return createBox();
    return nullptr;
}

} // namespace SsdpSearchDiscoverers
