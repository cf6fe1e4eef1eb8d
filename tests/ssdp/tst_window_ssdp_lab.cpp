// The window with every search kind (CAMLINQ_SEARCH_TYPE=all) against the
// simulator's devices of ssdp_lab.json; runs only inside the network lab.
#include "camlinq.h"

#include "search/searchmanager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QtTest>

// Drives the real window with mouse clicks: it picks the entry ending in eth0, runs one search,
// then checks the listed rows and whether btnApply follows the selected row. The window is built
// once in initTestCase and both helpers use it, so they work only after that; a failure there
// makes Qt Test skip the search test.
class TestWindowSsdpLab : public QObject
{
    Q_OBJECT

    Camlinq* window = nullptr;

    // A cell without an item becomes an empty string, so the list has five entries whatever is
    // missing.
    QStringList row(int r) const
    {
        QStringList texts;
        for (int c = 3; c <= 7; ++c) {
            QTableWidgetItem* item = window->searchTable->item(r, c);
            texts << (item ? item->text() : QString());
        }
        return texts;
    }

    void selectRow(int r)
    {
        QAbstractItemView* table = window->searchTable;
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(r, 4)).center());
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariable("CAMLINQ_LAB") != "1")
            QFAIL("runs only inside the network lab (tests/lab/lab.sh)");
        window = new Camlinq;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(SearchManager::acquireSearchManager()->getSearchType(), 7);
        const int index = window->DeviceSelect->findText("eth0", Qt::MatchEndsWith);
        QVERIFY(index >= 0);
        window->DeviceSelect->setCurrentIndex(index);
    }

    // Runs even after a failed initTestCase, where window may still be null; deleting null does
    // nothing.
    void cleanupTestCase() { delete window; }

    void searchListsAllThreeKinds()
    {
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(window->btnSearch, Qt::LeftButton);
        // The button could still be enabled at the first poll, so a second must pass too.
        QTRY_VERIFY_WITH_TIMEOUT(clock.elapsed() > 1000 && window->btnSearch->isEnabled(), 9000);
        QCOMPARE(window->searchTable->rowCount(), 4);
        QCOMPARE(row(0), (QStringList{"CL-200", "Lobby", "2.1.7", "10.77.0.10", "00:1a:2b:3c:4d:5e"}));
        QCOMPARE(row(1), (QStringList{"DCW-100", "DC-W1 Lab", "W1.2.3", "10.77.0.40", "00:1a:2b:3c:4d:70"}));
        // The two boxes may come in either order, so their joined rows are sorted: "Control Box"
        // before "Hub".
        QStringList boxes{row(2).join('|'), row(3).join('|')};
        boxes.sort();
        QCOMPARE(boxes, (QStringList{"Control Box|Box||10.77.0.51|00:1a:2b:3c:4d:81",
                                     "Hub|Box||10.77.0.50|00:1a:2b:3c:4d:80"}));
        // Only the utility camera takes network settings.
        selectRow(0);
        QVERIFY(window->btnApply->isEnabled());
        for (int r : {1, 2}) {
            selectRow(r);
            QVERIFY(!window->btnApply->isEnabled());
        }
    }
};

QTEST_MAIN(TestWindowSsdpLab)
#include "tst_window_ssdp_lab.moc"
