/*
 * Checks the Wake-on-LAN sender first through its static helpers, with fixed inputs and results,
 * and then as a running object whose datagrams are read back from a real UDP socket. The delays
 * link the two parts: their running sum is compared with a fixed list of send times, and the same
 * delays then serve as the expected gaps between arrivals. The live part needs a free port on
 * loopback and a running event loop, and takes over eight seconds.
 */
#include "visca/wakeonlansender.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

class TestWakeOnLanSender : public QObject
{
    Q_OBJECT

private slots:
    // Malformed parts still yield a full packet here, because magicPacket replaces or cuts them
    // instead of refusing the MAC. Rejecting bad input is what normalizedMac is tested for.
    void magicPacket_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QByteArray>("macBytes"); // hex, repeated 16 times after the sync bytes
        QTest::newRow("lower case") << "00:1a:2b:3c:4d:5e" << QByteArray("001a2b3c4d5e");
        QTest::newRow("upper case") << "AA:BB:CC:DD:EE:FF" << QByteArray("aabbccddeeff");
        QTest::newRow("non-hex parts give 0") << "00:1a:zz:3c:-:5e" << QByteArray("001a003c005e");
        QTest::newRow("empty part gives 0") << "00:1a::3c:4d:5e" << QByteArray("001a003c4d5e");
        // 0x15e is 350, and keeping the low eight bits leaves 0x5e.
        QTest::newRow("wide part cut to a byte") << "00:1a:2b:3c:4d:15e" << QByteArray("001a2b3c4d5e");
        QTest::newRow("single digits") << "0:1:2:3:4:5" << QByteArray("000102030405");
    }
    void magicPacket()
    {
        QFETCH(QString, mac);
        QFETCH(QByteArray, macBytes);
        const QByteArray packet = WakeOnLanSender::magicPacket(mac);
        // Six sync bytes plus 16 copies of the 6-byte MAC make 6 + 96 = 102.
        QCOMPARE(packet.size(), 102);
        QCOMPARE(packet.toHex(), QByteArray("ffffffffffff") + macBytes.repeated(16));
    }

    // A page or a script may write the MAC with dashes: it is the same MAC.
    void normalizedMac_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("normalized"); // empty: not a MAC
        QTest::newRow("colons") << "00:1a:2b:3c:4d:5e"
                                << "00:1a:2b:3c:4d:5e";
        QTest::newRow("dashes, case kept") << "00-1A-2b-3C-4d-5E"
                                           << "00:1A:2b:3C:4d:5E";
        QTest::newRow("blanks around") << " 00-1a-2b-3c-4d-5e\t"
                                       << "00:1a:2b:3c:4d:5e";
        QTest::newRow("mixed separators") << "00:1a-2b:3c:4d:5e"
                                          << "";
        QTest::newRow("five pairs") << "00-1a-2b-3c-4d"
                                    << "";
        QTest::newRow("seven pairs") << "00:1a:2b:3c:4d:5e:6f"
                                     << "";
        QTest::newRow("no separators") << "001a2b3c4d5e"
                                       << "";
        // Stricter than magicPacket, which accepts this same text and pads each digit to a byte.
        QTest::newRow("single digits") << "0:1:2:3:4:5"
                                       << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void normalizedMac()
    {
        QFETCH(QString, mac);
        QFETCH(QString, normalized);
        // QString compares null and empty as equal, so either one passes for a rejected MAC.
        QCOMPARE(WakeOnLanSender::normalizedMac(mac), normalized);
    }

    void directedBroadcasts()
    {
        auto entry = [](const char* ip, const char* broadcast) {
            QNetworkAddressEntry e;
            e.setIp(QHostAddress(ip));
            // An entry without a broadcast keeps a null address there, which directedBroadcasts
            // has to skip.
            if (broadcast)
                e.setBroadcast(QHostAddress(broadcast));
            return e;
        };
        const QList<QNetworkAddressEntry> entries{
            entry("127.0.0.1", "127.255.255.255"), // loopback: never woken
            entry("10.77.0.1", "10.77.0.255"),
            entry("fd00::2", nullptr),     // IPv6: no broadcast
            entry("192.168.5.9", nullptr), // point-to-point: no broadcast
            entry("10.88.0.1", "10.88.0.255"),
            entry("127.0.0.2", "127.255.255.255"), // only 127.0.0.1 is left out
        };
        const QList<QHostAddress> expected{QHostAddress("10.77.0.255"), QHostAddress("10.88.0.255"),
                                           QHostAddress("127.255.255.255")};
        // Comparing whole lists also fixes the order: results follow the order of the entries.
        QCOMPARE(WakeOnLanSender::directedBroadcasts(entries), expected);
    }

    void schedule()
    {
        QList<int> offsets{0};
        // Fifteen sends have only 14 delays between them, so the loop stops one short of
        // TotalSends. Each offset adds one delay to the last: 1200 + 2300 = 3500 starts the second
        // group of five.
        for (int i = 0; i + 1 < WakeOnLanSender::TotalSends; ++i)
            offsets << offsets.last() + WakeOnLanSender::delayAfterSend(i);
        const QList<int> expected{0,    300,  600,  900,  1200, 3500, 3800, 4100,
                                  4400, 4700, 7000, 7300, 7600, 7900, 8200};
        QCOMPARE(offsets, expected);
    }

    // The real sender over loopback: 15 packets in the right rhythm while the
    // event loop keeps serving a 100 ms timer.
    void sendsOnTimerOverLoopback()
    {
        QUdpSocket receiver;
        // Bound before the sender starts, since a datagram sent to an unbound port would be lost
        // and the count would never reach 15.
        QVERIFY(receiver.bind(QHostAddress::LocalHost, WakeOnLanSender::WolPort));
        QList<qint64> arrivals;
        QElapsedTimer clock;
        connect(&receiver, &QUdpSocket::readyRead, this, [&] {
            while (receiver.hasPendingDatagrams()) {
                const QNetworkDatagram d = receiver.receiveDatagram();
                // On a mismatch QCOMPARE returns from the lambda only, so the test is marked
                // failed and that datagram is not added to arrivals.
                QCOMPARE(d.data(), WakeOnLanSender::magicPacket("00:1a:2b:3c:4d:5e"));
                arrivals << clock.elapsed();
            }
        });
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(100);

        // The supplied function replaces the address list with loopback alone, so each send
        // produces one datagram and 15 arrivals mean 15 sends.
        auto* sender = new WakeOnLanSender("00:1a:2b:3c:4d:5e", this,
                                           [] { return QList<QHostAddress>{QHostAddress::LocalHost}; });
        QSignalSpy finished(sender, &WakeOnLanSender::finished);
        // The sender is deleted once control is back in the event loop after finished, so the
        // pointer must not be used after the wait for arrivals below.
        connect(sender, &WakeOnLanSender::finished, sender, &QObject::deleteLater);
        clock.start();
        sender->start();
        QCOMPARE(sender->sendsDone(), 1); // the first round goes out at once
        QTRY_COMPARE_WITH_TIMEOUT(arrivals.size(), 15, 15000);
        QCOMPARE(finished.size(), 1);
        // Longer than the 300 ms between sends within a group, so a surplus sixteenth packet would
        // show up.
        QTest::qWait(500);
        QCOMPARE(arrivals.size(), 15);

        for (int i = 1; i < arrivals.size(); ++i) {
            const qint64 gap = arrivals.at(i) - arrivals.at(i - 1);
            // Arrival i follows send i - 1, hence the shifted index. A 300 ms delay may measure
            // 250 to 550 ms; the wider upper side leaves room for late timers.
            const qint64 expected = WakeOnLanSender::delayAfterSend(i - 1);
            QVERIFY2(gap >= expected - 50 && gap <= expected + 250,
                     qPrintable(QString("gap %1: %2 ms, expected %3").arg(i).arg(gap).arg(expected)));
        }
        // About 82 ticks fit in the 8.2 s of sends; a blocked loop would give none.
        QVERIFY2(ticks >= 70, qPrintable(QString("%1 ticks").arg(ticks)));
    }
};

// Sockets and timers need an event loop, which a QCoreApplication provides without a display.
QTEST_GUILESS_MAIN(TestWakeOnLanSender)
#include "tst_wakeonlansender.moc"
