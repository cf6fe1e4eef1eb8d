/*
 * Sends VISCA messages to cameras over UDP and turns their answers into Qt signals. A send method
 * gets its bytes from the command table, sendMessage() draws a sequence number from the history
 * and frames the packet, and each bound socket writes it. Received datagrams go through the codec,
 * then the history tells by camera address and sequence number which message was answered. Sockets
 * must be bound with ensureBound() or startBroadcast() before anything can leave. The socket list
 * and the history have a mutex each, which is not held while signals are emitted.
 */
#include "visca/viscaoipcontrol.h"

#include "clock.h"
#include "host/networkinterfacemonitor.h"
#include "host/userportsocket.h"
#include "log/camlinqlog.h"
#include "log/refcountedsingleton.h"
#include "visca/viscacommandtable.h"
#include "visca/viscaoipcodec.h"

#include <QMutexLocker>
#include <QNetworkDatagram>
#include <QPointer>
#include <QUdpSocket>

ViscaOipControl* ViscaOipControl::instViscaOipControl = nullptr;
int ViscaOipControl::refCount = 0;
// dataMutex guards the instance pointer and its count, socketMutex the socket list,
// cmdHistoryMutex the history. They are not recursive, so a method holding one must not call
// another that takes the same one.
QMutex ViscaOipControl::dataMutex;
QMutex ViscaOipControl::socketMutex;
QMutex ViscaOipControl::cmdHistoryMutex;

ViscaOipControl* ViscaOipControl::acquireViscaOipControl(const Clock* clock)
{
    return RefCountedSingleton<ViscaOipControl>::acquire(instViscaOipControl, refCount, dataMutex, [clock] {
        return new ViscaOipControl(clock ? *clock : Clock::system());
    });
}

void ViscaOipControl::release()
{
    RefCountedSingleton<ViscaOipControl>::release(instViscaOipControl, refCount, dataMutex);
}

ViscaOipControl::ViscaOipControl(const Clock& clock) : QObject(nullptr), clock(clock)
{
    pNetworkInterfaceMonitor = NetworkInterfaceMonitor::acquireNetworkInterfaceMonitor();
    // Fills the address list at once, so that the first bind does not depend on a change being
    // signalled.
    pNetworkInterfaceMonitor->getNetworkInterfaceList(interfaceAddressList);
    connect(pNetworkInterfaceMonitor, &NetworkInterfaceMonitor::networkInterfaceHasChanged, this,
            &ViscaOipControl::networkInterfaceChanged);
    socketRestartTimer.setInterval(30000);
    socketRestartTimer.setSingleShot(true);
    connect(&socketRestartTimer, &QTimer::timeout, this, &ViscaOipControl::viscaOipCtrlSocketRestartFunc);
}

ViscaOipControl::~ViscaOipControl()
{
    socketRestartTimer.stop();
    // Comes before the release, after which the monitor may be gone and its pointer must not be
    // used.
    disconnect(pNetworkInterfaceMonitor, nullptr, this, nullptr);
    NetworkInterfaceMonitor::release();
    pNetworkInterfaceMonitor = nullptr;
    closeSockets();
    QMutexLocker lock(&cmdHistoryMutex);
    ctrlCamerasCmdHistoryList.clear();
}

void ViscaOipControl::closeSockets()
{
    QMutexLocker lock(&socketMutex);
    for (QUdpSocket* socket : qAsConst(udpSocketList)) {
        // Disconnected first, so that a socket waiting for its deferred deletion can no longer
        // call the receive slot.
        disconnect(socket, nullptr, this, nullptr);
        socket->close();
        // Deferred: we may be inside this socket's own readyRead().
        socket->deleteLater();
    }
    udpSocketList.clear();
    boundAddresses.clear();
}

int ViscaOipControl::ensureBound()
{
    setCurNetInterface();
    // The comparison depends on order: the same addresses listed in another order count as a
    // change and cause a new bind. An empty record also leads to a bind, which covers the first
    // call and the one after a failure.
    if (!boundAddresses.isEmpty() && boundAddresses == interfaceAddressList)
        return 0;
    return startBroadcast("");
}

// Replaces all current sockets with one per interface address, or with only the one for `ip` when
// it is given. An `ip` that matches no interface leaves no socket bound and still returns 0. When
// a bind fails, the sockets bound earlier in the loop stay in the list, but boundAddresses stays
// empty, so the next ensureBound() starts over.
int ViscaOipControl::startBroadcast(QString ip)
{
    closeSockets();
    boundAddresses.clear();
    for (const QHostAddress& address : qAsConst(interfaceAddressList)) {
        if (!ip.isEmpty() && ip != address.toString())
            continue;
        auto* socket = new QUdpSocket(this);
        // The "any" socket and the per-address sockets share the port, with
        // this user's sockets only: another user's could take the answers.
        if (!UserPortSocket::bind(socket, address, ViscaOipCodec::ViscaPort)) {
            _CamlinqLog::log(LogSystem::MAJOR_MSG, "bind udp fail port:%d", int(ViscaOipCodec::ViscaPort));
            socket->close();
            // Can be deleted directly: it is neither connected nor in the list yet.
            delete socket;
            return -1;
        }
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "bind udp success port:%d", int(ViscaOipCodec::ViscaPort));
        connect(socket, &QUdpSocket::readyRead, this, &ViscaOipControl::viscaOipCtrlRecvFunc);
        // Locked for each append rather than for the whole method, because closeSockets() above
        // takes the same mutex.
        QMutexLocker lock(&socketMutex);
        udpSocketList.append(socket);
    }
    // A bind limited to one address is not recorded, so a later ensureBound() replaces it with the
    // full set.
    if (ip.isEmpty())
        boundAddresses = interfaceAddressList;
    return 0;
}

int ViscaOipControl::viscaOipCmdPack(QString payloadType, QString payloadLength, QString seqNum,
                                     QString viscaCmd, QByteArray& packet)
{
    return ViscaOipCodec::pack(payloadType, payloadLength, seqNum, viscaCmd, packet);
}

int ViscaOipControl::viscaOipCmdSend(QString ip, QByteArray packet)
{
    QMutexLocker lock(&socketMutex);
    int result = -1;
    const QHostAddress target(ip);
    // The packet leaves through each bound socket, so with two interfaces a camera may get it
    // twice. Both copies carry the same sequence number, which is why viscaOipCmdReplyParser()
    // claims a result before reporting it.
    for (QUdpSocket* socket : qAsConst(udpSocketList))
        result = int(socket->writeDatagram(packet, target, ViscaOipCodec::ViscaPort));
    return result;
}

void ViscaOipControl::ctrlCamerasCmdHistoryListGetCmdSeqForSend(QString ip, QString viscaCmd,
                                                                unsigned char cmdType, unsigned int* seq)
{
    QMutexLocker lock(&cmdHistoryMutex);
    const unsigned int next = ctrlCamerasCmdHistoryList.getCmdSeqForSend(ip, viscaCmd, cmdType);
    if (seq)
        *seq = next;
}

void ViscaOipControl::ctrlCamerasCmdHistoryListGetcmdType(QString ip, unsigned int seq,
                                                          unsigned char* cmdType)
{
    QMutexLocker lock(&cmdHistoryMutex);
    ctrlCamerasCmdHistoryList.getCmdType(ip, seq, cmdType);
}

void ViscaOipControl::ctrlCamerasCmdHistoryListGetviscaCmd(QString ip, unsigned int seq, QString& viscaCmd)
{
    QMutexLocker lock(&cmdHistoryMutex);
    ctrlCamerasCmdHistoryList.getViscaCmd(ip, seq, viscaCmd);
}

void ViscaOipControl::ctrlCamerasCmdHistoryListSetCmdReplyStatus(QString ip, unsigned int seq)
{
    QMutexLocker lock(&cmdHistoryMutex);
    ctrlCamerasCmdHistoryList.setCmdReplyStatus(ip, seq);
}

void ViscaOipControl::ctrlCamerasCmdHistoryListClearAll()
{
    QMutexLocker lock(&cmdHistoryMutex);
    ctrlCamerasCmdHistoryList.clear();
}

QList<ViscaCmdHistoryList::Entry> ViscaOipControl::ctrlCamerasCmdHistory()
{
    // The list is copied while the lock is held, so the caller can walk it without locking.
    QMutexLocker lock(&cmdHistoryMutex);
    return ctrlCamerasCmdHistoryList.entries;
}

bool ViscaOipControl::setCurNetInterface()
{
    return pNetworkInterfaceMonitor->getNetworkInterfaceList(interfaceAddressList);
}

void ViscaOipControl::checkNetInterfaceChanged(bool enable)
{
    pNetworkInterfaceMonitor->checkNetInterfaceChanged(enable);
}

int ViscaOipControl::sendMessage(const QString& ip, const QByteArray& message, unsigned char cmdType,
                                 unsigned int* seqOut)
{
    unsigned int seq = 0;
    // The history is asked before the packet is written, so that even a very fast answer finds its
    // message. The address text given here has to match what senderText() makes of the camera's
    // address, since answers are looked up under that text.
    ctrlCamerasCmdHistoryListGetCmdSeqForSend(ip, QString::fromLatin1(message.toHex()), cmdType, &seq);
    if (seqOut)
        *seqOut = seq;
    // Any kind other than an inquiry is framed as a command.
    const uint16_t type = cmdType == ViscaOipCodec::CmdTypeInquiry ? ViscaOipCodec::PayloadTypeInquiry
                                                                   : ViscaOipCodec::PayloadTypeCommand;
    // The same hex texts viscaOipCmdPack takes, formatted by the codec.
    const QByteArray packet = ViscaOipCodec::frame(type, seq, message);
    if (packet.isEmpty())
        return -1;
    viscaOipCmdSend(ip, packet);
    return 0;
}

namespace
{
template <typename Message> bool valid(const Message& message)
{
    // No value and an empty message are both refused. The order matters, as the message may only
    // be looked into once it is known to exist.
    return message.has_value() && !message->isEmpty();
}
} // namespace

int ViscaOipControl::viscaOipControlCmdPowerSend(QString ip, int mode, unsigned int* seq)
{
    const auto message = ViscaCommandTable::power(mode);
    return valid(message) ? sendMessage(ip, *message, ViscaOipCodec::CmdTypeCommand, seq) : -1;
}

int ViscaOipControl::viscaOipControlCmdZoomSend(QString ip, int action, unsigned short position,
                                                unsigned char speed)
{
    const auto message = ViscaCommandTable::zoom(action, position, speed);
    return valid(message) ? sendMessage(ip, *message, ViscaOipCodec::CmdTypeCommand) : -1;
}

int ViscaOipControl::viscaOipControlCmdFocusSend(QString ip, int action, unsigned short position,
                                                 unsigned char speed)
{
    const auto message = ViscaCommandTable::focus(action, position, speed);
    return valid(message) ? sendMessage(ip, *message, ViscaOipCodec::CmdTypeCommand) : -1;
}

int ViscaOipControl::viscaOipControlCmdPresetSend(QString ip, int action, unsigned char preset)
{
    const auto message = ViscaCommandTable::preset(action, preset);
    return valid(message) ? sendMessage(ip, *message, ViscaOipCodec::CmdTypeCommand) : -1;
}

int ViscaOipControl::viscaOipControlCmdPanTileDriveSend(QString ip, int direction, int panSpeed,
                                                        int tiltSpeed)
{
    const auto message = ViscaCommandTable::panTiltDrive(direction, panSpeed, tiltSpeed);
    return valid(message) ? sendMessage(ip, *message, ViscaOipCodec::CmdTypeCommand) : -1;
}

int ViscaOipControl::viscaOipControlInquiryCmdPowerStatus(QString ip, unsigned int* seq)
{
    // Needs no valid() check: the inquiry takes no argument that could be out of range.
    return sendMessage(ip, ViscaCommandTable::inquiryPowerStatus(), ViscaOipCodec::CmdTypeInquiry, seq);
}

int ViscaOipControl::viscaOipControlInquiryCmdZoom(QString ip, int kind)
{
    const auto message = ViscaCommandTable::inquiryZoom(kind);
    return valid(message) ? sendMessage(ip, *message, ViscaOipCodec::CmdTypeInquiry) : -1;
}

int ViscaOipControl::viscaOipControlInquiryCmdFocus(QString ip, int kind)
{
    const auto message = ViscaCommandTable::inquiryFocus(kind);
    return valid(message) ? sendMessage(ip, *message, ViscaOipCodec::CmdTypeInquiry) : -1;
}

void ViscaOipControl::viscaOipCtrlRecvFunc()
{
    // Only the socket that signalled is read: Qt stops signalling a UDP socket
    // drained from another socket's signal, and its later replies would wait.
    // A copy: a slot reached from a reply signal may rebind the sockets.
    QList<QPointer<QUdpSocket>> sockets;
    // There is no sender when the slot is called directly; then all bound sockets are read.
    if (auto* signalled = qobject_cast<QUdpSocket*>(sender())) {
        sockets.append(signalled);
    } else {
        // The lock ends with this block, before any datagram is handled. Slots reached from there
        // may send or rebind, and both take this mutex again.
        QMutexLocker lock(&socketMutex);
        for (QUdpSocket* socket : qAsConst(udpSocketList))
            sockets.append(socket);
    }
    // Bounded in time: under a flood the rest raises readyRead again, and the
    // window gets its turn in between.
    const qint64 started = clock.monotonicMs();
    // The time limit is shared by all sockets of this call, not counted anew for each.
    for (const QPointer<QUdpSocket>& socket : qAsConst(sockets)) {
        int handled = 0;
        // The pointer turns null if a slot causes the socket's deletion, and the state check
        // catches one that is closed but not deleted yet. The counter lets each open socket handle
        // at least one datagram: if the first used up 12 ms, the second still gets one read before
        // the limit of 10 ms stops it.
        while (socket && socket->state() == QAbstractSocket::BoundState &&
               (handled++ == 0 || clock.monotonicMs() - started <= 10) && socket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket->receiveDatagram();
            viscaOipCtrlHandleDatagram(datagram.data(), datagram.senderAddress());
        }
    }
}

void ViscaOipControl::viscaOipCtrlHandleDatagram(const QByteArray& data, const QHostAddress& sender)
{
    ViscaOipCodec::Datagram datagram;
    if (!ViscaOipCodec::parseDatagram(data, datagram))
        return;
    const QString ip = ViscaOipCodec::senderText(sender);
    // Other payload types, such as commands and inquiries sent by another client to this port, are
    // dropped without a trace.
    if (datagram.header.payloadType == ViscaOipCodec::PayloadTypeReply)
        viscaOipCmdReplyParser(ip, datagram.payload, datagram.header);
    else if (datagram.header.payloadType == ViscaOipCodec::PayloadTypeControl)
        viscaOipCmdControlCommandParser(ip, datagram.payload, datagram.header);
}

int ViscaOipControl::viscaOipCmdReplyParser(QString ip, char* payload, VISCA_OIP_HDR_S header)
{
    if (!payload || !ViscaOipCodec::isWellFormedReply(payload, header.payloadLength))
        return -1;
    // These defaults stand for a message the history does not know. decodeReply() then gives None
    // and no signal is emitted.
    unsigned char cmdType = 0;
    QString viscaCmd;
    ctrlCamerasCmdHistoryListGetcmdType(ip, header.seqNum, &cmdType);
    ctrlCamerasCmdHistoryListGetviscaCmd(ip, header.seqNum, viscaCmd);

    ViscaOipCodec::ReplyAction action = ViscaOipCodec::decodeReply(payload, cmdType, viscaCmd);
    // Acknowledges decode to None and so do not use up the claim; the completion that follows can
    // still be reported. The lock covers only the claim, because a slot connected to the signals
    // below may send a new message and would block on the same mutex.
    if (action.signal != ViscaOipCodec::ReplySignal::None) {
        // One result per message, however many of its copies were answered.
        QMutexLocker lock(&cmdHistoryMutex);
        if (!ctrlCamerasCmdHistoryList.claimResult(ip, header.seqNum))
            action.signal = ViscaOipCodec::ReplySignal::None;
    }
    switch (action.signal) {
    case ViscaOipCodec::ReplySignal::FocusMode:
        emit viscaOipControlInquiryCmdFocusModeReply(ip, action.value);
        break;
    case ViscaOipCodec::ReplySignal::FocusPosition:
        emit viscaOipControlInquiryCmdFocusPositionReply(ip, static_cast<unsigned short>(action.value));
        break;
    case ViscaOipCodec::ReplySignal::ZoomPosition:
        emit viscaOipControlInquiryCmdZoomPositionReply(ip, static_cast<unsigned short>(action.value));
        break;
    case ViscaOipCodec::ReplySignal::PowerStatus:
        emit viscaOipControlInquiryPowerStatusReply(ip, action.value);
        // Only value 3 is told as standby; whatever else the table decodes is told as on. The
        // inquiry's own signal goes out before the general answer.
        emit viscaOipControlAnswer(ip, header.seqNum, action.value == 3 ? AnswerStandby : AnswerPowerOn);
        break;
    case ViscaOipCodec::ReplySignal::CmdCompleted:
        // This signal names no camera; the answer after it does, with the sequence number.
        emit viscaCmdCompleted();
        emit viscaOipControlAnswer(ip, header.seqNum, AnswerCompleted);
        break;
    case ViscaOipCodec::ReplySignal::Error:
        // The error code in action.value is not passed on.
        emit viscaOipControlAnswer(ip, header.seqNum, AnswerError);
        break;
    case ViscaOipCodec::ReplySignal::None:
        break;
    }
    // Runs for each well-formed reply, also an acknowledge or a repeated answer that emitted
    // nothing.
    ctrlCamerasCmdHistoryListSetCmdReplyStatus(ip, header.seqNum);
    return 0;
}

int ViscaOipControl::viscaOipCmdControlCommandParser(QString ip, char* payload, VISCA_OIP_HDR_S header)
{
    // Only marks the message answered: the counter is not reset and nothing is re-sent.
    if (payload && ViscaOipCodec::isControlAcknowledge(payload, header.payloadLength))
        ctrlCamerasCmdHistoryListSetCmdReplyStatus(ip, header.seqNum);
    return -1;
}

void ViscaOipControl::networkInterfaceChanged()
{
    // Refreshed before the signal, so that receivers reading currentInterfaceAddresses() get the
    // new list. The sockets are left as they are until the next ensureBound() sees the difference.
    setCurNetInterface();
    emit emitNetInterfaceChanged();
}

void ViscaOipControl::viscaOipCtrlSocketRestartFunc()
{
    setCurNetInterface();
    emit emitNetInterfaceChanged();
    // The timer is single-shot, so the slot has to arm it again for the next 30 seconds.
    socketRestartTimer.start();
}
