#pragma once

#include <QtGlobal>

// The accepted connection's descriptor before any socket object owns it.
namespace AcceptedSocket
{

// The IPv4 address and port (host byte order) of its own end or of its
// peer's; false for another address family or when the system cannot tell.
bool localEnd(qintptr descriptor, quint32* address, quint16* port);
bool peerEnd(qintptr descriptor, quint32* address, quint16* port);
// The ports of both ends when the connection runs over ::1.
bool ipv6LoopbackPorts(qintptr descriptor, quint16* localPort, quint16* peerPort);
// Closes a connection that is refused before a socket object took it.
void close(qintptr descriptor);

} // namespace AcceptedSocket
