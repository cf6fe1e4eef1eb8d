// The commissioning marks on the window's device table: off by default (the
// table as it always was), on through the settings file or the environment.

#include "camlinq.h"
#include "tablehabits.h"
#include "tests/common/fakesearchbackend.h"
#include "tests/common/uihooks.h"
#include "utility/ipcam_utility_pc.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

#include <cstring>

namespace
{

// Model, firmware and mask are fixed here, so the cameras of a test differ only in what decides
// their marks: name, address, MAC and gateway. The DHCP flag is not a parameter; init() sets it on
// the one camera that needs it.
searchInfoPtr camera(const QString& name, const QString& ip, const QString& mac, const QString& gateway)
{
    auto r = searchInfoPtr::create();
    r->name = name;
    r->model = "CL-200";
    r->ip = ip;
    r->mac = mac;
    r->fwVersion = "2.1.7";
    r->mask = "255.255.255.0";
    r->gateway = gateway;
    r->primaryDNS = gateway;
    r->secondaryDNS = "0.0.0.0";
    return r;
}

// The tips are compared word for word, numbers included. The 2 counts "Left" and "Right", which
// init() puts on 10.77.0.30.
const QString duplicateText = "2 cameras answer with 10.77.0.30: give all but one another address.";
const QString cellarText =
    "DHCP gave it no address (169.254.20.7 is link-local): check the DHCP server of its "
    "network, or give it a static address.";
const QString strayText =
    "Outside the adapter's network 10.77.0.0/24: give it an address there (the settings "
    "write reaches it by its MAC).";

} // namespace

class TestCamlinqCheck : public QObject
{
    Q_OBJECT

private:
    // One backend serves every window of the run. Its hooks are set once in initTestCase() and
    // work on the members below, which init() resets.
    FakeSearchBackend searchBackend;
    UiHooks ui;
    // Owned by the test: init() creates it, cleanup() deletes it, and contextMenuSwitches()
    // replaces it halfway.
    Camlinq* window = nullptr;
    netCardInfoList adapters;
    searchInfoList found;
    // One entry for each search started: the adapter's address, or an empty string when replies
    // from every sender are wanted.
    QStringList searchAddresses;
    QList<QByteArray> sentRecords;
    QStringList boxes;

    // init() removes this file, rows() writes it by hand and contextMenuSwitches() reads back what
    // the window stored, so the path must be the one the window uses.
    QString settingsFile() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Camlinq/setting.ini";
    }

    // Null for a cell that has no item yet, which is how bigList() notices a row that was not
    // written.
    QTableWidgetItem* item(int row, int column) const { return window->searchTable->item(row, column); }

    // The search button is disabled while a search runs, so its return marks the end. The fake
    // hands over all of found whatever address was searched, hence the row count is the same with
    // other networks listed or not.
    void search()
    {
        QTest::mouseClick(window->btnSearch, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window->btnSearch->isEnabled(), 10000);
        QCOMPARE(window->searchTable->rowCount(), found.size());
    }

    // Item views take mouse events on their viewport, and visualRect() is in its coordinates.
    // Column 4 holds the device name.
    void clickRow(int row)
    {
        QAbstractItemView* table = window->searchTable;
        const QRect rect = table->visualRect(table->model()->index(row, 4));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
    }

private slots:
    void initTestCase()
    {
        // The lambdas capture this and read adapters and found at the moment of the call, so a
        // test may still change the lists after the window is built.
        FakeSearchBackend::Hooks hooks;
        hooks.queryNetCardList = [this] { return adapters; };
        hooks.startSearch = [this](const QString& address) { searchAddresses << address; };
        hooks.querySearchList = [this] { return found; };
        // The record is kept as a byte copy, since the reference is only good for the call; rows()
        // turns the bytes back into a structure.
        hooks.sendSetting = [this](const IPCam_Utility_PC& settings) {
            sentRecords << QByteArray(reinterpret_cast<const char*>(&settings), sizeof settings);
        };
        searchBackend.hooks = hooks;
        ui.onInformation = [this](const QString&, const QString& text) { boxes << text; };
    }

    void init()
    {
        adapters = {netCardInfoPtr(new netCardInfo{"Ethernet: eth0", "10.77.0.1", "255.255.255.0"}),
                    netCardInfoPtr(new netCardInfo{"Wi-Fi: wlan0", "192.168.1.20", "255.255.255.0"})};
        // A clean camera, two on one address, one of a network no adapter has, one DHCP left without address.
        found = {camera("Lobby", "10.77.0.21", "00:1a:2b:00:00:21", "10.77.0.1"),
                 camera("Left", "10.77.0.30", "00:1a:2b:00:03:01", "10.77.0.1"),
                 camera("Right", "10.77.0.30", "00:1a:2b:00:03:02", "10.77.0.1"),
                 camera("Stray", "192.168.10.50", "00:1a:2b:00:05:01", "192.168.10.1"),
                 camera("Cellar", "169.254.20.7", "00:1a:2b:00:06:01", "0.0.0.0")};
        found.last()->isDHCP = true;
        searchAddresses.clear();
        sentRecords.clear();
        boxes.clear();
        // contextMenuSwitches() leaves a settings file and an environment variable behind, and
        // either would switch marks on or off in the next test. They go before the new window can
        // read them.
        QFile::remove(settingsFile());
        qunsetenv("CAMLINQ_CHECK_MARK");
        qunsetenv("CAMLINQ_CHECK_OTHER_NETWORKS");
        window = new Camlinq(&searchBackend, ui);
        window->show();
    }

    // Runs after each data row, also when a check failed, so no window lives on into the next
    // init().
    void cleanup()
    {
        delete window;
        window = nullptr;
    }

    // Each row gets its own init() and cleanup(). "yes" and "true" both have to count as on.
    void rows_data()
    {
        QTest::addColumn<QString>("file");       // [Check] lines of the settings file
        QTest::addColumn<QByteArray>("markEnv"); // CAMLINQ_CHECK_MARK
        QTest::addColumn<bool>("marks");
        QTest::addColumn<bool>("lists");
        QTest::newRow("off") << "" << QByteArray() << false << false;
        QTest::newRow("other networks only") << "ListOtherNetworks=yes" << QByteArray() << false << true;
        QTest::newRow("both") << "MarkProblems=true\nListOtherNetworks=true" << QByteArray() << true << true;
    }

    void rows()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, markEnv);
        QFETCH(bool, marks);
        QFETCH(bool, lists);
        // init() has already opened the window, so the lines work only because the settings are
        // read again by the time of the search. QFile does not create directories, hence mkpath()
        // first.
        if (!file.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(settingsFile()).path()));
            // Local to this block: its destructor closes and flushes the file before the search
            // starts.
            QFile ini(settingsFile());
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[Check]\n" + file.toUtf8() + "\n");
        }
        if (!markEnv.isEmpty())
            qputenv("CAMLINQ_CHECK_MARK", markEnv);
        search();

        // Cameras of other networks are heard only when the search takes every sender's reply.
        QCOMPARE(searchAddresses, QStringList{lists ? QString() : QString("10.77.0.1")});
        // The reasons in the order of found, one list per row. "Lobby" has none, and joining an
        // empty list gives the empty tip.
        const QStringList tips[] = {{}, {duplicateText}, {duplicateText}, {strayText}, {cellarText}};
        // The brush of a fresh item, so a cell that is not greyed must carry no colour of its own.
        const QBrush plain = QTableWidgetItem().foreground();
        const QBrush grey = window->searchTable->palette().brush(QPalette::Disabled, QPalette::Text);
        for (int row = 0; row < 5; ++row) {
            // The last two are outside the adapter's network: greyed, with the reason, when listed.
            const bool outside = row >= 3;
            // With only other networks listed, row 1 keeps its duplicate to itself and has no tip,
            // while row 3 still says why it is grey. With marks on, both speak.
            const QString tip = marks || (lists && outside) ? tips[row].join('\n') : QString();
            // The icon belongs to the marks alone: a row greyed without marks has a tip but no
            // icon. The tip is repeated as accessible description for screen readers.
            QCOMPARE(item(row, 0)->icon().isNull(), !marks || tips[row].isEmpty());
            QCOMPARE(item(row, 0)->data(Qt::AccessibleDescriptionRole).toString(), tip);
            for (int column = 0; column < 9; ++column) {
                QTableWidgetItem* cell = item(row, column);
                // Column 1 shows the camera's state and keeps its own tip in every case.
                QCOMPARE(cell->toolTip(), column == 1 ? QString("Working") : tip);
                QCOMPARE(cell->foreground(), lists && outside ? grey : plain);
                // Grey is only a colour here. A disabled item could not be selected, and the click
                // on "Stray" below depends on that.
                QVERIFY(cell->flags().testFlag(Qt::ItemIsSelectable) &&
                        cell->flags().testFlag(Qt::ItemIsEnabled));
            }
        }
        QCOMPARE(item(3, 4)->text(), QString("Stray"));
        if (!lists)
            return;

        // The greyed camera is selected and given an address in the chosen
        // network: the write, keyed by its MAC, goes out as for any camera.
        clickRow(3);
        QCOMPARE(window->EditDeviceName->text(), QString("Stray"));
        QVERIFY(window->btnApply->isEnabled());
        window->frameIPAddress->setIP({10, 77, 0, 70});
        window->frameGateway->setIP({10, 77, 0, 1});
        window->EditUserID->setText("admin");
        window->EditPassword->setText("admin");
        QTest::mouseClick(window->btnApply, Qt::LeftButton);
        QCOMPARE(boxes, QStringList());
        QCOMPARE(sentRecords.size(), 1);
        IPCam_Utility_PC sent;
        // A byte array promises no alignment for the structure, so the bytes are copied into a
        // real one. The sizes agree because the hook stored sizeof settings bytes.
        memcpy(&sent, sentRecords[0].constData(), sizeof sent);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(sent.macAddress), 6),
                 QByteArray::fromHex("001a2b000501"));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(sent.ipAddress), 4),
                 QByteArray::fromHex("0a4d0046"));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(sent.gateway), 4), QByteArray::fromHex("0a4d0001"));
        QCOMPARE(item(3, 1)->text(), QString("Setting and checking"));
    }

    // A list of thousands is judged aside and written in slices: the search
    // ends (its buttons come back) only with every row written and marked,
    // and a sort rewrites every row.
    void bigList_data()
    {
        QTest::addColumn<bool>("marks");
        QTest::newRow("marks on") << true;
        QTest::newRow("marks off") << false;
    }
    void bigList()
    {
        QFETCH(bool, marks);
        if (marks)
            qputenv("CAMLINQ_CHECK_MARK", "1");
        for (int i = 0; i < 2500; ++i)
            found << camera(
                QString("Filler %1").arg(i, 4, 10, QChar('0')), QString("10.77.0.%1").arg(100 + i % 100),
                QString("02:00:00:00:%1:%2").arg(i / 256, 2, 16, QChar('0')).arg(i % 256, 2, 16, QChar('0')),
                "10.77.0.1");
        QTest::mouseClick(window->btnSearch, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window->btnSearch->isEnabled(), 10000);
        QVERIFY(window->btnApply->isEnabled());
        QCOMPARE(window->searchTable->rowCount(), found.size());
        // Column 8 is the last one, so its item shows that the row was written to its end. The
        // check also comes before any text is read through the pointer.
        for (int row = 0; row < found.size(); ++row) {
            QVERIFY2(item(row, 8), qPrintable(QString("row %1 not written").arg(row)));
            QCOMPARE(item(row, 4)->text(), found[row]->name);
        }
        QCOMPARE(item(0, 0)->text(), QString("1"));
        QCOMPARE(item(found.size() - 1, 0)->text(), QString::number(found.size()));
        QCOMPARE(item(1, 3)->toolTip(), marks ? duplicateText : QString());
        QCOMPARE(item(1, 0)->icon().isNull(), !marks);
        // Same address, 100 cameras apart: duplicates, marked like the first ones.
        QCOMPARE(item(5, 4)->toolTip().startsWith("25 cameras answer with 10.77.0.100"), marks);

        // "Device Name" ascending: "Cellar" first, the fillers in order, "Stray" last.
        window->searchTable->horizontalHeader()->sectionClicked(4);
        // The sort may finish after the click returns, so both ends of the table are waited for
        // before the rows near the top are compared.
        QTRY_COMPARE(item(0, 4)->text(), QString("Cellar"));
        QTRY_COMPARE(item(found.size() - 1, 4)->text(), QString("Stray"));
        QCOMPARE(item(1, 4)->text(), QString("Filler 0000"));
        // Column 0 counts positions, not cameras: "Filler 0000" was sixth as found and shows 2
        // after the sort.
        QCOMPARE(item(1, 0)->text(), QString("2"));
    }

    // The table's context menu turns both on and off, for this window and the next.
    void contextMenuSwitches()
    {
        TableHabits* habits = window->tableHabits();
        QWidget* viewport = window->searchTable->viewport();
        // The event goes straight to the viewport, with the local and the global position a real
        // right click would carry.
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(30, 30),
                                viewport->mapToGlobal(QPoint(30, 30)));
        QApplication::sendEvent(viewport, &click);
        QTRY_VERIFY(habits->contextMenu()->isVisible());
        QStringList texts;
        // Text and check state in one string, so a single comparison covers order, wording and
        // both switches.
        for (QAction* action : habits->contextMenu()->actions())
            texts << action->text() + (action->isChecked() ? " [x]" : " [ ]");
        QCOMPARE(texts, (QStringList{"Mark problems [ ]", "List cameras of other networks [ ]"}));
        habits->contextMenu()->hide();

        search();
        QVERIFY(item(1, 0)->icon().isNull());
        // Marks appear on the rows there are, without a new search.
        habits->markProblemsAction()->trigger();
        QVERIFY(!item(1, 0)->icon().isNull());
        QCOMPARE(item(1, 0)->toolTip(), duplicateText);
        QCOMPARE(QSettings(settingsFile(), QSettings::IniFormat).value("Check/MarkProblems").toString(),
                 QString("true"));
        // The other networks' cameras need a search that hears every sender.
        habits->listOtherNetworksAction()->trigger();
        QCOMPARE(QSettings(settingsFile(), QSettings::IniFormat).value("Check/ListOtherNetworks").toString(),
                 QString("true"));
        search();
        // Exactly two entries: turning the switch on did not start a search by itself, and only
        // the second search took every sender.
        QCOMPARE(searchAddresses, (QStringList{"10.77.0.1", QString()}));

        // Remembered: the next window starts with both on.
        delete window;
        // Unlike init(), nothing is removed first, so the stored settings are what this window
        // starts from.
        window = new Camlinq(&searchBackend, ui);
        window->show();
        // The old habits pointer came from the deleted window and must be fetched again.
        habits = window->tableHabits();
        QVERIFY(habits->markProblemsAction()->isChecked());
        QVERIFY(habits->listOtherNetworksAction()->isChecked());
        habits->markProblemsAction()->trigger();
        search();
        QVERIFY(item(1, 0)->icon().isNull());
        QCOMPARE(QSettings(settingsFile(), QSettings::IniFormat).value("Check/MarkProblems").toString(),
                 QString("false"));

        // The environment wins: the entry shows its value and cannot be turned.
        qputenv("CAMLINQ_CHECK_MARK", "on");
        // The entries take up the environment when the menu is about to show; emitting the signal
        // does that without opening it. The file says false at this point, so a checked entry can
        // only come from the variable.
        QVERIFY(QMetaObject::invokeMethod(habits->contextMenu(), "aboutToShow"));
        QVERIFY(habits->markProblemsAction()->isChecked());
        QVERIFY(!habits->markProblemsAction()->isEnabled());
        QVERIFY(habits->listOtherNetworksAction()->isEnabled());
    }
};

QTEST_MAIN(TestCamlinqCheck)
#include "tst_camlinq_check.moc"
