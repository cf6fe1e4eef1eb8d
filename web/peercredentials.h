#pragma once

#include "web/sockdiag.h"

#include <QString>
#include <QVector>
#include <QtGlobal>

#include <optional>

// Which local user owns the other end of a loopback TCP connection, or a
// listening port: the kernel knows, the WebSocket handshake does not.
namespace PeerCredentials
{

quint32 ownUid();

// The owner of the socket whose own address is peer:peerPort and whose
// remote is local:localPort (IPv4, host byte order); none when unknown.
std::optional<quint32> connectionPeerUid(quint32 local, quint16 localPort, quint32 peer, quint16 peerPort);

// The same for a connection over ::1.
std::optional<quint32> connectionPeerUidIpv6Loopback(quint16 localPort, quint16 peerPort);

// The owner of the TCP socket listening on address:port (or on the any address).
std::optional<quint32> listenerUid(quint32 address, quint16 port);

// Every TCP listener that a connection to 127.0.0.1:port or [::1]:port
// reaches (both families asked); none when the kernel cannot tell.
std::optional<QVector<SockDiag::Listener>> loopbackListeners(quint16 port);

// The process that holds the socket of `inode` ("1234 (name)"); empty when
// it cannot be seen (another user's processes hide their descriptors).
QString processOfSocket(quint32 inode);

} // namespace PeerCredentials
