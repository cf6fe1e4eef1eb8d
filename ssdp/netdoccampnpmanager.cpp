/*
 * Finds wireless document cameras by SSDP and keeps one record per MAC address. startBroadcast()
 * looks up the host's addresses, opens a socket on each allowed IPv4 one and multicasts a request;
 * startup() adds a listener thread. Answers pass through ssdpHandler(), which fetches the
 * description, detailDataReadyRead(), which parses it, and a queued signal to
 * handleLLSyncDocCamStatus(), which updates the list and its index. dataMutex guards these and the
 * started flag, and searchGeneration voids overtaken host lookups. The manager owns the records: a
 * query hands out pointers that a later startBroadcast() or shutdown() frees.
 */
#include "netdoccampnpmanager.h"

#include "clock.h"
#include "doccamdescription.h"
#include "doccamssdpmessage.h"
#include "host/boundedreplybody.h"
#include "host/datagrambudget.h"
#include "localhostlookup.h"
#include "log/camlinqlog.h"
#include "log/logtext.h"
#include "log/refcountedsingleton.h"
#include "ssdplistenerthread.h"
#include "ssdpsettings.h"
#include "ssdptext.h"

#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUdpSocket>
#include <QUrl>

#include <cstring>

namespace
{
// The explicit length keeps a key whole when the MAC contains a zero byte. The bytes are copied,
// so the key does not depend on the record's lifetime.
QByteArray macKey(const unsigned char* mac)
{
    return QByteArray(reinterpret_cast<const char*>(mac), 6);
}
} // namespace

NetDocCamPnPManager* NetDocCamPnPManager::instNetDocCamPnPManager = nullptr;
int NetDocCamPnPManager::refCount = 0;
QMutex NetDocCamPnPManager::dataMutex;

NetDocCamPnPManager*
NetDocCamPnPManager::acquireNetDocCamPnPManager(LocalHostLookup::AddressSource hostAddresses,
                                                const Clock* clock)
{
    return RefCountedSingleton<NetDocCamPnPManager>::acquire(
        instNetDocCamPnPManager, refCount, dataMutex, [&hostAddresses, clock] {
            return new NetDocCamPnPManager(std::move(hostAddresses), clock ? *clock : Clock::system());
        });
}

void NetDocCamPnPManager::release()
{
    RefCountedSingleton<NetDocCamPnPManager>::release(instNetDocCamPnPManager, refCount, dataMutex);
}

NetDocCamPnPManager::NetDocCamPnPManager(LocalHostLookup::AddressSource hostAddresses, const Clock& clock)
    : QObject(nullptr), hostAddresses(std::move(hostAddresses)), clock(clock)
{
    // The queued connection below stores a copy of the record until the event loop delivers it,
    // which needs the type registered.
    qRegisterMetaType<DocCamUpnpData>("DocCamUpnpData");
    connect(this, &NetDocCamPnPManager::emitLLSyncDocCamStatus, this,
            &NetDocCamPnPManager::handleLLSyncDocCamStatus, Qt::QueuedConnection);
    uuencoder.applySsdpAlphabet();
    const QString domain = SsdpSettings::vendorUrnDomain();
    docCamDeviceType = DocCamSsdpMessage::deviceType(domain);
    mSearchRequest = DocCamSsdpMessage::mSearchRequest(domain);
    familyCodes = SsdpSettings::splitFamilyCodes(SsdpSettings::familyCodes());
    defaultDeviceName = SsdpSettings::defaultDeviceName();
}

NetDocCamPnPManager::~NetDocCamPnPManager()
{
    // Covers a last release without a shutdown() before it; after one, the early return there
    // leaves nothing to do.
    shutdown();
}

// Read when a host lookup answers and when a listener is created, so set it before the start; open
// sockets keep their address.
void NetDocCamPnPManager::setCurIPAddress(QString ip)
{
    curIPAddress = std::move(ip);
}

void NetDocCamPnPManager::lookupLocalHost(void (NetDocCamPnPManager::*handler)(QHostInfo))
{
    // Each lookup takes a new number and its answer counts only while that number is current. If a
    // lookup took 5 and a query then raises the counter to 6, the late answer is dropped instead
    // of opening sockets for an ended search. A newer lookup voids an older one in the same way.
    const quint64 generation = ++searchGeneration;
    LocalHostLookup::lookupLocalHost(
        this,
        [this, handler, generation](const QHostInfo& info) {
            if (generation == searchGeneration)
                (this->*handler)(info);
        },
        hostAddresses);
}

void NetDocCamPnPManager::startBroadcast()
{
    {
        QMutexLocker lock(&dataMutex);
        // A second start leaves the running search and its results alone.
        if (started)
            return;
        started = true;
    }
    // Has no parent, so the query or the shutdown must delete it.
    netManager = new QNetworkAccessManager();
    connect(netManager, &QNetworkAccessManager::finished, this, &NetDocCamPnPManager::detailDataReadyRead);
    localAddresses.clear();
    {
        QMutexLocker lock(&dataMutex);
        // Frees the records whose pointers earlier queries handed out; callers must have copied
        // what they need by now. The index points to the same objects and has to be emptied with
        // the list.
        qDeleteAll(docCamList);
        docCamList.clear();
        docCamIndex.clear();
        docCamListFullLogged = false;
    }
    oversizeLogged.clear();
    lookupLocalHost(&NetDocCamPnPManager::handleHostForStartup);
}

QUdpSocket* NetDocCamPnPManager::openSocket(const QHostAddress& address, bool logSuccess)
{
    auto* socket = new QUdpSocket();
    connect(socket, &QUdpSocket::readyRead, this, &NetDocCamPnPManager::ssdpReadyRead);
    // Listed before the bind, so closeSockets() also disposes of a socket whose bind failed.
    ssdpSockets.append(socket);
    const QByteArray text = address.toString().toLatin1();
    // Port 0 lets the system pick a free port; the answers to a request sent from this socket come
    // back to it.
    if (!socket->bind(address, 0)) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "DocCam bind ssdpScoket fail:%s(%s)",
                         socket->errorString().toLatin1().constData(), text.constData());
    } else if (logSuccess) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "DocCam bind ssdpSocket sucess:%s", text.constData());
    }
    return socket;
}

void NetDocCamPnPManager::handleHostForStartup(QHostInfo hosts)
{
    {
        // The search may have ended before the lookup answered.
        QMutexLocker lock(&dataMutex);
        if (!started)
            return;
    }
    for (const QHostAddress& address : hosts.addresses()) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        if (!curIPAddress.isEmpty() && curIPAddress != address.toString())
            continue;
        localAddresses.append(address);
        openSocket(address, true);
    }
    searchAllDocCam();
}

void NetDocCamPnPManager::searchAllDocCam()
{
    // One request per socket, so each bound address sends its own.
    for (QUdpSocket* socket : qAsConst(ssdpSockets))
        socket->writeDatagram(mSearchRequest, QHostAddress(QStringLiteral("239.255.255.250")), SsdpPort);
}

void NetDocCamPnPManager::ssdpReadyRead()
{
    // sender() is set only while a signal is being delivered; a direct call returns at once.
    auto* socket = qobject_cast<QUdpSocket*>(sender());
    if (!socket)
        return;
    // A flood yields to the event loop; what is left raises readyRead again.
    const qint64 started = clock.monotonicMs();
    int handled = 0;
    while (socket->hasPendingDatagrams() && handled++ < DatagramBudget::MaxDatagramsPerWakeUp &&
           clock.monotonicMs() - started <= DatagramBudget::MaxMillisecondsPerWakeUp) {
        const qint64 n = socket->pendingDatagramSize();
        if (n <= 0) {
            // An empty datagram left unread would stall the socket.
            socket->readDatagram(nullptr, 0);
            continue;
        }
        // One byte more than the datagram, because the message is read as zero-terminated text:
        // 300 bytes received give a buffer of 301 with the zero at index 300.
        QByteArray buffer(int(n) + 1, '\0');
        socket->readDatagram(buffer.data(), n);
        buffer[int(n)] = '\0';
        ssdpHandler(buffer);
    }
}

void NetDocCamPnPManager::ssdpHandler(QByteArray packet)
{
    // Packets come from ssdpReadyRead() directly and from the listener thread through a queued
    // signal.
    const DocCamSsdpMessage::Result result = DocCamSsdpMessage::handle(packet, docCamDeviceType);
    if (result.action != DocCamSsdpMessage::Fetch)
        return;
    // Null after a query, when a listener may still deliver packets; those start no fetch. The
    // reply ends up in detailDataReadyRead().
    if (netManager)
        BoundedReplyBody::limit(netManager->get(QNetworkRequest(QUrl(result.location))), MaxDescriptionBytes);
}

void NetDocCamPnPManager::getXMLFile(QHostAddress addr)
{
    // A manager of its own makes this fetch independent of a running search. It carries a single
    // request, so it can delete itself when that one finishes.
    auto* manager = new QNetworkAccessManager();
    connect(manager, &QNetworkAccessManager::finished, this, &NetDocCamPnPManager::detailDataReadyRead);
    connect(manager, &QNetworkAccessManager::finished, manager, &QObject::deleteLater);
    BoundedReplyBody::limit(
        manager->get(QNetworkRequest(QUrl("http://" + addr.toString() + "/Q51X-INFO.xml"))),
        MaxDescriptionBytes);
}

void NetDocCamPnPManager::detailDataReadyRead(QNetworkReply* replay)
{
    const QString host = replay->url().host(QUrl::FullyDecoded);
    const BoundedReplyBody::Body body = BoundedReplyBody::take(replay, MaxDescriptionBytes);
    replay->deleteLater();
    if (body.tooLarge) {
        // Aborted: the device is not listed.
        if (!oversizeLogged.contains(host) && oversizeLogged.size() < MaxListedDocCams) {
            oversizeLogged.insert(host);
            _CamlinqLog::log(LogSystem::MAJOR_MSG, "DocCam description from %s over %d bytes, ignored.",
                             LogText::escaped(host).constData(), int(MaxDescriptionBytes));
        }
        return;
    }
    // Only the part before the first zero byte counts; a body that starts with one is empty and is
    // dropped like a failed fetch.
    const QString text = SsdpText::latin1UpToZero(body.bytes);
    if (replay->error() != QNetworkReply::NoError || text.isEmpty())
        return;
    const std::optional<DocCamUpnpData> record =
        DocCamDescription::parse(text, host, {&uuencoder, familyCodes, defaultDeviceName});
    // Delivered through the event loop, so the record is not in the list yet when this returns.
    if (record)
        emit emitLLSyncDocCamStatus(*record);
}

// Caller holds dataMutex. The mutex is not recursive, so locking it here would deadlock
// handleLLSyncDocCamStatus(). Null when the MAC is not listed.
DocCamUpnpData* NetDocCamPnPManager::lookForWirelessDocCam(unsigned char* mac)
{
    return docCamIndex.value(macKey(mac), nullptr);
}

void NetDocCamPnPManager::handleLLSyncDocCamStatus(DocCamUpnpData data)
{
    QMutexLocker lock(&dataMutex);
    DocCamUpnpData* existing = lookForWirelessDocCam(data.macBytes);
    if (existing) {
        // A known MAC gets no second record. Name, model and age are taken from the new answer,
        // which keeps an answering camera from ageing out; the other fields stay as first found.
        existing->deviceName = data.deviceName;
        existing->modelName = data.modelName;
        existing->ageCount = data.ageCount;
        return;
    }
    // Checked after the lookup, so cameras already listed are still updated when the list is full.
    if (docCamList.size() >= MaxListedDocCams) {
        // Spoofed devices must not grow the list (and the merge) without end.
        if (!docCamListFullLogged)
            _CamlinqLog::log(LogSystem::MAJOR_MSG,
                             "Document camera list full: %d listed, further ones are left out.",
                             MaxListedDocCams);
        docCamListFullLogged = true;
        return;
    }
    docCamList.append(new DocCamUpnpData(data));
    // List and index share one object; the list owns it, so whatever deletes a record must also
    // take it out of the index.
    docCamIndex.insert(macKey(data.macBytes), docCamList.last());
}

void NetDocCamPnPManager::closeSockets()
{
    for (QUdpSocket* socket : qAsConst(ssdpSockets)) {
        // Disconnected first, so that closing cannot lead back into ssdpReadyRead().
        disconnect(socket, nullptr, this, nullptr);
        socket->close();
        socket->deleteLater();
    }
    ssdpSockets.clear();
}

// Ends the search and returns what it found. The list is a copy but its pointers are not: the
// records stay the manager's. A listener from startup() runs on until shutdown().
QList<DocCamUpnpData*> NetDocCamPnPManager::queryWirelessDocCams()
{
    {
        QMutexLocker lock(&dataMutex);
        started = false;
    }
    // Voids a host lookup still under way, which would otherwise open sockets after the search has
    // ended.
    ++searchGeneration;
    if (netManager) {
        // Fetches still running lose their receiver here, so they add no more records.
        disconnect(netManager, &QNetworkAccessManager::finished, this,
                   &NetDocCamPnPManager::detailDataReadyRead);
        netManager->deleteLater();
        netManager = nullptr;
    }
    closeSockets();
    QMutexLocker lock(&dataMutex);
    return docCamList;
}

void NetDocCamPnPManager::shutdown()
{
    {
        // A query ends the search but leaves a listener running: shutdown
        // still has that to stop, so it runs whenever anything is left.
        QMutexLocker lock(&dataMutex);
        if (!started && !listener && !netManager && ssdpSockets.isEmpty() && docCamList.isEmpty())
            return;
        started = false;
    }
    ++searchGeneration;
    if (listener)
        disconnect(listener, &SsdpListenerThread::ssdpPacketReceived, this,
                   &NetDocCamPnPManager::ssdpHandler);
    if (netManager) {
        // Done before the listener is deleted: that delete destroys a manager parented to it, and
        // the pointer must not outlive it.
        disconnect(netManager, nullptr, this, nullptr);
        // A manager parented to the listener goes with it.
        if (netManager->parent() != listener || !listener)
            netManager->deleteLater();
        netManager = nullptr;
    }
    closeSockets();
    if (listener) {
        // A QThread must not be destroyed while it runs, so the stop comes before the delete.
        listener->stop();
        delete listener;
        listener = nullptr;
    }
    {
        QMutexLocker lock(&dataMutex);
        qDeleteAll(docCamList);
        docCamList.clear();
        docCamIndex.clear();
        docCamListFullLogged = false;
    }
    statusTimer.stop();
    disconnect(&statusTimer, &QTimer::timeout, this, &NetDocCamPnPManager::checkAlldocCamStatus);
    netCheckTimer.stop();
    disconnect(&netCheckTimer, &QTimer::timeout, this, qOverload<>(&NetDocCamPnPManager::checkNetChange));
}

void NetDocCamPnPManager::createListenerAndNetManager()
{
    // Overwrites both pointers, so callers must have no listener and no manager left.
    listener = new SsdpListenerThread(curIPAddress);
    // Queued, so ssdpHandler() runs in this object's thread, where netManager lives, whichever
    // thread emits.
    connect(listener, &SsdpListenerThread::ssdpPacketReceived, this, &NetDocCamPnPManager::ssdpHandler,
            Qt::QueuedConnection);
    netManager = new QNetworkAccessManager(listener);
    connect(netManager, &QNetworkAccessManager::finished, this, &NetDocCamPnPManager::detailDataReadyRead);
    // Started last, so the connections stand before the first packet can arrive.
    listener->start(QThread::InheritPriority);
}

void NetDocCamPnPManager::startup()
{
    {
        QMutexLocker lock(&dataMutex);
        if (started)
            return;
        started = true;
    }
    if (listener) {
        // A query ended the search but left the listener: keep that one
        // rather than start a second on the same port.
        if (!netManager) {
            netManager = new QNetworkAccessManager(listener);
            connect(netManager, &QNetworkAccessManager::finished, this,
                    &NetDocCamPnPManager::detailDataReadyRead);
        }
    } else {
        createListenerAndNetManager();
    }
    // Filled again by handleHostForStartup(). Unlike startBroadcast(), this start keeps the
    // records already listed.
    localAddresses.clear();
    statusTimer.setInterval(20000);
    statusTimer.setSingleShot(false);
    // A query leaves this connection in place, so a startup() after it would connect the slot
    // twice without UniqueConnection.
    connect(&statusTimer, &QTimer::timeout, this, &NetDocCamPnPManager::checkAlldocCamStatus,
            Qt::UniqueConnection);
    netCheckTimer.setInterval(5000);
    netCheckTimer.setSingleShot(true);
    connect(&netCheckTimer, &QTimer::timeout, this, qOverload<>(&NetDocCamPnPManager::checkNetChange),
            Qt::UniqueConnection);
    lookupLocalHost(&NetDocCamPnPManager::handleHostForStartup);
}

// Sends a new request, then ages the records by one round. A record at age 0 that gets no answer
// goes to 1, 2 and 3 and is deleted in the fourth round, when its age of 3 is above 2.
void NetDocCamPnPManager::checkAlldocCamStatus()
{
    searchAllDocCam();
    QMutexLocker lock(&dataMutex);
    ageDevices(docCamList);
    // ageDevices() deletes records without knowing the index, so the index is rebuilt under the
    // same lock; otherwise a lookup could return a deleted record.
    docCamIndex.clear();
    for (DocCamUpnpData* record : qAsConst(docCamList))
        docCamIndex.insert(macKey(record->macBytes), record);
}

void NetDocCamPnPManager::checkNetChange()
{
    // Goes past the member lookupLocalHost(), so this check does not raise searchGeneration and
    // void a start's lookup that is still pending.
    LocalHostLookup::lookupLocalHost(
        this, [this](const QHostInfo& info) { checkNetChange(info); }, hostAddresses);
}

void NetDocCamPnPManager::checkNetChange(QHostInfo hosts)
{
    if (hosts.error() != QHostInfo::NoError) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "checkNetChange, lookupHost failed:%s",
                         hosts.errorString().toLatin1().constData());
        // The timer is single-shot: every way out of this method has to start it again, or the
        // checks end.
        netCheckTimer.start();
        return;
    }
    // Also stores the new addresses in localAddresses, so the same change is reported once.
    if (LocalHostLookup::takeIPv4Change(hosts, &localAddresses)) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Network Changed.");
        reStartSsdpListener();
    }
    netCheckTimer.start();
}

void NetDocCamPnPManager::reStartSsdpListener()
{
    {
        QMutexLocker lock(&dataMutex);
        // The lookup may answer after the search has ended; no new listener may be started then.
        if (!started)
            return;
    }
    if (netManager) {
        disconnect(netManager, nullptr, this, nullptr);
        // A manager from startBroadcast() has no parent and is deleted here; one made for the
        // listener is destroyed with it below.
        if (netManager->parent() != listener || !listener)
            netManager->deleteLater();
        netManager = nullptr;
    }
    if (listener) {
        listener->stop();
        disconnect(listener, nullptr, this, nullptr);
        delete listener;
        listener = nullptr;
    }
    closeSockets();
    createListenerAndNetManager();
    // Takes a new generation, so a startup lookup still pending cannot open a second set of
    // sockets.
    lookupLocalHost(&NetDocCamPnPManager::handleHostForReStartSsdp);
}

void NetDocCamPnPManager::handleHostForReStartSsdp(QHostInfo hosts)
{
    // localAddresses already holds the new set from takeIPv4Change(), so nothing is appended here.
    // The sockets are only opened; the next searchAllDocCam() sends through them.
    for (const QHostAddress& address : hosts.addresses()) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        if (!curIPAddress.isEmpty() && curIPAddress != address.toString())
            continue;
        openSocket(address, false);
    }
}
