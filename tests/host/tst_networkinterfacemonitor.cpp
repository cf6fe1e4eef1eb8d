/*
 * Checks which host addresses the monitor calls usable, when it signals a change, and when its
 * shared instance lives and dies. Most tests feed it through hostAddresses(), whose source reads
 * fakeAddresses at each call, so assigning that list plays the part of plugging or unplugging an
 * adapter. The list has to be set before the monitor is acquired, since that first state is what
 * later polls and rescans are compared with. Signal spies are attached between acquiring and
 * changing the list.
 */
#include "host/networkinterfacemonitor.h"
#include "tests/common/switchableaddresses.h"

#include <QNetworkInterface>
#include <QtTest>

namespace
{
// Read by the source that init() installs. Assigning it while a monitor is alive changes what the
// next poll or rescan sees.
QList<QHostAddress> fakeAddresses;

QList<QHostAddress> addrs(const QStringList& texts)
{
    QList<QHostAddress> list;
    for (const QString& t : texts)
        list.append(QHostAddress(t));
    return list;
}

// The usable list the monitor should derive from `system`.
QList<QHostAddress> usable(const QStringList& system)
{
    return QList<QHostAddress>{QHostAddress(QHostAddress::Any)} + addrs(system);
}

// Gives the acquisition back even when a check fails half-way, so the next
// test starts with a fresh instance.
struct Acquired {
    explicit Acquired(const HostAddressSource& source = hostAddresses())
        : monitor(NetworkInterfaceMonitor::acquireNetworkInterfaceMonitor(source))
    {
    }
    // Pairs with the one acquire in the constructor; a copied Acquired would release twice.
    ~Acquired() { NetworkInterfaceMonitor::release(); }
    NetworkInterfaceMonitor* monitor;
};
} // namespace

class TestNetworkInterfaceMonitor : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before each test function and each data row, so every row starts from an
    // empty address list.
    void init()
    {
        fakeAddresses.clear();
        hostAddresses().set([] { return fakeAddresses; });
    }

    // Takes the fake source out again, so it does not outlast the test.
    void cleanup() { hostAddresses().set({}); }

    void usableAddresses_data()
    {
        QTest::addColumn<QStringList>("system");
        QTest::addColumn<QStringList>("expected"); // after the "any" address
        QTest::newRow("loopback only") << QStringList{"127.0.0.1", "::1"} << QStringList{};
        QTest::newRow("ipv4 in system order, no ipv6")
            << QStringList{"127.0.0.1", "192.168.1.20", "::1", "fe80::1", "10.0.0.5", "fd00::2"}
            << QStringList{"192.168.1.20", "10.0.0.5"};
        // Even with no adapter the list holds one entry, the "any" address that usable() puts in
        // front.
        QTest::newRow("nothing at all") << QStringList{} << QStringList{};
    }

    void usableAddresses()
    {
        QFETCH(QStringList, system);
        QFETCH(QStringList, expected);
        fakeAddresses = addrs(system);
        Acquired acquired;
        NetworkInterfaceMonitor* monitor = acquired.monitor;
        QList<QHostAddress> out;
        QVERIFY(monitor->getNetworkInterfaceList(out));
        QCOMPARE(out, usable(expected));
        QList<QHostAddress> visited;
        // The visitor has to see the same addresses in the same order as the list, the "any"
        // address included.
        monitor->processIPv4Addresses([&](const QHostAddress& a) { visited.append(a); });
        QCOMPARE(visited, usable(expected));
    }

    // The default source gives the machine's own addresses.
    void systemAddresses()
    {
        Acquired acquired(HostAddressSource::system());
        NetworkInterfaceMonitor* monitor = acquired.monitor;
        QList<QHostAddress> out;
        QVERIFY(monitor->getNetworkInterfaceList(out));
        QList<QHostAddress> expected{QHostAddress(QHostAddress::Any)};
        for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol && a != QHostAddress(QHostAddress::LocalHost))
                expected.append(a);
        }
        QCOMPARE(out, expected);
    }

    void poll_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        // Signals expected in total, not addresses changed.
        QTest::addColumn<int>("changes");
        QTest::newRow("unchanged") << QStringList{"10.0.0.1"} << QStringList{"10.0.0.1"} << 0;
        QTest::newRow("unplug") << QStringList{"10.0.0.1", "10.1.0.1"} << QStringList{"10.0.0.1"} << 1;
        QTest::newRow("unplug last adapter") << QStringList{"10.0.0.1"} << QStringList{} << 1;
        QTest::newRow("plug") << QStringList{"10.0.0.1"} << QStringList{"10.0.0.1", "10.1.0.1"} << 1;
        // One address goes and another comes, but both are found in the same check, so there is
        // one signal.
        QTest::newRow("renumbered") << QStringList{"10.0.0.1"} << QStringList{"10.0.0.7"} << 1;
        // The same addresses in another order are no change: the comparison is by set.
        QTest::newRow("reordered") << QStringList{"10.0.0.1", "10.1.0.1"}
                                   << QStringList{"10.1.0.1", "10.0.0.1"} << 0;
        // fe80::9 is filtered out before the comparison, so the usable set is the same.
        QTest::newRow("ipv6 change only")
            << QStringList{"10.0.0.1"} << QStringList{"10.0.0.1", "fe80::9"} << 0;
    }

    // One poll reports a changed set once; the next poll sees the stored new set.
    void poll()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, changes);
        fakeAddresses = addrs(before);
        Acquired acquired;
        NetworkInterfaceMonitor* monitor = acquired.monitor;
        QSignalSpy spy(monitor, &NetworkInterfaceMonitor::networkInterfaceHasChanged);
        fakeAddresses = addrs(after);
        // Calls the poll directly, without the timer. The count is checked right after it with no
        // event loop in between, so the signal must be emitted within the call.
        monitor->networkInterfaceMonitorFunc();
        QCOMPARE(spy.count(), changes);
        monitor->networkInterfaceMonitorFunc();
        QCOMPARE(spy.count(), changes);
        // Polling by hand must not switch the timed polling on.
        QVERIFY(!monitor->isMonitoring());
    }

    void refresh_data() { poll_data(); }

    // A rescan (a search, a power request, the page's requests) reports a
    // changed set once; the poll after it compares with that set and stays quiet.
    void refresh()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, changes);
        fakeAddresses = addrs(before);
        Acquired acquired;
        NetworkInterfaceMonitor* monitor = acquired.monitor;
        QSignalSpy spy(monitor, &NetworkInterfaceMonitor::networkInterfaceHasChanged);
        fakeAddresses = addrs(after);
        QList<QHostAddress> out;
        // The rescan itself has to emit the signal, before it returns.
        QVERIFY(monitor->getNetworkInterfaceList(out));
        QCOMPARE(spy.count(), changes);
        QVERIFY(monitor->getNetworkInterfaceList(out));
        monitor->networkInterfaceMonitorFunc();
        QCOMPARE(spy.count(), changes);
        // The filter keeps texts with a dot, which here means the IPv4 ones. In the "reordered"
        // row the list comes back in the new order although no signal was sent.
        QCOMPARE(out, usable(after.filter(".")));
    }

    void timedPolling()
    {
        fakeAddresses = addrs({"10.0.0.1", "10.1.0.1"});
        Acquired acquired;
        NetworkInterfaceMonitor* monitor = acquired.monitor;
        QSignalSpy spy(monitor, &NetworkInterfaceMonitor::networkInterfaceHasChanged);
        monitor->checkNetInterfaceChanged(true);

        fakeAddresses = addrs({"10.0.0.1"});
        // The QTRY macros run the event loop while they wait, which lets the monitor's timer fire;
        // they go on as soon as the count is right.
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 2500);
        fakeAddresses = addrs({"10.0.0.1", "10.1.0.1"});
        // Back to the first list, and still a change: the comparison is with the last set seen,
        // not with the one at the start.
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 2500);
        QTest::qWait(1200); // keeps polling, and an unchanged set stays quiet
        QCOMPARE(spy.count(), 2);

        // Hidden window: no polling, no signal, but a rescan still sees the truth.
        monitor->checkNetInterfaceChanged(false);
        fakeAddresses = addrs({"10.2.0.1"});
        QTest::qWait(1500);
        QCOMPARE(spy.count(), 2);
        QList<QHostAddress> out;
        QVERIFY(monitor->getNetworkInterfaceList(out));
        QCOMPARE(out, usable({"10.2.0.1"}));
    }

    // A listener that hides the window from inside the signal stops the polling for good.
    void stopFromListener()
    {
        fakeAddresses = addrs({"10.0.0.1"});
        Acquired acquired;
        NetworkInterfaceMonitor* monitor = acquired.monitor;
        // Both objects live in one thread, so the lambda runs inside the emit, in the middle of a
        // poll. The poll must not start the timer again once the signal returns.
        connect(monitor, &NetworkInterfaceMonitor::networkInterfaceHasChanged, monitor,
                [monitor] { monitor->checkNetInterfaceChanged(false); });
        monitor->checkNetInterfaceChanged(true);
        fakeAddresses = addrs({"10.0.0.2"});
        // The test body does not switch polling off itself; it waits for the listener to do so.
        QTRY_VERIFY_WITH_TIMEOUT(!monitor->isMonitoring(), 2500);
        // Attached only now, so the signal that stopped the polling is not counted. A timer still
        // running would show up here as a signal for 10.0.0.3.
        QSignalSpy spy(monitor, &NetworkInterfaceMonitor::networkInterfaceHasChanged);
        fakeAddresses = addrs({"10.0.0.3"});
        QTest::qWait(1300);
        QCOMPARE(spy.count(), 0);
    }

    void lifetime()
    {
        NetworkInterfaceMonitor* first =
            NetworkInterfaceMonitor::acquireNetworkInterfaceMonitor(hostAddresses());
        NetworkInterfaceMonitor* second =
            NetworkInterfaceMonitor::acquireNetworkInterfaceMonitor(hostAddresses());
        QCOMPARE(first, second);
        // Turns null when the monitor is destroyed, so it can be tested after the last release,
        // when the raw pointers no longer may be used.
        QPointer<NetworkInterfaceMonitor> guard(first);
        NetworkInterfaceMonitor::release();
        QVERIFY(!guard.isNull());
        NetworkInterfaceMonitor::release();
        // Two acquires, two releases. No event loop runs in between, so the instance has to be
        // deleted directly and not by deleteLater().
        QVERIFY(guard.isNull());
        // A stray extra release must not underflow the count and break the next owner.
        NetworkInterfaceMonitor::release();
        NetworkInterfaceMonitor* third =
            NetworkInterfaceMonitor::acquireNetworkInterfaceMonitor(hostAddresses());
        QPointer<NetworkInterfaceMonitor> guard3(third);
        // The count must have stayed at 0 through the stray release, so one acquire brings it to 1
        // and this release ends the instance.
        NetworkInterfaceMonitor::release();
        QVERIFY(guard3.isNull());
    }
};

QTEST_GUILESS_MAIN(TestNetworkInterfaceMonitor)
#include "tst_networkinterfacemonitor.moc"
