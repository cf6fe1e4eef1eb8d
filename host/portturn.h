#pragma once

#include "host/instancelock.h"

#include <QString>
#include <QtGlobal>

// A turn on a UDP port among this user's programs. The search sockets share
// their port with this user's other sockets (SO_REUSEPORT), and the kernel
// spreads unicast replies over all of them: two programs searching at once
// would each hear part of the cameras. So a search takes its turn first. The
// lock file lies in the user's runtime folder, one per port and network
// namespace (another namespace has ports of its own); the kernel frees it
// when its holder ends, however it ends.
class PortTurn
{
public:
    explicit PortTurn(quint16 port) : port(port) {}

    // True when this program has the turn (or no turn can be kept here:
    // no private runtime folder, said once in the log); false while another
    // program of this user has it.
    bool take();
    void release() { lock.unlock(); }
    bool isTaken() const { return lock.isLocked(); }
    // The lock file; empty without a runtime folder.
    QString path() const;

private:
    quint16 port;
    InstanceLock lock;
    bool unusableLogged = false;
};
