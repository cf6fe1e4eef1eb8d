/*
 * Decides for each accepted TCP connection whether the WebSocket server gets it. The IPv4 socket
 * and the optional ::1 listener both pass their raw descriptors to admit(), which looks up the
 * owner, applies the caps, records the socket and hands it over. From then on the entry in
 * `connections` follows the socket: upgraded() marks a finished handshake, a timer aborts one that
 * is late, and forget() gives the slot back.
 */
#include "web/webconnectiongate.h"

#include "log/camlinqlog.h"
#include "web/acceptedsocket.h"
#include "web/peercredentials.h"

#include <QTcpSocket>
#include <QTimer>
#include <QWebSocketServer>

namespace
{
// A frame of the largest message we take, with room for its header: a
// sender cannot make us hold more than this before the WebSocket layer reads.
const qint64 readBufferBytes = 128 * 1024;
// Bounds both loggedUids and the log: once 64 different users have been logged, further ones are
// refused silently.
const int maxUsersLogged = 64;

QString peerKeyOf(quint32 address, std::optional<quint32> uid)
{
    return QHostAddress(address).toString() + '/' + (uid ? QString::number(*uid) : QString("?"));
}
} // namespace

// The gate's second listening socket: its connections pass the same gate.
class WebGateIpv6Listener : public QTcpServer
{
public:
    explicit WebGateIpv6Listener(WebConnectionGate* gate) : QTcpServer(gate), gate(gate)
    {
        setMaxPendingConnections(WebConnectionGate::maxConnections);
    }

protected:
    // No QTcpSocket is made here, so the connection never enters this listener's own pending
    // queue; admit() takes over the descriptor.
    void incomingConnection(qintptr descriptor) override { gate->admit(descriptor); }

private:
    WebConnectionGate* gate;
};

WebConnectionGate::WebConnectionGate(QWebSocketServer* s, QObject* parent, PeerUidLookup l, quint32 uid,
                                     Ipv6PeerUidLookup l6)
    : QTcpServer(parent), server(s), lookup(std::move(l)), lookup6(std::move(l6)), servedUid(uid)
{
    if (!lookup)
        lookup = PeerCredentials::connectionPeerUid;
    if (!lookup6)
        lookup6 = PeerCredentials::connectionPeerUidIpv6Loopback;
    // Refused connections are taken and closed at once; the kernel's queue
    // never fills with them.
    setMaxPendingConnections(maxConnections);
}

quint32 WebConnectionGate::ownUid()
{
    return PeerCredentials::ownUid();
}

std::optional<quint32> WebConnectionGate::portHolderUid(quint16 port)
{
    return PeerCredentials::listenerUid(QHostAddress(QHostAddress::LocalHost).toIPv4Address(), port);
}

bool WebConnectionGate::listenIpv6Loopback(quint16 port, QString* error)
{
    auto* listener = new WebGateIpv6Listener(this);
    // The new listener must be listening before the old one is deleted, so a failed call leaves
    // the earlier state as it was. The error text is copied out before its owner goes.
    if (!listener->listen(QHostAddress::LocalHostIPv6, port)) {
        *error = listener->errorString();
        delete listener;
        return false;
    }
    delete ipv6Listener;
    ipv6Listener = listener;
    return true;
}

bool WebConnectionGate::listensIpv6Loopback() const
{
    return ipv6Listener && ipv6Listener->isListening();
}

void WebConnectionGate::incomingConnection(qintptr descriptor)
{
    admit(descriptor);
}

void WebConnectionGate::admit(qintptr descriptor)
{
    quint32 local = 0, peer = 0;
    quint16 localPort = 0, peerPort = 0;
    std::optional<quint32> uid;
    QString key;
    // An IPv4 address pair is tried first, then a pair of ::1 ports. A descriptor that fits
    // neither leaves `uid` empty and is refused below, like one whose owner the lookup cannot
    // find.
    if (AcceptedSocket::localEnd(descriptor, &local, &localPort) &&
        AcceptedSocket::peerEnd(descriptor, &peer, &peerPort)) {
        uid = lookup(local, localPort, peer, peerPort);
        key = peerKeyOf(peer, uid);
    } else if (AcceptedSocket::ipv6LoopbackPorts(descriptor, &localPort, &peerPort)) {
        uid = lookup6(localPort, peerPort);
        key = "::1/" + (uid ? QString::number(*uid) : QString("?"));
    }
    if (!uid || *uid != servedUid) {
        logRefusedUser(uid);
        AcceptedSocket::close(descriptor);
        return;
    }
    if (connections.size() >= maxConnections || perPeer.value(key) >= maxPerPeer) {
        if (!capLogged)
            _CamlinqLog::log(LogSystem::MAJOR_WARNING,
                             "Refused web bridge connections beyond %d in all or %d of one peer.",
                             maxConnections, maxPerPeer);
        capLogged = true;
        AcceptedSocket::close(descriptor);
        return;
    }

    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        AcceptedSocket::close(descriptor);
        return;
    }
    socket->setReadBufferSize(readBufferBytes);
    // Replies answer requests: send them at once, not after the page's delayed
    // acknowledgement (Nagle holds a reply's last segment up to 40 ms for it).
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connections.insert(socket, Entry{key, false});
    ++perPeer[key];
    // Either signal may come first, or both may come; forget() ignores a socket it no longer
    // knows, so the slot is released once. In the destroyed case the pointer serves only as a key.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { forget(socket); });
    connect(socket, &QObject::destroyed, this, [this, socket] { forget(socket); });
    // Slow-loris: a handshake that has not completed in time is dropped.
    QTimer::singleShot(handshakeTimeoutMs, socket, [this, socket] {
        // With the socket as context the timer ends with it. A socket that has disconnected but
        // still exists is no longer in the hash, hence the lookup.
        const auto it = connections.constFind(socket);
        if (it != connections.constEnd() && !it->upgraded)
            socket->abort();
    });
    server->handleConnection(socket);
}

std::optional<QVector<SockDiag::Listener>> WebConnectionGate::loopbackListeners(quint16 port)
{
    return PeerCredentials::loopbackListeners(port);
}

QString WebConnectionGate::processOfSocket(quint32 inode)
{
    return PeerCredentials::processOfSocket(inode);
}

void WebConnectionGate::upgraded(const QHostAddress& peer, quint16 port)
{
    for (auto it = connections.begin(); it != connections.end(); ++it) {
        // The remote address and port identify the connection. Without this mark the timer would
        // abort a working web socket after 5000 ms.
        if (!it->upgraded && it.key()->peerPort() == port && it.key()->peerAddress().isEqual(peer)) {
            it->upgraded = true;
            return;
        }
    }
}

void WebConnectionGate::forget(QTcpSocket* socket)
{
    const auto it = connections.find(socket);
    if (it == connections.end())
        return;
    // The peer's count goes at zero, so perPeer holds only peers with live connections. This must
    // precede the erase, which ends the life of it->peerKey.
    if (--perPeer[it->peerKey] <= 0)
        perPeer.remove(it->peerKey);
    connections.erase(it);
    if (connections.size() < maxConnections)
        capLogged = false;
}

void WebConnectionGate::logRefusedUser(std::optional<quint32> uid)
{
    // The wider type keeps -1 for an unknown user apart from every real id, 4294967295 included.
    const qint64 key = uid ? qint64(*uid) : -1;
    if (loggedUids.contains(key) || loggedUids.size() >= maxUsersLogged)
        return;
    loggedUids.insert(key);
    if (uid)
        _CamlinqLog::log(LogSystem::MAJOR_WARNING,
                         "Refused a web bridge connection of user %u: only user %u is served.", *uid,
                         servedUid);
    else
        _CamlinqLog::log(LogSystem::MAJOR_WARNING,
                         "Refused a web bridge connection whose user is not known: only user %u is served.",
                         servedUid);
}
