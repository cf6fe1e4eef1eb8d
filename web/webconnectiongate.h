#pragma once

#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QSet>
#include <QTcpServer>

#include "web/sockdiag.h"

#include <functional>
#include <optional>

class QTcpSocket;
class QWebSocketServer;

// Accepts the TCP connections of the local web bridge before any byte of
// them is read, and hands to the WebSocket server only those of this user,
// within the caps. Every local user can reach 127.0.0.1, and the handshake
// cannot tell who connects, so the kernel is asked for the peer socket's owner.
class WebConnectionGate : public QTcpServer
{
    Q_OBJECT
public:
    static constexpr int maxConnections = 64;
    // A peer is one user at one address: one program cannot take every slot.
    static constexpr int maxPerPeer = 32;
    static constexpr int handshakeTimeoutMs = 5000;

    // The owner of the connecting socket (address pair in host byte order).
    using PeerUidLookup = std::function<std::optional<quint32>(quint32 local, quint16 localPort, quint32 peer,
                                                               quint16 peerPort)>;

    // The same for a connection over ::1.
    using Ipv6PeerUidLookup = std::function<std::optional<quint32>(quint16 localPort, quint16 peerPort)>;

    // Without a lookup the kernel's socket diagnostics are asked.
    explicit WebConnectionGate(QWebSocketServer* server, QObject* parent = nullptr, PeerUidLookup lookup = {},
                               quint32 servedUid = ownUid(), Ipv6PeerUidLookup lookup6 = {});

    // Listens on [::1]:port as well, so a browser that resolves localhost to
    // ::1 first reaches us and not whoever took that address; false when it
    // cannot (`error` says why).
    bool listenIpv6Loopback(quint16 port, QString* error);
    bool listensIpv6Loopback() const;

    static quint32 ownUid();
    // The owner of the socket listening on 127.0.0.1:port, when the kernel tells.
    static std::optional<quint32> portHolderUid(quint16 port);
    // Every listener reached on 127.0.0.1:port or [::1]:port, and the
    // process that holds a socket, for the log.
    static std::optional<QVector<SockDiag::Listener>> loopbackListeners(quint16 port);
    static QString processOfSocket(quint32 inode);

    // The WebSocket server made a web socket of the connection from peer:port.
    void upgraded(const QHostAddress& peer, quint16 port);
    int connectionCount() const { return connections.size(); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Entry {
        QString peerKey;
        bool upgraded = false;
    };
    friend class WebGateIpv6Listener;
    void admit(qintptr descriptor);
    void forget(QTcpSocket* socket);
    void logRefusedUser(std::optional<quint32> uid);

    QWebSocketServer* server; // not owned
    PeerUidLookup lookup;
    Ipv6PeerUidLookup lookup6;
    QTcpServer* ipv6Listener = nullptr;
    quint32 servedUid;
    QHash<QTcpSocket*, Entry> connections;
    QHash<QString, int> perPeer;
    QSet<qint64> loggedUids;
    bool capLogged = false;
};
