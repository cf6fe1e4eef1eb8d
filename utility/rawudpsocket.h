#pragma once

#include <QHostAddress>
#include <QtGlobal>

// What the utility receiver does to a bound UDP socket below Qt: reads
// straight from its descriptor (one system call per datagram, no size peek)
// and a receive buffer past the system cap. One implementation per platform.
class RawUdpSocket
{
public:
    // Reads one waiting datagram into buffer without blocking: its size, or
    // -1 when none is waiting. senderIPv4 is the sender's IPv4 address, of
    // an IPv4-mapped IPv6 sender too; a sender without an IPv4 form leaves
    // it 0, sets other to its address and isOther to true.
    static qint64 read(qintptr descriptor, char* buffer, int capacity, quint32& senderIPv4,
                       QHostAddress& other, bool& isOther);
    // Asks for size bytes of receive buffer beyond the system cap, where the
    // process may (CAP_NET_ADMIN); false when refused or not supported.
    static bool forceReceiveBuffer(qintptr descriptor, int size);
};
