// The window, searching every kind (CAMLINQ_SEARCH_TYPE=all), among peers
// whose description is a 1 GiB body (ssdp_flood_lab.json): it lists the sound
// devices, keeps running, and its peak memory stays under 150 MB.
#include "camlinq.h"

#include "tests/common/labrecord.h"
#include "tests/common/peakmemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QtTest>

// Drives the window through one search by mouse click, then checks the listed names, the lab's
// record of flooded replies and the process's peak memory, in that order.
class TestWindowFloodLab : public QObject
{
    Q_OBJECT

private slots:
    void searchAmongFloodsStaysFlat()
    {
        // Outside the lab this fails the test instead of skipping it.
        QVERIFY2(qEnvironmentVariable("CAMLINQ_LAB") == "1", "runs only inside the network lab");
        Camlinq window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int index = window.DeviceSelect->findText("eth0", Qt::MatchEndsWith);
        QVERIFY(index >= 0);
        window.DeviceSelect->setCurrentIndex(index);

        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(window.btnSearch, Qt::LeftButton);
        // The button may still be enabled just after the click, so it marks the end of the search
        // only once a second has passed.
        QTRY_VERIFY_WITH_TIMEOUT(clock.elapsed() > 1000 && window.btnSearch->isEnabled(), 9000);
        QStringList names;
        for (int r = 0; r < window.searchTable->rowCount(); ++r)
            names << window.searchTable->item(r, 4)->text();
        // Sorting makes the arrival order irrelevant; an extra or duplicate row still fails the
        // comparison.
        names.sort();
        QCOMPARE(names, (QStringList{"CAM-10.77.0.25", "DC-W1 Sound"}));
        const QList<QJsonObject> flooded = labRecord([](const QJsonObject& e) {
            return e.value("event").toString() == "http" && e.value("action").toString() == "flooded";
        });
        QCOMPARE(flooded.size(), 2);
        for (const QJsonObject& e : flooded)
            QVERIFY(e.value("bytes").toDouble() < double(1 << 30));
        // Read last, so the peak covers the whole search; one body held whole, 1024 MB, would
        // exceed the limit.
        const qint64 peak = peakResidentBytes();
        QVERIFY2(peak > 0 && peak < 150 * 1024 * 1024, qPrintable(QString::number(peak)));
    }
};

QTEST_MAIN(TestWindowFloodLab)
#include "tst_window_flood_lab.moc"
