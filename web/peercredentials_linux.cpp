// Socket owners from the kernel's socket diagnostics (NETLINK_SOCK_DIAG);
// /proc/net/tcp and tcp6 where that netlink family is not there.
#include "web/peercredentials.h"

#include "web/proctcptable.h"
#include "web/sockdiag.h"

#include <QDir>
#include <QFile>

#include <errno.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace
{

constexpr int MaxDatagrams = 256; // a dump of the listeners of a busy host
constexpr int ReceiveTimeoutMs = 200;

// Gives no value alike for a missing netlink family, a failed send, a timeout and no match, so
// lookUp() tries /proc after each of them.
std::optional<quint32> askKernel(const SockDiag::SocketMatch& match, bool listeners)
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return std::nullopt;
    // The limit holds for each recv() separately, so a kernel that stays silent cannot block the
    // caller for good.
    timeval timeout{0, ReceiveTimeoutMs * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    static quint32 sequence = 0;
    // The replies carry this number back, and parse() skips messages with a different one.
    const quint32 seq = ++sequence;
    const QByteArray request = SockDiag::request(match, seq, listeners);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::optional<quint32> uid;
    if (::sendto(fd, request.constData(), size_t(request.size()), 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) == request.size()) {
        QByteArray buffer(32 * 1024, '\0');
        // An interrupted recv() also uses up a round, which keeps the loop finite.
        for (int i = 0; i < MaxDatagrams; ++i) {
            const ssize_t n = ::recv(fd, buffer.data(), size_t(buffer.size()), 0);
            if (n < 0 && errno == EINTR)
                continue;
            // A timeout ends up here too; a uid found in an earlier datagram is kept.
            if (n <= 0)
                break;
            const SockDiag::Reply reply = SockDiag::parse(buffer.left(int(n)), seq, match);
            if (reply.uid)
                uid = reply.uid;
            // The exact lookup answers in one datagram, a dump ends with DONE.
            if (reply.done || !listeners)
                break;
        }
    }
    ::close(fd);
    return uid;
}

// A dump of the listeners of one family; false when the kernel did not answer it.
bool dumpLoopbackListeners(bool ipv6, quint16 port, QVector<SockDiag::Listener>* out)
{
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return false;
    timeval timeout{0, ReceiveTimeoutMs * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    static quint32 sequence = 0x40000000;
    const quint32 seq = ++sequence;
    SockDiag::SocketMatch match;
    match.ipv6Loopback = ipv6;
    const QByteArray request = SockDiag::request(match, seq, true);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    bool done = false;
    if (::sendto(fd, request.constData(), size_t(request.size()), 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) == request.size()) {
        QByteArray buffer(32 * 1024, '\0');
        for (int i = 0; i < MaxDatagrams && !done; ++i) {
            const ssize_t n = ::recv(fd, buffer.data(), size_t(buffer.size()), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            const SockDiag::ListenerReply reply =
                SockDiag::parseLoopbackListeners(buffer.left(int(n)), seq, port);
            *out += reply.listeners;
            // An error answer (no such family) is an answer too: none there.
            done = reply.done;
        }
    }
    ::close(fd);
    return done;
}

std::optional<quint32> fromProc(const SockDiag::SocketMatch& match)
{
    // Both tables are needed: an IPv6 socket can carry an IPv4 connection, which is then listed in
    // tcp6 with a mapped address.
    for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Bounded: a host with very many sockets is read in part.
        if (const std::optional<quint32> uid = ProcTcpTable::findUid(file.read(16 * 1024 * 1024), match))
            return uid;
    }
    return std::nullopt;
}

std::optional<quint32> lookUp(const SockDiag::SocketMatch& match, bool listeners)
{
    if (const std::optional<quint32> uid = askKernel(match, listeners))
        return uid;
    return fromProc(match);
}

} // namespace

namespace PeerCredentials
{

quint32 ownUid()
{
    return quint32(::geteuid());
}

std::optional<quint32> connectionPeerUid(quint32 local, quint16 localPort, quint32 peer, quint16 peerPort)
{
    // The ends are swapped on purpose, since the socket sought is the peer's. For a client on port
    // 50000 connected to our port 8080, sport is 50000 and dport 8080; the other way round the
    // lookup would find our own end.
    SockDiag::SocketMatch match;
    match.src = peer;
    match.sport = peerPort;
    match.dst = local;
    match.dport = localPort;
    return lookUp(match, false);
}

std::optional<quint32> connectionPeerUidIpv6Loopback(quint16 localPort, quint16 peerPort)
{
    SockDiag::SocketMatch match;
    match.ipv6Loopback = true;
    match.sport = peerPort;
    match.dport = localPort;
    // Only the kernel tells: /proc's reader knows no IPv6 peers.
    return askKernel(match, false);
}

std::optional<QVector<SockDiag::Listener>> loopbackListeners(quint16 port)
{
    QVector<SockDiag::Listener> found;
    if (dumpLoopbackListeners(false, port, &found) && dumpLoopbackListeners(true, port, &found))
        return found;
    found.clear();
    bool read = false;
    for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        read = true;
        found += ProcTcpTable::loopbackListeners(file.read(16 * 1024 * 1024), port);
    }
    if (!read)
        return std::nullopt;
    return found;
}

QString processOfSocket(quint32 inode)
{
    if (inode == 0)
        return QString();
    const QString target = QString("socket:[%1]").arg(inode);
    // Bounded: a machine with very many processes is searched in part.
    const QStringList pids = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    int looked = 0;
    for (const QString& pid : pids) {
        bool numeric = false;
        pid.toUInt(&numeric);
        if (!numeric || ++looked > 4096)
            continue;
        const QString fdDir = "/proc/" + pid + "/fd";
        for (const QString& fd : QDir(fdDir).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            char link[64] = {};
            const ssize_t n =
                ::readlink(QFile::encodeName(fdDir + '/' + fd).constData(), link, sizeof link - 1);
            if (n > 0 && QLatin1String(link, int(n)) == target) {
                QFile comm("/proc/" + pid + "/comm");
                const QString name = comm.open(QIODevice::ReadOnly)
                                         ? QString::fromLocal8Bit(comm.read(64)).trimmed()
                                         : QString();
                return name.isEmpty() ? pid : QString("%1 (%2)").arg(pid, name);
            }
        }
    }
    return QString();
}

std::optional<quint32> listenerUid(quint32 address, quint16 port)
{
    // dst and dport are left alone: zeros there mark a listener for ProcTcpTable::findUid(), which
    // then also accepts a socket bound to the any address.
    SockDiag::SocketMatch match;
    match.src = address;
    match.sport = port;
    return lookUp(match, true);
}

} // namespace PeerCredentials
