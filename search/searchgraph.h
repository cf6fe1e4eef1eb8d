#pragma once

#include "clock.h"
#include "host/hostaddresssource.h"

class BoxPnPManager;
class NetDocCamPnPManager;
class NetworkInterfaceMonitor;
class SearchManager;
class UtilitySearch;
class ViscaOipBroadcast;
class ViscaOipControl;

// The program's long-lived network objects, built once by its main with the
// seams they take (the clock that bounds a flood's turn, where this
// machine's addresses come from) and handed to who uses them. Each is made
// at its first use, after what it stands on, so the shared objects below it
// carry these seams and not the defaults of a later acquire: the address
// monitor before the utility search, the VISCA sockets and the SSDP
// managers, all of them before the search manager. The classes' acquire
// calls stay as the front doors onto these same objects.
class SearchGraph
{
public:
    // Both seams must outlive the graph.
    explicit SearchGraph(const Clock& clock = Clock::system(),
                         const HostAddressSource& addresses = HostAddressSource::system());
    ~SearchGraph();
    SearchGraph(const SearchGraph&) = delete;
    SearchGraph& operator=(const SearchGraph&) = delete;

    const Clock& clock() const { return seamClock; }
    const HostAddressSource& addresses() const { return seamAddresses; }

    NetworkInterfaceMonitor* interfaceMonitor();
    UtilitySearch* utilitySearch();
    ViscaOipControl* viscaControl();
    // Binds its sockets when made: only camlinq-cli's enquiry asks for it.
    ViscaOipBroadcast* viscaBroadcast();
    NetDocCamPnPManager* docCamManager();
    BoxPnPManager* boxManager();
    // With the discoverers of every registered kind; lives as long as the process.
    SearchManager* searchManager();

private:
    const Clock& seamClock;
    const HostAddressSource& seamAddresses;
    NetworkInterfaceMonitor* monitor = nullptr;
    UtilitySearch* utility = nullptr;
    ViscaOipControl* control = nullptr;
    ViscaOipBroadcast* broadcast = nullptr;
    NetDocCamPnPManager* docCams = nullptr;
    BoxPnPManager* boxes = nullptr;
    SearchManager* manager = nullptr;
};
