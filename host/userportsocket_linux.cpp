// SO_REUSEPORT, not SO_REUSEADDR: Linux lets a socket join a port bound with
// SO_REUSEPORT only when it belongs to the same effective user, and a socket
// of another user that asks for SO_REUSEADDR cannot bind it at all.
#include "host/userportsocket.h"

#include <QUdpSocket>

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

namespace UserPortSocket
{

bool bind(QUdpSocket* socket, const QHostAddress& address, quint16 port)
{
    const bool v4 = address.protocol() == QAbstractSocket::IPv4Protocol;
    const int fd = ::socket(v4 ? AF_INET : AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const int one = 1, zero = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_storage at{};
    socklen_t length = 0;
    if (v4) {
        auto& in = reinterpret_cast<sockaddr_in&>(at);
        in.sin_family = AF_INET;
        in.sin_port = htons(port);
        in.sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof in;
    } else {
        // QHostAddress::Any is dual-stack, as Qt binds it.
        if (address == QHostAddress(QHostAddress::Any))
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
        auto& in6 = reinterpret_cast<sockaddr_in6&>(at);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        memcpy(&in6.sin6_addr, &bytes, sizeof in6.sin6_addr);
        length = sizeof in6;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&at), length) != 0) {
        ::close(fd);
        // Qt's own bind, which cannot get further than ours did, leaves the
        // socket with the error text callers log.
        return socket->bind(address, port, QAbstractSocket::DontShareAddress);
    }
    if (!socket->setSocketDescriptor(fd, QAbstractSocket::BoundState)) {
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace UserPortSocket
