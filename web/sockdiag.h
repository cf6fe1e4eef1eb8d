#pragma once

#include <QByteArray>
#include <QVector>

#include <optional>

// The Linux socket-diagnostics (NETLINK_SOCK_DIAG, inet_diag) messages that
// tell which user owns a local TCP socket: the request is built and the reply
// read by plain functions, so they are tested and fuzzed without a kernel.
namespace SockDiag
{

// One TCP socket by its own address pair, IPv4 in host byte order; a socket
// seen IPv4-mapped through an IPv6 socket matches too. dst 0 and dport 0 name
// a listening socket.
struct SocketMatch {
    quint32 src = 0;
    quint16 sport = 0;
    quint32 dst = 0;
    quint16 dport = 0;
    // Both ends on ::1 (src and dst unused): the IPv6 loopback's sockets.
    bool ipv6Loopback = false;
};

constexpr int HeaderSize = 16;      // struct nlmsghdr
constexpr int RequestSize = 72;     // nlmsghdr + struct inet_diag_req_v2
constexpr int DiagMessageSize = 72; // struct inet_diag_msg

// The lookup of the one socket `match` names (exact lookup), or with
// `listeners` a dump of the listening TCP sockets (of IPv6 sockets when
// match.ipv6Loopback).
QByteArray request(const SocketMatch& match, quint32 sequence, bool listeners);

struct Reply {
    std::optional<quint32> uid; // the owner of the matching socket
    bool done = false;          // no further datagram belongs to this answer
    int error = 0;              // the kernel's errno, when it refused
};
// Reads one datagram of the kernel's answer to `sequence`.
Reply parse(const QByteArray& datagram, quint32 sequence, const SocketMatch& match);

struct Listener {
    quint32 uid = 0;
    quint32 inode = 0; // tells which process holds it
    bool ipv6 = false; // an IPv6 socket (on ::1, or on :: for both families)
    bool any = false;  // on the any address
};
struct ListenerReply {
    QVector<Listener> listeners;
    bool done = false;
    int error = 0;
};
// Reads one datagram of a listener dump: every listener on `port` that a
// connection to 127.0.0.1 or ::1 can reach (the loopback address itself, the
// any address, IPv4-mapped either).
ListenerReply parseLoopbackListeners(const QByteArray& datagram, quint32 sequence, quint16 port);

} // namespace SockDiag
