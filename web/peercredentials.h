#pragma once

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

// The owner of the TCP socket listening on address:port (or on the any address).
std::optional<quint32> listenerUid(quint32 address, quint16 port);

} // namespace PeerCredentials
