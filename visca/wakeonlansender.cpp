#include "visca/wakeonlansender.h"

#include <QNetworkInterface>
#include <QRegularExpression>

// Does no validation: the size follows the number of parts, so only six parts, as isMacAddress()
// demands, give 6 + 16 * 6 = 102 bytes.
QByteArray WakeOnLanSender::magicPacket(const QString& mac)
{
    QByteArray macBytes;
    for (const QString& part : mac.split(':')) {
        bool ok = false;
        const uint value = part.toUInt(&ok, 16);
        macBytes.append(static_cast<char>(ok ? (value & 0xFF) : 0));
    }
    QByteArray out(6, static_cast<char>(0xFF));
    for (int i = 0; i < 16; ++i)
        out.append(macBytes);
    return out;
}

bool WakeOnLanSender::isMacAddress(const QString& mac)
{
    static const QRegularExpression pattern("\\A[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}\\z");
    return pattern.match(mac).hasMatch();
}

QString WakeOnLanSender::normalizedMac(const QString& mac)
{
    static const QRegularExpression pattern(
        "\\A[0-9A-Fa-f]{2}(([:-])[0-9A-Fa-f]{2})(\\2[0-9A-Fa-f]{2}){4}\\z");
    const QString text = mac.trimmed();
    if (!pattern.match(text).hasMatch())
        return QString();
    return QString(text).replace('-', ':');
}

QList<QHostAddress> WakeOnLanSender::directedBroadcasts(const QList<QNetworkAddressEntry>& entries)
{
    QList<QHostAddress> out;
    for (const QNetworkAddressEntry& entry : entries) {
        if (entry.broadcast().isNull() || entry.ip().protocol() != QAbstractSocket::IPv4Protocol ||
            entry.ip() == QHostAddress(QHostAddress::LocalHost))
            continue;
        out.append(entry.broadcast());
    }
    return out;
}

QList<QHostAddress> WakeOnLanSender::hostDirectedBroadcasts()
{
    QList<QNetworkAddressEntry> entries;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces())
        entries += iface.addressEntries();
    return directedBroadcasts(entries);
}

int WakeOnLanSender::delayAfterSend(int index)
{
    // With 5 sends a pass, indexes 4 and 9 wait 300 + 2000 = 2300 ms and the others 300 ms.
    return (index % SendsPerPass == SendsPerPass - 1) ? SendGapMs + PassGapMs : SendGapMs;
}

WakeOnLanSender::WakeOnLanSender(const QString& mac, QObject* parent, TargetSource targets,
                                 QUdpSocket* shared)
    : QObject(parent), packet(magicPacket(mac)), targetSource(std::move(targets)), ownSocket(this),
      socket(shared ? shared : &ownSocket), timer(this)
{
    timer.setSingleShot(true);
    // A coarse timer may fire 5 % early; keep the rhythm of the repeats.
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &WakeOnLanSender::sendNext);
}

void WakeOnLanSender::start()
{
    // sent never goes back to 0, so a second call does nothing, even after finished(): one object
    // serves one wake-up.
    if (sent == 0 && !timer.isActive())
        sendNext();
}

void WakeOnLanSender::sendNext()
{
    const QList<QHostAddress> targets = targetSource ? targetSource() : hostDirectedBroadcasts();
    // An interface that cannot send is skipped: the others still get the packet.
    for (const QHostAddress& target : targets)
        socket->writeDatagram(packet, target, WolPort);
    const int index = sent++;
    if (sent >= TotalSends) {
        emit finished();
        return;
    }
    timer.start(delayAfterSend(index));
}
