#include "host/netlinkeventsource.h"

#include "host/netlinkmessages.h"

#include <QByteArray>
#include <QSocketNotifier>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace
{
// Messages read in one turn of the event loop; the rest wait for the next.
const int kMaxDatagramsPerRead = 64;
const int kBufferSize = 16384;
} // namespace

NetlinkEventSource::NetlinkEventSource(QObject* parent) : QObject(parent) {}

NetlinkEventSource::~NetlinkEventSource()
{
    close();
}

bool NetlinkEventSource::open()
{
    if (fd >= 0)
        return true;
    const int s = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (s < 0)
        return false;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(s);
        return false;
    }
    fd = s;
    notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &NetlinkEventSource::readMessages);
    return true;
}

void NetlinkEventSource::close()
{
    delete notifier;
    notifier = nullptr;
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void NetlinkEventSource::readMessages()
{
    QByteArray buffer(kBufferSize, Qt::Uninitialized);
    bool relevant = false;
    for (int i = 0; i < kMaxDatagramsPerRead && fd >= 0; ++i) {
        sockaddr_nl sender{};
        socklen_t senderLength = sizeof sender;
        const ssize_t n = recvfrom(fd, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT | MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // The kernel dropped messages for us: what they said is unknown.
            if (errno == ENOBUFS)
                relevant = true;
            break;
        }
        // Only the kernel speaks for the adapters; another process could
        // send to our port.
        if (senderLength != sizeof sender || sender.nl_pid != 0)
            continue;
        if (n > buffer.size()) {
            relevant = true; // cut short: look again rather than guess
            continue;
        }
        const NetlinkMessages::Parsed parsed = NetlinkMessages::parse(buffer.left(int(n)));
        for (const NetlinkEvent& event : parsed.events)
            relevant = relevant || NetlinkMessages::affectsAddresses(event);
    }
    if (relevant)
        emit addressesMayHaveChanged();
}
