// The discoverers' bookkeeping without a network: merging, ageing, the
// address-probe thread, the settings.
#include "search/searchtypesetting.h"
#include "ssdp/boxpnpmanager.h"
#include "ssdp/boxssdpmessage.h"
#include "ssdp/netdoccampnpmanager.h"
#include "ssdp/searchipthread.h"
#include "ssdp/ssdpsettings.h"

#include "tests/common/collectinglogger.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>

// QSignalSpy keeps signal arguments as QVariant, so addressProbe can read a QHostAddress back with
// value() only if the type is known to the meta-object system.
Q_DECLARE_METATYPE(QHostAddress)

namespace
{
// Builds a record of age 1. macHex has to decode to at least six bytes, because the memcpy reads
// six whatever the length; "001a2b3c4d70" gives the bytes 00 1a 2b 3c 4d 70 and the text
// "001A2B3C4D70".
DocCamUpnpData camera(const QString& name, const QByteArray& macHex, const QString& ip, const QString& fw)
{
    DocCamUpnpData d;
    d.deviceName = name;
    d.modelName = "DCW-" + name;
    d.ipAddress = ip;
    d.fwVersion = fw;
    d.ageCount = 1;
    const QByteArray mac = QByteArray::fromHex(macHex);
    std::memcpy(d.macBytes, mac.constData(), 6);
    d.macAddress = QString(macHex).toUpper();
    return d;
}

// macLine goes in whole, label and spacing included, so that a test can vary how the MAC is
// written. It has to stay the sixth line and the type the seventh, since the parser goes by
// position.
QByteArray boxRequest(const QString& macLine, const QString& type)
{
    return ("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1988\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\n"
            "ST: urn:schemas-orlu-example:device:OrluPowerManagement:1\r\n" +
            macLine + "\r\nType: " + type + "\r\n\r\n")
        .toLatin1();
}

// Joins the compared fields of each record into one string, so a single QCOMPARE checks contents,
// count and order. macBytes is left out.
QStringList summary(const QList<DocCamUpnpData*>& list)
{
    QStringList out;
    for (const DocCamUpnpData* d : list)
        out << QStringList{d->deviceName, d->modelName, d->macAddress,
                           d->ipAddress,  d->fwVersion, QString::number(d->ageCount)}
                   .join('|');
    return out;
}
} // namespace

// Both managers are acquired once and live through the whole run, so the tests share records and
// depend on their order: unheardRecordsAgeOut starts from the three records that
// docCamsMergeByMacBytes leaves behind. The logger is shared too and is not cleared between tests.
class TestSsdpDiscoverers : public QObject
{
    Q_OBJECT

    CaptureLogger* logger = nullptr;
    NetDocCamPnPManager* docCams = nullptr;
    BoxPnPManager* boxes = nullptr;

    void deliver(const DocCamUpnpData& d)
    {
        // The merge runs queued, as after a description reply.
        emit docCams->emitLLSyncDocCamStatus(d);
        // Without this the merge would still be waiting in the event queue when the test reads the
        // list.
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        // The environment overrides the default domain, which boxRequest and the settings test
        // both count on, so a value inherited from the shell has to go first.
        qunsetenv("CAMLINQ_SSDP_URN_DOMAIN");
        qRegisterMetaType<QHostAddress>();
        logger = new CaptureLogger;
        docCams = NetDocCamPnPManager::acquireNetDocCamPnPManager();
        // A second acquire has to give the same object. The release that follows balances it, so
        // docCams stays valid until cleanupTestCase.
        QCOMPARE(NetDocCamPnPManager::acquireNetDocCamPnPManager(), docCams);
        NetDocCamPnPManager::release();
        boxes = BoxPnPManager::acquireBoxPnPManager();
    }

    void cleanupTestCase()
    {
        NetDocCamPnPManager::release();
        BoxPnPManager::release();
        delete logger;
    }

    void docCamsMergeByMacBytes()
    {
        deliver(camera("DC-W1 One", "001a2b3c4d70", "10.0.0.40", "1.0"));
        deliver(camera("DC-W1 Two", "001a2b3c4d71", "10.0.0.41", "1.1"));
        // Same camera again under a new name, from another address.
        deliver(camera("DC-W1 Renamed", "001a2b3c4d70", "10.0.0.99", "9.9"));
        // Two cameras whose MAC failed to parse share the zero bytes.
        deliver(camera("DC-W2 A", "000000000000", "10.0.0.50", "2.0"));
        deliver(camera("DC-W2 B", "000000000000", "10.0.0.51", "2.1"));
        const QStringList expected{"DC-W1 Renamed|DCW-DC-W1 Renamed|001A2B3C4D70|10.0.0.40|1.0|1",
                                   "DC-W1 Two|DCW-DC-W1 Two|001A2B3C4D71|10.0.0.41|1.1|1",
                                   "DC-W2 B|DCW-DC-W2 B|000000000000|10.0.0.50|2.0|1"};
        QCOMPARE(summary(docCams->queryWirelessDocCams()), expected);
        // No search ran: a second query gives the same records, nothing was opened.
        QCOMPARE(summary(docCams->queryWirelessDocCams()), expected);
        QCOMPARE(docCams->socketCount(), 0);
    }

    void unheardRecordsAgeOut()
    {
        // Three records of age 1 from the test before; one is heard again
        // before every pass, the others go on the third pass.
        QCOMPARE(docCams->queryWirelessDocCams().size(), 3);
        for (int pass = 1; pass <= 3; ++pass) {
            deliver(camera("DC-W1 Two", "001a2b3c4d71", "10.0.0.41", "1.1"));
            // Invoked by name on the object's own thread, so the pass runs at once and has
            // finished before the size is read.
            QVERIFY(QMetaObject::invokeMethod(docCams, "checkAlldocCamStatus"));
            QCOMPARE(docCams->queryWirelessDocCams().size(), pass < 3 ? 3 : 1);
        }
        QCOMPARE(docCams->queryWirelessDocCams().first()->deviceName, QString("DC-W1 Two"));
        // Hearing the camera puts its age back to 1 and the pass after it raises that to 2. If the
        // ages added up, this record would have gone on the third pass with the others.
        QCOMPARE(docCams->queryWirelessDocCams().first()->ageCount, 2);
    }

    // Boxes are matched by the MAC text exactly as sent, so a leading space or "5a" for "5A" makes
    // a separate record. The seven packets leave four records; "Hub 2" changes the model of the
    // first but not its address.
    void boxRequestsMergeByMacText()
    {
        auto handle = [this](const QByteArray& packet, const QString& sender) {
            QVERIFY(QMetaObject::invokeMethod(boxes, "ssdpHandler", Q_ARG(QByteArray, packet),
                                              Q_ARG(QString, sender)));
        };
        handle(boxRequest("MAC:00:11:22:33:44:55", "Hub"), "10.0.0.50");
        handle(boxRequest("MAC:00:11:22:33:44:55", "Hub"), "10.0.0.50"); // heard on the second socket
        handle(boxRequest("MAC:00:11:22:33:44:55", "Hub 2"), "10.0.0.77");
        handle(boxRequest("MAC: 00:11:22:33:44:55", "Hub"), "10.0.0.50");
        handle(boxRequest("MAC:00:11:22:33:44:5A", "Dock"), "10.0.0.51");
        handle(boxRequest("MAC:00:11:22:33:44:5a", "Dock"), "10.0.0.51");
        handle(BoxSsdpMessage::announcement("schemas-orlu-example"), "10.0.0.1");
        QCOMPARE(summary(boxes->queryWirelessDocCams()),
                 (QStringList{
                     "Box|Hub 2|00:11:22:33:44:55|10.0.0.50||1", "Box|Hub| 00:11:22:33:44:55|10.0.0.50||1",
                     "Box|Dock|00:11:22:33:44:5A|10.0.0.51||1", "Box|Dock|00:11:22:33:44:5a|10.0.0.51||1"}));
        // Covers every line logged since initTestCase, not just those of this test.
        QVERIFY2(logger->lines.isEmpty(), qPrintable(logger->lines.join('\n')));
    }

    void addressProbe()
    {
        SearchIpThread probe;
        QCOMPARE(probe.objectName(), QString("orluDocCam::SearchIpThread"));
        probe.setIntervalMs(100);
        // "printer-7" is not an IP address and has to be skipped, so each signal carries 10.0.0.5.
        probe.updateSearchIps({"10.0.0.5", "printer-7"});
        QSignalSpy spy(&probe, &SearchIpThread::emitNetManagerSearchIp);
        QSignalSpy finished(&probe, &QThread::finished);
        probe.start();
        QTRY_VERIFY_WITH_TIMEOUT(spy.size() >= 3, 2000);
        for (const QList<QVariant>& call : qAsConst(spy))
            QCOMPARE(call.at(0).value<QHostAddress>(), QHostAddress("10.0.0.5"));
        probe.updateSearchIps({});
        QTest::qWait(50); // a tick may already be queued
        spy.clear();
        // More than three intervals of 100 ms: an empty list has to silence the thread while it
        // keeps running.
        QTest::qWait(350);
        QCOMPARE(spy.size(), 0);
        probe.stop();
        // The thread must have ended before probe goes out of scope, because destroying a running
        // QThread aborts the program.
        QVERIFY(probe.wait(2000));
        QCOMPARE(finished.size(), 1);
    }

    // A stop that comes before start has to be remembered; otherwise the thread would keep running
    // and wait would time out.
    void probeStoppedBeforeItRan()
    {
        SearchIpThread probe;
        probe.stop();
        probe.start();
        QVERIFY(probe.wait(2000));
    }

    // A mask is a number from 1 to 7 or a list of names whose bits are combined, with letter case
    // and spaces ignored. One unknown name rejects the whole list.
    void searchTypeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mask");
        QTest::newRow("number") << "5" << 5;
        QTest::newRow("names") << "utility, box" << 5;
        QTest::newRow("all") << "all" << 7;
        QTest::newRow("doccam") << "DocCam" << 2;
        QTest::newRow("zero") << "0" << -1;
        QTest::newRow("eight") << "8" << -1;
        QTest::newRow("unknown name") << "utility,printer" << -1;
        QTest::newRow("empty") << "" << -1;
    }

    void searchTypeText()
    {
        QFETCH(QString, text);
        QFETCH(int, mask);
        // No valid mask is negative, so -1 can stand for "no value".
        QCOMPARE(SearchTypeSetting::parse(text).value_or(-1), mask);
    }

    // Checks the order of precedence: defaults without a file, then the file, then the environment
    // over both. Each change shows at the next call.
    void settingsFromFileAndEnvironment()
    {
        // run-isolated.sh gives a fresh data folder.
        const QString file = SsdpSettings::settingsFilePath();
        QVERIFY(file.endsWith("/Camlinq/setting.ini"));
        QVERIFY(!QFile::exists(file));
        QCOMPARE(SsdpSettings::vendorUrnDomain(), QString("schemas-orlu-example"));
        QCOMPARE(SsdpSettings::splitFamilyCodes(SsdpSettings::familyCodes()),
                 (QStringList{"DC-W1", "DC-W2"}));
        QCOMPARE(SearchTypeSetting::windowSearchType(), 1);
        {
            // The inner block matters: QSettings writes its pending values when it is destroyed,
            // so the file is complete before the reads below.
            QSettings ini(file, QSettings::IniFormat);
            ini.setValue("SSDP/VendorUrnDomain", "schemas-lab-example");
            // The blank entry is dropped and the spaces are trimmed, which leaves "AB" and "CD".
            ini.setValue("SSDP/FamilyCodes", "AB, , CD");
            ini.setValue("Search/SearchType", "all");
        }
        QCOMPARE(SsdpSettings::vendorUrnDomain(), QString("schemas-lab-example"));
        QCOMPARE(SsdpSettings::splitFamilyCodes(SsdpSettings::familyCodes()), (QStringList{"AB", "CD"}));
        QCOMPARE(SearchTypeSetting::windowSearchType(), 7);
        qputenv("CAMLINQ_SSDP_URN_DOMAIN", "schemas-env-example");
        qputenv("CAMLINQ_SEARCH_TYPE", "printer");
        QCOMPARE(SsdpSettings::vendorUrnDomain(), QString("schemas-env-example"));
        // An unusable environment value falls back to the default 1, not to the 7 that the file
        // still holds.
        QCOMPARE(SearchTypeSetting::windowSearchType(), 1);
        QCOMPARE(logger->count("search type setting unusable:printer, searching with 1"), 1);
        qunsetenv("CAMLINQ_SSDP_URN_DOMAIN");
        qunsetenv("CAMLINQ_SEARCH_TYPE");
        QVERIFY(QFile::remove(file));
    }
};

QTEST_GUILESS_MAIN(TestSsdpDiscoverers)
#include "tst_ssdpdiscoverers.moc"
