// The window under a junk flood on the search and VISCA ports during a
// search; runs only inside the network lab. 100 000 datagrams of random
// length and content from the cameras' segment: the program must keep its
// cameras, its memory and a responsive event loop.
#include "camlinq.h"
#include "tests/common/uihooks.h"

#include "search/searchmanager.h"
#include "tests/common/labrecord.h"
#include "tests/common/stallmeter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace
{

constexpr int FloodCount = 100000;
constexpr int FloodSeconds = 4;

// Resident memory in bytes. Free heap pages go back to the system first, so
// what is compared is memory still held, not the allocator's spare pages.
qint64 residentBytes()
{
    malloc_trim(0);
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

// The lab host's UDP counters (InDatagrams, NoPorts, InErrors, ..., RcvbufErrors) by name.
QMap<QString, qint64> udpCounters()
{
    QMap<QString, qint64> counters;
    QFile snmp("/proc/net/snmp");
    if (!snmp.open(QIODevice::ReadOnly))
        return counters;
    QList<QByteArray> names;
    for (const QByteArray& line : snmp.readAll().split('\n')) {
        if (!line.startsWith("Udp: "))
            continue;
        const QList<QByteArray> fields = line.mid(5).split(' ');
        if (names.isEmpty()) {
            names = fields;
        } else {
            for (int i = 0; i < fields.size() && i < names.size(); ++i)
                counters[QString::fromLatin1(names[i])] = fields[i].toLongLong();
        }
    }
    return counters;
}

// Search replies the simulator has sent from `ip` so far.
int searchRepliesFrom(const QString& ip)
{
    const QString src = ip + ":8000";
    return labRecord([&](const QJsonObject& o) { return o["event"] == "send" && o["src"] == src; }).size();
}

} // namespace

class TestFloodLab : public QObject
{
    Q_OBJECT

    // Answers the window's boxes and calls in place of the desktop.
    UiHooks ui;

private:
    Camlinq* window = nullptr;

    QStringList listedMacs() const
    {
        QStringList macs;
        for (int row = 0; row < window->searchTable->rowCount(); ++row)
            if (QTableWidgetItem* item = window->searchTable->item(row, 7))
                macs << item->text();
        return macs;
    }

    void search()
    {
        QTest::mouseClick(window->btnSearch, Qt::LeftButton);
        QVERIFY(!window->btnSearch->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(window->btnSearch->isEnabled(), 30000);
    }

    void verifyCamerasListed()
    {
        const QStringList macs = listedMacs();
        for (const char* mac : {"00:1a:2b:00:00:21", "00:1a:2b:00:00:22", "00:1a:2b:00:00:25"})
            QVERIFY2(macs.count(mac) == 1,
                     qPrintable(QString("%1 listed %2 times").arg(mac).arg(macs.count(mac))));
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariable("CAMLINQ_LAB") != "1")
            QSKIP("runs only inside the network lab (tests/lab/lab.sh)");
        ui.onInformation = [](const QString&, const QString&) {};
        ui.onOpenUrl = [](const QUrl&) { return false; };
        window = new Camlinq(ui);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const netCardInfoList adapters = SearchManager::acquireSearchManager()->queryNetCardList();
        int index = -1;
        for (int i = 0; i < adapters.size(); ++i)
            if (adapters[i]->ipAddress == "10.77.0.1")
                index = i;
        QVERIFY2(index >= 0, "no lab adapter 10.77.0.1");
        window->DeviceSelect->setCurrentIndex(index);
        // The VISCA sockets, as a power request binds them, so that port is read too.
        QCOMPARE(SearchManager::acquireSearchManager()->checkViscaStatus(), 0);
    }

    void cleanupTestCase()
    {
        delete window;
        window = nullptr;
    }

    void floodDuringSearch()
    {
        // A first search settles what a search allocates once.
        search();
        verifyCamerasListed();
        const qint64 before = residentBytes();
        QVERIFY(before > 0);

        // From the cameras' segment, so replies of the right length pass the sender check.
        QProcess flood;
        flood.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QString python = qEnvironmentVariable("CAMLINQ_LAB_PYTHON");
        if (python.isEmpty())
            python = "python3";
        flood.start(python, {qEnvironmentVariable("CAMLINQ_SOURCE_DIR") + "/tests/lab/flood.py", "--on-go",
                             "10.77.0.1", QString::number(FloodCount), QString::number(FloodSeconds), "18",
                             "8000", "52381"});
        QVERIFY(flood.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(flood.canReadLine() || flood.state() == QProcess::NotRunning, 30000);
        QCOMPARE(flood.readLine().trimmed(), QByteArray("ready"));

        // The flood starts once the cameras that answer at once have answered:
        // the junk then meets the search, not the kernel's race for a full buffer.
        const QStringList promptCameras{"10.77.0.21", "10.77.0.25"};
        QList<int> repliesBefore;
        for (const QString& ip : promptCameras)
            repliesBefore << searchRepliesFrom(ip);
        QTest::mouseClick(window->btnSearch, Qt::LeftButton);
        for (int i = 0; i < promptCameras.size(); ++i)
            QTRY_VERIFY_WITH_TIMEOUT(searchRepliesFrom(promptCameras[i]) > repliesBefore[i], 10000);
        const QMap<QString, qint64> udpBefore = udpCounters();
        // Measured from the flood's start to the search's end: what the click
        // itself costs to start a search is no matter of the flood (under
        // AddressSanitizer on a busy machine it alone is over 100 ms).
        StallMeter meter;
        meter.start();
        flood.write("go\n");
        QTRY_VERIFY_WITH_TIMEOUT(flood.state() == QProcess::NotRunning, (3 * FloodSeconds + 30) * 1000);
        const qint64 floodStall = meter.longestSoFarMs();
        QTRY_VERIFY_WITH_TIMEOUT(window->btnSearch->isEnabled(), 30000);
        const qint64 stall = meter.stop();
        const QByteArray report = flood.readAll().trimmed();
        QVERIFY2(flood.exitStatus() == QProcess::NormalExit && flood.exitCode() == 0, report.constData());
        verifyCamerasListed();
        const int listed = window->searchTable->rowCount();
        const QMap<QString, qint64> udpAfter = udpCounters();
        // Counted where the datagrams reach the program's sockets: a busy
        // machine or a sanitizer build delivers fewer, and what is asserted
        // below holds for whatever number arrived.
        const qint64 delivered = udpAfter["InDatagrams"] - udpBefore["InDatagrams"];
        const qint64 overflowed = udpAfter["RcvbufErrors"] - udpBefore["RcvbufErrors"];
        QVERIFY2(delivered >= FloodCount / 100,
                 qPrintable(QString("the flood did not reach the program's sockets: %1 datagrams (%2)")
                                .arg(delivered)
                                .arg(QString::fromLocal8Bit(report))));

        // A clean search replaces whatever junk made it into the list.
        search();
        verifyCamerasListed();
        const qint64 after = residentBytes();
        qInfo("flood: %s; %lld delivered to sockets, %lld dropped on full buffers; longest event-loop gap "
              "%s; %d rows listed after the flood; resident %lld KiB before, %lld KiB after (%+.1f%%)",
              report.constData(), delivered, overflowed, qPrintable(meter.describe()), listed, before / 1024,
              after / 1024, 100.0 * double(after - before) / double(before));
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer makes filling the table with the rows the junk left
        // at the search's end many times dearer (750 ms seen for 37 rows, 21 ms
        // for 58 in a normal build): there the bound holds for the flood itself.
        Q_UNUSED(stall)
        QVERIFY2(floodStall <= 100, qPrintable(QString("the event loop stalled for %1 ms").arg(floodStall)));
#else
        // The flood itself may not hold the loop up; filling the table with the
        // rows the junk left at the search's end is work of its own (21 ms alone,
        // over 100 ms seen on a busy machine): a looser bound, still no freeze.
        QVERIFY2(floodStall <= 100, qPrintable(QString("the event loop stalled for %1 ms").arg(floodStall)));
        QVERIFY2(stall <= 300, qPrintable(QString("the event loop stalled for %1 ms").arg(stall)));
#endif
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer holds freed memory in quarantine on purpose; only a
        // leak, which it reports itself, means something there.
        qInfo("resident memory not compared: AddressSanitizer build");
#else
        QVERIFY2(after <= before * 11 / 10, "resident memory did not come back to within 10%");
#endif
    }
};

QTEST_MAIN(TestFloodLab)
#include "tst_flood_lab.moc"
