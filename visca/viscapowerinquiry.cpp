/*
 * Asks a list of cameras for their power state over one UDP socket and collects the answers until
 * all have settled or time runs out. start() binds the socket, sends the first round and starts
 * two timers; read() sorts the answers by sender, and finish() closes the socket and emits the
 * signal. A camera settles with its first usable answer, and later ones are ignored.
 */
#include "viscapowerinquiry.h"

#include "host/userportsocket.h"
#include "visca/viscacommandtable.h"
#include "visca/viscaoipcodec.h"

#include <QHostAddress>
#include <QUdpSocket>

ViscaPowerInquiry::Answer ViscaPowerInquiry::answerOf(const QByteArray& datagram, quint32 seq)
{
    ViscaOipCodec::Datagram d{};
    // Three bytes are the least a reply with a kind byte between its start and its terminator can
    // have.
    if (!ViscaOipCodec::parseDatagram(datagram, d) ||
        d.header.payloadType != ViscaOipCodec::PayloadTypeReply || d.header.seqNum != seq ||
        !ViscaOipCodec::isWellFormedReply(d.payload, d.header.payloadLength) || d.header.payloadLength < 3)
        return Answer::None;
    switch (static_cast<unsigned char>(d.payload[1]) & 0xF0) {
    case 0x50:
        // A completion carries the state byte before the terminator.
        if (d.header.payloadLength != 4)
            return Answer::None;
        // Any decoded state other than standby counts as on.
        return ViscaCommandTable::decodePowerState(static_cast<unsigned char>(d.payload[2])) ==
                       ViscaCommandTable::PowerStandby
                   ? Answer::Standby
                   : Answer::On;
    case 0x60:
        return Answer::Error;
    default:
        return Answer::None;
    }
}

ViscaPowerInquiry::ViscaPowerInquiry(QObject* parent) : QObject(parent)
{
    resend.setSingleShot(true);
    deadline.setSingleShot(true);
    connect(&resend, &QTimer::timeout, this, [this] { send(true); });
    connect(&deadline, &QTimer::timeout, this, &ViscaPowerInquiry::finish);
}

bool ViscaPowerInquiry::start(const QStringList& list, int timeoutMs)
{
    addresses = list;
    powerOn.clear();
    settled.clear();
    // A new start drops a running inquiry together with its socket; starting the timers below also
    // replaces their old deadlines.
    delete socket;
    socket = new QUdpSocket(this);
    // The VISCA port, as the power flow binds it, for cameras that answer to
    // it; shared with this user's sockets only. Else any port: cameras answer
    // to the port the inquiry came from.
    if (!UserPortSocket::bind(socket, QHostAddress(QHostAddress::AnyIPv4), ViscaOipCodec::ViscaPort) &&
        !socket->bind(QHostAddress(QHostAddress::AnyIPv4), 0)) {
        delete socket;
        socket = nullptr;
        return false;
    }
    // Hundreds of answers arrive at once.
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 1 << 20);
    connect(socket, &QUdpSocket::readyRead, this, &ViscaPowerInquiry::read);
    send(false);
    // With a timeout of 1000 ms the silent cameras are asked again after 500 ms.
    resend.start(timeoutMs / 2);
    deadline.start(timeoutMs);
    // Deferred to the event loop, so that the caller has start()'s result before finished()
    // arrives.
    if (addresses.isEmpty())
        QTimer::singleShot(0, this, &ViscaPowerInquiry::finish);
    return true;
}

void ViscaPowerInquiry::send(bool silentOnly)
{
    const QByteArray packet = ViscaOipCodec::frame(ViscaOipCodec::PayloadTypeInquiry, kSeq,
                                                   ViscaCommandTable::inquiryPowerStatus());
    for (const QString& address : qAsConst(addresses))
        if (!silentOnly || !settled.contains(address))
            socket->writeDatagram(packet, QHostAddress(address), ViscaOipCodec::ViscaPort);
}

void ViscaPowerInquiry::read()
{
    while (socket && socket->hasPendingDatagrams()) {
        // The size can be reported as -1, which must not become an array length.
        QByteArray datagram(int(std::max<qint64>(0, socket->pendingDatagramSize())), Qt::Uninitialized);
        QHostAddress sender;
        const qint64 size = socket->readDatagram(datagram.data(), datagram.size(), &sender);
        if (size < 0)
            break;
        datagram.resize(int(size));
        const QString from = ViscaOipCodec::senderText(sender);
        // Compared as text, so the list has to hold addresses in the dotted form senderText()
        // gives.
        if (!addresses.contains(from) || settled.contains(from))
            continue;
        const Answer answer = answerOf(datagram, kSeq);
        if (answer == Answer::None)
            continue;
        settled.insert(from, true);
        if (answer != Answer::Error)
            powerOn.insert(from, answer == Answer::On);
    }
    // Errors count as settled too: two states and one error complete a list of three.
    if (settled.size() == addresses.size())
        finish();
}

void ViscaPowerInquiry::finish()
{
    // The deadline, the last answer and the empty-list call can all lead here; the null socket
    // lets only the first one emit.
    if (!socket)
        return;
    resend.stop();
    deadline.stop();
    socket->close();
    socket->deleteLater();
    socket = nullptr;
    // Emitted last, when everything is put away, so a slot may call start() again.
    emit finished();
}
