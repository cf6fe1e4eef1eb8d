// The holder of a UDP port read from the kernel's socket table, and the
// words a search that cannot bind says.
#include "host/udpportholder.h"

#include <QtTest>

namespace
{
// Stands before the rows in both parse tests, as in the kernel's table: the title line must
// neither become an entry nor cost the first row.
const QByteArray header =
    "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref "
    "pointer drops\n";
}

// Both functions are tested on plain values: table text in and entries out, holder in and sentence
// out. No port is bound, so the results do not depend on what runs on the machine.
class TestUdpPortHolder : public QObject
{
    Q_OBJECT

private slots:
    // Port 8000 is 1F40: on the any address, on one address, in the IPv6
    // table; other ports, short or garbled lines are not it.
    void parseTable_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QList<quint64>>("inodes");
        QTest::newRow("any address") << QByteArray(" 1234: 00000000:1F40 00000000:0000 07 00000000:00000000 "
                                                   "00:00000000 00000000  1001        "
                                                   "0 55123 2 0000000000000000 0\n")
                                     << QList<quint64>{55123};
        // The address is in little-endian hex: 0A 4D 00 01 read from the end is 10.77.0.1. Port
        // 1F41 is 8001, so inode 78 stays out.
        QTest::newRow("one address, another port beside it")
            << QByteArray(
                   " 1: 01004D0A:1F40 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        "
                   "0 77 2 0 0\n"
                   " 2: 00000000:1F41 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        "
                   "0 78 2 0 0\n")
            << QList<quint64>{77};
        // An IPv6 address takes 32 hex digits instead of 8, so the port has to be found by its
        // colon and not by a fixed column.
        QTest::newRow("IPv6 table")
            << QByteArray(
                   " 5: 00000000000000000000000000000000:1F40 00000000000000000000000000000000:0000 07 "
                   "00000000:00000000 00:00000000 00000000  1002        0 99 2 0 0\n")
            << QList<quint64>{99};
        // One port that is not hex, one matching port whose line ends before the uid and inode,
        // and one empty line: each is passed over without an entry.
        QTest::newRow("garbled and short lines")
            << QByteArray(" 1: 00000000:ZZZZ x\n 2: 00000000:1F40\n\n") << QList<quint64>{};
    }
    void parseTable()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QList<quint64>, inodes);
        QList<quint64> found;
        for (const UdpPortHolder::Entry& entry : UdpPortHolder::parseTable(header + lines, 8000))
            found << entry.inode;
        QCOMPARE(found, inodes);
    }

    void uidIsRead()
    {
        const QList<UdpPortHolder::Entry> entries =
            UdpPortHolder::parseTable(header + " 1: 00000000:1F40 00000000:0000 07 00000000:00000000 "
                                               "00:00000000 00000000  1001  0 5 2 0 0\n",
                                      8000);
        // Checked before the index below, as QCOMPARE leaves the method when it fails.
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].uid, 1001u);
    }

    void describe_data()
    {
        QTest::addColumn<bool>("known");
        QTest::addColumn<quint32>("uid");
        QTest::addColumn<qint64>("pid");
        QTest::addColumn<QString>("text");
        // With known false no holder is built, so the uid and pid here are only fillers.
        QTest::newRow("unknown")
            << false << 0u << qint64(-1)
            << "Cannot search: UDP port 8000 could not be bound; another program holds it.";
        // A pid of -1 means that the user is known but the program is not; the sentence then names
        // the user alone.
        QTest::newRow("another user, no program")
            << true << 4242u << qint64(-1)
            << "Cannot search: UDP port 8000 is held by another program (user 4242).";
        // The uid is taken at run time, because the words "this user" replace the number only when
        // it equals that of the running process.
        QTest::newRow("this user, its program") << true << UdpPortHolder::ownUid() << qint64(77)
                                                << "Cannot search: UDP port 8000 is held by another program "
                                                   "(this user, program \"nc\" (PID 77)).";
    }
    void describe()
    {
        QFETCH(bool, known);
        QFETCH(quint32, uid);
        QFETCH(qint64, pid);
        QFETCH(QString, text);
        // Stays empty for the unknown row, which is how describe learns that nothing was found
        // out.
        std::optional<UdpPortHolder::Holder> holder;
        if (known)
            holder = UdpPortHolder::Holder{uid, pid, pid >= 0 ? "nc" : ""};
        QCOMPARE(UdpPortHolder::describe(8000, holder), text);
    }
};

QTEST_GUILESS_MAIN(TestUdpPortHolder)
#include "tst_udpportholder.moc"
