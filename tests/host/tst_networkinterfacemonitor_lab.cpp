// The monitor fed by the kernel's address and link messages: a real adapter
// added, renumbered and removed in the lab's host namespace.
#include "host/networkinterfacemonitor.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryFile>
#include <QtTest>

namespace
{
// One `ip -batch` file: the old address goes and the new one comes together.
QString renumberBatch()
{
    static QTemporaryFile file;
    if (file.open()) {
        file.write("addr del 10.97.0.1/24 dev eth7\naddr add 10.97.0.7/24 dev eth7\n");
        file.flush();
    }
    return file.fileName();
}
} // namespace

class TestNetworkInterfaceMonitorLab : public QObject
{
    Q_OBJECT

    NetworkInterfaceMonitor* monitor = nullptr;

    static bool ip(const QStringList& args) { return QProcess::execute("ip", args) == 0; }

    static bool listed(const QString& address)
    {
        QList<QHostAddress> out;
        NetworkInterfaceMonitor::acquireNetworkInterfaceMonitor()->getNetworkInterfaceList(out);
        NetworkInterfaceMonitor::release();
        return out.contains(QHostAddress(address));
    }

    // Runs `ip` and returns the time from its end to the change signal, or -1
    // when none came within a second; `signals` counts every signal seen
    // until 300 ms after the first.
    qint64 changeAfter(const QStringList& args, int* signalCount)
    {
        QSignalSpy spy(monitor, &NetworkInterfaceMonitor::networkInterfaceHasChanged);
        QElapsedTimer clock;
        qint64 latency = -1;
        auto connection = connect(monitor, &NetworkInterfaceMonitor::networkInterfaceHasChanged, this,
                                  [&] { latency = latency < 0 ? clock.elapsed() : latency; });
        if (!ip(args))
            return -2;
        clock.start();
        spy.wait(1000);
        QTest::qWait(300);
        disconnect(connection);
        *signalCount = spy.count();
        return latency;
    }

private slots:
    void initTestCase()
    {
        if (!qEnvironmentVariableIsSet("CAMLINQ_LAB"))
            QFAIL("run inside the network lab (tests/lab/lab.sh)");
        monitor = NetworkInterfaceMonitor::acquireNetworkInterfaceMonitor();
        QVERIFY(ip({"link", "add", "eth7", "type", "veth", "peer", "name", "eth7p"}));
        QVERIFY(ip({"link", "set", "eth7", "up"}));
        QVERIFY(ip({"link", "set", "eth7p", "up"}));
    }

    void cleanupTestCase()
    {
        ip({"link", "del", "eth7"});
        NetworkInterfaceMonitor::release();
    }

    void changes_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<int>("changes");
        QTest::newRow("address added") << QStringList{"addr", "add", "10.97.0.1/24", "dev", "eth7"} << 1;
        QTest::newRow("second address") << QStringList{"addr", "add", "10.97.1.1/24", "dev", "eth7"} << 1;
        QTest::newRow("IPv6 address") << QStringList{"addr", "add", "fd97::1/64", "dev", "eth7"} << 0;
        QTest::newRow("address removed") << QStringList{"addr", "del", "10.97.1.1/24", "dev", "eth7"} << 1;
        QTest::newRow("renumbered") << QStringList{"-batch", renumberBatch()} << 1;
        QTest::newRow("another adapter without address")
            << QStringList{"link", "add", "eth8", "type", "veth", "peer", "name", "eth8p"} << 0;
        QTest::newRow("adapter removed") << QStringList{"link", "del", "eth7"} << 1;
    }

    // Each real change is told once, within 100 ms; messages that change no
    // usable address are not told.
    void changes()
    {
        QFETCH(QStringList, command);
        QFETCH(int, changes);
        monitor->checkNetInterfaceChanged(true);
        QVERIFY(monitor->isEventDriven());
        QTest::qWait(100); // the check made on switching on
        int seen = 0;
        const qint64 latency = changeAfter(command, &seen);
        QVERIFY(latency != -2);
        QCOMPARE(seen, changes);
        if (changes)
            QVERIFY2(latency >= 0 && latency <= 100, qPrintable(QString::number(latency)));
    }

    // Switched off (window hidden): nothing is told and no socket is kept;
    // switched on again, what changed meanwhile is told at once, and once.
    void offWhileHidden()
    {
        QVERIFY(ip({"link", "add", "eth9", "type", "veth", "peer", "name", "eth9p"}));
        QVERIFY(ip({"link", "set", "eth9", "up"}));
        QVERIFY(ip({"link", "set", "eth9p", "up"}));
        monitor->checkNetInterfaceChanged(true);
        QTest::qWait(100);
        monitor->checkNetInterfaceChanged(false);
        QVERIFY(!monitor->isEventDriven());
        int seen = 0;
        QCOMPARE(changeAfter({"addr", "add", "10.96.0.1/24", "dev", "eth9"}, &seen), qint64(-1));
        QCOMPARE(seen, 0);
        QSignalSpy spy(monitor, &NetworkInterfaceMonitor::networkInterfaceHasChanged);
        monitor->checkNetInterfaceChanged(true);
        QVERIFY(spy.wait(100));
        QTest::qWait(200);
        QCOMPARE(spy.count(), 1);
        QVERIFY(listed("10.96.0.1"));
        QCOMPARE(spy.count(), 1); // already told
        ip({"link", "del", "eth9"});
    }
};

QTEST_GUILESS_MAIN(TestNetworkInterfaceMonitorLab)
#include "tst_networkinterfacemonitor_lab.moc"
