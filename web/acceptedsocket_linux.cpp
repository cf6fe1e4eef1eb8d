#include "web/acceptedsocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace AcceptedSocket
{
namespace
{
bool ipv4Name(qintptr descriptor, bool peer, quint32* address, quint16* port)
{
    const int fd = int(descriptor);
    sockaddr_storage name{};
    socklen_t length = sizeof name;
    const int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&name), &length)
                        : ::getsockname(fd, reinterpret_cast<sockaddr*>(&name), &length);
    // The outputs are written only past this check, so after false they keep their old values. An
    // IPv4-mapped address on an IPv6 socket also counts as another family.
    if (rc != 0 || name.ss_family != AF_INET)
        return false;
    const auto& in = reinterpret_cast<const sockaddr_in&>(name);
    *address = ntohl(in.sin_addr.s_addr);
    *port = ntohs(in.sin_port);
    return true;
}
} // namespace

bool localEnd(qintptr descriptor, quint32* address, quint16* port)
{
    return ipv4Name(descriptor, false, address, port);
}

bool peerEnd(qintptr descriptor, quint32* address, quint16* port)
{
    return ipv4Name(descriptor, true, address, port);
}

bool ipv6LoopbackPorts(qintptr descriptor, quint16* localPort, quint16* peerPort)
{
    const int fd = int(descriptor);
    sockaddr_in6 local{}, peer{};
    socklen_t localLength = sizeof local, peerLength = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
        local.sin6_family != AF_INET6 || peer.sin6_family != AF_INET6 ||
        !IN6_IS_ADDR_LOOPBACK(&local.sin6_addr) || !IN6_IS_ADDR_LOOPBACK(&peer.sin6_addr))
        return false;
    *localPort = ntohs(local.sin6_port);
    *peerPort = ntohs(peer.sin6_port);
    return true;
}

void close(qintptr descriptor)
{
    ::close(int(descriptor));
}

} // namespace AcceptedSocket
