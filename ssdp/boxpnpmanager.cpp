/*
 * Finds control boxes over SSDP: it opens UDP sockets for the host's IPv4 addresses, sends an
 * announcement to the multicast group and turns the requests that arrive into records, one per MAC
 * address. A search begins with startBroadcast(), continues when the host lookup answers, and ends
 * with queryWirelessDocCams(), which closes the sockets and hands out the records. The started
 * flag and searchGeneration keep a late lookup answer from reopening sockets after that end.
 * dataMutex covers started and the record list during a search, while the sockets are handled
 * outside it.
 */
#include "boxpnpmanager.h"

#include "boxssdpmessage.h"
#include "clock.h"
#include "host/datagrambudget.h"
#include "host/userportsocket.h"
#include "localhostlookup.h"
#include "log/camlinqlog.h"
#include "log/refcountedsingleton.h"
#include "ssdpsettings.h"

#include <QMutexLocker>
#include <QNetworkInterface>
#include <QUdpSocket>

namespace
{
const QHostAddress& multicastGroup()
{
    static const QHostAddress group(QStringLiteral("239.255.255.250"));
    return group;
}
} // namespace

BoxPnPManager* BoxPnPManager::instBoxPnPManager = nullptr;
int BoxPnPManager::refCount = 0;
QMutex BoxPnPManager::dataMutex;

BoxPnPManager* BoxPnPManager::acquireBoxPnPManager(LocalHostLookup::AddressSource hostAddresses,
                                                   const Clock* clock)
{
    return RefCountedSingleton<BoxPnPManager>::acquire(
        instBoxPnPManager, refCount, dataMutex, [&hostAddresses, clock] {
            return new BoxPnPManager(std::move(hostAddresses), clock ? *clock : Clock::system());
        });
}

void BoxPnPManager::release()
{
    RefCountedSingleton<BoxPnPManager>::release(instBoxPnPManager, refCount, dataMutex);
}

BoxPnPManager::BoxPnPManager(LocalHostLookup::AddressSource hostAddresses, const Clock& clock)
    : QObject(nullptr), hostAddresses(std::move(hostAddresses)), clock(clock)
{
    // Registration lets the record type travel through queued signal connections.
    qRegisterMetaType<DocCamUpnpData>("DocCamUpnpData");
    uuencoder.applySsdpAlphabet();
    vendorUrnDomain = SsdpSettings::vendorUrnDomain();
    // Built once from the domain read just above, which parseRequest() also gets. A setting
    // changed later does not reach a manager that already exists.
    announcement = BoxSsdpMessage::announcement(vendorUrnDomain);
}

BoxPnPManager::~BoxPnPManager()
{
    // shutdown() returns early when a query has already ended the search, and the records would
    // then leak without the clearBoxes() that follows. After a full shutdown the list is empty and
    // the second clearing does nothing.
    shutdown();
    clearBoxes();
}

void BoxPnPManager::setCurIPAddress(QString ip)
{
    curIPAddress = std::move(ip);
}

void BoxPnPManager::lookupLocalHost(void (BoxPnPManager::*handler)(QHostInfo))
{
    // Each lookup takes a new number, and its answer is used only while that number is the latest.
    // If lookup 5 is under way and queryWirelessDocCams() raises the counter to 6, the answer to 5
    // is dropped.
    const quint64 generation = ++searchGeneration;
    LocalHostLookup::lookupLocalHost(
        this,
        [this, handler, generation](const QHostInfo& info) {
            if (generation == searchGeneration)
                (this->*handler)(info);
        },
        hostAddresses);
}

void BoxPnPManager::startBroadcast()
{
    {
        QMutexLocker lock(&dataMutex);
        // A call during a running search changes nothing: its sockets, records and pending lookup
        // stay as they are.
        if (started)
            return;
        started = true;
    }
    localAddresses.clear();
    {
        QMutexLocker lock(&dataMutex);
        // Deletes the records the previous queryWirelessDocCams() handed out, so its callers must
        // have copied what they need before a new search starts.
        clearBoxes();
    }
    lookupLocalHost(&BoxPnPManager::handleHostForStartup);
}

// The socket listens on all IPv4 addresses; the address parameter serves only the log text. A
// failed bind is logged and the socket stays in the list, so closeSockets() still disposes of it.
void BoxPnPManager::bindListening(QUdpSocket* socket, const QHostAddress& address, quint16 port)
{
    const QByteArray text = address.toString().toLatin1();
    // One pair of sockets per address on the same ports: shared with this
    // user's sockets only.
    if (!UserPortSocket::bind(socket, QHostAddress(QStringLiteral("0.0.0.0")), port)) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Box bind ssdpScoket fail:%s(%s), port:%d",
                         socket->errorString().toLatin1().constData(), text.constData(), int(port));
    } else {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Box bind ssdpSocket sucess:%s, port:%d", text.constData(),
                         int(port));
    }
}

void BoxPnPManager::handleHostForStartup(QHostInfo hosts)
{
    {
        QMutexLocker lock(&dataMutex);
        // The search may have ended between the lookup and its answer; sockets opened now would
        // belong to no search.
        if (!started)
            return;
    }
    for (const QHostAddress& address : hosts.addresses()) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        // An empty curIPAddress admits every IPv4 address of the host; otherwise just the one with
        // the same text passes.
        if (!curIPAddress.isEmpty() && curIPAddress != address.toString())
            continue;
        localAddresses.append(address);

        auto* ssdpSocket = new QUdpSocket();
        connect(ssdpSocket, &QUdpSocket::readyRead, this, &BoxPnPManager::ssdpReadyRead);
        ssdpSockets.append(ssdpSocket);
        auto* newssdpSocket = new QUdpSocket();
        connect(newssdpSocket, &QUdpSocket::readyRead, this, &BoxPnPManager::newssdpReadyRead);
        ssdpSockets.append(newssdpSocket);
        bindListening(ssdpSocket, address, ListenPort);
        bindListening(newssdpSocket, address, SecondListenPort);

        const QString text = address.toString();
        // Joining a group takes an interface rather than an address, so the interface that carries
        // this address is looked up by comparing the address text.
        for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
            const auto flags = iface.flags();
            if (!iface.isValid() || (flags & QNetworkInterface::IsLoopBack) ||
                !(flags & QNetworkInterface::CanMulticast) || !(flags & QNetworkInterface::IsRunning))
                continue;
            for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
                if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol || entry.ip().toString() != text)
                    continue;
                const bool first = ssdpSocket->joinMulticastGroup(multicastGroup(), iface);
                _CamlinqLog::log(LogSystem::MAJOR_MSG, first ? "Box ssdpSocket join Multicast Group success."
                                                             : "Box ssdpSocket join Multicast Group fail.");
                const bool second = newssdpSocket->joinMulticastGroup(multicastGroup(), iface);
                _CamlinqLog::log(LogSystem::MAJOR_MSG, second
                                                           ? "Box newssdpSocket join Multicast Group success."
                                                           : "Box newssdpSocket join Multicast Group fail.");
                // Both sockets listen on every address; the announcement of
                // this pair leaves through its own address's interface, not
                // twice through the default route.
                ssdpSocket->setMulticastInterface(iface);
                newssdpSocket->setMulticastInterface(iface);
            }
        }
    }
    // Sent after the sockets have been set up, so that an answer finds a listener. If no address
    // matched, there are no sockets and nothing goes out.
    searchAllDocCam();
}

void BoxPnPManager::searchAllDocCam()
{
    // One announcement leaves per socket: after a startup with two host addresses, four sockets
    // send four.
    for (QUdpSocket* socket : qAsConst(ssdpSockets))
        socket->writeDatagram(announcement, multicastGroup(), AnnouncePort);
}

void BoxPnPManager::readFrom(QUdpSocket* socket)
{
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
        // One byte longer than the datagram, so the data ends in a NUL even when the sender put
        // none. The packet passed on therefore has n + 1 bytes.
        QByteArray buffer(int(n) + 1, '\0');
        QHostAddress sender;
        socket->readDatagram(buffer.data(), n, &sender);
        buffer[int(n)] = '\0';
        // A dual-stack peer may show up IPv4-mapped; the record keeps dotted IPv4.
        bool isV4 = false;
        const quint32 v4 = sender.toIPv4Address(&isV4);
        ssdpHandler(buffer, isV4 ? QHostAddress(v4).toString() : sender.toString());
    }
}

void BoxPnPManager::ssdpReadyRead()
{
    // sender() names the socket whose signal is being handled. Outside a signal it is null, and
    // readFrom() then returns at once.
    readFrom(qobject_cast<QUdpSocket*>(sender()));
}

void BoxPnPManager::newssdpReadyRead()
{
    readFrom(qobject_cast<QUdpSocket*>(sender()));
}

DocCamUpnpData* BoxPnPManager::lookForBox(QString mac)
{
    // The index borrows the pointers that boxList owns, so both must change together under
    // dataMutex, which the caller holds. An unlisted MAC gives null.
    return boxIndex.value(mac, nullptr);
}

void BoxPnPManager::ssdpHandler(QByteArray packet, QString ipAddress)
{
    QMutexLocker lock(&dataMutex);
    const std::optional<DocCamUpnpData> record =
        BoxSsdpMessage::parseRequest(packet, vendorUrnDomain, ipAddress);
    if (!record)
        return;
    DocCamUpnpData* existing = lookForBox(record->macAddress);
    if (existing) {
        // A known box is refreshed in place: repeated requests add no second row, and the pointers
        // in the list and the index stay valid. Its age count restarts from the new record's
        // value.
        existing->deviceName = record->deviceName;
        existing->modelName = record->modelName;
        existing->ageCount = record->ageCount;
        return;
    }
    if (boxList.size() >= MaxListedBoxes) {
        // Spoofed requests must not grow the list (and the merge) without end.
        if (!boxListFullLogged)
            _CamlinqLog::log(LogSystem::MAJOR_MSG,
                             "Box list full: %d boxes listed, further ones are left out.", MaxListedBoxes);
        // Logs the full list once, not per packet; clearBoxes() arms the message again.
        boxListFullLogged = true;
        return;
    }
    boxList.append(new DocCamUpnpData(*record));
    boxIndex.insert(boxList.last()->macAddress, boxList.last());
}

void BoxPnPManager::closeSockets()
{
    for (QUdpSocket* socket : qAsConst(ssdpSockets)) {
        // Disconnected first, so no further readyRead reaches this object. Deletion is left to the
        // event loop because a socket may still be delivering a signal.
        disconnect(socket, nullptr, this, nullptr);
        socket->close();
        socket->deleteLater();
    }
    ssdpSockets.clear();
}

QList<DocCamUpnpData*> BoxPnPManager::queryWirelessDocCams()
{
    {
        QMutexLocker lock(&dataMutex);
        // Asking for the result also ends the search, which lets the next startBroadcast() run.
        started = false;
    }
    ++searchGeneration;
    closeSockets();
    QMutexLocker lock(&dataMutex);
    // Copies the list of pointers, not the records, which stay owned by the manager. After a
    // search begun by startBroadcast(), a following shutdown() finds started false and leaves them
    // in place.
    return boxList;
}

void BoxPnPManager::shutdown()
{
    {
        QMutexLocker lock(&dataMutex);
        if (!started)
            return;
        started = false;
    }
    // Invalidates a lookup still under way before the sockets go, so its answer cannot open new
    // ones.
    ++searchGeneration;
    closeSockets();
    {
        QMutexLocker lock(&dataMutex);
        clearBoxes();
    }
    statusTimer.stop();
    disconnect(&statusTimer, &QTimer::timeout, this, &BoxPnPManager::checkAlldocCamStatus);
    netCheckTimer.stop();
    disconnect(&netCheckTimer, &QTimer::timeout, this, qOverload<>(&BoxPnPManager::checkNetChange));
}

void BoxPnPManager::startup()
{
    {
        QMutexLocker lock(&dataMutex);
        if (started)
            return;
        started = true;
    }
    localAddresses.clear();
    statusTimer.setInterval(20000);
    statusTimer.setSingleShot(false);
    // The unique connection keeps a repeated startup() from attaching the slot twice, which would
    // run it twice per timeout.
    connect(&statusTimer, &QTimer::timeout, this, &BoxPnPManager::checkAlldocCamStatus, Qt::UniqueConnection);
    netCheckTimer.setInterval(5000);
    // Single shot, because checkNetChange(QHostInfo) rearms it after handling an answer; a slow
    // lookup thus does not overlap with the next.
    netCheckTimer.setSingleShot(true);
    connect(&netCheckTimer, &QTimer::timeout, this, qOverload<>(&BoxPnPManager::checkNetChange),
            Qt::UniqueConnection);
    lookupLocalHost(&BoxPnPManager::handleHostForStartup);
}

void BoxPnPManager::checkAlldocCamStatus()
{
    searchAllDocCam();
    QMutexLocker lock(&dataMutex);
    ageDevices(boxList);
    // Rebuilt from the list after ageing, so the index keeps no pointer to a record the list no
    // longer holds.
    boxIndex.clear();
    for (DocCamUpnpData* record : qAsConst(boxList))
        boxIndex.insert(record->macAddress, record);
}

void BoxPnPManager::clearBoxes()
{
    // The records are freed before the pointers are dropped; the index holds the same pointers and
    // must be emptied with the list.
    qDeleteAll(boxList);
    boxList.clear();
    boxIndex.clear();
    boxListFullLogged = false;
}

void BoxPnPManager::checkNetChange()
{
    // Calls the lookup directly instead of through the member of that name, so searchGeneration
    // stays put and a pending startup lookup remains valid.
    LocalHostLookup::lookupLocalHost(
        this, [this](const QHostInfo& info) { checkNetChange(info); }, hostAddresses);
}

void BoxPnPManager::checkNetChange(QHostInfo hosts)
{
    if (hosts.error() != QHostInfo::NoError) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "checkNetChange, lookupHost failed:%s",
                         hosts.errorString().toLatin1().constData());
        // A failed lookup says nothing about the addresses, so the known ones are kept, the
        // sockets stay open and the check is tried again after the interval.
        netCheckTimer.start();
        return;
    }
    if (LocalHostLookup::takeIPv4Change(hosts, &localAddresses)) {
        reStartSsdpListener();
    }
    netCheckTimer.start();
}

void BoxPnPManager::reStartSsdpListener()
{
    {
        QMutexLocker lock(&dataMutex);
        if (!started)
            return;
    }
    // The old sockets go before the lookup, whose answer opens a new set for the addresses the
    // host has by then.
    closeSockets();
    lookupLocalHost(&BoxPnPManager::handleHostForReStartSsdp);
}

void BoxPnPManager::handleHostForReStartSsdp(QHostInfo hosts)
{
    for (const QHostAddress& address : hosts.addresses()) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        if (!curIPAddress.isEmpty() && curIPAddress != address.toString())
            continue;
        auto* socket = new QUdpSocket();
        connect(socket, &QUdpSocket::readyRead, this, &BoxPnPManager::ssdpReadyRead);
        ssdpSockets.append(socket);
        // Port 0 lets the system pick a free port, and the socket is bound to this one address
        // instead of all of them.
        if (!socket->bind(address, 0))
            _CamlinqLog::log(LogSystem::MAJOR_MSG, "Box bind ssdpScoket fail:%s(%s)",
                             socket->errorString().toLatin1().constData(),
                             address.toString().toLatin1().constData());
    }
}
