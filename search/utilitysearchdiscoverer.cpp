/*
 * Adapts the shared utility search to the SearchDiscoverer interface. The chosen address is kept
 * here and passed on at each startBroadcast(); results are copied from the search's records into
 * DiscoveredDevice values. startError() explains a start that opened no socket, so it is meant to
 * be asked after startBroadcast().
 */
#include "search/utilitysearchdiscoverer.h"

#include "host/udpportholder.h"
#include "utility/utilitysearch.h"

namespace
{

DiscoveredDevice toDevice(const UtilitySearchCamInfo& camera)
{
    DiscoveredDevice device;
    device.deviceName = camera.deviceName;
    device.deviceNameBytes = camera.deviceNameBytes;
    device.modelName = camera.modelName;
    device.serialNo = camera.serialNo;
    device.ipAddress = camera.ipAddress;
    device.macAddress = camera.macAddress;
    device.fwVersion = camera.fwVersion;
    device.isDhcp = camera.isDhcp;
    device.subnetMask = camera.subnetMask;
    device.gateway = camera.gateway;
    device.primaryDns = camera.primaryDns;
    device.secondaryDns = camera.secondaryDns;
    device.ipv6Address = camera.ipv6Address;
    return device;
}

QList<DiscoveredDevice> toDevices(const QList<UtilitySearchCamInfo*>& cameras)
{
    // The records stay the utility search's: copy what a row takes at once.
    QList<DiscoveredDevice> devices;
    devices.reserve(cameras.size());
    for (const UtilitySearchCamInfo* camera : cameras)
        devices.append(toDevice(*camera));
    return devices;
}

class Adapter : public SearchDiscoverer
{
public:
    Adapter() : search(UtilitySearch::acquireUtilitySearch()) {}
    // Only stored: a running broadcast does not see a new address until the next startBroadcast().
    void setCurIPAddress(const QString& ipAddress) override { address = ipAddress; }
    void startBroadcast() override
    {
        // Host addresses change without the window's poll running (hidden
        // window, camlinq-cli): bind to the addresses there are now.
        search->netInterfaceChanged();
        search->startBroadcast(address);
    }
    QList<DiscoveredDevice> queryWirelessDocCams() override
    {
        return toDevices(search->getUtilitySearchCamList());
    }
    QList<DiscoveredDevice> currentDevices() override { return toDevices(search->currentCamList()); }
    QString startError() override
    {
        // No error when the host has no address to bind, or when at least one socket is open: two
        // addresses with one socket count as started.
        if (search->interfaceAddresses().isEmpty() || search->socketCount() > 0)
            return QString();
        // Addresses but no socket: the text describes what UdpPortHolder finds for the search
        // port.
        return UdpPortHolder::describe(UtilitySearch::UtilitySearchPort,
                                       UdpPortHolder::find(UtilitySearch::UtilitySearchPort));
    }
    // Stops the broadcast but keeps the acquisition; release() is still due.
    void shutdown() override { search->stopBroadcast(); }
    void release() override
    {
        UtilitySearch::release();
        // Needs an adapter made with new, as create() does; no member may be touched after it.
        delete this;
    }

private:
    UtilitySearch* search;
    QString address;
};

} // namespace

namespace UtilitySearchDiscoverer
{
SearchDiscoverer* create()
{
    return new Adapter;
}
} // namespace UtilitySearchDiscoverer
