#include "searchmanager.h"

#include "host/hostadapters.h"
#include "host/udpportholder.h"
#include "log/camlinqlog.h"
#include "log/logtext.h"
#include "log/refcountedsingleton.h"
#include "search/searchbackend.h"
#include "search/searchsession.h"
#include "search/ssdpsearchdiscoverers.h"
#include "utility/utilitysearch.h"
#include "visca/viscaoipcontrol.h"

#include <QHostAddress>
#include <QMutexLocker>

SearchManager* SearchManager::instSearchManager = nullptr;
int SearchManager::refCount = 0;
QMutex SearchManager::dataMutex;

namespace
{
// The SSDP discoverers of bits 2 (document cameras) and 4 (control boxes).
SearchDiscoverer* builtInDiscoverer(int searchTypeBit)
{
    return SsdpSearchDiscoverers::create(searchTypeBit);
}
} // namespace

SearchManager* SearchManager::acquireSearchManager(DiscovererFactory discoverers)
{
    return RefCountedSingleton<SearchManager>::acquire(
        instSearchManager, refCount, dataMutex, [&discoverers] {
            return new SearchManager(discoverers ? discoverers : DiscovererFactory(builtInDiscoverer));
        });
}

SearchManager::SearchManager(const DiscovererFactory& discoverers) : QObject(nullptr)
{
    utilitySearch = UtilitySearch::acquireUtilitySearch();
    connect(utilitySearch, &UtilitySearch::emitUtilityRecvSettingFail, this,
            &SearchManager::emitUtilitySettingFail);

    netDocCamManager = discoverers(SearchDocCam);
    boxManager = discoverers(SearchBox);

    viscaControl = ViscaOipControl::acquireViscaOipControl();
    connect(viscaControl, &ViscaOipControl::viscaOipControlInquiryPowerStatusReply, this,
            &SearchManager::receiveViscaOnlineState);
    connect(viscaControl, &ViscaOipControl::viscaCmdCompleted, this,
            &SearchManager::receiveViscaCmdCompleted);
    connect(&viscaTimer, &QTimer::timeout, this, &SearchManager::viscaControlTimeout);
    connect(viscaControl, &ViscaOipControl::emitNetInterfaceChanged, this,
            &SearchManager::netInterfaceChanged);

    viscaTimer.setInterval(10000);
    viscaTimer.setSingleShot(true);
    // A coarse timer may fire 5 % early; the camera gets its full 10 s.
    viscaTimer.setTimerType(Qt::PreciseTimer);
}

SearchManager::~SearchManager()
{
    utilitySearch->stopBroadcast();
    UtilitySearch::release();
    utilitySearch = nullptr;
    for (SearchDiscoverer* discoverer : {netDocCamManager, boxManager}) {
        if (discoverer) {
            discoverer->shutdown();
            discoverer->release();
        }
    }
    netDocCamManager = boxManager = nullptr;
    viscaTimer.stop();
    searchList.clear();
    netCardList.clear();
}

int SearchManager::setSearchType(int mask)
{
    searchType = mask;
    return 0;
}

void SearchManager::startDiscoverer(SearchDiscoverer* discoverer, int bit, const QString& ipAddress)
{
    if (!discoverer) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "SearchManager: no discoverer for search type %d", bit);
        return;
    }
    discoverer->setCurIPAddress(ipAddress);
    QTimer::singleShot(500, this, [discoverer] { discoverer->startBroadcast(); });
}

int SearchManager::startSearch(QString ipAddress)
{
    // Host addresses change without the window's poll running (hidden window,
    // camlinq-cli): bind to the addresses there are now.
    if (searchType & SearchUtility) {
        utilitySearch->netInterfaceChanged();
        utilitySearch->startBroadcast(ipAddress);
    }
    if (searchType & SearchDocCam)
        startDiscoverer(netDocCamManager, SearchDocCam, ipAddress);
    if (searchType & SearchBox)
        startDiscoverer(boxManager, SearchBox, ipAddress);
    return 0;
}

searchInfoPtr SearchManager::rowFromUtilityCamera(const UtilitySearchCamInfo& camera)
{
    auto row = searchInfoPtr::create();
    row->searchType = 0;
    row->name = camera.deviceName;
    row->model = camera.modelName;
    row->serialNo = camera.serialNo;
    row->ip = camera.ipAddress;
    row->mac = camera.macAddress;
    row->fwVersion = camera.fwVersion;
    row->isDHCP = camera.isDhcp;
    row->mask = camera.subnetMask;
    row->gateway = camera.gateway;
    row->primaryDNS = camera.primaryDns;
    row->secondaryDNS = camera.secondaryDns;
    row->ipv6 = camera.ipv6Address;
    return row;
}

searchInfoPtr SearchManager::rowFromDiscoveredDevice(const DiscoveredDevice& device, int rowSearchType)
{
    auto row = searchInfoPtr::create();
    row->searchType = rowSearchType;
    row->name = device.deviceName;
    row->model = device.modelName;
    row->serialNo = device.serialNo;
    row->ip = device.ipAddress;
    row->mac = device.macAddress.toLower();
    row->fwVersion = device.fwVersion;
    row->isDHCP = false;
    return row;
}

void SearchManager::mergeDiscovered(SearchDiscoverer* discoverer, int bit, int rowSearchType, bool end)
{
    if (!discoverer) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "SearchManager: no discoverer for search type %d", bit);
        return;
    }
    const QList<DiscoveredDevice> devices =
        end ? discoverer->queryWirelessDocCams() : discoverer->currentDevices();
    for (const DiscoveredDevice& device : devices) {
        const searchInfoPtr row = rowFromDiscoveredDevice(device, rowSearchType);
        if (isCameraExistAndUpdateIt(row.data()))
            continue;
        if (row->name.isEmpty() || row->model.isEmpty())
            continue;
        searchList.append(row);
    }
}

searchInfoList SearchManager::querySearchList()
{
    return buildList(true);
}

searchInfoList SearchManager::buildList(bool end)
{
    // Lists handed out earlier keep their records.
    searchList.clear();
    if (searchType & SearchUtility) {
        const QList<UtilitySearchCamInfo*> cameras =
            end ? utilitySearch->getUtilitySearchCamList() : utilitySearch->currentCamList();
        searchList.reserve(cameras.size());
        for (const UtilitySearchCamInfo* camera : cameras) {
            if (camera->deviceName.isEmpty() || camera->modelName.isEmpty())
                continue;
            searchList.append(rowFromUtilityCamera(*camera));
        }
    }
    if (searchType & SearchDocCam)
        mergeDiscovered(netDocCamManager, SearchDocCam, 1, end);
    if (searchType & SearchBox)
        mergeDiscovered(boxManager, SearchBox, 2, end);
    return searchList;
}

SearchSession* SearchManager::sessions()
{
    // Made on first use: its backend acquires this manager.
    if (!session) {
        auto* backend = new SearchManagerBackend(this);
        session = new SearchSession(backend, backend);
    }
    return session;
}

void SearchManager::startSessionSearch(const QString& firstAddress)
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "search session starts (first caller's adapter %s, type %d)",
                     LogText::escaped(firstAddress).constData(), searchType);
    startError.clear();
    sessionBits |= searchType;
    // Every sender's reply is kept: a caller that joins later may list more
    // networks than the first; each caller's list applies its own /24 rule.
    if (searchType & SearchUtility) {
        utilitySearch->netInterfaceChanged();
        utilitySearch->startBroadcast(QString());
        if (!utilitySearch->interfaceAddresses().isEmpty() && utilitySearch->socketCount() == 0)
            startError = UdpPortHolder::describe(UtilitySearch::UtilitySearchPort,
                                                 UdpPortHolder::find(UtilitySearch::UtilitySearchPort));
    }
    if (searchType & SearchDocCam)
        startDiscoverer(netDocCamManager, SearchDocCam, QString());
    if (searchType & SearchBox)
        startDiscoverer(boxManager, SearchBox, QString());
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
    utilitySearch->getUtilitySearchCamList();
    // Every discoverer the session started, whatever kinds it searched last.
    if ((sessionBits & SearchDocCam) && netDocCamManager)
        netDocCamManager->queryWirelessDocCams();
    if ((sessionBits & SearchBox) && boxManager)
        boxManager->queryWirelessDocCams();
    sessionBits = 0;
}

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

bool SearchManager::setCurNetInterface()
{
    utilitySearch->netInterfaceChanged();
    return viscaControl->setCurNetInterface();
}

void SearchManager::sendSetting(IPCam_Utility_PC settings)
{
    utilitySearch->sendSetting(settings);
}

void SearchManager::netInterfaceChanged()
{
    utilitySearch->netInterfaceChanged();
    emit emitNetInterfaceChanged();
}
