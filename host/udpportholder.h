#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Who holds a local UDP port, as far as the kernel tells this user: the
// owner of the socket and, where its descriptors can be read, the program.
namespace UdpPortHolder
{

struct Entry {
    quint32 uid = 0;
    quint64 inode = 0;
};
// The sockets bound to `port` in the text of /proc/net/udp or /proc/net/udp6.
QList<Entry> parseTable(const QByteArray& table, quint16 port);

struct Holder {
    quint32 uid = 0;
    qint64 pid = -1; // -1: not found among the processes this user can read
    QString program; // its command name, when pid is known
};
// The first socket on `port` that is not this process's own.
std::optional<Holder> find(quint16 port);
quint32 ownUid();

// "Cannot search: UDP port 8000 is held by another program (...)." in words.
QString describe(quint16 port, const std::optional<Holder>& holder);

} // namespace UdpPortHolder
