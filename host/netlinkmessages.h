#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>

// What the kernel's routing socket says about the host's adapters: address
// and link messages of one datagram, read by a pure, bounds-checked parser.
struct NetlinkEvent {
    enum Type { AddressAdded, AddressRemoved, LinkChanged, LinkRemoved };

    Type type = AddressAdded;
    int interfaceIndex = 0;
    QHostAddress address; // address messages only
    unsigned flags = 0;   // link messages: the interface's flags now
    unsigned change = 0;  // link messages: the flags that changed (all bits for a new link)

    bool operator==(const NetlinkEvent& other) const
    {
        return type == other.type && interfaceIndex == other.interfaceIndex && address == other.address &&
               flags == other.flags && change == other.change;
    }
};

namespace NetlinkMessages
{

struct Parsed {
    QList<NetlinkEvent> events;
    bool malformed = false; // a message that did not fit, or a length that lies
};

// The address and link messages of one datagram, in order; other messages
// (routes, errors, the end of a dump) are skipped.
Parsed parse(const QByteArray& datagram);

// True when the event may change the addresses we bind to: an IPv4 address
// came or went, a link went up or down, appeared or was removed.
bool affectsAddresses(const NetlinkEvent& event);

} // namespace NetlinkMessages
