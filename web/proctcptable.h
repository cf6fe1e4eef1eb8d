#pragma once

#include "web/sockdiag.h"

#include <QByteArray>

#include <optional>

// The owner of a TCP socket read from the text of /proc/net/tcp or
// /proc/net/tcp6 (one socket a line: "sl local rem st ... uid ..."), where
// the socket-diagnostics netlink family is not available.
namespace ProcTcpTable
{
std::optional<quint32> findUid(const QByteArray& table, const SockDiag::SocketMatch& match);
// The listeners on `port` that a connection to 127.0.0.1 or ::1 reaches
// (SockDiag::parseLoopbackListeners from the table's text).
QVector<SockDiag::Listener> loopbackListeners(const QByteArray& table, quint16 port);
} // namespace ProcTcpTable
