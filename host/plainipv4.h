#pragma once

#include <QHostAddress>

// Senders on a dual-stack socket may arrive IPv4-mapped (::ffff:a.b.c.d);
// they are compared and printed as the plain IPv4 address. Others stay as they are.
inline QHostAddress plainIPv4(const QHostAddress& address)
{
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        bool ok = false;
        const quint32 v4 = address.toIPv4Address(&ok);
        if (ok)
            return QHostAddress(v4);
    }
    return address;
}
