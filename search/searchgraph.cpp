/*
 * Builds the shared network objects on demand and keeps one acquisition of each, so that the clock
 * and address source given to the graph are in place before anything else acquires them with
 * defaults. Each accessor first makes what its object depends on, then caches the pointer. The
 * destructor gives back only what was acquired here, except the search manager.
 */
#include "search/searchgraph.h"

#include "host/networkinterfacemonitor.h"
#include "search/searchmanager.h"
#include "ssdp/boxpnpmanager.h"
#include "ssdp/netdoccampnpmanager.h"
#include "utility/utilitysearch.h"
#include "visca/viscaoipbroadcast.h"
#include "visca/viscaoipcontrol.h"

namespace
{
// The SSDP managers bind to what the graph's address source lists.
LocalHostLookup::AddressSource ssdpAddresses(const HostAddressSource& source)
{
    // Compared by identity, not by content: only the system source itself selects the managers'
    // default.
    if (&source == &HostAddressSource::system())
        return {}; // their own default: the running interfaces
    // Captures the reference and reads the source at each call, so later address changes are seen;
    // the source must outlive the managers that hold this function.
    return [&source] { return source.addresses(); };
}
} // namespace

SearchGraph::SearchGraph(const Clock& clock, const HostAddressSource& addresses)
    : seamClock(clock), seamAddresses(addresses)
{
}

// A null pointer means that the accessor was never used, so there is no acquisition to give back;
// an unconditional release would drop someone else's.
SearchGraph::~SearchGraph()
{
    // The search manager stays for the process, as it always has; the rest
    // gives back the graph's own acquisitions, the upper floors first.
    if (broadcast)
        ViscaOipBroadcast::release();
    if (boxes)
        BoxPnPManager::release();
    if (docCams)
        NetDocCamPnPManager::release();
    if (control)
        ViscaOipControl::release();
    if (utility)
        UtilitySearch::release();
    if (monitor)
        NetworkInterfaceMonitor::release();
}

// The cached pointer limits the graph to one acquisition however often this is called, which
// matches the single release in the destructor. The other accessors work the same way.
NetworkInterfaceMonitor* SearchGraph::interfaceMonitor()
{
    if (!monitor)
        monitor = NetworkInterfaceMonitor::acquireNetworkInterfaceMonitor(seamAddresses);
    return monitor;
}

UtilitySearch* SearchGraph::utilitySearch()
{
    if (!utility) {
        // Called for its effect only: the monitor has to exist with the graph's address source
        // before the utility search is made.
        interfaceMonitor();
        utility = UtilitySearch::acquireUtilitySearch(&seamClock);
    }
    return utility;
}

ViscaOipControl* SearchGraph::viscaControl()
{
    if (!control) {
        interfaceMonitor();
        control = ViscaOipControl::acquireViscaOipControl(&seamClock);
    }
    return control;
}

ViscaOipBroadcast* SearchGraph::viscaBroadcast()
{
    if (!broadcast) {
        interfaceMonitor();
        broadcast = ViscaOipBroadcast::acquireViscaOipBroadcast();
    }
    return broadcast;
}

NetDocCamPnPManager* SearchGraph::docCamManager()
{
    if (!docCams)
        docCams = NetDocCamPnPManager::acquireNetDocCamPnPManager(ssdpAddresses(seamAddresses), &seamClock);
    return docCams;
}

BoxPnPManager* SearchGraph::boxManager()
{
    if (!boxes)
        boxes = BoxPnPManager::acquireBoxPnPManager(ssdpAddresses(seamAddresses), &seamClock);
    return boxes;
}

SearchManager* SearchGraph::searchManager()
{
    if (!manager) {
        // The search manager's constructor acquires the utility search and the VISCA control
        // without a clock. Making them and the SSDP managers first lets it pick up these instances
        // with the graph's seams.
        utilitySearch();
        viscaControl();
        docCamManager();
        boxManager();
        manager = SearchManager::acquireSearchManager();
    }
    return manager;
}
