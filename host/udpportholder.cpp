/*
 * Reads the sockets of one port out of the kernel's UDP table text, and puts the holder found from
 * such entries into words for the user.
 */
#include "host/udpportholder.h"

namespace UdpPortHolder
{

QList<Entry> parseTable(const QByteArray& table, quint16 port)
{
    // "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ..."
    QList<Entry> entries;
    const QList<QByteArray> lines = table.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        // Data rows join tx_queue with rx_queue and tr with tm->when by colons, so uid is field 7
        // and inode field 9, two fewer than the headings suggest. The empty piece after the last
        // newline drops out here too.
        if (fields.size() < 10)
            continue;
        const QByteArray& local = fields[1];
        const int colon = local.lastIndexOf(':');
        if (colon < 0)
            continue;
        bool ok = false;
        // The kernel prints the port in hex: "00000000:1F40" is port 8000.
        const uint localPort = local.mid(colon + 1).toUInt(&ok, 16);
        if (!ok || localPort != port)
            continue;
        Entry entry;
        bool uidOk = false, inodeOk = false;
        entry.uid = fields[7].toUInt(&uidOk);
        entry.inode = fields[9].toULongLong(&inodeOk);
        if (uidOk && inodeOk)
            entries.append(entry);
    }
    return entries;
}

QString describe(quint16 port, const std::optional<Holder>& holder)
{
    if (!holder)
        return QString("Cannot search: UDP port %1 could not be bound; another program holds it.").arg(port);
    QString who = holder->uid == ownUid() ? QString("this user") : QString("user %1").arg(holder->uid);
    if (holder->pid >= 0)
        who += QString(", program \"%1\" (PID %2)").arg(holder->program).arg(holder->pid);
    return QString("Cannot search: UDP port %1 is held by another program (%2).").arg(port).arg(who);
}

} // namespace UdpPortHolder
