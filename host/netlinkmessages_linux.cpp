/*
 * Turns one routing-socket datagram into address and link events, and decides which of them matter
 * for IPv4 binding. parse steps from message to message by their own length fields, copies the
 * fixed headers out through readAt and leaves the attributes of address messages to addressOf.
 * Each length is checked against the bytes that remain before it is used. Events read before a
 * malformed message are kept.
 */
#include "host/netlinkmessages.h"

#include <QtEndian>

#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cstring>

namespace
{
// Copies the bytes because an offset in the array need not be aligned for T. With 20 bytes of data
// and offset 8, a 16-byte T is refused, since only 12 remain; out is then left untouched.
template <typename T> bool readAt(const QByteArray& data, int offset, T* out)
{
    if (offset < 0 || offset > data.size() || data.size() - offset < int(sizeof(T)))
        return false;
    memcpy(out, data.constData() + offset, sizeof(T));
    return true;
}

// The address of an IPv4 or IPv6 address message: the local one where the
// message has both (on point-to-point links IFA_ADDRESS is the peer's).
QHostAddress addressOf(const QByteArray& message, int attributes, int family)
{
    QHostAddress local;
    QHostAddress other;
    const int wanted = family == AF_INET ? 4 : 16;
    int offset = attributes;
    rtattr attribute{};
    // A rta_len smaller than its own header must end the walk: a length of 0 would leave offset in
    // place and loop forever.
    while (readAt(message, offset, &attribute) && attribute.rta_len >= sizeof(rtattr) &&
           int(attribute.rta_len) <= message.size() - offset) {
        const int length = int(attribute.rta_len) - int(RTA_LENGTH(0));
        const char* data = message.constData() + offset + RTA_LENGTH(0);
        if ((attribute.rta_type == IFA_LOCAL || attribute.rta_type == IFA_ADDRESS) && length == wanted) {
            QHostAddress address;
            if (family == AF_INET) {
                quint32 value = 0;
                memcpy(&value, data, 4);
                // The message carries the address in network byte order, while this setAddress
                // overload takes host order.
                address.setAddress(qFromBigEndian(value));
            } else {
                address.setAddress(reinterpret_cast<const quint8*>(data));
            }
            (attribute.rta_type == IFA_LOCAL ? local : other) = address;
        }
        // Attributes start on 4-byte boundaries, so a rta_len of 7 advances by 8. If that passes
        // the end, the next readAt fails and the loop stops.
        offset += int(RTA_ALIGN(attribute.rta_len));
    }
    // Null when the message has neither attribute in the expected length.
    return local.isNull() ? other : local;
}
} // namespace

NetlinkMessages::Parsed NetlinkMessages::parse(const QByteArray& datagram)
{
    Parsed parsed;
    int offset = 0;
    while (offset < datagram.size()) {
        nlmsghdr header{};
        if (!readAt(datagram, offset, &header) || header.nlmsg_len < sizeof(nlmsghdr) ||
            header.nlmsg_len > unsigned(datagram.size() - offset)) {
            parsed.malformed = true;
            break;
        }
        // Cut to this message alone, so its attributes cannot run on into the next one.
        const QByteArray message = datagram.mid(offset, int(header.nlmsg_len));
        const int body = int(NLMSG_HDRLEN);
        switch (header.nlmsg_type) {
        case RTM_NEWADDR:
        case RTM_DELADDR: {
            ifaddrmsg info{};
            if (!readAt(message, body, &info)) {
                parsed.malformed = true;
                // Leaves only the switch; the messages behind this one are still read.
                break;
            }
            if (info.ifa_family != AF_INET && info.ifa_family != AF_INET6)
                break;
            NetlinkEvent event;
            event.type =
                header.nlmsg_type == RTM_NEWADDR ? NetlinkEvent::AddressAdded : NetlinkEvent::AddressRemoved;
            event.interfaceIndex = int(info.ifa_index);
            event.address = addressOf(message, body + int(NLMSG_ALIGN(sizeof(ifaddrmsg))), info.ifa_family);
            parsed.events.append(event);
            break;
        }
        case RTM_NEWLINK:
        case RTM_DELLINK: {
            ifinfomsg info{};
            if (!readAt(message, body, &info)) {
                parsed.malformed = true;
                break;
            }
            NetlinkEvent event;
            event.type =
                header.nlmsg_type == RTM_NEWLINK ? NetlinkEvent::LinkChanged : NetlinkEvent::LinkRemoved;
            event.interfaceIndex = info.ifi_index;
            event.flags = info.ifi_flags;
            event.change = info.ifi_change;
            parsed.events.append(event);
            break;
        }
        default:
            break;
        }
        // A last message of 18 bytes would step by 20, more than remain, which ends the loop
        // without counting as malformed.
        const unsigned step = NLMSG_ALIGN(header.nlmsg_len);
        if (step > unsigned(datagram.size() - offset))
            break; // the last message: no padding after it
        offset += int(step);
    }
    return parsed;
}

bool NetlinkMessages::affectsAddresses(const NetlinkEvent& event)
{
    switch (event.type) {
    case NetlinkEvent::AddressAdded:
    case NetlinkEvent::AddressRemoved:
        return event.address.protocol() == QAbstractSocket::IPv4Protocol;
    case NetlinkEvent::LinkRemoved:
        return true;
    case NetlinkEvent::LinkChanged:
        // Statistics and wireless messages (some drivers send many) change no
        // flag; a link that went up or down, gained or lost its carrier, or is new, counts.
        return (event.change & (IFF_UP | IFF_RUNNING | IFF_LOWER_UP)) != 0;
    }
    return false;
}
