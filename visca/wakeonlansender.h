#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUdpSocket>

#include <functional>

// Sends the Wake-on-LAN magic packet to UDP 33333 of every directed broadcast
// address of the host: 3 passes of 5 sends 300 ms apart, 2 s between passes.
// Timer driven, so the event loop keeps running during the ~10 s of a wake-up.
class WakeOnLanSender : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 WolPort = 33333;
    static constexpr int Passes = 3;
    static constexpr int SendsPerPass = 5;
    static constexpr int SendGapMs = 300;
    static constexpr int PassGapMs = 2000;
    static constexpr int TotalSends = Passes * SendsPerPass;

    // 6 bytes 0xFF, then the MAC bytes 16 times. Each ":"-separated part is read
    // as hex and cut to one byte; a part that is not hex gives 0.
    static QByteArray magicPacket(const QString& mac);
    // Six pairs of hex digits separated by ":".
    static bool isMacAddress(const QString& mac);
    // Six pairs of hex digits separated by ":" or by "-" (one of them
    // throughout), blanks around allowed; the ":" form in the given letter
    // case, empty when it is not a MAC.
    static QString normalizedMac(const QString& mac);
    // Broadcast addresses of the IPv4 entries other than 127.0.0.1 that have one.
    static QList<QHostAddress> directedBroadcasts(const QList<QNetworkAddressEntry>& entries);
    // The same over QNetworkInterface::allInterfaces(), in the order returned.
    static QList<QHostAddress> hostDirectedBroadcasts();
    // Wait after send number `index` (0-based) before the next one.
    static int delayAfterSend(int index);

    using TargetSource = std::function<QList<QHostAddress>()>;
    // Without a target source the host's directed broadcast addresses are used,
    // read again for every send. `socket` (not owned, outlives the sender):
    // one shared by every wake-up, so many at once cost no descriptor each;
    // null for one of its own.
    explicit WakeOnLanSender(const QString& mac, QObject* parent = nullptr, TargetSource targets = {},
                             QUdpSocket* socket = nullptr);

    // Sends the first round now and schedules the others.
    void start();
    int sendsDone() const { return sent; }

signals:
    void finished();

private slots:
    void sendNext();

private:
    QByteArray packet;
    TargetSource targetSource;
    QUdpSocket ownSocket;
    QUdpSocket* socket;
    QTimer timer;
    int sent = 0;
};
