/*
 * Compares the user id the kernel holds for the socket's peer with our real user id; a failed
 * lookup counts as a stranger.
 */
#include "host/peercredentials.h"

#include <sys/socket.h>
#include <unistd.h>

bool PeerCredentials::isOwnUser(qintptr descriptor)
{
    if (descriptor < 0)
        return false;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials)
        return false;
    return credentials.uid == getuid();
}
