/*
 * Checks how the search manager merges its discoverers' findings into one list, with no real
 * devices involved. Utility cameras are played by feeding hand-made reply datagrams to the shared
 * UtilitySearch, document cameras by a fake discoverer that the factory given to
 * acquireSearchManager hands out; a query then drops incomplete entries and repeated MACs and
 * returns the merged records. The manager, the utility search, the fake and the logger live for
 * the whole run, so init() empties the last three before each test. Search types are bits that add
 * up: 1 for utility cameras, 2 for document cameras, 4 for control boxes.
 */
#include "search/searchmanager.h"

#include "host/networkinterfacemonitor.h"
#include "syslogger.h"
#include "tests/common/collectinglogger.h"
#include "tests/common/switchableaddresses.h"
#include "utility/utilitysearch.h"
#include "visca/viscaoipcontrol.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

namespace
{

// Writes down the calls it gets, in order, and answers a query with whatever records the test has
// put into devices.
class FakeDiscoverer : public SearchDiscoverer
{
public:
    void setCurIPAddress(const QString& ip) override { calls.append("setCurIPAddress " + ip); }
    void startBroadcast() override
    {
        calls.append("startBroadcast");
        // The test has to start the clock before the search, as an unstarted QElapsedTimer gives
        // no usable value. Without a broadcast the field keeps its -1, which fails the test's
        // lower limit.
        startedAfterMs = clock.elapsed();
    }
    QList<DiscoveredDevice> queryWirelessDocCams() override
    {
        calls.append("query");
        return devices;
    }
    void shutdown() override { calls.append("shutdown"); }
    void release() override { calls.append("release"); }

    QStringList calls;
    QList<DiscoveredDevice> devices;
    QElapsedTimer clock;
    qint64 startedAfterMs = -1;
};

CaptureLogger* logger = nullptr;
FakeDiscoverer* docCams = nullptr;

// Builds a utility camera's reply with values at fixed offsets in a zero-filled datagram. Model
// has the 32 bytes from 41 and name the 32 from 73; a longer test value would be partly
// overwritten by the field written after it.
QByteArray reply(const QByteArray& model, const QByteArray& name, const QByteArray& macHex)
{
    QByteArray data(UtilitySearch::BasicReplyLength, '\0');
    // Replaces as many bytes as it puts in, so the datagram keeps its length as long as the value
    // ends inside it.
    auto put = [&data](int at, const QByteArray& bytes) { data.replace(at, bytes.size(), bytes); };
    put(6, "dhcp");
    put(10, QByteArray::fromHex("c0a8014d"));
    put(14, QByteArray::fromHex(macHex));
    put(20, QByteArray::fromHex("ffffff00"));
    put(27, QByteArray::fromHex("c0a80101"));
    put(32, QByteArray::fromHex("08080808"));
    put(36, QByteArray::fromHex("08080404"));
    put(41, model);
    put(73, name);
    put(105, "2.1.7");
    put(207, "fe80::1");
    return data;
}

// Turns a record into strings in a fixed order, so that one comparison covers all the listed
// fields; the expected lists in the tests have to follow this order.
QStringList flatten(const searchInfo& r)
{
    return {
        QString::number(r.searchType), r.name, r.model,   r.serialNo,   r.ip,           r.mac, r.fwVersion,
        r.isDHCP ? "dhcp" : "static",  r.mask, r.gateway, r.primaryDNS, r.secondaryDNS, r.ipv6};
}

QStringList macs(const searchInfoList& list)
{
    QStringList out;
    for (const searchInfoPtr& r : list)
        out.append(QString::number(r->searchType) + " " + r->mac);
    return out;
}

DiscoveredDevice device(const QString& mac, const QString& name, const QString& model)
{
    DiscoveredDevice d;
    d.macAddress = mac;
    d.deviceName = name;
    d.modelName = model;
    d.ipAddress = "192.168.1.90";
    d.serialNo = "DC-1";
    d.fwVersion = "0.9";
    return d;
}
} // namespace

class TestSearchManager : public QObject
{
    Q_OBJECT

    SearchManager* manager = nullptr;
    UtilitySearch* utility = nullptr;

    // Empties the utility search's list without binding or sending anything.
    void resetUtility()
    {
        // The order matters: with the address list emptied first, the new search has nothing to
        // bind to. Started first, it would use the addresses an earlier test left behind.
        utility->setInterfaceAddressList({});
        utility->startBroadcast(QString());
        QCOMPARE(utility->socketCount(), 0);
    }

private slots:
    void initTestCase()
    {
        logger = new CaptureLogger;
        docCams = new FakeDiscoverer;
        // Document cameras are played by a fake; no control-box discoverer,
        // so a bit without one is seen to be handled.
        // Created here first, so every user shares the test's address source.
        NetworkInterfaceMonitor::acquireNetworkInterfaceMonitor(hostAddresses());
        // The factory reads the global docCams when it is called, so the fake has to exist before
        // the manager is acquired. For other bits it returns null, which the manager must cope
        // with.
        manager = SearchManager::acquireSearchManager([](int bit) -> SearchDiscoverer* {
            return bit == SearchManager::SearchDocCam ? docCams : nullptr;
        });
        QCOMPARE(SearchManager::acquireSearchManager(), manager);
        utility = UtilitySearch::acquireUtilitySearch();
        // Acquiring a discoverer does not start it.
        QVERIFY(docCams->calls.isEmpty());
    }

    void init()
    {
        resetUtility();
        docCams->calls.clear();
        docCams->devices.clear();
        logger->clear();
    }

    void utilityCamerasWithoutNameOrModelAreDropped()
    {
        QCOMPARE(manager->setSearchType(1), 0);
        utility->handleDatagram(reply("CL-200", "Lobby", "001a2b3c4d5e"), QHostAddress("192.168.1.77"));
        utility->handleDatagram(reply("", "NoModel", "001a2b3c4d5f"), QHostAddress("192.168.1.77"));
        utility->handleDatagram(reply("CL-200", "", "001a2b3c4d60"), QHostAddress("192.168.1.77"));
        // A reply of full length with nothing filled in has neither name nor model and is dropped
        // like the two before it.
        utility->handleDatagram(QByteArray(UtilitySearch::BasicReplyLength, '\0'),
                                QHostAddress("192.168.1.77"));
        const searchInfoList rows = manager->querySearchList();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(flatten(*rows[0]),
                 (QStringList{"0", "Lobby", "CL-200", "", "192.168.1.77", "00:1a:2b:3c:4d:5e", "2.1.7",
                              "dhcp", "255.255.255.0", "192.168.1.1", "8.8.8.8", "8.8.4.4", "fe80::1"}));
        // Incomplete cameras are dropped without a word in the log.
        QVERIFY2(logger->lines.isEmpty(), qPrintable(logger->lines.join('\n')));
        // Only bit 1: the document-camera fake is not asked.
        QVERIFY(docCams->calls.isEmpty());
    }

    void eachQueryBuildsNewRecords()
    {
        manager->setSearchType(1);
        utility->handleDatagram(reply("CL-200", "Lobby", "001a2b3c4d5e"), QHostAddress("192.168.1.77"));
        const searchInfoList first = manager->querySearchList();
        const searchInfoList second = manager->querySearchList();
        QCOMPARE(first.size(), 1);
        QCOMPARE(second.size(), 1);
        // Comparing the shared pointers asks for two separate records; the flattened comparison
        // below asks for equal contents.
        QVERIFY(first[0] != second[0]);
        QCOMPARE(flatten(*first[0]), flatten(*second[0]));
        // The first list's record survives the manager's rebuild.
        QCOMPARE(first[0]->name, QString("Lobby"));
    }

    void sourcesMergeByMac()
    {
        manager->setSearchType(7);
        utility->handleDatagram(reply("CL-200", "Lobby", "001a2b3c4d5e"), QHostAddress("192.168.1.77"));
        docCams->devices = {
            // Same MAC as the utility camera, in upper case, and without a name:
            // the duplicate test comes first, so it is logged.
            device("00:1A:2B:3C:4D:5E", "", "DC-10"),
            device("AA:BB:CC:DD:EE:01", "Desk", "DC-10"),
            device("AA:BB:CC:DD:EE:02", "", "DC-10"),
            device("AA:BB:CC:DD:EE:03", "Shelf", ""),
        };
        const searchInfoList rows = manager->querySearchList();
        // Of the four document cameras one remains: the first repeats a listed MAC, the third has
        // no name, the fourth no model. The second is listed with its MAC turned to lower case.
        QCOMPARE(macs(rows), (QStringList{"0 00:1a:2b:3c:4d:5e", "1 aa:bb:cc:dd:ee:01"}));
        QCOMPARE(flatten(*rows[1]), (QStringList{"1", "Desk", "DC-10", "DC-1", "192.168.1.90",
                                                 "aa:bb:cc:dd:ee:01", "0.9", "static", "", "", "", "", ""}));
        QCOMPARE(docCams->calls, QStringList{"query"});
        QCOMPARE(logger->lines.filter("Find same mac address.").size(), 1);
        QVERIFY(logger->lines.contains("old search type=0, current search type=1"));
        QVERIFY(logger->lines.contains("IP=192.168.1.77, mac=00:1a:2b:3c:4d:5e, model=CL-200, name=Lobby, "
                                       "fwVersion=2.1.7"));
        // Bit 4 has no discoverer in this program: said once, nothing listed.
        QCOMPARE(logger->lines.count("SearchManager: no discoverer for search type 4"), 1);
    }

    void duplicateTestIsExactText()
    {
        manager->setSearchType(1);
        utility->handleDatagram(reply("CL-200", "Lobby", "001a2b3c4d5e"), QHostAddress("192.168.1.77"));
        manager->querySearchList();
        searchInfo candidate;
        candidate.mac = "00:1A:2B:3C:4D:5E";
        // The test itself does not fold case: the upper-case form of a listed MAC is not found. A
        // caller therefore has to bring the MAC into the list's lower-case form first.
        QVERIFY(!manager->isCameraExistAndUpdateIt(&candidate));
        candidate.mac = "00:1a:2b:3c:4d:5e";
        candidate.searchType = 2;
        QVERIFY(manager->isCameraExistAndUpdateIt(&candidate));
        // The third line describes the camera already listed, since the candidate carries nothing
        // but a MAC and a type.
        QCOMPARE(logger->lines.mid(logger->lines.size() - 3),
                 (QStringList{
                     "Find same mac address.", "old search type=0, current search type=2",
                     "IP=192.168.1.77, mac=00:1a:2b:3c:4d:5e, model=CL-200, name=Lobby, fwVersion=2.1.7"}));
    }

    void startSearchDrivesDiscoverers_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("adapter address") << "10.77.0.1";
        QTest::newRow("empty address") << "";
    }

    void startSearchDrivesDiscoverers()
    {
        QFETCH(QString, address);
        // Without bit 1: nothing is broadcast from this process.
        manager->setSearchType(2 | 4);
        docCams->clock.start();
        QCOMPARE(manager->startSearch(address), 0);
        // The address is passed on before startSearch returns, an empty one included; the
        // broadcast follows later from the event loop.
        QCOMPARE(docCams->calls, QStringList{"setCurIPAddress " + address});
        QTRY_COMPARE_WITH_TIMEOUT(docCams->calls.size(), 2, 3000);
        QCOMPARE(docCams->calls.last(), QString("startBroadcast"));
        // Only a lower limit is checked, as a busy machine may fire the delayed start later but
        // not earlier.
        QVERIFY2(docCams->startedAfterMs >= 450, qPrintable(QString::number(docCams->startedAfterMs)));
        QCOMPARE(utility->socketCount(), 0);
        QCOMPARE(logger->lines.count("SearchManager: no discoverer for search type 4"), 1);
    }

    void relaysSignals()
    {
        QSignalSpy fail(manager, &SearchManager::emitUtilitySettingFail);
        // This text is no camera reply but a camera's refusal of a setting, which reaches the
        // manager's listeners as fail case 1.
        utility->handleDatagram(QByteArray("Invalid ID"), QHostAddress("192.168.1.77"));
        QCOMPARE(fail.size(), 1);
        QCOMPARE(fail.at(0).at(0).toInt(), 1);

        QSignalSpy changed(manager, &SearchManager::emitNetInterfaceChanged);
        ViscaOipControl* visca = ViscaOipControl::acquireViscaOipControl();
        // Emitting the control object's signal by hand plays a change of the host's interfaces, so
        // no adapter has to change.
        emit visca->emitNetInterfaceChanged();
        QCOMPARE(changed.size(), 1);
        ViscaOipControl::release();
        // The relay refreshed the utility search's addresses: the "any" address first.
        QVERIFY(!utility->interfaceAddresses().isEmpty());
        QCOMPARE(utility->interfaceAddresses().first(), QHostAddress(QHostAddress::Any));
        // Clears what the relay filled in, so that a later search in this process finds no address
        // to bind to.
        utility->setInterfaceAddressList({});
    }

    // With polling on, a new host address reaches the manager's listeners
    // within the 1 s poll; with polling off it does not.
    void interfacePollingSwitch()
    {
        QList<QHostAddress> addresses{QHostAddress("10.77.0.1")};
        // The source captures the local list by reference, so the edits further down are what the
        // next poll sees.
        hostAddresses().set([&addresses] { return addresses; });
        // Being declared after addresses, the guard runs before that list is destroyed, also when
        // a check fails and returns early. Without it the shared source would keep a dangling
        // reference.
        const auto restore = qScopeGuard([] { hostAddresses().set({}); });
        QVERIFY(manager->setCurNetInterface());
        QSignalSpy changed(manager, &SearchManager::emitNetInterfaceChanged);

        manager->checkNetInterfaceChanged(true);
        addresses << QHostAddress("10.88.0.1");
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 3000);

        manager->checkNetInterfaceChanged(false);
        addresses.removeFirst();
        // Long enough for two polls of 1 s, so a poll still running would have raised the count to
        // 2.
        QTest::qWait(2500);
        QCOMPARE(changed.count(), 1);
    }

    void cleanupTestCase()
    {
        utility->setInterfaceAddressList({});
        UtilitySearch::release();
        // The logger goes after the release, so that a line logged during the release still finds
        // it.
        delete logger;
        logger = nullptr;
    }
};

QTEST_GUILESS_MAIN(TestSearchManager)
#include "tst_searchmanager.moc"
