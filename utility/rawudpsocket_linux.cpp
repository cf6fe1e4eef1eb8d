/*
 * Reads single datagrams with recvfrom and reduces each sender to a host-order IPv4 number where
 * it can, so callers compare addresses without building a QHostAddress.
 */
#include "utility/rawudpsocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

qint64 RawUdpSocket::read(qintptr descriptor, char* buffer, int capacity, quint32& senderIPv4,
                          QHostAddress& other, bool& isOther)
{
    for (;;) {
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        // A datagram longer than capacity is cut to fit, and the size returned is the cut one. An
        // empty datagram gives 0, so only a negative result means nothing was read.
        const ssize_t size = ::recvfrom(static_cast<int>(descriptor), buffer, static_cast<size_t>(capacity),
                                        MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (size < 0) {
            if (errno == EINTR)
                continue;
            return -1; // drained; what comes later raises readyRead again
        }
        quint32 v4 = 0;
        isOther = false;
        if (from.ss_family == AF_INET) {
            v4 = ntohl(reinterpret_cast<const sockaddr_in&>(from).sin_addr.s_addr);
        } else if (from.ss_family == AF_INET6) {
            const in6_addr& a6 = reinterpret_cast<const sockaddr_in6&>(from).sin6_addr;
            if (!IN6_IS_ADDR_V4MAPPED(&a6)) {
                other.setAddress(reinterpret_cast<const sockaddr*>(&from));
                isOther = true;
            } else {
                std::memcpy(&v4, a6.s6_addr + 12, 4);
                v4 = ntohl(v4);
            }
        }
        senderIPv4 = v4;
        return size;
    }
}

bool RawUdpSocket::forceReceiveBuffer(qintptr descriptor, int size)
{
#ifdef SO_RCVBUFFORCE
    return ::setsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) == 0;
#else
    Q_UNUSED(descriptor)
    Q_UNUSED(size)
    return false;
#endif
}
