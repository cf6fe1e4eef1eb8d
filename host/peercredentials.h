#pragma once

#include <QtGlobal>

// The user behind the other end of a connected local socket, as the kernel
// recorded it at connect time (the peer cannot choose it).
namespace PeerCredentials
{

// True when the peer of the connected local socket `descriptor` runs as the
// user of this process.
bool isOwnUser(qintptr descriptor);

} // namespace PeerCredentials
