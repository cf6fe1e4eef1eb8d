/*
 * Discovers cameras by broadcasting an enquiry from one UDP socket per host address and keeps a
 * heap-allocated record for each pair of MAC and model that answers. A single-shot timer paces the
 * sending, and viscaOipBrcSendFunc rearms it after each round. Answers run from readyRead through
 * viscaOipBrcRecvFunc to handleDatagram, which filters, parses and stores them. A change of the
 * host addresses drops sockets and records and starts afresh. The lists are used without a lock,
 * so calls have to stay on the object's own thread.
 */
#include "viscaoipbroadcast.h"

#include "host/networkinterfacemonitor.h"
#include "host/userportsocket.h"
#include "log/camlinqlog.h"
#include "log/refcountedsingleton.h"

#include <QMutexLocker>
#include <QPointer>
#include <QUdpSocket>

const char ViscaOipBroadcast::EnquiryText[] = "ENQ:network";
const char ViscaOipBroadcast::MacKey[] = "MAC:";
const char ViscaOipBroadcast::ModelKey[] = "MODEL:";
const char ViscaOipBroadcast::SoftVersionKey[] = "SOFTVERSION:";
const char ViscaOipBroadcast::IpAdrKey[] = "IPADR:";
const char ViscaOipBroadcast::MaskKey[] = "MASK:";
const char ViscaOipBroadcast::GatewayKey[] = "GATEWAY:";
const char ViscaOipBroadcast::NameKey[] = "NAME:";
const char ViscaOipBroadcast::WriteKey[] = "WRITE:";

ViscaOipBroadcast* ViscaOipBroadcast::instViscaOipBroadcast = nullptr;
int ViscaOipBroadcast::refCount = 0;
QMutex ViscaOipBroadcast::dataMutex;

namespace
{
// A flood must not hold the GUI thread in one wake-up; the rest raises readyRead again.
constexpr int MaxDatagramsPerWakeUp = 1000;
} // namespace

ViscaOipBroadcast* ViscaOipBroadcast::acquireViscaOipBroadcast()
{
    return RefCountedSingleton<ViscaOipBroadcast>::acquire(instViscaOipBroadcast, refCount, dataMutex,
                                                           [] { return new ViscaOipBroadcast(); });
}

void ViscaOipBroadcast::release()
{
    RefCountedSingleton<ViscaOipBroadcast>::release(instViscaOipBroadcast, refCount, dataMutex);
}

// Gives 14 bytes: 0x02, the 11 characters of the text, 0xFF and 0x03. The text's terminating NUL
// is not sent.
QByteArray ViscaOipBroadcast::buildEnquiryPacket()
{
    QByteArray packet;
    packet.append(STX);
    packet.append(EnquiryText);
    packet.append(Terminator);
    packet.append(ETX);
    return packet;
}

// The addresses have to be fetched before bindSockets(), which makes one socket for each. The
// first periodic enquiry leaves 5000 ms after construction; triggerBroadcast() can send one
// earlier.
ViscaOipBroadcast::ViscaOipBroadcast() : QObject(nullptr), enquiryPacket(buildEnquiryPacket())
{
    pNetworkInterfaceMonitor = NetworkInterfaceMonitor::acquireNetworkInterfaceMonitor();
    pNetworkInterfaceMonitor->getNetworkInterfaceList(interfaceAddressList);
    bindSockets();

    viscaBrcTimer.setInterval(EnquiryIntervalMs);
    // Single-shot because viscaOipBrcSendFunc() restarts it, so the interval counts from the last
    // enquiry: one triggered 3 s into a period puts the next at 8 s, not 5 s.
    viscaBrcTimer.setSingleShot(true);
    connect(&viscaBrcTimer, &QTimer::timeout, this, &ViscaOipBroadcast::viscaOipBrcSendFunc);
    viscaBrcTimer.start();

    connect(pNetworkInterfaceMonitor, &NetworkInterfaceMonitor::networkInterfaceHasChanged, this,
            &ViscaOipBroadcast::networkInterfaceChanged);
}

ViscaOipBroadcast::~ViscaOipBroadcast()
{
    if (pNetworkInterfaceMonitor) {
        disconnect(pNetworkInterfaceMonitor, nullptr, this, nullptr);
        NetworkInterfaceMonitor::release();
        pNetworkInterfaceMonitor = nullptr;
    }
    viscaBrcTimer.stop();
    for (QUdpSocket* socket : qAsConst(udpSocketList)) {
        socket->close();
        delete socket;
    }
    udpSocketList.clear();
    clearCameras();
}

// Only appends, so udpSocketList must be empty on entry. A failed bind is logged and the socket
// still joins the list, which keeps one entry per address.
void ViscaOipBroadcast::bindSockets()
{
    for (const QHostAddress& address : qAsConst(interfaceAddressList)) {
        auto* socket = new QUdpSocket(this);
        if (!UserPortSocket::bind(socket, address, EnquiryPort))
            _CamlinqLog::log(LogSystem::MAJOR_MSG, "ViscaOipBroadcast bind udp fail, port = %d, address = %s",
                             int(EnquiryPort), address.toString().toLatin1().constData());
        connect(socket, &QUdpSocket::readyRead, this, &ViscaOipBroadcast::viscaOipBrcRecvFunc);
        udpSocketList.append(socket);
    }
}

void ViscaOipBroadcast::closeSockets()
{
    for (QUdpSocket* socket : qAsConst(udpSocketList)) {
        disconnect(socket, nullptr, this, nullptr);
        socket->close();
        // May be the socket whose readyRead is being handled.
        socket->deleteLater();
    }
    udpSocketList.clear();
}

void ViscaOipBroadcast::clearCameras()
{
    // The list owns its records; qDeleteAll() leaves the dead pointers in it, so clear() must
    // follow.
    qDeleteAll(camerasInfoList);
    camerasInfoList.clear();
}

bool ViscaOipBroadcast::getViscaOipBrcSeriesCameraList(QList<ViscaOipBrcSeriesCamerasInfo>& list)
{
    if (camerasInfoList.isEmpty())
        return false;
    list.clear();
    for (const ViscaOipBrcSeriesCamerasInfo* info : qAsConst(camerasInfoList))
        list.append(*info);
    return true;
}

bool ViscaOipBroadcast::isCameraExistAndRemoveIt(ViscaOipBrcSeriesCamerasInfo info)
{
    // Both texts must match, so the same MAC under another model name stays as a second record.
    // Empty equals empty: two answers without a MAC but with the same model share one record.
    for (int i = 0; i < camerasInfoList.size(); ++i) {
        ViscaOipBrcSeriesCamerasInfo* known = camerasInfoList.at(i);
        if (known->mac.compare(info.mac, Qt::CaseInsensitive) == 0 &&
            known->model.compare(info.model, Qt::CaseInsensitive) == 0) {
            camerasInfoList.removeAt(i);
            delete known;
            return true;
        }
    }
    return false;
}

void ViscaOipBroadcast::beginBroadcast()
{
    // These connections may already exist from the constructor and bindSockets(); without
    // UniqueConnection one timeout would then send the enquiry twice.
    connect(&viscaBrcTimer, &QTimer::timeout, this, &ViscaOipBroadcast::viscaOipBrcSendFunc,
            Qt::UniqueConnection);
    for (QUdpSocket* socket : qAsConst(udpSocketList))
        connect(socket, &QUdpSocket::readyRead, this, &ViscaOipBroadcast::viscaOipBrcRecvFunc,
                Qt::UniqueConnection);
    viscaBrcTimer.start();
}

void ViscaOipBroadcast::stopBroadcast()
{
    disconnect(&viscaBrcTimer, &QTimer::timeout, this, &ViscaOipBroadcast::viscaOipBrcSendFunc);
    for (QUdpSocket* socket : qAsConst(udpSocketList))
        disconnect(socket, &QUdpSocket::readyRead, this, &ViscaOipBroadcast::viscaOipBrcRecvFunc);
    viscaBrcTimer.stop();
}

void ViscaOipBroadcast::triggerBroadcast()
{
    // After stopBroadcast() the timer is idle; going on would send an enquiry and set the timer
    // running again.
    if (!viscaBrcTimer.isActive())
        return;
    viscaOipBrcSendFunc();
}

QTimer* ViscaOipBroadcast::getViscaTimer()
{
    return &viscaBrcTimer;
}

void ViscaOipBroadcast::viscaOipBrcSendFunc()
{
    for (QUdpSocket* socket : qAsConst(udpSocketList))
        socket->writeDatagram(enquiryPacket, QHostAddress(QHostAddress::Broadcast), EnquiryPort);
    viscaBrcTimer.start();
}

void ViscaOipBroadcast::viscaOipBrcRecvFunc()
{
    const QList<QUdpSocket*> sockets = udpSocketList;
    for (QUdpSocket* raw : sockets) {
        QPointer<QUdpSocket> socket(raw);
        int handled = 0;
        // closeSockets() leaves a closed socket alive until its deferred deletion, so a live
        // QPointer is not enough: the socket must also still be in the member list. The limit
        // counts per socket, so three sockets may handle 3000 datagrams in one call.
        while (socket && udpSocketList.contains(socket.data()) && handled < MaxDatagramsPerWakeUp &&
               socket->hasPendingDatagrams()) {
            QByteArray datagram;
            datagram.resize(int(qMax<qint64>(0, socket->pendingDatagramSize())));
            const qint64 size = socket->readDatagram(datagram.data(), datagram.size());
            if (size < 0)
                break;
            ++handled;
            datagram.resize(int(size));
            handleDatagram(datagram);
        }
    }
}

bool ViscaOipBroadcast::isAnswer(const QByteArray& datagram)
{
    return datagram.size() >= 2 && datagram.front() == STX && datagram.back() == ETX &&
           !datagram.contains(EnquiryText);
}

void ViscaOipBroadcast::brcMsgParser(QByteArray message, QByteArray key, QString& value)
{
    // For the bytes 0x02 "MAC:ab" 0xFF 0x03 and the key "MAC:", at is 1, from is 5 and end is 7,
    // so the two bytes "ab" are taken.
    const int at = message.indexOf(key);
    if (at < 0)
        return;
    const int end = message.indexOf(Terminator, at);
    if (end < 0)
        return;
    const int from = at + key.size();
    // A key that holds 0xFF itself ends before its own end: no value then.
    if (end < from)
        return;
    QByteArray raw = message.mid(from, end - from);
    const int nul = raw.indexOf('\0');
    if (nul >= 0)
        raw.truncate(nul);
    value = QString::fromUtf8(raw);
}

bool ViscaOipBroadcast::parseAnswer(const QByteArray& datagram, ViscaOipBrcSeriesCamerasInfo& out)
{
    // Filled apart from out, which therefore stays unchanged on failure. Each key is searched from
    // the start of the datagram, so the order of the fields does not matter and a missing one
    // stays empty.
    ViscaOipBrcSeriesCamerasInfo info;
    brcMsgParser(datagram, MacKey, info.mac);
    brcMsgParser(datagram, ModelKey, info.model);
    brcMsgParser(datagram, SoftVersionKey, info.softVersion);
    brcMsgParser(datagram, IpAdrKey, info.ipAdr);
    brcMsgParser(datagram, MaskKey, info.mask);
    brcMsgParser(datagram, GatewayKey, info.gateway);
    brcMsgParser(datagram, NameKey, info.name);
    brcMsgParser(datagram, WriteKey, info.write);
    // Framing bytes alone name no camera; such records would all merge into one empty one.
    if (info.mac.isEmpty() && info.model.isEmpty())
        return false;
    out = info;
    return true;
}

void ViscaOipBroadcast::handleDatagram(const QByteArray& datagram)
{
    if (!isAnswer(datagram))
        return;
    ViscaOipBrcSeriesCamerasInfo info;
    if (!parseAnswer(datagram, info))
        return;
    // Removing before appending keeps one record per camera and moves the latest answer to the
    // end. Nothing is carried over from the old record, and a camera that falls silent stays
    // listed until the interfaces change.
    isCameraExistAndRemoveIt(info);
    camerasInfoList.append(new ViscaOipBrcSeriesCamerasInfo(info));
}

void ViscaOipBroadcast::networkInterfaceChanged()
{
    if (!pNetworkInterfaceMonitor)
        return;
    // The new addresses must be in place before bindSockets() reads them. The camera list stays
    // empty until a later enquiry is answered.
    pNetworkInterfaceMonitor->getNetworkInterfaceList(interfaceAddressList);
    closeSockets();
    clearCameras();
    bindSockets();
}
