// The window with a big list: 8000 cameras of the lab answer one search with
// the check marks on, and the page asks for the list. The event loop must
// stay responsive throughout. The bound is generous (a benchmark,
// bench/run_stall_bench.sh, sets the figure); it catches a fill that holds
// the loop for seconds again.
#include "camlinq.h"
#include "tests/common/stallmeter.h"
#include "tests/common/uihooks.h"

#include "search/searchmanager.h"
#include "web/webanalytic.h"
#include "webbridge/webbridgecontroller.h"

#include <QSignalSpy>
#include <QtTest>

namespace
{
constexpr int Cameras = 8000;
constexpr qint64 BoundMs = 1000;
} // namespace

class TestStallLab : public QObject
{
    Q_OBJECT

    UiHooks ui;
    Camlinq* window = nullptr;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariable("CAMLINQ_LAB") != "1")
            QSKIP("runs only inside the network lab (tests/lab/lab.sh)");
        qputenv("CAMLINQ_CHECK_MARK", "1");
        qputenv("CAMLINQ_CHECK_OTHER_NETWORKS", "1");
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
    }

    void cleanupTestCase()
    {
        delete window;
        window = nullptr;
    }

    void bigListStaysResponsive()
    {
        StallMeter meter;
        meter.start();
        QTest::mouseClick(window->btnSearch, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window->btnSearch->isEnabled(), 30000);
        QTest::qWait(300); // the full table's first paint
        const qint64 windowStall = meter.stop();
        const QString windowGap = meter.describe();
        const int rows = window->searchTable->rowCount();
        // A loaded machine may lose a few replies; the list is still big.
        QVERIFY2(rows >= Cameras * 9 / 10, qPrintable(QString("%1 rows listed").arg(rows)));
        // Written and marked to the last row when the search ends.
        QTableWidgetItem* last = window->searchTable->item(rows - 1, 3);
        QVERIFY(last);
        QVERIFY2(last->toolTip().startsWith("Gateway 10.78.0.1 is outside"), qPrintable(last->toolTip()));

        // The page's list, 6 s after it asked.
        WebAnalytic* page = window->webBridge()->pageProtocol();
        QSignalSpy answers(page, &WebAnalytic::sendText);
        meter.start();
        window->webBridge()->handlePageText(
            R"({"cmd_type":"Control","payload":{"name":"UpdateDeviceList"}})");
        QTRY_VERIFY_WITH_TIMEOUT(answers.count() == 1, 20000);
        QTest::qWait(100);
        const qint64 pageStall = meter.stop();
        const QString list = answers.first().first().toString();
        QVERIFY(list.startsWith(R"({"cmd_type":"Control","payload":{"name":"UpdateDeviceList","params":[{)"));
        QVERIFY(list.count("\"macAddress\"") >= Cameras * 9 / 10);

        qInfo("%d cameras listed; longest event-loop gap: search and table %s; page list %s", rows,
              qPrintable(windowGap), qPrintable(meter.describe()));
        QVERIFY2(windowStall <= BoundMs,
                 qPrintable(QString("the window stalled for %1 ms").arg(windowStall)));
        QVERIFY2(pageStall <= BoundMs,
                 qPrintable(QString("the page's list stalled for %1 ms").arg(pageStall)));
    }
};

QTEST_MAIN(TestStallLab)
#include "tst_stall_lab.moc"
