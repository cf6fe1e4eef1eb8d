#pragma once

#include <QHostAddress>

class QUdpSocket;

// Binds the UDP sockets that share one port among themselves (the "any"
// socket beside the per-address ones). The port is shared only with sockets
// of this user: with SO_REUSEADDR any local user could bind it later and
// take the unicast answers meant for us.
namespace UserPortSocket
{
// False with the socket's error set when the port cannot be had.
bool bind(QUdpSocket* socket, const QHostAddress& address, quint16 port);
} // namespace UserPortSocket
