#pragma once

#include <QtGlobal>

// The accepted connection's descriptor before any socket object owns it.
namespace AcceptedSocket
{

// The IPv4 address and port (host byte order) of its own end or of its
// peer's; false for another address family or when the system cannot tell.
bool localEnd(qintptr descriptor, quint32* address, quint16* port);
bool peerEnd(qintptr descriptor, quint32* address, quint16* port);
// Closes a connection that is refused before a socket object took it.
void close(qintptr descriptor);

} // namespace AcceptedSocket
