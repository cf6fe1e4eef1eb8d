/*
 * Runs the discoverers chosen by the search-type mask and merges what they report into one device
 * list. A search is started through startDiscoverers(), read by buildList() with or without ending
 * it, and closed by endSearch() when a session ran it. The order of Discoverers::kinds() matters
 * throughout, since rows listed earlier win over later ones with the same MAC. Settings writes,
 * VISCA messages and adapter changes are passed to the utility search and the VISCA control, which
 * the manager acquires in its constructor.
 */
#include "searchmanager.h"

#include "host/hostadapters.h"
#include "log/camlinqlog.h"
#include "log/logtext.h"
#include "log/refcountedsingleton.h"
#include "search/searchbackend.h"
#include "search/searchsession.h"
#include "utility/utilitysearch.h"
#include "visca/viscaoipcontrol.h"

#include <QHostAddress>
#include <QMutexLocker>

SearchManager* SearchManager::instSearchManager = nullptr;
int SearchManager::refCount = 0;
QMutex SearchManager::dataMutex;

// The factory reaches the constructor only through this lambda, so it has an effect only on the
// call that builds the instance.
SearchManager* SearchManager::acquireSearchManager(DiscovererFactory discoverers)
{
    return RefCountedSingleton<SearchManager>::acquire(
        instSearchManager, refCount, dataMutex, [&discoverers] { return new SearchManager(discoverers); });
}

SearchManager::SearchManager(const DiscovererFactory& discoverers) : QObject(nullptr)
{
    utilitySearch = UtilitySearch::acquireUtilitySearch();
    connect(utilitySearch, &UtilitySearch::emitUtilityRecvSettingFail, this,
            &SearchManager::emitUtilitySettingFail);

    // The utility kind is always made by its own create(), even when a factory is given; the
    // factory replaces the other kinds. It may return null, which is why each use of the map
    // checks the pointer.
    for (const DiscovererKind& kind : Discoverers::kinds())
        this->discoverers.insert(kind.bit, kind.bit == SearchKind::Utility || !discoverers
                                               ? kind.create()
                                               : discoverers(kind.bit));

    viscaControl = ViscaOipControl::acquireViscaOipControl();
    // The power steps (answer time, standby, Wake-on-LAN) are PowerOnFlow's,
    // one flow per request; here only the answers pass, with their camera and sequence.
    connect(viscaControl, &ViscaOipControl::viscaOipControlAnswer, this, &SearchManager::viscaAnswer);
    connect(viscaControl, &ViscaOipControl::emitNetInterfaceChanged, this,
            &SearchManager::netInterfaceChanged);
}

SearchManager::~SearchManager()
{
    // Each discoverer is shut down while the manager still holds its acquisition; after release()
    // the pointer must not be used again.
    for (const DiscovererKind& kind : Discoverers::kinds()) {
        if (SearchDiscoverer* discoverer = discoverers.value(kind.bit)) {
            discoverer->shutdown();
            discoverer->release();
        }
    }
    discoverers.clear();
    UtilitySearch::release();
    utilitySearch = nullptr;
    searchList.clear();
    netCardList.clear();
}

// The mask adds up SearchKind bits, for example 5 for utility cameras and control boxes. It is
// read again whenever a list is built, so a change during a search also changes which kinds are
// listed.
int SearchManager::setSearchType(int mask)
{
    searchType = mask;
    return 0;
}

void SearchManager::startDiscoverers(const QString& ipAddress)
{
    for (const DiscovererKind& kind : Discoverers::kinds()) {
        if (!(searchType & kind.bit))
            continue;
        SearchDiscoverer* discoverer = discoverers.value(kind.bit);
        if (!discoverer) {
            _CamlinqLog::log(LogSystem::MAJOR_MSG, "SearchManager: no discoverer for search type %d",
                             kind.bit);
            continue;
        }
        // The address is set at once, even for a kind whose broadcast is delayed.
        discoverer->setCurIPAddress(ipAddress);
        // A delayed start has the manager as its context object, so it is cancelled if the manager
        // is destroyed first and cannot call a released discoverer.
        if (kind.startDelayMs == 0)
            discoverer->startBroadcast();
        else
            QTimer::singleShot(kind.startDelayMs, this, [discoverer] { discoverer->startBroadcast(); });
    }
}

int SearchManager::startSearch(QString ipAddress)
{
    startDiscoverers(ipAddress);
    return 0;
}

searchInfoPtr SearchManager::rowFromDiscoveredDevice(const DiscoveredDevice& device, int rowSearchType)
{
    auto row = searchInfoPtr::create();
    row->searchType = rowSearchType;
    row->name = device.deviceName;
    row->nameBytes = device.deviceNameBytes;
    row->model = device.modelName;
    row->serialNo = device.serialNo;
    row->ip = device.ipAddress;
    // Lower case makes the plain comparison in isCameraExistAndUpdateIt() work:
    // "AA:BB:CC:00:11:22" and "aa:bb:cc:00:11:22" count as one device.
    row->mac = device.macAddress.toLower();
    row->fwVersion = device.fwVersion;
    row->isDHCP = device.isDhcp;
    row->mask = device.subnetMask;
    row->gateway = device.gateway;
    row->primaryDNS = device.primaryDns;
    row->secondaryDNS = device.secondaryDns;
    row->ipv6 = device.ipv6Address;
    return row;
}

// Appends one kind's devices to searchList. With `end` true the discoverer's search is ended by
// the query; otherwise it keeps running where the discoverer can report while searching.
void SearchManager::mergeDiscovered(const DiscovererKind& kind, bool end)
{
    SearchDiscoverer* discoverer = discoverers.value(kind.bit);
    if (!discoverer) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "SearchManager: no discoverer for search type %d", kind.bit);
        return;
    }
    const QList<DiscoveredDevice> devices =
        end ? discoverer->queryWirelessDocCams() : discoverer->currentDevices();
    searchList.reserve(searchList.size() + devices.size());
    for (const DiscoveredDevice& device : devices) {
        // A row without a name or a model is dropped silently; a kind listed
        // after another drops the devices of a MAC listed already.
        if (!kind.comparedWithListed && (device.deviceName.isEmpty() || device.modelName.isEmpty()))
            continue;
        const searchInfoPtr row = rowFromDiscoveredDevice(device, kind.rowType);
        // Rows of this same kind appended earlier in the loop are compared too, so a device
        // reported twice is listed once.
        if (kind.comparedWithListed && isCameraExistAndUpdateIt(row.data()))
            continue;
        // Tested after the MAC comparison for compared kinds. A row dropped here is never listed,
        // so it does not block a later complete row with the same MAC.
        if (row->name.isEmpty() || row->model.isEmpty())
            continue;
        searchList.append(row);
    }
}

searchInfoList SearchManager::querySearchList()
{
    return buildList(true);
}

// Rebuilds the list from nothing on each call, so rows do not pile up when a running search is
// read repeatedly. The kinds are merged in their registered order, which decides whose row is kept
// for a shared MAC.
searchInfoList SearchManager::buildList(bool end)
{
    // Lists handed out earlier keep their records.
    searchList.clear();
    for (const DiscovererKind& kind : Discoverers::kinds())
        if (searchType & kind.bit)
            mergeDiscovered(kind, end);
    return searchList;
}

SearchSession* SearchManager::sessions()
{
    // Made on first use: its backend acquires this manager.
    if (!session) {
        auto* backend = new SearchManagerBackend(this);
        // The manager is the backend's parent and the backend is the session's, so both are
        // deleted along with the manager.
        session = new SearchSession(backend, backend);
    }
    return session;
}

// Starts the kinds in the current mask for a session. The address given is only logged, and the
// first error a discoverer reports, in the order of the kinds, is kept as the session's.
void SearchManager::startSessionSearch(const QString& firstAddress)
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "search session starts (first caller's adapter %s, type %d)",
                     LogText::escaped(firstAddress).constData(), searchType);
    startError.clear();
    // Added to, not replaced: a session started with mask 1 and again with mask 4 before
    // endSearch() holds 5, so both kinds are ended.
    sessionBits |= searchType;
    // Every sender's reply is kept: a caller that joins later may list more
    // networks than the first; each caller's list applies its own /24 rule.
    startDiscoverers(QString());
    for (const DiscovererKind& kind : Discoverers::kinds()) {
        SearchDiscoverer* discoverer = discoverers.value(kind.bit);
        if ((searchType & kind.bit) && discoverer && startError.isEmpty())
            startError = discoverer->startError();
    }
}

searchInfoList SearchManager::currentSearchList(const QString& address)
{
    const searchInfoList all = buildList(false);
    if (address.isEmpty())
        return all;
    searchInfoList listed;
    for (const searchInfoPtr& row : all)
        if (UtilitySearch::isContainBroadcastBindIpAddress(QHostAddress(row->ip), address))
            listed.append(row);
    return listed;
}

void SearchManager::endSearch()
{
    // Every discoverer the session started, whatever kinds it searched last;
    // the utility search's sockets also when only a settings write opened them.
    utilitySearch->getUtilitySearchCamList();
    for (const DiscovererKind& kind : Discoverers::kinds()) {
        SearchDiscoverer* discoverer = discoverers.value(kind.bit);
        // The query is made for its side effect of ending the search, and the devices it returns
        // are dropped. The utility kind is left out because its search was ended directly above.
        if ((sessionBits & kind.bit) && discoverer && kind.bit != SearchKind::Utility)
            discoverer->queryWirelessDocCams();
    }
    // Cleared last, so the next session ends only the kinds it started itself.
    sessionBits = 0;
}

// Tells whether the candidate's MAC is already listed. Nothing is updated: the listed row stays as
// it was, the match is logged, and the caller discards the candidate. The MACs are compared
// exactly, so both must already be in lower case.
bool SearchManager::isCameraExistAndUpdateIt(const searchInfo* candidate)
{
    for (const searchInfoPtr& listed : qAsConst(searchList)) {
        if (listed->mac != candidate->mac)
            continue;
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Find same mac address.");
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "old search type=%d, current search type=%d",
                         listed->searchType, candidate->searchType);
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "IP=%s, mac=%s, model=%s, name=%s, fwVersion=%s",
                         LogText::escaped(listed->ip).constData(), LogText::escaped(listed->mac).constData(),
                         LogText::escaped(listed->model).constData(),
                         LogText::escaped(listed->name).constData(),
                         LogText::escaped(listed->fwVersion).constData());
        return true;
    }
    return false;
}

// Reads the adapters anew on each call, so the result follows adapters that came or went since the
// last one.
netCardInfoList SearchManager::queryNetCardList()
{
    netCardList = filterIPv4List(getNetCardHardwareInfoList());
    return netCardList;
}

QVector<netCardHardwareInfo> SearchManager::getNetCardHardwareInfoList()
{
    return HostAdapters::getNetCardHardwareInfoList();
}

netCardInfoList SearchManager::filterIPv4List(QVector<netCardHardwareInfo> ports)
{
    return HostAdapters::filterIPv4List(ports);
}

void SearchManager::checkNetInterfaceChanged(bool enable)
{
    viscaControl->checkNetInterfaceChanged(enable);
}

// Both network users are told to take up the current adapters, but the result is that of the VISCA
// control alone.
bool SearchManager::setCurNetInterface()
{
    utilitySearch->netInterfaceChanged();
    return viscaControl->setCurNetInterface();
}

void SearchManager::sendSetting(IPCam_Utility_PC settings)
{
    utilitySearch->sendSetting(settings);
}

// Runs when the VISCA control reports an adapter change. The utility search is told before the
// signal goes on, so a listener that starts a search in response finds it already notified.
void SearchManager::netInterfaceChanged()
{
    utilitySearch->netInterfaceChanged();
    emit emitNetInterfaceChanged();
}
