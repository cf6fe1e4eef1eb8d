/*
 * Receives SSDP datagrams on a blocking UDP socket in a thread of its own and passes each one on
 * by signal. The constructor already opens, binds and joins the socket, so starting the thread
 * only has to run the receive loop. Ending works across threads: the running and shutDown flags
 * tell the loop to leave, a socket shutdown wakes it, and socketMutex settles whether the stopping
 * thread or the loop closes the descriptor.
 */
#include "ssdplistenerthread.h"

#include <QMutexLocker>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

SsdpListenerThread::SsdpListenerThread(QString bindAddress)
    : QThread(nullptr), running(true), bindFailed(false), socketFd(-1), bindAddress(std::move(bindAddress))
{
    init();
}

SsdpListenerThread::~SsdpListenerThread()
{
    stop();
}

void SsdpListenerThread::init()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    // Stored before the checks below, so a socket whose bind fails is still closed by stop().
    socketFd = fd;
    sockaddr_in localAddr;
    std::memset(&localAddr, 0, sizeof localAddr);
    localAddr.sin_family = AF_INET;
    localAddr.sin_port = htons(SsdpPort);
    localAddr.sin_addr.s_addr = htonl(INADDR_ANY);
    // inet_addr() turns text that is no address into 255.255.255.255, which
    // Linux binds: such a listener would join the group on every interface.
    if (!bindAddress.isEmpty() &&
        (::inet_pton(AF_INET, bindAddress.toUtf8().constData(), &localAddr.sin_addr) != 1 ||
         localAddr.sin_addr.s_addr == htonl(INADDR_NONE))) {
        bindFailed = true;
        return;
    }
    if (fd < 0) {
        bindFailed = true;
        return;
    }
    // SSDP's multicast port 1900 is shared with the host's other SSDP
    // programs, whoever runs them (SO_REUSEADDR): every member of the group
    // gets each multicast datagram, so a later socket takes nothing from us.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&localAddr), sizeof localAddr) == -1) {
        bindFailed = true;
        return;
    }
    bindFailed = false;

    ifaddrs* list = nullptr;
    // bindFailed stays false here: the socket can receive, it just has joined no group.
    if (::getifaddrs(&list) != 0)
        return;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char host[1025];
        if (::getnameinfo(entry->ifa_addr, sizeof(sockaddr_in), host, sizeof host, nullptr, 0,
                          NI_NUMERICHOST) != 0)
            continue;
        ip_mreq request{};
        request.imr_multiaddr.s_addr = inet_addr("239.255.255.250");
        request.imr_interface.s_addr = inet_addr(host);
        ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request);
    }
    ::freeifaddrs(list);
}

void SsdpListenerThread::closeSocket()
{
    QMutexLocker lock(&socketMutex);
    const int fd = socketFd.load();
    if (fd == -1 || shutDown)
        return;
    if (loopActive) {
        // Set before the wake-up, so the woken loop finds it.
        shutDown = true;
        ::shutdown(fd, SHUT_RDWR);
        return;
    }
    ::close(fd);
    socketFd = -1;
}

void SsdpListenerThread::stop()
{
    // Cleared before the wake-up, so a receive that returns with an error ends the loop instead of
    // being retried.
    running = false;
    closeSocket();
    // A thread cannot wait for its own end.
    if (QThread::currentThread() != this)
        wait();
}

void SsdpListenerThread::cancelSsdpWaiting()
{
    closeSocket();
}

int SsdpListenerThread::waitSsdpPacket(char* buffer, unsigned int length)
{
    if (bindFailed)
        return 0;
    for (;;) {
        const int fd = socketFd.load();
        if (fd == -1 || shutDown)
            return 0;
        const ssize_t n = ::recvfrom(fd, buffer, length, 0, nullptr, nullptr);
        if (n >= 0)
            return shutDown ? 0 : int(n);
        // Other errors, such as an interrupted call, are retried while running.
        if (!running || errno == EBADF)
            return 0;
    }
}

void SsdpListenerThread::run()
{
    int fd = -1;
    {
        // Checked and marked under the mutex: closeSocket() has either closed the socket before
        // this, or sees loopActive and leaves the closing to this thread.
        QMutexLocker lock(&socketMutex);
        if (bindFailed || !running || socketFd.load() == -1)
            return;
        loopActive = true;
        fd = socketFd.load();
    }
    while (running && !shutDown) {
        QByteArray buffer(ReceiveBufferSize, '\0');
        ssize_t n = ::recvfrom(fd, buffer.data(), ReceiveBufferSize, 0, nullptr, nullptr);
        if (n == -1) {
            // A failing receive is retried while we run; a dead socket ends it.
            if (!running || shutDown || errno == EBADF)
                break;
            continue;
        }
        // After a shut-down the receive returns 0 at once: not a datagram.
        if (shutDown)
            break;
        if (n < 1)
            continue;
        // n is at most 1500, so the array grows to at most 1501 bytes.
        buffer.resize(int(n) + 1);
        buffer[int(n)] = '\0';
        emit ssdpPacketReceived(buffer);
    }
    // From here on closeSocket() may close the socket itself; one it shut down during the loop is
    // closed here.
    QMutexLocker lock(&socketMutex);
    loopActive = false;
    if (shutDown && socketFd.load() != -1) {
        ::close(socketFd.load());
        socketFd = -1;
    }
}
