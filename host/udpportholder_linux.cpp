// The kernel's socket tables of this network namespace, and the descriptors
// of the processes this user may read, name the holder of a port.
#include "host/udpportholder.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <unistd.h>

namespace UdpPortHolder
{

namespace
{
QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4 * 1024 * 1024); // a socket table, never a stream
}

QSet<quint64> ownSocketInodes()
{
    QSet<quint64> inodes;
    const QDir fds("/proc/self/fd");
    for (const QString& name : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(name));
        if (target.contains("socket:["))
            inodes.insert(target.section('[', 1).section(']', 0, 0).toULongLong());
    }
    return inodes;
}

// The process holding socket `inode`, among those whose descriptors this user may read.
void findProcess(quint64 inode, Holder& holder)
{
    const QString wanted = QString("socket:[%1]").arg(inode);
    const QDir proc("/proc");
    const QStringList pids = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    int looked = 0;
    for (const QString& pid : pids) {
        bool numeric = false;
        const qint64 number = pid.toLongLong(&numeric);
        if (!numeric || number == qint64(::getpid()))
            continue;
        if (++looked > 4096) // bounded on a busy machine
            return;
        const QDir fds(proc.filePath(pid + "/fd"));
        for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            if (QFile::symLinkTarget(fds.filePath(fd)).endsWith(wanted)) {
                holder.pid = number;
                holder.program = QString::fromUtf8(readSmallFile(proc.filePath(pid + "/comm")).trimmed());
                return;
            }
        }
    }
}
} // namespace

quint32 ownUid()
{
    return quint32(::geteuid());
}

std::optional<Holder> find(quint16 port)
{
    const QSet<quint64> own = ownSocketInodes();
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        for (const Entry& entry : parseTable(readSmallFile(table), port)) {
            if (own.contains(entry.inode))
                continue;
            Holder holder;
            holder.uid = entry.uid;
            findProcess(entry.inode, holder);
            return holder;
        }
    }
    return std::nullopt;
}

} // namespace UdpPortHolder
