// Runs inside the network lab against the simulator's document cameras and
// control boxes (ssdp_lab.json).
#include "search/searchmanager.h"
#include "ssdp/boxpnpmanager.h"
#include "ssdp/boxssdpmessage.h"
#include "ssdp/doccamssdpmessage.h"
#include "ssdp/localhostlookup.h"
#include "ssdp/netdoccampnpmanager.h"
#include "ssdp/ssdplistenerthread.h"

#include "tests/common/collectinglogger.h"
#include "tests/common/labrecord.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// The host's address on the first of the lab's two networks; on the second it is 10.88.0.1.
const char* const Adapter = "10.77.0.1";
// Compared byte for byte, so header order, upper and lower case, and the closing empty line all
// count.
const QByteArray ExpectedSearch = "M-SEARCH * HTTP/1.1\r\nHost: 239.255.255.250:1900\r\n"
                                  "ST: urn:schemas-orlu-example:device:WirelessDocCam:1\r\n"
                                  "Man: \"ssdp:discover\"\r\nMX: 3\r\n\r\n";

// Simulator events that match every given field ("a.b" reaches into objects).
QList<QVariantMap> events(const QVariantMap& match)
{
    // The simulator's record grows over the whole run and is not emptied between tests. A test
    // that counts events therefore either includes those of the tests before it or takes a count
    // beforehand.
    QList<QVariantMap> out;
    for (const QJsonObject& event :
         labRecord([&](const QJsonObject& e) { return labEventMatches(e, match); }))
        out.append(event.toVariantMap());
    return out;
}

// One line per record with the kind first and ipv6 last, so a record without an IPv6 address ends
// in '|'.
QStringList rows(const searchInfoList& list)
{
    QStringList out;
    for (const searchInfoPtr& r : list)
        out << QStringList{QString::number(r->searchType),
                           r->name,
                           r->model,
                           r->serialNo,
                           r->ip,
                           r->mac,
                           r->fwVersion,
                           r->isDHCP ? "dhcp" : "static",
                           r->ipv6}
                   .join('|');
    return out;
}

QStringList boxSummary(const QList<DocCamUpnpData*>& list)
{
    QStringList out;
    for (const DocCamUpnpData* d : list)
        out << QStringList{d->deviceName, d->modelName, d->macAddress, d->ipAddress}.join('|');
    // Boxes answer in no fixed order, so the lines are sorted; expected lists have to be written
    // in text order too.
    std::sort(out.begin(), out.end());
    return out;
}

// Returns the first record of that name, or null if there is none, so callers check before they
// read. The pointer is the one held in the list, not a copy.
DocCamUpnpData* byName(const QList<DocCamUpnpData*>& list, const QString& name)
{
    for (DocCamUpnpData* d : list)
        if (d->deviceName == name)
            return d;
    return nullptr;
}
} // namespace

// Qt Test runs these slots in the order they are declared, and both managers and the simulator's
// record carry over from one to the next. Moving a test can therefore change the event counts that
// it and later ones expect; the logger alone is emptied before each test.
class TestSsdpLab : public QObject
{
    Q_OBJECT

    CaptureLogger* logger = nullptr;
    NetDocCamPnPManager* docCams = nullptr;
    // The host's addresses as the document-camera manager sees them, when set.
    std::optional<QList<QHostAddress>> adapterOverride;
    BoxPnPManager* boxes = nullptr;

    // Until the simulator has served `count` descriptions in all and their
    // records are merged.
    void waitForDescriptions(int count, QSignalSpy& built, int records)
    {
        // The two limits count differently: count covers the whole run, records only what the spy
        // has seen since the test created it. The first search waits for 3 descriptions, the
        // second for 6, yet both wait for 2 records.
        QTRY_VERIFY_WITH_TIMEOUT(events({{"event", "http"}, {"action", "served"}}).size() >= count, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(built.size(), records, 15000);
        QTest::qWait(50); // the merge is queued
    }

private slots:
    void initTestCase()
    {
        // Checked before a manager is acquired, so that outside the lab the run ends without
        // opening a socket.
        if (qEnvironmentVariable("CAMLINQ_LAB") != "1")
            QFAIL("runs only inside the network lab (tests/lab/lab.sh)");
        logger = new CaptureLogger;
        // The callback looks at adapterOverride each time it is called, so a test can take an
        // adapter away while the manager is running.
        docCams = NetDocCamPnPManager::acquireNetDocCamPnPManager(
            [this] { return adapterOverride ? *adapterOverride : LocalHostLookup::localAddresses(); });
        boxes = BoxPnPManager::acquireBoxPnPManager();
    }

    void cleanupTestCase()
    {
        NetDocCamPnPManager::release();
        BoxPnPManager::release();
        delete logger;
    }

    void init() { logger->clear(); }

    void docCamSearchFindsEveryField()
    {
        // Created before the search starts, so that no early record is missed.
        QSignalSpy built(docCams, &NetDocCamPnPManager::emitLLSyncDocCamStatus);
        docCams->setCurIPAddress(Adapter);
        docCams->startBroadcast();
        // Lab, Twin and the projector answer; the projector is of no family.
        waitForDescriptions(3, built, 2);
        QCOMPARE(docCams->socketCount(), 1);
        // A second start while the search runs sends nothing and keeps the list.
        docCams->startBroadcast();
        // Gives a second M-SEARCH, if one were sent, time to show up in the record before the
        // count.
        QTest::qWait(300);
        // Holds because this is the first test of the run that searches; an earlier search would
        // be counted as well.
        QCOMPARE(events({{"event", "recv"}, {"kind", "ssdp-search"}}).size(), 1);
        QCOMPARE(docCams->socketCount(), 1);
        const QList<DocCamUpnpData*> found = docCams->queryWirelessDocCams();
        // Querying also ends the search: the one socket is closed, and the records stay available.
        QCOMPARE(docCams->socketCount(), 0);
        QCOMPARE(found.size(), 2);

        const DocCamUpnpData* lab = byName(found, "DC-W1 Lab");
        QVERIFY(lab);
        QCOMPARE(lab->serialNo, QString("SN-W1-40"));
        // The address is kept twice, as six raw bytes and as upper-case text with colons; both
        // forms are checked.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(lab->macBytes), 6).toHex(),
                 QByteArray("001a2b3c4d70"));
        QCOMPARE(lab->macAddress, QString("00:1A:2B:3C:4D:70"));
        QCOMPARE(lab->modelName, QString("DCW-100"));
        QCOMPARE(lab->descNumber, 7u);
        // The first part of the address is in the highest byte: 0A, 4D, 00, 28 are 10, 77, 0, 40.
        QCOMPARE(lab->descIPv4, 0x0A4D0028u);
        QCOMPARE(lab->descText, QString("Office 1"));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(lab->bssid), 6).toHex(),
                 QByteArray("020000000001"));
        QCOMPARE(lab->descExtra, QString("spare"));
        QCOMPARE(lab->ipv4, 0x0A4D0028u);
        QCOMPARE(lab->ipAddress, QString("10.77.0.40"));
        QCOMPARE(lab->udn, QString("4d4f4f4e-0000-1000-8000-001a2b3c4d7010.77.0.40"));
        QCOMPARE(lab->ispState, true);
        QCOMPARE(lab->usePasscode, QString("1"));
        QCOMPARE(lab->major, 2u);
        QCOMPARE(lab->minor, 3u);
        QCOMPARE(lab->fwVersion, QString("W1.2.3"));
        QCOMPARE(lab->ageCount, 1);
        const DocCamUpnpData* twin = byName(found, "DC-W2 Twin");
        QVERIFY(twin);
        QCOMPARE(twin->serialNo, QString("Unknown"));

        // One M-SEARCH, exactly these bytes, from the chosen adapter only.
        const QList<QVariantMap> searches = events({{"event", "recv"}, {"kind", "ssdp-search"}});
        QCOMPARE(searches.size(), 1);
        QCOMPARE(QByteArray::fromHex(searches[0].value("hex").toByteArray()), ExpectedSearch);
        QVERIFY(searches[0].value("src").toString().startsWith("10.77.0.1:"));
        // Log lines are matched as the program writes them, spelling included, so a change of
        // wording there has to be repeated here.
        QCOMPARE(logger->count("DocCam bind ssdpSocket sucess:10.77.0.1"), 1);
        QCOMPARE(logger->count("no CACHE-CONTROL fileld form ip:10.77.0.41"), 1);
        // The answer named port 8080 in a "Location" header: fetched as given.
        QCOMPARE(events({{"event", "http"}, {"action", "served"}, {"port", 8080}}).size(), 1);

        // A query without a new search returns the same records.
        QCOMPARE(docCams->queryWirelessDocCams(), found);
    }

    void docCamSearchOnEveryAddressAndOnAnAbsentOne()
    {
        QSignalSpy built(docCams, &NetDocCamPnPManager::emitLLSyncDocCamStatus);
        docCams->setCurIPAddress(QString());
        docCams->startBroadcast();
        waitForDescriptions(6, built, 2);
        QCOMPARE(docCams->socketCount(), 2);
        QCOMPARE(logger->count("DocCam bind ssdpSocket sucess:10.88.0.1"), 1);
        QCOMPARE(docCams->queryWirelessDocCams().size(), 2);

        // The count so far, taken so that the check below sees whether the search on an absent
        // address sent something.
        const int searches = events({{"event", "recv"}, {"kind", "ssdp-search"}}).size();
        docCams->setCurIPAddress("10.99.0.1");
        docCams->startBroadcast();
        QTest::qWait(500);
        QCOMPARE(docCams->socketCount(), 0);
        // The two records of the search before are gone although no socket could be opened: a new
        // start empties the list first.
        QCOMPARE(docCams->queryWirelessDocCams().size(), 0);
        QCOMPARE(events({{"event", "recv"}, {"kind", "ssdp-search"}}).size(), searches);
    }

    void listenerHearsNotifyAndDatagramsOfEverySize()
    {
        // The constructor does the binding, so its outcome can be asked before the thread is
        // started.
        SsdpListenerThread listener{QString()};
        QVERIFY(!listener.isBindFailed());
        QSignalSpy spy(&listener, &SsdpListenerThread::ssdpPacketReceived);
        listener.start();
        QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty(), 15000);
        const QByteArray notify = spy.first().first().toByteArray();
        QVERIFY2(notify.startsWith("NOTIFY * HTTP/1.1\r\n"), notify.constData());
        QVERIFY(notify.contains("LOCATION: http://10.77.0.42/Q51X-INFO.xml\r\n"));
        // The listener appends one zero byte to the text. That the first zero is also the last
        // byte shows there is none inside.
        QCOMPARE(notify.at(notify.size() - 1), '\0');
        QCOMPARE(notify.indexOf('\0'), notify.size() - 1);

        QUdpSocket sender;
        // The empty datagram goes first: a loop that took a length of 0 for the end would not
        // deliver the two after it.
        for (int length : {0, 300, 2000})
            QCOMPARE(sender.writeDatagram(QByteArray(length, 'x'), QHostAddress::LocalHost, 1900),
                     qint64(length));
        // The simulator's own announcements may arrive in between, so only packets that begin with
        // the test's filler are measured.
        auto sizes = [&spy] {
            QList<int> out;
            for (const QList<QVariant>& call : qAsConst(spy))
                if (call.first().toByteArray().startsWith("xxx"))
                    out << call.first().toByteArray().size();
            return out;
        };
        // 300 bytes arrive as 301 with the zero byte; 2000 are cut to 1500 and arrive as 1501.
        QTRY_COMPARE_WITH_TIMEOUT(sizes(), (QList<int>{301, 1501}), 15000);
        for (const QList<QVariant>& call : qAsConst(spy))
            if (call.first().toByteArray().startsWith("xxx"))
                QCOMPARE(call.first().toByteArray().back(), '\0');

        QElapsedTimer clock;
        clock.start();
        listener.stop();
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(listener.isFinished());
        QVERIFY(!listener.isSocketOpen());
        // A second stop() on a listener that has ended must return too.
        listener.stop();
    }

    void stopOfABlockedListenerReturnsPromptly()
    {
        // Bound to an adapter's address, it hears no group traffic: it sits
        // in its receive until stopped.
        SsdpListenerThread blocked("10.88.0.1");
        QVERIFY(!blocked.isBindFailed());
        blocked.start();
        // Gives the thread time to reach its blocking receive, the state this test is about.
        QTest::qWait(300);
        QVERIFY(blocked.isRunning());
        QElapsedTimer clock;
        clock.start();
        blocked.stop();
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));

        // Cancelling the wait while it runs ends the loop instead of spinning.
        SsdpListenerThread cancelled{QString()};
        cancelled.start();
        QTest::qWait(100);
        cancelled.cancelSsdpWaiting();
        // wait() returns true only once the thread has ended, so the loop has left by itself,
        // without stop().
        QVERIFY(cancelled.wait(1000));
        QVERIFY(!cancelled.isSocketOpen());
        cancelled.stop();
    }

    // Text that is no address fails the bind; the listener ends at once.
    void listenerWhoseBindFails_data()
    {
        QTest::addColumn<QString>("bindAddress");
        QTest::newRow("no address") << "printer";
        QTest::newRow("broadcast") << "255.255.255.255";
        // Well formed, but the host has no adapter with this address, so it cannot be bound.
        QTest::newRow("not the host's") << "10.99.0.1";
    }

    void listenerWhoseBindFails()
    {
        QFETCH(QString, bindAddress);
        SsdpListenerThread listener(bindAddress);
        QVERIFY(listener.isBindFailed());
        QSignalSpy spy(&listener, &SsdpListenerThread::ssdpPacketReceived);
        QElapsedTimer clock;
        clock.start();
        // Starting after a failed bind is allowed: the thread runs, finds no socket to wait on and
        // ends within the second.
        listener.start();
        QVERIFY(listener.wait(1000));
        QVERIFY(clock.elapsed() < 1000);
        // Filled with letters so that even a single zero byte written by the call would show.
        // There is no room for a terminator, which is why the comparison gives the length 8.
        char buffer[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
        QCOMPARE(listener.waitSsdpPacket(buffer, sizeof buffer), 0);
        QCOMPARE(QByteArray(buffer, 8), QByteArray("abcdefgh"));
        QCOMPARE(spy.size(), 0);
        listener.stop();
        listener.stop();
        QVERIFY(!listener.isSocketOpen());
    }

    void listenerSharesThePortWithAnotherReusePortSocket()
    {
        const int other = ::socket(AF_INET, SOCK_DGRAM, 0);
        QVERIFY(other >= 0);
        const int one = 1;
        // Linux lets two sockets hold the same port this way only if both set the option, so the
        // listener's bind succeeds only if it sets it as well.
        QCOMPARE(::setsockopt(other, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one), 0);
        // Zeroed, so sin_addr stays INADDR_ANY and the socket holds port 1900 on all addresses.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(1900);
        QCOMPARE(::bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        SsdpListenerThread listener{QString()};
        ::close(other);
        // Checked after the other socket is closed, because a failing QVERIFY returns at once and
        // would leave it open. The bind itself took place in the constructor, while the port was
        // still held.
        QVERIFY(!listener.isBindFailed());
    }

    void monitoringModeFetchesAnnouncedCameras()
    {
        QSignalSpy built(docCams, &NetDocCamPnPManager::emitLLSyncDocCamStatus);
        docCams->setCurIPAddress(QString());
        docCams->startup();
        QVERIFY(docCams->isListening());
        // The quiet camera never answers an M-SEARCH; only its NOTIFY finds it.
        auto quiet = [&built] {
            // Looks at the records carried by the signal instead of querying the manager, since a
            // query would end the search that is being waited for.
            for (const QList<QVariant>& call : qAsConst(built))
                if (call.first().value<DocCamUpnpData>().deviceName == "DC-W2 Quiet")
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(quiet(), 15000);
        // The signal comes before the record is merged into the list, so the query below needs
        // this short wait.
        QTest::qWait(50);

        // Ending the search leaves the listener; shutdown stops it promptly.
        QVERIFY(byName(docCams->queryWirelessDocCams(), "DC-W2 Quiet"));
        QVERIFY(docCams->isListening());
        QElapsedTimer clock;
        clock.start();
        docCams->shutdown();
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!docCams->isListening());
        QCOMPARE(docCams->socketCount(), 0);
        // Unlike the end of a search, shutdown also empties the list of cameras.
        QVERIFY(docCams->queryWirelessDocCams().isEmpty());
    }

    void monitoringNoticesAddressChanges()
    {
        docCams->setCurIPAddress(QString());
        docCams->startup();
        QTRY_COMPARE_WITH_TIMEOUT(docCams->socketCount(), 2, 15000);
        // Called by name through the meta-object; invokeMethod returns false if there is no such
        // slot, which the QVERIFY would catch.
        QVERIFY(QMetaObject::invokeMethod(docCams, "checkNetChange"));
        QTest::qWait(200);
        // The addresses are the same as at startup, so the check must not reopen anything.
        QCOMPARE(logger->count("Network Changed."), 0);

        // The second adapter goes away: listener and sockets are opened anew.
        adapterOverride = QList<QHostAddress>{QHostAddress(Adapter)};
        // Puts the real addresses back even when a check below fails and returns early; otherwise
        // the tests after this one would see a single adapter.
        const auto restore = qScopeGuard([this] { adapterOverride.reset(); });
        QVERIFY(QMetaObject::invokeMethod(docCams, "checkNetChange"));
        QTRY_COMPARE_WITH_TIMEOUT(logger->count("Network Changed."), 1, 15000);
        // One socket per remaining address: the count falls from 2 to 1.
        QTRY_COMPARE_WITH_TIMEOUT(docCams->socketCount(), 1, 15000);
        QVERIFY(docCams->isListening());
        docCams->shutdown();
        QVERIFY(!docCams->isListening());
        QCOMPARE(docCams->socketCount(), 0);
    }

    void boxesOnEveryAdapterAreFound()
    {
        boxes->setCurIPAddress(QString());
        boxes->startBroadcast();
        // Each network hears two announcements, as checked below. Two boxes on 10.77 and one on
        // 10.88 that answer both make 4 + 2 = 6 requests.
        QTRY_VERIFY_WITH_TIMEOUT(events({{"event", "send"}, {"kind", "box-request"}}).size() >= 6, 15000);
        QTest::qWait(200);
        // Two addresses with a pair of sockets each, one on port 1988 and one on 1688.
        QCOMPARE(boxes->socketCount(), 4);
        QCOMPARE(
            boxSummary(boxes->queryWirelessDocCams()),
            (QStringList{"Box|Control Box|00:1a:2b:3c:4d:81|10.77.0.51",
                         "Box|Dock|00:1a:2b:3c:4d:82|10.88.0.52", "Box|Hub|00:1a:2b:3c:4d:80|10.77.0.50"}));
        QCOMPARE(boxes->socketCount(), 0);

        // Each address's pair announces on its own network, these bytes.
        for (int segment : {0, 1}) {
            const QList<QVariantMap> heard =
                events({{"event", "recv"}, {"kind", "box-announce"}, {"seg", segment}});
            // One announcement from each socket of the pair. The count also relies on no earlier
            // test having started a box search.
            QCOMPARE(heard.size(), 2);
            for (const QVariantMap& e : heard)
                QCOMPARE(QByteArray::fromHex(e.value("hex").toByteArray()),
                         BoxSsdpMessage::announcement("schemas-orlu-example"));
        }
        for (const char* line : {"Box bind ssdpSocket sucess:10.77.0.1, port:1988",
                                 "Box bind ssdpSocket sucess:10.77.0.1, port:1688",
                                 "Box bind ssdpSocket sucess:10.88.0.1, port:1988",
                                 "Box bind ssdpSocket sucess:10.88.0.1, port:1688"})
            QCOMPARE(logger->count(line), 1);
        QCOMPARE(logger->count("Box ssdpSocket join Multicast Group success."), 2);
        QCOMPARE(logger->count("Box newssdpSocket join Multicast Group success."), 2);
    }

    // 20 000 spoofed box requests, each with its own MAC: the list stops at
    // its cap, the event loop keeps turning, the search ends on time.
    void spoofedBoxFloodCapped()
    {
        boxes->setCurIPAddress(Adapter);
        boxes->startBroadcast();
        QTRY_COMPARE_WITH_TIMEOUT(boxes->socketCount(), 2, 2000);
        QUdpSocket spoofer;
        QVERIFY(spoofer.bind(QHostAddress(Adapter), 0));
        // Ends right after "MAC:" so that the loop has only to add the address and the rest of the
        // headers.
        const QByteArray head =
            "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1988\r\nMAN: \"ssdp:discover\"\r\n"
            "MX: 1\r\nST: urn:schemas-orlu-example:device:OrluPowerManagement:1\r\nMAC:";
        qint64 longestGap = 0;
        QElapsedTimer tick;
        tick.start();
        QTimer watch;
        // The timer runs in the same event loop as the box manager. Should handling the requests
        // hold the loop up, the next tick comes late and the gap shows for how long.
        connect(&watch, &QTimer::timeout, this, [&] { longestGap = qMax(longestGap, tick.restart()); });
        watch.start(10);
        for (int i = 0; i < 20000; ++i) {
            // The number loses its leading zero as text, so it is padded back to 12 digits: i = 0
            // gives 020000000000 and i = 19999 gives 020000004e1f.
            const QByteArray mac = QByteArray::number(0x020000000000LL + i, 16).rightJustified(12, '0');
            spoofer.writeDatagram(head + mac + "\r\nType: Spoof\r\n\r\n", QHostAddress(Adapter), 1988);
            // Lets the event loop run once per 500 requests, so that the manager can read its
            // socket and the watch timer can fire.
            if (i % 500 == 0)
                QTest::qWait(1);
        }
        QTest::qWait(500);
        // Stopped before the query, which has its own limit of 200 ms and should not count as a
        // pause.
        watch.stop();
        QElapsedTimer clock;
        clock.start();
        const int listed = boxes->queryWirelessDocCams().size();
        QVERIFY2(clock.elapsed() < 200, qPrintable(QString::number(clock.elapsed())));
        // What the kernel delivered may be fewer than was sent; never more than the cap.
        QVERIFY2(listed <= BoxPnPManager::MaxListedBoxes, qPrintable(QString::number(listed)));
        // Shows that the flood reached the manager at all; with an empty list the upper limit
        // would prove nothing.
        QVERIFY(listed >= 100);
        // The message comes once, not for each box left out. It spells out 256, so a change to
        // MaxListedBoxes has to be made here too.
        if (listed >= BoxPnPManager::MaxListedBoxes)
            QCOMPARE(logger->count("Box list full: 256 boxes listed, further ones are left out."), 1);
        QVERIFY2(longestGap < 500, qPrintable(QString("longest pause %1 ms").arg(longestGap)));
    }

    void boxPortHeldByAnotherProgram()
    {
        QUdpSocket holder;
        // Takes the port exclusively, so the manager's own bind to 1988 has to fail whatever
        // sharing it asks for.
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, 1988, QAbstractSocket::DontShareAddress));
        boxes->setCurIPAddress(Adapter);
        boxes->startBroadcast();
        // Both sockets of the pair are counted although one could not be bound: the failure is
        // logged and the search goes on.
        QTRY_COMPARE_WITH_TIMEOUT(boxes->socketCount(), 2, 15000);
        QCOMPARE(logger->count(
                     "Box bind ssdpScoket fail:The bound address is already in use(10.77.0.1), port:1988"),
                 1);
        QCOMPARE(logger->count("Box bind ssdpSocket sucess:10.77.0.1, port:1688"), 1);
        // The boxes answer the pair's announcements; the socket on 1688 hears them.
        QTest::qWait(800);
        // The two boxes on 10.77; the third is on the other network, which this search does not
        // use.
        QCOMPARE(boxes->queryWirelessDocCams().size(), 2);
    }

    // The search manager with every kind: utility cameras first, then
    // document cameras, then boxes; a MAC already listed is not listed again.
    void searchManagerListsAllThreeKinds()
    {
        SearchManager* manager = SearchManager::acquireSearchManager();
        manager->setSearchType(7);
        manager->startSearch(Adapter);
        // Covers the delay before the manager starts its discoverers as well as the devices'
        // answers.
        QTest::qWait(2500);
        const QStringList listed = rows(manager->querySearchList());
        // The search is limited to one adapter, so the Dock on 10.88 is not expected. The document
        // camera Twin is absent as well: its MAC is already listed for the utility camera Lobby,
        // which accounts for the one duplicate in the log.
        const QStringList expected{
            "0|Lobby|CL-200||10.77.0.10|00:1a:2b:3c:4d:5e|2.1.7|static|fe80::21a:2bff:fe3c:4d5e",
            "1|DC-W1 Lab|DCW-100|SN-W1-40|10.77.0.40|00:1a:2b:3c:4d:70|W1.2.3|static|",
            "2|Box|Control Box||10.77.0.51|00:1a:2b:3c:4d:81||static|",
            "2|Box|Hub||10.77.0.50|00:1a:2b:3c:4d:80||static|"};
        QCOMPARE(listed.size(), expected.size());
        QCOMPARE(listed.mid(0, 2), expected.mid(0, 2));
        // The first two rows have a fixed order, as the kinds are listed one after the other; the
        // boxes come as they answered and are sorted before the comparison.
        QStringList boxRows = listed.mid(2);
        std::sort(boxRows.begin(), boxRows.end());
        QCOMPARE(boxRows, expected.mid(2));
        QCOMPARE(logger->count("Find same mac address."), 1);
        QCOMPARE(logger->count("old search type=0, current search type=1"), 1);
        QCOMPARE(
            logger->count("IP=10.77.0.10, mac=00:1a:2b:3c:4d:5e, model=CL-200, name=Lobby, fwVersion=2.1.7"),
            1);
    }
};

QTEST_GUILESS_MAIN(TestSsdpLab)
#include "tst_ssdp_lab.moc"
