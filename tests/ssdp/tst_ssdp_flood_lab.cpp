// Document cameras whose description is a 1 GiB body, in the network lab
// (ssdp_flood_lab.json): the search goes on, they are not listed, each is
// logged once, and memory stays flat.
#include "ssdp/netdoccampnpmanager.h"

#include "tests/common/collectinglogger.h"
#include "tests/common/labrecord.h"
#include "tests/common/peakmemory.h"

#include <QSignalSpy>
#include <QtTest>

class TestSsdpFloodLab : public QObject
{
    Q_OBJECT

private slots:
    void oversizedDescriptionsAreNotListed()
    {
        QVERIFY2(qEnvironmentVariable("CAMLINQ_LAB") == "1", "runs only inside the network lab");
        CaptureLogger logger;
        NetDocCamPnPManager* docCams = NetDocCamPnPManager::acquireNetDocCamPnPManager();
        QSignalSpy built(docCams, &NetDocCamPnPManager::emitLLSyncDocCamStatus);
        docCams->setCurIPAddress("10.77.0.1");
        docCams->startBroadcast();

        // Both floods cut off far short of their gigabyte.
        auto flooded = [] {
            return labRecord([](const QJsonObject& e) {
                return e.value("event").toString() == "http" && e.value("action").toString() == "flooded" &&
                       e.value("bytes").toDouble() < double(1 << 30);
            });
        };
        QTRY_COMPARE_WITH_TIMEOUT(flooded().size(), 2, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(built.size(), 1, 15000);
        QTest::qWait(50); // the merge is queued
        const QList<DocCamUpnpData*> found = docCams->queryWirelessDocCams();
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first()->deviceName, QString("DC-W1 Sound"));
        for (const char* host : {"10.77.0.44", "10.77.0.45"})
            QCOMPARE(logger.count(QString("DocCam description from %1 over 65536 bytes, ignored.").arg(host)),
                     1);

        const qint64 peak = peakResidentBytes();
        QVERIFY2(peak > 0 && peak < 150 * 1024 * 1024, qPrintable(QString::number(peak)));
        NetDocCamPnPManager::release();
    }
};

QTEST_GUILESS_MAIN(TestSsdpFloodLab)
#include "tst_ssdp_flood_lab.moc"
