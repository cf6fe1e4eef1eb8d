/*
 * Drives the main window with simulated mouse and key input and checks what the user sees and what
 * would be sent to a camera. The fake search backend answers from the fixture's members and
 * records the calls made to it, while the UI hooks catch message boxes, opened pages and the quit
 * request. A test typically sets the adapters or the found devices, acts on the window, then
 * compares the widgets and the recorded lists with what it expects. Hooks and search manager are
 * set up once, the window anew for each run, so whatever a test changes elsewhere it must put back
 * itself.
 */
#include "aboutdlg.h"
#include "camlinq.h"
#include "tablehabits.h"
#include "tests/common/fakesearchbackend.h"
#include "tests/common/switchableaddresses.h"
#include "tests/common/uihooks.h"
#include "utility/ipcam_utility_pc.h"

#include "host/networkinterfacemonitor.h"
#include "search/searchmanager.h"
#include "webbridge/webbridgecontroller.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHeaderView>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QtTest>

#include <cstring>

namespace
{

// Builds one found device. The firmware and IPv6 texts are derived from name and model so that the
// table tests can predict them: model "BC200" gives "fe80::bc200", a mere text for the cell and
// not a valid address. The camera's raw name bytes are left unset here; applyName() fills them in.
searchInfoPtr record(int type, const QString& name, const QString& model, const QString& ip,
                     const QString& mac, bool dhcp = false, const QString& mask = QString(),
                     const QString& gateway = QString(), const QString& pdns = QString(),
                     const QString& sdns = QString())
{
    auto r = searchInfoPtr::create();
    r->searchType = type;
    r->name = name;
    r->model = model;
    r->ip = ip;
    r->mac = mac;
    r->fwVersion = "fw-" + name;
    r->isDHCP = dhcp;
    r->mask = mask;
    r->gateway = gateway;
    r->primaryDNS = pdns;
    r->secondaryDNS = sdns;
    r->ipv6 = "fe80::" + model.toLower();
    return r;
}

// The record the camera gets, built here byte by byte.
QByteArray expectedRecord(const QByteArray& mode, const QByteArray& ip, const QByteArray& mac,
                          const QByteArray& mask, const QByteArray& gateway, const QByteArray& pdns,
                          const QByteArray& sdns, const QByteArray& name, const QByteArray& user,
                          const QByteArray& password)
{
    // Cuts the text to the field's width, then fills the rest with zero bytes. A text exactly as
    // long as its field gets no terminating zero: 33 characters in a 33-byte field leave nothing
    // to append.
    auto padded = [](const QByteArray& text, int width) {
        QByteArray field = text.left(width);
        field.append(QByteArray(width - field.size(), '\0'));
        return field;
    };
    // The address arguments are hex digits, so "c0a80032" becomes the four bytes of 192.168.0.50.
    // The lengths add up to 180: up to the mask 6+1+4+4+6+4 = 25, the gateway group 3+4 = 7, the
    // DNS group 1+4+4+1 = 10, and then 32+32+8+33+33 = 138.
    QByteArray r = "PCEdit";
    r += '\x01' + mode + QByteArray::fromHex(ip) + QByteArray::fromHex(mac) + QByteArray::fromHex(mask);
    // The hex escape ends before the "g", which is no hex digit, so this is a byte 1 followed by
    // the letters "gw".
    r += QByteArray("\x01gw") + QByteArray::fromHex(gateway);
    r += '\x01' + QByteArray::fromHex(pdns) + QByteArray::fromHex(sdns) + '\x01';
    r += QByteArray(32, '\0') + padded(name, 32) + QByteArray(8, '\0') + padded(user, 33) +
         padded(password, 33);
    return r;
}

} // namespace

// QtTest runs the private slots in the order of their declaration, and a slot whose name ends in
// _data supplies the rows for the slot named before the suffix. init() and cleanup() surround each
// row, not just each function, so two rows of one test do not share a window.
class TestCamlinq : public QObject
{
    Q_OBJECT

    // Answers the window's boxes and calls in place of the desktop.
    UiHooks ui;

private:
    // Declared first: it outlives the windows.
    FakeSearchBackend searchBackend;
    // Owned by the fixture: created in init(), deleted in cleanup(). A test that replaces it must
    // delete the old one and leave the new one here, as formBuiltOnFirstShow() does.
    Camlinq* window = nullptr;
    SearchManager* manager = nullptr;

    // Read by the backend hook at the moment of the call. Changing the list does not reach a
    // window already built until the manager emits emitNetInterfaceChanged().
    netCardInfoList adapters;
    // What the next list query returns. A test that expects a result from a running search has to
    // set this before the progress time is over.
    searchInfoList found;
    QStringList searchAddresses;
    // Counts the list queries, which tells a single refill at the end of a search from repeated
    // ones.
    int listQueries = 0;
    QList<QByteArray> sentRecords;
    QList<QPair<QString, QString>> boxes;
    QList<QUrl> openedUrls;
    int quits = 0;

    QString cell(int row, int column) const
    {
        QTableWidgetItem* item = window->searchTable->item(row, column);
        return item ? item->text() : QString("<none>");
    }

    QStringList column(int c) const
    {
        QStringList texts;
        for (int row = 0; row < window->searchTable->rowCount(); ++row)
            texts << cell(row, c);
        return texts;
    }

    // Clicks the middle of the row's Device Name cell. The event goes to the viewport, since an
    // item view takes its mouse input there, and visualRect() is in viewport coordinates as well.
    // The row must be in view for the click to hit it.
    void clickRow(int row)
    {
        QAbstractItemView* table = window->searchTable;
        const QRect rect = table->visualRect(table->model()->index(row, 4));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
    }

    void clickHeader(int section)
    {
        QHeaderView* header = window->searchTable->horizontalHeader();
        // sectionViewportPosition() already allows for horizontal scrolling, so half the section's
        // width added to it is the middle of the visible header section, away from the edges where
        // a drag would resize the column.
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    QString ipText(IPCtrl* entry) const
    {
        QStringList parts;
        for (QLineEdit* field : entry->findChildren<QLineEdit*>())
            parts << field->text();
        return parts.join('.');
    }

    // Fills the table at once, without the seconds a real search cycle takes. The counter is reset
    // last, so that the query made by this filling does not count against the test.
    void loadRows(const searchInfoList& rows)
    {
        found = rows;
        window->updateSearchList();
        listQueries = 0;
    }

    void fillLogin(const QString& user = "admin", const QString& password = "secret99")
    {
        window->EditUserID->setText(user);
        window->EditPassword->setText(password);
    }

    // The values are chosen so that each sort gives another order: by model AC100, BC200, DX5; by
    // name CAM-A, Zoom, camera, as capitals come before small letters; by address as text .100,
    // .11, .9. The second row is on DHCP and has no secondary DNS; the third is a document camera
    // without network settings. Each call builds new records, so a test may alter them freely.
    static searchInfoList threeRows()
    {
        return {record(0, "CAM-A", "BC200", "10.77.0.11", "00:11:22:33:44:0a", false, "255.255.255.0",
                       "10.77.0.1", "8.8.8.8", "8.8.4.4"),
                record(0, "Zoom", "AC100", "10.77.0.9", "00:11:22:33:44:0b", true, "255.255.0.0",
                       "10.77.0.254", "1.1.1.1"),
                record(1, "camera", "DX5", "10.77.0.100", "00:11:22:33:44:0c")};
    }

private slots:
    // Runs once before the first test. The hooks capture the fixture and read its members when
    // called, so later tests change an answer by assigning to a member and need not install a hook
    // again.
    void initTestCase()
    {
        FakeSearchBackend::Hooks hooks;
        hooks.queryNetCardList = [this] { return adapters; };
        // The adapter rescan of the page's list request runs for real, on the monitor's test addresses.
        hooks.setCurNetInterface = [this] { return manager->setCurNetInterface(); };
        // No search takes place: the address is noted, and the window's own progress time runs on
        // regardless.
        hooks.startSearch = [this](const QString& address) { searchAddresses << address; };
        hooks.querySearchList = [this] {
            ++listQueries;
            return found;
        };
        // Keeps the raw bytes of the settings object, so that the tests compare the exact record
        // with its padding and not the fields one by one.
        hooks.sendSetting = [this](const IPCam_Utility_PC& settings) {
            sentRecords << QByteArray(reinterpret_cast<const char*>(&settings), sizeof settings);
        };
        searchBackend.hooks = hooks;
        // Boxes are noted and answered at once. A real modal box would block the test inside the
        // click that opened it.
        ui.onInformation = [this](const QString& title, const QString& text) {
            boxes << qMakePair(title, text);
        };
        ui.onOpenUrl = [this](const QUrl& url) {
            openedUrls << url;
            return true;
        };
        ui.onQuit = [this] { ++quits; };
        // Created here first, so every user shares the test's address source.
        NetworkInterfaceMonitor::acquireNetworkInterfaceMonitor(hostAddresses());
        // Acquired after the monitor above, which fixes the address source for the later users.
        // The hook that calls setCurNetInterface() relies on this pointer, so no window may exist
        // before it is set.
        manager = SearchManager::acquireSearchManager();
    }

    // Runs before each test and each data row. The adapters are set before the window is created,
    // because the form reads them while it is built and its drop-down has to show both from the
    // start.
    void init()
    {
        adapters = {netCardInfoPtr(new netCardInfo{"Ethernet: veth0", "10.77.0.1"}),
                    netCardInfoPtr(new netCardInfo{"Wi-Fi: wlan0", "192.168.1.20"})};
        found.clear();
        searchAddresses.clear();
        listQueries = 0;
        sentRecords.clear();
        boxes.clear();
        openedUrls.clear();
        quits = 0;
        window = new Camlinq(&searchBackend, ui);
        window->show();
        QApplication::setActiveWindow(window);
        // Focus and key tests need an active window: QApplication::focusWidget() and shortcuts
        // with window context depend on it. If the window does not become active in time, the test
        // stops here.
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

    // Runs after a failed test too, so a change still in progress ends with its window and cannot
    // report into the next test.
    void cleanup()
    {
        delete window;
        window = nullptr;
    }

    void form_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");

        // The labels end in the fullwidth colon U+FF1A and not in the ASCII one, so comparing with
        // a plain ":" would fail.
        const QString colon = QString(QChar(0xFF1A));
        // The object name doubles as the row's tag, so a failure names the widget concerned.
        // Geometry is relative to the parent given in the same row.
        auto row = [](const char* name, const char* cls, const char* parent, QRect g, const QString& text) {
            QTest::newRow(name) << name << cls << parent << g << text;
        };
        row("groupBox", "QGroupBox", "Camlinq", QRect(20, 10, 381, 131), "Network Device");
        row("progressBar", "QProgressBar", "groupBox", QRect(10, 80, 361, 31), QString());
        row("btnSearch", "QPushButton", "groupBox", QRect(270, 30, 101, 31), "Search");
        row("DeviceSelect", "QComboBox", "groupBox", QRect(10, 30, 241, 31), QString());
        row("searchTable", "QTableWidget", "Camlinq", QRect(20, 150, 851, 221), QString());
        row("groupBox_2", "QGroupBox", "Camlinq", QRect(20, 390, 851, 261), "Setting");
        row("EditDeviceName", "QLineEdit", "groupBox_2", QRect(10, 40, 171, 31), QString());
        row("label_2", "QLabel", "groupBox_2", QRect(10, 20, 111, 16), "Device Name" + colon);
        row("label_7", "QLabel", "groupBox_2", QRect(390, 165, 111, 16), "Primary DNS" + colon);
        row("label_3", "QLabel", "groupBox_2", QRect(390, 30, 111, 16), "IP Address" + colon);
        row("label_4", "QLabel", "groupBox_2", QRect(390, 210, 111, 16), "Secondary DNS" + colon);
        row("label_6", "QLabel", "groupBox_2", QRect(390, 75, 111, 16), "Mask" + colon);
        row("label_5", "QLabel", "groupBox_2", QRect(390, 120, 111, 16), "Gateway" + colon);
        row("btnApply", "QPushButton", "groupBox_2", QRect(740, 210, 101, 31), "Apply");
        row("radioDHCP", "QRadioButton", "groupBox_2", QRect(10, 80, 121, 16), "DHCP");
        row("radioStaticIP", "QRadioButton", "groupBox_2", QRect(10, 110, 121, 16), "Static IP");
        row("groupBox_3", "QGroupBox", "groupBox_2", QRect(10, 140, 331, 111), "Login");
        row("label_8", "QLabel", "groupBox_3", QRect(10, 30, 111, 16), "User ID");
        row("label_9", "QLabel", "groupBox_3", QRect(180, 30, 111, 16), "Password");
        row("EditUserID", "QLineEdit", "groupBox_3", QRect(10, 60, 141, 31), QString());
        row("EditPassword", "QLineEdit", "groupBox_3", QRect(180, 60, 141, 31), QString());
        row("btnAbout", "QPushButton", "Camlinq", QRect(819, 10, 41, 41), QString());
        // The address entries cap their own width at 200.
        row("frameIPAddress", "IPCtrl", "groupBox_2", QRect(500, 20, 200, 31), QString());
        row("frameMask", "IPCtrl", "groupBox_2", QRect(500, 65, 200, 31), QString());
        row("frameGateway", "IPCtrl", "groupBox_2", QRect(500, 110, 200, 31), QString());
        row("framePDNS", "IPCtrl", "groupBox_2", QRect(500, 155, 200, 31), QString());
        row("frameSDNS", "IPCtrl", "groupBox_2", QRect(500, 200, 200, 31), QString());
    }

    void form()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, parentName);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);

        auto* widget = window->findChild<QWidget*>(name);
        QVERIFY(widget);
        QCOMPARE(QString(widget->metaObject()->className()), className);
        QCOMPARE(widget->parentWidget()->objectName(), parentName);
        QCOMPARE(widget->geometry(), geometry);
        // Texts are compared for group boxes, buttons and labels; radio buttons count as buttons.
        // For the other classes the text column is not looked at and stays empty in the data.
        if (auto* box = qobject_cast<QGroupBox*>(widget))
            QCOMPARE(box->title(), text);
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            QCOMPARE(button->text(), text);
        else if (auto* label = qobject_cast<QLabel*>(widget))
            QCOMPARE(label->text(), text);
        // The font is checked on these four kinds of widget; line edits, the drop-down, the
        // progress bar and the address entries are left out.
        if (qobject_cast<QGroupBox*>(widget) || qobject_cast<QAbstractButton*>(widget) ||
            qobject_cast<QLabel*>(widget) || qobject_cast<QTableWidget*>(widget)) {
            QCOMPARE(widget->font().family(), QString("Arial"));
            QCOMPARE(widget->font().pointSize(), 10);
        }
        if (className == "IPCtrl")
            QCOMPARE(widget->styleSheet(), QString("background-color: white"));
    }

    void formSettings()
    {
        QCOMPARE(window->objectName(), QString("Camlinq"));
        QCOMPARE(window->windowTitle(), QString("Camlinq"));
        // Size, minimum and maximum are the same, which makes the window impossible to resize and
        // lets form_data() use fixed coordinates.
        QCOMPARE(window->size(), QSize(891, 664));
        QCOMPARE(window->minimumSize(), QSize(891, 664));
        QCOMPARE(window->maximumSize(), QSize(891, 664));

        QTableWidget* table = window->searchTable;
        QStringList headers;
        QList<int> widths;
        for (int c = 0; c < table->columnCount(); ++c) {
            headers << table->horizontalHeaderItem(c)->text();
            widths << table->columnWidth(c);
        }
        QCOMPARE(headers, QStringList({"No.", "Status", "Progress", "Model Name", "Device Name", "FW version",
                                       "IPv4 Address", "MAC Address", "IPv6 Address"}));
        // Status is as wide as its longest text ("Setting and checking"), at least the described 80.
        const int statusWidth = widths.takeAt(1);
        // The Status width was taken out of the list above, as it depends on the font. The eight
        // widths left are fixed numbers and follow the header order without Status.
        QCOMPARE(widths, QList<int>({40, 100, 120, 120, 120, 120, 140, 140}));
        const QFontMetrics metrics(table->font());
        // Each status text must leave 8 pixels of the column free for the cell's margins, or the
        // table would cut it off with an ellipsis.
        for (const char* text : {"Working", "Setting and checking", "Unauthorized"})
            QVERIFY2(metrics.horizontalAdvance(text) + 8 <= statusWidth, text);
        QCOMPARE(table->rowCount(), 0);
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(table->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
        QVERIFY(table->showGrid());
        QVERIFY(!table->verticalHeader()->isVisible());

        QVERIFY(!window->progressBar->isTextVisible());
        QCOMPARE(window->progressBar->value(), 0);
        QVERIFY(window->EditDeviceName->isReadOnly());
        QCOMPARE(window->EditPassword->echoMode(), QLineEdit::Password);
        // Compared character by character, line breaks included, so even a reformatted style sheet
        // fails here.
        QCOMPARE(window->btnAbout->styleSheet(),
                 QString("QPushButton{\nimage: url(:/resource/info_icon.png);\n}\n\nQPushButton:checked {\n"
                         "image: url(:/resource/info_icon.png);\n}\n"));

        QStringList items;
        for (int i = 0; i < window->DeviceSelect->count(); ++i)
            items << window->DeviceSelect->itemText(i);
        QCOMPARE(items, QStringList({"Ethernet: veth0", "Wi-Fi: wlan0"}));
        QCOMPARE(window->DeviceSelect->currentIndex(), 0);

        QShortcut* crash = nullptr;
        // The shortcut is found by its key sequence and not pressed. Window context means that it
        // answers only while this window is the active one.
        for (QShortcut* s : window->findChildren<QShortcut*>()) {
            if (s->key() == QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_C))
                crash = s;
        }
        QVERIFY(crash);
        QCOMPARE(crash->context(), Qt::WindowShortcut);
    }

    // Follows a whole search: what the click clears and locks at once, that the table stays empty
    // while the bar runs, and what the single refill at the end shows.
    void searchCycle()
    {
        found = threeRows();
        loadRows(threeRows());
        clickRow(0);
        fillLogin();
        window->DeviceSelect->setCurrentIndex(1);
        QVERIFY(window->radioStaticIP->isChecked());

        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(window->btnSearch, Qt::LeftButton);
        QCOMPARE(searchAddresses, QStringList({"192.168.1.20"}));
        QCOMPARE(window->searchTable->rowCount(), 0);
        QVERIFY(!window->btnSearch->isEnabled());
        QVERIFY(!window->btnApply->isEnabled());
        QVERIFY(window->EditDeviceName->text().isEmpty());
        QVERIFY(window->EditUserID->text().isEmpty());
        QVERIFY(window->EditPassword->text().isEmpty());
        QVERIFY(!window->radioDHCP->isChecked());
        QVERIFY(!window->radioStaticIP->isChecked());
        QCOMPARE(ipText(window->frameIPAddress), QString("..."));
        QCOMPARE(ipText(window->frameSDNS), QString("..."));

        // A look at the middle of the run: at 40 percent or more the buttons are still locked and
        // the list has not been asked for yet.
        QTRY_VERIFY_WITH_TIMEOUT(window->progressBar->value() >= 40, 4000);
        QVERIFY(!window->btnSearch->isEnabled());
        QCOMPARE(window->searchTable->rowCount(), 0);
        QCOMPARE(listQueries, 0);

        QTRY_VERIFY_WITH_TIMEOUT(window->btnSearch->isEnabled(), 8000);
        // The run must take about five seconds; 4900 ms leaves a little room for timer inaccuracy.
        // Less would mean that devices are listed before they had time to answer.
        QVERIFY2(clock.elapsed() >= 4900, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(window->btnApply->isEnabled());
        // loadRows() had set the counter back to zero, so this one query is the refill at the end
        // of the search.
        QCOMPARE(listQueries, 1);
        QCOMPARE(window->progressBar->value(), 100);

        QCOMPARE(column(0), QStringList({"1", "2", "3"}));
        QCOMPARE(column(1), QStringList({"Working", "Working", "Working"}));
        QCOMPARE(column(2), QStringList({"", "", ""}));
        QCOMPARE(column(3), QStringList({"BC200", "AC100", "DX5"}));
        QCOMPARE(column(4), QStringList({"CAM-A", "Zoom", "camera"}));
        QCOMPARE(column(5), QStringList({"fw-CAM-A", "fw-Zoom", "fw-camera"}));
        QCOMPARE(column(6), QStringList({"10.77.0.11", "10.77.0.9", "10.77.0.100"}));
        QCOMPARE(column(7), QStringList({"00:11:22:33:44:0a", "00:11:22:33:44:0b", "00:11:22:33:44:0c"}));
        QCOMPARE(column(8), QStringList({"fe80::bc200", "fe80::ac100", "fe80::dx5"}));

        // No second refill, and the ticks have stopped.
        QTest::qWait(300);
        QCOMPARE(listQueries, 1);
        QCOMPARE(window->progressBar->value(), 100);
    }

    void searchWithoutAdapters()
    {
        adapters.clear();
        // The window already holds two adapters from its construction; the signal makes it read
        // the emptied list.
        emit manager->emitNetInterfaceChanged();
        QCOMPARE(window->DeviceSelect->count(), 0);
        QTest::mouseClick(window->btnSearch, Qt::LeftButton);
        // The search still starts, with an empty address, rather than the click being ignored.
        QCOMPARE(searchAddresses, QStringList({QString()}));
    }

    // Selects a static camera, a DHCP camera and a document camera in turn, so that each selection
    // also has to undo what the one before left in the form.
    void selectionFillsForm()
    {
        loadRows(threeRows());
        fillLogin("op", "pw");

        clickRow(0);
        QCOMPARE(window->EditDeviceName->text(), QString("CAM-A"));
        QVERIFY(window->radioStaticIP->isChecked());
        QCOMPARE(ipText(window->frameIPAddress), QString("10.77.0.11"));
        QCOMPARE(ipText(window->frameMask), QString("255.255.255.0"));
        QCOMPARE(ipText(window->frameGateway), QString("10.77.0.1"));
        QCOMPARE(ipText(window->framePDNS), QString("8.8.8.8"));
        QCOMPARE(ipText(window->frameSDNS), QString("8.8.4.4"));
        QVERIFY(window->frameIPAddress->isEnabled() && window->frameSDNS->isEnabled());
        QVERIFY(window->btnApply->isEnabled());

        clickRow(1);
        QCOMPARE(window->EditDeviceName->text(), QString("Zoom"));
        QVERIFY(window->radioDHCP->isChecked());
        // On DHCP the entries are locked but still show the device's addresses, as the two DNS
        // checks below confirm.
        for (IPCtrl* e : {window->frameIPAddress, window->frameMask, window->frameGateway, window->framePDNS,
                          window->frameSDNS})
            QVERIFY(!e->isEnabled());
        QCOMPARE(ipText(window->framePDNS), QString("1.1.1.1"));
        QCOMPARE(ipText(window->frameSDNS), QString("...")); // empty text leaves it empty

        // A document camera can be selected but takes no settings.
        clickRow(2);
        QCOMPARE(window->EditDeviceName->text(), QString("camera"));
        QVERIFY(!window->btnApply->isEnabled());
        QCOMPARE(ipText(window->frameMask), QString("..."));

        // The login is the user's, not the device's.
        QCOMPARE(window->EditUserID->text(), QString("op"));
        QCOMPARE(window->EditPassword->text(), QString("pw"));

        // Address mode buttons switch the entries.
        QTest::mouseClick(window->radioStaticIP, Qt::LeftButton);
        QVERIFY(window->frameGateway->isEnabled());
        QTest::mouseClick(window->radioDHCP, Qt::LeftButton);
        QVERIFY(!window->frameGateway->isEnabled());
    }

    // Opening the page is the table's answer to a double click, with the address taken from the
    // clicked row: row 1 gives 10.77.0.9.
    void doubleClickOpensWebPage()
    {
        loadRows(threeRows());
        QAbstractItemView* table = window->searchTable;
        const QRect rect = table->visualRect(table->model()->index(1, 0));
        // The view takes a double click only after a press on the same item.
        QTest::mousePress(table->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(openedUrls, QList<QUrl>({QUrl("http://10.77.0.9")}));

        // Not while a settings change runs.
        fillLogin();
        // No separate selection is needed: the press and double click above made row 1 the current
        // row, and that is the camera being changed.
        QTest::mouseClick(window->btnApply, Qt::LeftButton);
        QCOMPARE(sentRecords.size(), 1);
        // Waits until the bar moves, so that the second double click falls within the running
        // change. It goes to another row, which must not open either.
        QTRY_VERIFY(qobject_cast<QProgressBar*>(window->searchTable->cellWidget(1, 2))->value() >= 4);
        const QRect other = table->visualRect(table->model()->index(0, 0));
        QTest::mousePress(table->viewport(), Qt::LeftButton, {}, other.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, other.center());
        QCOMPARE(openedUrls.size(), 1);
    }

    // One direction flag serves all the sortable columns and flips with each accepted click: Model
    // ascending, Name descending, Address ascending. Clicks that are not accepted must leave it
    // alone, which shows in the direction of the next one that is.
    void headerClicks()
    {
        loadRows(threeRows());
        clickRow(0);
        QCOMPARE(window->EditDeviceName->text(), QString("CAM-A"));

        // Unsortable columns change nothing, not even the direction.
        for (int c : {0, 1, 2})
            clickHeader(c);
        QCOMPARE(column(4), QStringList({"CAM-A", "Zoom", "camera"}));

        clickHeader(3); // first accepted click: ascending by model
        QCOMPARE(column(3), QStringList({"AC100", "BC200", "DX5"}));
        QCOMPARE(column(0), QStringList({"1", "2", "3"}));
        // The form shows whichever device now stands on the current row.
        QCOMPARE(window->searchTable->currentRow(), 0);
        // Sorting moves the devices, not the current row. Row 0 held CAM-A, model BC200; ascending
        // by model it holds Zoom, model AC100, and the form follows.
        QCOMPARE(window->EditDeviceName->text(), QString("Zoom"));
        QVERIFY(window->radioDHCP->isChecked());

        clickHeader(4); // the shared flag: descending by name
        // Capitals come before small letters, so "camera" stands first in descending order
        // although "Zoom" would lead in a dictionary.
        QCOMPARE(column(4), QStringList({"camera", "Zoom", "CAM-A"}));
        QCOMPARE(window->EditDeviceName->text(), QString("camera"));
        QVERIFY(!window->btnApply->isEnabled());

        clickHeader(6); // ascending, text order
        // Compared as text and not as numbers: "100" comes before "11", and "9" comes last.
        QCOMPARE(column(6), QStringList({"10.77.0.100", "10.77.0.11", "10.77.0.9"}));

        // While a settings change runs, a click is ignored and does not flip the flag.
        clickRow(1);
        fillLogin();
        QTest::mouseClick(window->btnApply, Qt::LeftButton);
        QCOMPARE(sentRecords.size(), 1);
        QTRY_VERIFY(qobject_cast<QProgressBar*>(window->searchTable->cellWidget(1, 2))->value() > 0);
        clickHeader(7);
        QCOMPARE(column(6), QStringList({"10.77.0.100", "10.77.0.11", "10.77.0.9"}));
        // Ends the running change, so that the header accepts clicks again. The wait for
        // "Unauthorized" below makes sure the window has dealt with it.
        emit searchBackend.settingFailed(1);
        QTRY_COMPARE(cell(1, 1), QString("Unauthorized"));
        clickHeader(6); // descending, as if the ignored click had not happened
        QCOMPARE(column(6), QStringList({"10.77.0.9", "10.77.0.11", "10.77.0.100"}));
    }

    // A camera's name cannot reorder its row: bidirectional controls are defused.
    void bidiControlsDefusedInTable()
    {
        searchInfoList rows = threeRows();
        // U+202E turns the text after it right to left, which would show "txt.exe" reversed, and
        // U+2066 opens an isolated run. Both must come out as U+FFFD in the table.
        rows[0]->name = QString::fromUtf8("Lobby\u202Etxt.exe\u2066");
        loadRows(rows);
        QVERIFY(column(4).contains(QString::fromUtf8("Lobby\uFFFDtxt.exe\uFFFD")));
        // Searches every cell for the two ranges of embedding, override and isolate controls,
        // U+202A to U+202E and U+2066 to U+2069.
        for (int c = 0; c < window->searchTable->columnCount(); ++c)
            for (const QString& text : column(c))
                for (const QChar ch : text)
                    QVERIFY(!((ch.unicode() >= 0x202A && ch.unicode() <= 0x202E) ||
                              (ch.unicode() >= 0x2066 && ch.unicode() <= 0x2069)));
    }

    // A click on the header of an empty table is accepted, so it flips the direction, but there is
    // no current device and the form must keep its text.
    void headerClickOnEmptyTable()
    {
        fillLogin("u", "p");
        window->EditDeviceName->setText("kept");
        clickHeader(3); // flips the flag
        QCOMPARE(window->searchTable->rowCount(), 0);
        QCOMPARE(window->EditDeviceName->text(), QString("kept"));
        loadRows(threeRows());
        clickHeader(3); // so this one is descending
        // The first accepted click stands for ascending, the second for descending. Without the
        // click on the empty table the order would be AC100, BC200, DX5.
        QCOMPARE(column(3), QStringList({"DX5", "BC200", "AC100"}));
    }

    // Each row gives one input that must stop the change before anything is sent, with the title
    // and text of the box that says why. Where two things are wrong, the expected text also fixes
    // which check comes first or how the reasons are joined.
    void applyRefused_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<bool>("selectRow");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("no row") << "00:11:22:33:44:0a" << false << "admin"
                                << "pw"
                                << "Setting"
                                << "Select index fail !!";
        // A MAC must have six parts; a seventh must cause a refusal instead of being dropped, as
        // the MAC goes into the record sent.
        QTest::newRow("seven MAC parts") << "00:11:22:33:44:55:66" << true << "admin"
                                         << "pw"
                                         << "Setting"
                                         << "macAddress fail !!";
        QTest::newRow("empty user ID") << "00:11:22:33:44:0a" << true << ""
                                       << "pw"
                                       << "UserID"
                                       << "Please input use ID.";
        QTest::newRow("empty password") << "00:11:22:33:44:0a" << true << "admin"
                                        << ""
                                        << "UserID"
                                        << "Please input password.";
        // Eight MAC parts and an empty login at once: the box names the MAC, so that check comes
        // before the one for the user ID.
        QTest::newRow("MAC checked before login") << "0:1:2:3:4:5:6:7" << true << ""
                                                  << ""
                                                  << "Setting"
                                                  << "macAddress fail !!";
        // Cut or altered they would fail as "Unauthorized": said in words instead.
        const QString notSent = "The settings were not sent:\n";
        // 34 characters, one more than the field of 33 bytes holds.
        QTest::newRow("user ID longer than its field")
            << "00:11:22:33:44:0a" << true << QString("u").repeated(34) << "pw"
            << "Setting" << notSent + "The user ID is longer than the camera takes (33 characters at most).";
        // Both faults are reported in one box, user ID first, one line each. The euro sign U+20AC
        // is the character outside Latin-1, which ends at U+00FF.
        QTest::newRow("password outside Latin-1, user ID too long")
            << "00:11:22:33:44:0a" << true << QString("u").repeated(40) << QString::fromUtf8("pass\u20ac1")
            << "Setting"
            << notSent + "The user ID is longer than the camera takes (33 characters at most).\n"
                         "The password holds a character the camera cannot take (only Latin-1 characters can "
                         "be sent).";
        QTest::newRow("password longer than its field")
            << "00:11:22:33:44:0a" << true << "admin" << QString("p").repeated(34) << "Setting"
            << notSent + "The password is longer than the camera takes (33 characters at most).";
    }

    void applyRefused()
    {
        QFETCH(QString, mac);
        QFETCH(bool, selectRow);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, title);
        QFETCH(QString, text);

        loadRows({record(0, "CAM-A", "BC200", "10.77.0.11", mac, false, "255.255.255.0", "10.77.0.1")});
        if (selectRow)
            clickRow(0);
        fillLogin(user, password);
        // A disabled button would swallow the click and the refusal could not be seen, so the
        // button is enabled by hand for the row without a selection.
        window->btnApply->setEnabled(true);
        QTest::mouseClick(window->btnApply, Qt::LeftButton);

        // Comparing the whole list also proves that a single box appeared. The checks after it
        // show that a refusal leaves status, progress cell and buttons as they were.
        QCOMPARE(boxes, (QList<QPair<QString, QString>>{{title, text}}));
        QVERIFY(sentRecords.isEmpty());
        QCOMPARE(cell(0, 1), QString("Working"));
        QVERIFY(!window->searchTable->cellWidget(0, 2));
        QVERIFY(window->btnApply->isEnabled());
        QVERIFY(window->btnSearch->isEnabled());
    }

    void applySends_data()
    {
        QTest::addColumn<bool>("dhcp");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("static") << false << "CAM1"
                                << "admin"
                                << "pass1234"
                                << expectedRecord("eth0", "c0a80032", "00112233440a", "ffff0000", "c0a80001",
                                                  "08080808", "08080404", "CAM1", "admin", "pass1234");
        // DHCP still sends the addresses shown in the disabled entries.
        QTest::newRow("dhcp") << true << "CAM1"
                              << "admin"
                              << "pass1234"
                              << expectedRecord("dhcp", "c0a80032", "00112233440a", "ffff0000", "c0a80001",
                                                "08080808", "08080404", "CAM1", "admin", "pass1234");
        // Exactly 32, 33 and 33 characters: 30 from three repeats of ten plus three more make 33.
        // The texts fill their fields to the last byte, so the record holds them without a
        // terminating zero.
        const QString n32 = QString("N").repeated(32);
        const QString u33 = QString("abcdefghij").repeated(3) + "abc";
        const QString p33 = QString("0123456789").repeated(3) + "012";
        QTest::newRow("texts as long as their fields, without terminator")
            << false << n32 << u33 << p33
            << expectedRecord("eth0", "c0a80032", "00112233440a", "ffff0000", "c0a80001", "08080808",
                              "08080404", n32.toLatin1(), u33.toLatin1(), p33.toLatin1());
        // Each accented letter is to be sent as one Latin-1 byte, E9 and E4, not as the two bytes
        // it takes in UTF-8.
        QTest::newRow("latin-1 text")
            << false << QString::fromUtf8("Caméra") << "admin" << QString::fromUtf8("pä")
            << expectedRecord("eth0", "c0a80032", "00112233440a", "ffff0000", "c0a80001", "08080808",
                              "08080404", "Cam\xe9ra", "admin", "p\xe4");
    }

    void applySends()
    {
        QFETCH(bool, dhcp);
        QFETCH(QString, name);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QByteArray, expected);
        // Checks the expectation itself before it is used: a wrong length here would be a mistake
        // in the test data, not in the window.
        QCOMPARE(expected.size(), 180);

        // The camera stands second, behind a document camera, so that mixing up rows would show.
        // Its DHCP state is the opposite of the wanted one, so the radio button clicked below
        // really has to change the mode. The capital "0A" in its MAC must give the same byte as
        // "0a".
        loadRows({record(1, "doc", "DX5", "10.77.0.100", "00:11:22:33:44:0c"),
                  record(0, "CAM-A", "BC200", "10.77.0.11", "00:11:22:33:44:0A", !dhcp, "255.255.255.0",
                         "10.77.0.1", "8.8.8.8", "8.8.4.4")});
        clickRow(1);
        // The user's edits of the form are what is sent.
        window->frameIPAddress->setIP({192, 168, 0, 50});
        window->frameMask->setIP({255, 255, 0, 0});
        window->frameGateway->setIP({192, 168, 0, 1});
        window->frameSDNS->setIP({8, 8, 4, 4});
        QTest::mouseClick(dhcp ? window->radioDHCP : window->radioStaticIP, Qt::LeftButton);
        QCOMPARE(window->frameIPAddress->isEnabled(), !dhcp);
        window->EditDeviceName->setText(name);
        fillLogin(user, password);

        QTest::mouseClick(window->btnApply, Qt::LeftButton);
        QVERIFY(boxes.isEmpty());
        QCOMPARE(sentRecords.size(), 1);
        // Compared as spaced hex, so that a failure prints the differing bytes in readable form.
        QCOMPARE(sentRecords.first().toHex(' '), expected.toHex(' '));

        QCOMPARE(cell(1, 1), QString("Setting and checking"));
        QCOMPARE(cell(0, 1), QString("Working"));
        auto* bar = qobject_cast<QProgressBar*>(window->searchTable->cellWidget(1, 2));
        QVERIFY(bar);
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 100);
        QCOMPARE(bar->style()->objectName().toLower(), QString("fusion"));
        QVERIFY(!window->btnApply->isEnabled());
        QVERIFY(!window->btnSearch->isEnabled());
        // Holds for both modes. In the DHCP rows the entry was still disabled before the click on
        // Apply, so starting the change enables it again.
        QVERIFY(window->frameIPAddress->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() >= 10, 2000);

        // The form is locked to the running change.
        clickRow(0);
        // The click on row 0 must not load that device into the form: the name typed for the
        // running change is still there.
        QCOMPARE(window->EditDeviceName->text(), name);
    }

    // The name as the table shows it goes back as the bytes the camera sent;
    // another name is sent in Latin-1, or refused when it cannot be.
    void applyName_data()
    {
        // Null and empty differ in these columns: a null typed text means that the user leaves the
        // name alone, and a null sent value means that a refusal is expected.
        QTest::addColumn<QByteArray>("reported"); // the camera's bytes; empty: none known
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("typed");   // null: left as shown
        QTest::addColumn<QByteArray>("sent"); // null: refused
        QTest::addColumn<QString>("box");
        // "Salle-Été" in UTF-8, where each accented letter takes two bytes. Sent in Latin-1 it
        // would be two bytes shorter, so the comparison tells the encodings apart.
        const QByteArray utf8 = "Salle-\xc3\x89t\xc3\xa9";
        QTest::newRow("kept UTF-8") << utf8 << QString::fromUtf8(utf8) << QString() << utf8 << QString();
        // C9 and E9 followed by a plain letter or the end are no valid UTF-8, so the table shows
        // replacement characters. The original bytes cannot be won back from that text, hence the
        // record has to carry them.
        QTest::newRow("kept bytes that are not UTF-8")
            << QByteArray("Salle-\xc9t\xe9") << QString::fromUtf8("Salle-\xc9t\xe9") << QString()
            << QByteArray("Salle-\xc9t\xe9") << QString();
        // 16 letters of two bytes each fill the 32-byte field exactly. The limit counts bytes
        // here.
        QTest::newRow("kept, 32 bytes of UTF-8")
            << QByteArray("\xc3\xa9").repeated(16) << QString::fromUtf8(QByteArray("\xc3\xa9").repeated(16))
            << QString() << QByteArray("\xc3\xa9").repeated(16) << QString();
        // With no bytes on record, the untouched name goes out as the UTF-8 of what is shown: "ö"
        // as C3 B6 and not as the single byte F6.
        QTest::newRow("kept, no bytes known") << QByteArray() << QString::fromUtf8("K\xc3\xb6ln") << QString()
                                              << QByteArray("K\xc3\xb6ln") << QString();
        // Once edited, the name no longer belongs to the reported bytes and is encoded in Latin-1,
        // "é" as E9.
        QTest::newRow("typed Latin-1") << utf8 << QString::fromUtf8(utf8) << QString::fromUtf8("Caméra 2")
                                       << QByteArray("Cam\xe9ra 2") << QString();
        // The arrow U+2192 has no Latin-1 byte. Refusing is the expected answer, not sending a
        // substitute character.
        QTest::newRow("typed outside Latin-1")
            << utf8 << QString::fromUtf8(utf8) << QString::fromUtf8("Salle \u2192 Est") << QByteArray()
            << "The settings were not sent:\nThe device name holds a character the camera cannot take (only "
               "Latin-1 characters can be sent).";
        QTest::newRow("typed too long")
            << utf8 << QString::fromUtf8(utf8) << QString("N").repeated(33) << QByteArray()
            << "The settings were not sent:\nThe device name is longer than the camera takes (32 characters "
               "at "
               "most).";
    }
    void applyName()
    {
        QFETCH(QByteArray, reported);
        QFETCH(QString, shown);
        QFETCH(QString, typed);
        QFETCH(QByteArray, sent);
        QFETCH(QString, box);
        searchInfoPtr camera = record(0, shown, "BC200", "10.77.0.11", "00:11:22:33:44:0a", false,
                                      "255.255.255.0", "10.77.0.1", "8.8.8.8", "8.8.4.4");
        // Set before the rows are loaded, together with the shown text, as a search result would
        // bring both.
        camera->nameBytes = reported;
        loadRows({camera});
        clickRow(0);
        QCOMPARE(window->EditDeviceName->text(), shown);
        if (!typed.isNull())
            window->EditDeviceName->setText(typed);
        fillLogin("admin", "pass1234");
        QTest::mouseClick(window->btnApply, Qt::LeftButton);
        if (sent.isNull()) {
            QCOMPARE(boxes, (QList<QPair<QString, QString>>{{"Setting", box}}));
            QVERIFY(sentRecords.isEmpty());
            QCOMPARE(cell(0, 1), QString("Working"));
            return;
        }
        QVERIFY(boxes.isEmpty());
        QCOMPARE(sentRecords.size(), 1);
        // The name field starts at byte 74: 42 bytes of header, modes and addresses, then 32 zero
        // bytes. Only this field is compared; applySends() covers the whole record.
        QCOMPARE(sentRecords.first().mid(74, 32).toHex(' '),
                 (sent + QByteArray(32 - sent.size(), '\0')).toHex(' '));
    }

    // A refusal arrives while the bar is running. It must end the change, release the buttons and
    // remove the bar, and it must mark no other row.
    void refusalShowsUnauthorized()
    {
        loadRows(threeRows());
        clickRow(0);
        fillLogin("admin", "wrong");
        QTest::mouseClick(window->btnApply, Qt::LeftButton);
        auto* bar = qobject_cast<QProgressBar*>(window->searchTable->cellWidget(0, 2));
        QVERIFY(bar);
        // Gives the change a second to run, so that the refusal meets a bar that has moved but is
        // not full.
        QTest::qWait(1000);
        QCOMPARE(cell(0, 1), QString("Setting and checking"));
        QVERIFY(!window->btnSearch->isEnabled());
        const int before = bar->value();
        QVERIFY(before > 0 && before < 100);

        emit searchBackend.settingFailed(1);
        // The signal by itself changes nothing in the table; the window's timer picks it up. The
        // next line allows 300 ms for that.
        QCOMPARE(cell(0, 1), QString("Setting and checking")); // shown at the next tick
        QTRY_VERIFY_WITH_TIMEOUT(cell(0, 1) == "Unauthorized", 300);
        QVERIFY(window->btnApply->isEnabled());
        QVERIFY(window->btnSearch->isEnabled());
        QVERIFY(!window->searchTable->cellWidget(0, 2));
        QCOMPARE(column(1), QStringList({"Unauthorized", "Working", "Working"}));

        // The chain has ended: no new search follows.
        QTest::qWait(4500);
        // 1 s before the refusal and 4.5 s after it exceed the time after which a completed change
        // starts its search, so a search that was still pending would have been noted by now.
        QVERIFY(searchAddresses.isEmpty());
        QCOMPARE(window->searchTable->rowCount(), 3);
    }

    // After the follow-up search the written camera's row says how it answered,
    // and it is selected again with its settings in the form.
    void completedChangeSearchesAgain_data()
    {
        // The answers stand for what the follow-up search finds: the camera unchanged, the camera
        // at another address, or no such camera. The camera is in the last row in the first two
        // cases, and without it two plain rows remain.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("status");
        QTest::newRow("as written") << "same" << QStringList({"Working", "Working", "Applied"});
        QTest::newRow("another address") << "moved" << QStringList({"Working", "Working", "Not confirmed"});
        QTest::newRow("gone") << "gone" << QStringList({"Working", "Working"});
    }
    void completedChangeSearchesAgain()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, status);
        loadRows(threeRows());
        clickRow(0);
        fillLogin();
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(window->btnApply, Qt::LeftButton);
        // Nobody clicks Search here: the window starts the search itself when the change's
        // progress time is over.
        QTRY_VERIFY_WITH_TIMEOUT(!searchAddresses.isEmpty(), 8000);
        QVERIFY2(clock.elapsed() >= 4900, qPrintable(QString::number(clock.elapsed())));
        // The address of the adapter chosen in the drop-down, which happens to resemble the
        // camera's gateway but does not come from the form.
        QCOMPARE(searchAddresses, QStringList({"10.77.0.1"}));
        QCOMPARE(window->searchTable->rowCount(), 0);
        QVERIFY(!window->btnSearch->isEnabled());
        // The user ID stays for the next change; the password does not.
        QCOMPARE(window->EditUserID->text(), QString("admin"));
        QVERIFY(window->EditPassword->text().isEmpty());
        // A refusal after the progress time has no visible effect.
        emit searchBackend.settingFailed(1);
        // The search manager's order puts the written camera last.
        found = threeRows();
        // Reversed, the order is DX5, AC100, BC200, which moves CAM-A from row 0 to row 2. The
        // window has to recognize it by something other than its row.
        std::reverse(found.begin(), found.end());
        if (answer == "moved")
            found.last()->ip = "10.77.0.12";
        if (answer == "gone")
            found.removeLast();
        QTRY_VERIFY_WITH_TIMEOUT(window->btnSearch->isEnabled(), 8000);
        QCOMPARE(column(1), status);
        if (answer == "gone") {
            // With the written camera missing, no other device may be selected in its place.
            QCOMPARE(window->searchTable->currentRow(), -1);
            return;
        }
        QCOMPARE(window->searchTable->item(2, 1)->toolTip(), status.last());
        QCOMPARE(window->searchTable->currentRow(), 2);
        QCOMPARE(window->EditDeviceName->text(), QString("CAM-A"));
        QCOMPARE(ipText(window->frameIPAddress),
                 answer == "same" ? QString("10.77.0.11") : QString("10.77.0.12"));
        // The next ordinary search says nothing more of it.
        QTest::mouseClick(window->btnSearch, Qt::LeftButton);
        // The second search is the user's own, so the result of the change is forgotten and the
        // row reads "Working" again.
        QTRY_VERIFY_WITH_TIMEOUT(window->btnSearch->isEnabled(), 8000);
        QCOMPARE(column(1), QStringList({"Working", "Working", "Working"}));
    }

    // No adapter, or a search that found nothing: the empty table says so.
    void emptyTableTexts()
    {
        // Before the first search the table is empty as well, but says nothing, since nothing has
        // been looked for yet.
        TableHabits* habits = window->tableHabits();
        QVERIFY(!habits->isEmptyTextShown());
        QTest::mouseClick(window->btnSearch, Qt::LeftButton);
        QVERIFY(!habits->isEmptyTextShown()); // still searching
        QTRY_VERIFY_WITH_TIMEOUT(window->btnSearch->isEnabled(), 8000);
        QVERIFY(habits->isEmptyTextShown());
        QCOMPARE(habits->emptyText(), QString("No cameras found on this adapter"));
        auto* label = window->searchTable->viewport()->findChild<QLabel*>("emptyTableText");
        QVERIFY(label && label->isVisible());
        QCOMPARE(label->text(), habits->emptyText());
        // The label must lie wholly within the visible part of the table, or the text would be cut
        // off.
        QVERIFY(window->searchTable->viewport()->rect().contains(label->geometry()));

        loadRows(threeRows());
        QVERIFY(!habits->isEmptyTextShown());

        adapters.clear();
        found.clear();
        emit manager->emitNetInterfaceChanged();
        QTest::mouseClick(window->btnSearch, Qt::LeftButton);
        // Without an adapter the text is there as soon as the search starts, unlike above, where
        // the table waits for the result.
        QVERIFY(habits->isEmptyTextShown());
        QCOMPARE(habits->emptyText(), QString("No network adapter"));
        QTRY_VERIFY_WITH_TIMEOUT(window->btnSearch->isEnabled(), 8000);
        // The end of the search must not replace this reason with "No cameras found on this
        // adapter".
        QCOMPARE(habits->emptyText(), QString("No network adapter"));
        QVERIFY(habits->isEmptyTextShown());
    }

    // Tab leaves the table for the form; the arrow keys move in it.
    void tableKeyboard()
    {
        loadRows(threeRows());
        clickRow(0);
        // The arrow keys below need the focus in the table, and the click on the row has to bring
        // it there.
        QCOMPARE(QApplication::focusWidget(), window->searchTable);
        QTest::keyClick(window->searchTable, Qt::Key_Down);
        QCOMPARE(window->searchTable->currentRow(), 1);
        QCOMPARE(window->EditDeviceName->text(), QString("Zoom"));
        QTest::keyClick(window->searchTable, Qt::Key_Up);
        QCOMPARE(window->searchTable->currentRow(), 0);
        QCOMPARE(window->EditDeviceName->text(), QString("CAM-A"));

        QTest::keyClick(window->searchTable, Qt::Key_Tab);
        // An item view may use Tab to go from cell to cell. Here it has to leave the table, and
        // the current row must stay where it was.
        QVERIFY(QApplication::focusWidget() != window->searchTable);
        QCOMPARE(window->searchTable->currentRow(), 0);
        // From there on, Tab reaches the form and Shift+Tab comes back.
        QWidget* reached = nullptr;
        // Walks the tab chain until the user ID field has the focus. The limit of 40 steps turns a
        // chain that never gets there into a failure instead of an endless loop.
        for (int i = 0; i < 40 && !reached; ++i) {
            if (QApplication::focusWidget() == window->EditUserID)
                reached = QApplication::focusWidget();
            else
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(reached, window->EditUserID);
        bool back = false;
        for (int i = 0; i < 40 && !back; ++i) {
            // Shift+Tab arrives as its own key, Qt::Key_Backtab, so both key and modifier are
            // given.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            back = QApplication::focusWidget() == window->searchTable;
        }
        QVERIFY(back);
        // Shift+Tab out of it again, not to its previous cell.
        QTest::keyClick(window->searchTable, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(QApplication::focusWidget() != window->searchTable);
        QCOMPARE(window->searchTable->currentRow(), 0);
    }

    // A static address the camera could not use is refused with its reason; nothing is sent.
    void preWriteChecks_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<bool>("dhcp");
        QTest::addColumn<QString>("reason");
        QTest::newRow("gateway of another network")
            << "10.77.0.11"
            << "255.255.255.0"
            << "192.77.0.1" << false << "gateway: 192.77.0.1 is outside the network 10.77.0.0/255.255.255.0";
        // With this mask the last octet numbers the hosts: 255 is the broadcast address and 0, in
        // the next row, the network itself.
        QTest::newRow("broadcast address")
            << "10.77.0.255"
            << "255.255.255.0"
            << "10.77.0.1" << false << "ip: 10.77.0.255 is the broadcast address of 10.77.0.0/255.255.255.0";
        QTest::newRow("network address")
            << "10.77.0.0"
            << "255.255.255.0"
            << "10.77.0.1" << false << "ip: 10.77.0.0 is the network address of 10.77.0.0/255.255.255.0";
        QTest::newRow("mask with a hole")
            << "10.77.0.11"
            << "255.0.255.0"
            << "10.77.0.1" << false << "mask: 255.0.255.0 is not a contiguous subnet mask";
        // DHCP sends the shown addresses along, but the camera does not use them.
        QTest::newRow("dhcp is not judged") << "10.77.0.255"
                                            << "255.255.255.0"
                                            << "192.77.0.1" << true << QString();
    }
    void preWriteChecks()
    {
        QFETCH(QString, ip);
        QFETCH(QString, mask);
        QFETCH(QString, gateway);
        QFETCH(bool, dhcp);
        QFETCH(QString, reason);
        loadRows(threeRows());
        clickRow(0);
        fillLogin();
        // The form was filled from the first row, which passes the checks, and then these three
        // entries are overwritten, so a refusal comes from the values of the data row.
        window->frameIPAddress->setIP(IPCam_Utility_PC::octetsFromText(ip));
        window->frameMask->setIP(IPCam_Utility_PC::octetsFromText(mask));
        window->frameGateway->setIP(IPCam_Utility_PC::octetsFromText(gateway));
        if (dhcp)
            window->radioDHCP->click();
        QTest::mouseClick(window->btnApply, Qt::LeftButton);
        // An empty reason stands for a change that must go through, which is the DHCP row.
        if (reason.isEmpty()) {
            QCOMPARE(boxes.size(), 0);
            QCOMPARE(sentRecords.size(), 1);
            return;
        }
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].first, QString("Setting"));
        QCOMPARE(boxes[0].second, "The settings were not sent:\n" + reason);
        QCOMPARE(sentRecords.size(), 0);
        QCOMPARE(cell(0, 1), QString("Working"));
        QVERIFY(window->btnApply->isEnabled());
        QVERIFY(!window->searchTable->cellWidget(0, 2));
    }

    // Expects 23 stops: five address entries of four fields each, then user ID, password and
    // Apply. A static row is selected first, since Tab skips disabled widgets.
    void tabOrder()
    {
        loadRows(threeRows());
        clickRow(0); // static: the address entries are enabled
        QList<QWidget*> expected;
        for (IPCtrl* entry : {window->frameIPAddress, window->frameMask, window->frameGateway,
                              window->framePDNS, window->frameSDNS})
            for (int i = 0; i < 4; ++i)
                expected << entry->octetField(i);
        expected << window->EditUserID << window->EditPassword << window->btnApply;
        window->frameIPAddress->octetField(0)->setFocus(Qt::TabFocusReason);
        QList<QWidget*> visited{QApplication::focusWidget()};
        // Starts at 1 because the first field already has the focus and is in the list: 22 Tab
        // presses visit the other widgets.
        for (int i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget();
        }
        QCOMPARE(visited, expected);
    }

    // Enter in the password field applies; the focus then leaves the form, so a
    // Space cannot switch the camera to DHCP.
    void enterAppliesAndFocusLeavesTheForm()
    {
        loadRows(threeRows());
        clickRow(0);
        fillLogin();
        window->EditPassword->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window->EditPassword, Qt::Key_Return);
        QCOMPARE(sentRecords.size(), 1);
        // Apply disables its button, and the focus must not simply pass on to a neighbour in the
        // form. It is expected in the table, where Space does no harm.
        QCOMPARE(QApplication::focusWidget(), window->searchTable);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(window->radioStaticIP->isChecked());
        QCOMPARE(sentRecords.size(), 1);
        // While the change runs, Enter does not send it again.
        QTest::keyClick(window->EditPassword, Qt::Key_Return);
        // The key goes straight to the password field, although the focus is in the table, so it
        // is the running change that has to stop a second record.
        QCOMPARE(sentRecords.size(), 1);
    }

    // After a successful change the table keeps the user's sort; Status shows its whole text.
    void changeKeepsSortAndStatusTexts()
    {
        // Tells two kinds of search apart: the one that follows a change keeps the user's sort
        // order and user ID, the one the user starts drops both.
        loadRows(threeRows());
        clickHeader(4); // Device Name, ascending
        const QStringList sorted = column(4);
        QCOMPARE(sorted, QStringList({"CAM-A", "Zoom", "camera"}));
        clickRow(0);
        fillLogin();
        QTest::mouseClick(window->btnApply, Qt::LeftButton);
        QCOMPARE(window->searchTable->item(0, 1)->toolTip(), QString("Setting and checking"));
        QTRY_VERIFY_WITH_TIMEOUT(!searchAddresses.isEmpty(), 8000);
        found = threeRows(); // the search manager's order, not the user's
        // Reversed to camera, Zoom, CAM-A, which differs from the sorted order, so an unsorted
        // refill could not pass for a sorted one.
        std::reverse(found.begin(), found.end());
        QTRY_VERIFY_WITH_TIMEOUT(window->btnSearch->isEnabled(), 8000);
        QCOMPARE(column(4), sorted);
        QCOMPARE(window->EditUserID->text(), QString("admin"));
        // An ordinary search shows the search manager's order and forgets the user ID.
        QTest::mouseClick(window->btnSearch, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window->btnSearch->isEnabled(), 8000);
        QCOMPARE(column(4), QStringList({"camera", "Zoom", "CAM-A"}));
        QVERIFY(window->EditUserID->text().isEmpty());
        QCOMPARE(window->searchTable->item(0, 1)->toolTip(), QString("Working"));
    }

    // Lists what assistive software should announce for each control. The address entries and the
    // table carry no caption of their own, so their names have to be set explicitly.
    void accessibleNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("accessible");
        QTest::newRow("frameIPAddress") << "frameIPAddress"
                                        << "IP Address";
        QTest::newRow("frameMask") << "frameMask"
                                   << "Mask";
        QTest::newRow("frameGateway") << "frameGateway"
                                      << "Gateway";
        QTest::newRow("framePDNS") << "framePDNS"
                                   << "Primary DNS";
        QTest::newRow("frameSDNS") << "frameSDNS"
                                   << "Secondary DNS";
        QTest::newRow("searchTable") << "searchTable"
                                     << "Network devices";
        QTest::newRow("DeviceSelect") << "DeviceSelect"
                                      << "Network adapter";
        QTest::newRow("btnSearch") << "btnSearch"
                                   << "Search";
        QTest::newRow("btnApply") << "btnApply"
                                  << "Apply";
        QTest::newRow("btnAbout") << "btnAbout"
                                  << "About";
        QTest::newRow("radioDHCP") << "radioDHCP"
                                   << "DHCP";
        QTest::newRow("radioStaticIP") << "radioStaticIP"
                                       << "Static IP";
        QTest::newRow("EditUserID") << "EditUserID"
                                    << "User ID";
        QTest::newRow("EditPassword") << "EditPassword"
                                      << "Password";
    }
    void accessibleNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, accessible);
        auto* widget = window->findChild<QWidget*>(name);
        QVERIFY(widget);
        // What a screen reader is told (a drop-down tells its current entry on Linux, and its name apart).
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(iface);
        QCOMPARE(qobject_cast<QComboBox*>(widget) ? widget->accessibleName() : iface->text(QAccessible::Name),
                 accessible);
        // octetField() counts from 0, so index 2 is the third part. Each octet field has to be
        // told apart when it gets the focus by itself.
        if (auto* entry = qobject_cast<IPCtrl*>(widget))
            QCOMPARE(QAccessible::queryAccessibleInterface(entry->octetField(2))->text(QAccessible::Name),
                     accessible + ", part 3 of 4");
        if (name == "btnAbout")
            QCOMPARE(widget->toolTip(), QString("About"));
    }

    void aboutCentredEscCloses()
    {
        // In the screen's corner the centre of this 891 by 664 window leaves room for the dialog
        // around it, so centring is not disturbed by the screen's edge.
        window->move(0, 0);
        AboutDlg* about = window->aboutDialog();
        QVERIFY(!about->windowIcon().isNull());
        QVERIFY(!window->windowIcon().isNull());
        QTest::mouseClick(window->btnAbout, Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowExposed(about));
        const QPoint offset = about->frameGeometry().center() - window->frameGeometry().center();
        // Two pixels are allowed, as halving odd widths and heights rounds the centres.
        QVERIFY2(qAbs(offset.x()) <= 2 && qAbs(offset.y()) <= 2,
                 qPrintable(QString("%1,%2").arg(offset.x()).arg(offset.y())));
        QVERIFY(about->screen()->availableGeometry().contains(about->frameGeometry()));
        QApplication::setActiveWindow(about);
        QTest::keyClick(about, Qt::Key_Escape);
        QVERIFY(about->isHidden());
        // Shown again where the user left it.
        about->move(about->pos() + QPoint(-30, -20));
        // The position is read back after the move and not computed, so the comparison holds even
        // if the window system adjusted it.
        const QPoint moved = about->pos();
        QTest::mouseClick(window->btnAbout, Qt::LeftButton);
        QVERIFY(about->isVisible());
        QCOMPARE(about->pos(), moved);
        about->hide();
    }

    void keysAndClose()
    {
        // The shortcut is Ctrl+W exactly; with Shift added the window must stay open.
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(window->isVisible());
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(!window->isVisible());
        // No tray here: Ctrl+W does what the close button does, and ends the program in order.
        QCOMPARE(quits, 1);
        quits = 0;

        // Brought back the way a second start does: the show routine turns polling on.
        NetworkInterfaceMonitor* monitor = NetworkInterfaceMonitor::acquireNetworkInterfaceMonitor();
        // A hidden window has no use for adapter changes, so polling stops with it. This test
        // holds its own reference to the monitor, given back at the end.
        QVERIFY(!monitor->isMonitoring());
        window->reopen();
        QVERIFY(window->isVisible());
        QVERIFY(monitor->isMonitoring());
        // Has to exist before close() is called, or the signal it is meant to rule out could be
        // missed.
        QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
        QCOMPARE(quits, 0);
        QVERIFY(!window->close());       // refused: the window only hides
        QCOMPARE(lastClosed.count(), 0); // so Qt does not end the application
        QVERIFY(!window->isVisible());
        QVERIFY(!monitor->isMonitoring());
        // Here there is no tray to bring it back: closing ends the program in order.
        QCOMPARE(quits, 1);
        NetworkInterfaceMonitor::release();
    }

    // Started hidden, the window builds its form at its first show, with the
    // adapters of that moment, and looks exactly as one built at once.
    void formBuiltOnFirstShow()
    {
        // Picture of the window that init() built at once and activated. The late-built one is
        // activated too before it is compared, since focus and activation change how widgets are
        // drawn.
        const QImage built = window->grab().toImage();
        delete window;
        window = new Camlinq(&searchBackend, ui, Clock::system(), nullptr, Camlinq::FormBuild::OnFirstShow);
        window->setHideMode(true);
        QVERIFY(!window->isFormBuilt());
        QVERIFY(!window->findChild<QTableWidget*>());
        // Added while the window has no form yet. The change must not cause the form to be built,
        // and the first show must still pick up the third adapter.
        adapters << netCardInfoPtr(new netCardInfo{"USB: usb0", "10.88.0.1"});
        emit manager->emitNetInterfaceChanged();
        QVERIFY(!window->isFormBuilt());

        window->show();
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QVERIFY(window->isFormBuilt());
        QCOMPARE(window->DeviceSelect->count(), 3);
        QCOMPARE(window->DeviceSelect->currentText(), QString("Ethernet: veth0"));
        // The third adapter does not disturb the comparison, because the closed drop-down shows
        // the first one in both pictures.
        QCOMPARE(window->grab().toImage(), built);

        // The connections are made along with the form, so About and Search are tried once to show
        // that a form built late also works.
        QTest::mouseClick(window->btnAbout, Qt::LeftButton);
        QTRY_VERIFY(window->aboutDialog()->isVisible());
        window->aboutDialog()->hide();
        QTest::mouseClick(window->btnSearch, Qt::LeftButton);
        QCOMPARE(searchAddresses, QStringList({"10.77.0.1"}));
    }

    void adapterReload()
    {
        window->DeviceSelect->showPopup();
        QTRY_VERIFY(window->DeviceSelect->view()->isVisible());
        QWidget* popup = window->DeviceSelect->view()->window();
        // Measured before the change as the yardstick: a popup that merely stayed open would keep
        // this height with three entries.
        const int twoItemsHeight = popup->height();
        adapters << netCardInfoPtr(new netCardInfo{"USB: usb0", "10.88.0.1"});
        emit manager->emitNetInterfaceChanged();
        QTRY_VERIFY(window->DeviceSelect->view()->isVisible());
        // Opened again, so it is sized for the new list.
        QTRY_VERIFY(popup->height() > twoItemsHeight);
        QCOMPARE(window->DeviceSelect->count(), 3);
        QCOMPARE(window->DeviceSelect->itemText(2), QString("USB: usb0"));
        QCOMPARE(window->DeviceSelect->currentIndex(), 0);
        QCOMPARE(window->DeviceSelect->view()->model()->rowCount(), 3);

        // A closed drop-down stays closed.
        window->DeviceSelect->hidePopup();
        QTRY_VERIFY(!window->DeviceSelect->view()->isVisible());
        adapters.removeFirst();
        emit manager->emitNetInterfaceChanged();
        QCOMPARE(window->DeviceSelect->itemText(0), QString("Wi-Fi: wlan0"));
        // Gives a reopening that is queued for later time to happen, so that its absence means
        // something.
        QTest::qWait(50);
        QVERIFY(!window->DeviceSelect->view()->isVisible());

        // The search takes the chosen adapter's address.
        window->DeviceSelect->setCurrentIndex(1);
        QTest::mouseClick(window->btnSearch, Qt::LeftButton);
        // After the first adapter was removed, the list is wlan0 and usb0, so index 1 stands for
        // usb0 at 10.88.0.1.
        QCOMPARE(searchAddresses, QStringList({"10.88.0.1"}));
    }

    // The page's list request rescans the host's addresses and finds an
    // adapter gone: the window hears of it then, once, and not from the next poll again.
    void refreshReportsAdapterChange()
    {
        QList<QHostAddress> addresses{QHostAddress("10.77.0.1"), QHostAddress("192.168.1.20")};
        // The source refers to the local list, so removing an address below is seen at the next
        // rescan without setting the source again.
        hostAddresses().set([&addresses] { return addresses; });
        // Runs also when a check fails and leaves the function early. Guards act in reverse order
        // of their creation and before the local list is destroyed, so the source does not outlive
        // the list it refers to.
        auto restore = qScopeGuard([] { hostAddresses().set({}); });
        NetworkInterfaceMonitor* monitor = NetworkInterfaceMonitor::acquireNetworkInterfaceMonitor();
        auto release = qScopeGuard([] { NetworkInterfaceMonitor::release(); });
        // Brings the manager to the two test addresses before the spy is created. Otherwise the
        // move from the earlier set would be counted as a change.
        QVERIFY(manager->setCurNetInterface()); // the starting set, reported or not
        QCOMPARE(window->DeviceSelect->count(), 2);

        QSignalSpy changes(manager, &SearchManager::emitNetInterfaceChanged);
        // The host's addresses and the adapter list are separate sources in this fixture: the
        // first makes the rescan notice a change, the second is what the window then reads.
        addresses.removeLast();
        adapters.removeLast();
        window->webBridge()->handlePageText(
            R"({"cmd_type":"Control","payload":{"name":"UpdateDeviceList"}})");
        QCOMPARE(changes.count(), 1);
        QCOMPARE(window->DeviceSelect->count(), 1);
        QCOMPARE(window->DeviceSelect->itemText(0), QString("Ethernet: veth0"));
        // Runs one poll by hand. The rescan already took the smaller set as the known one, so the
        // poll finds no difference and the count stays at 1.
        monitor->networkInterfaceMonitorFunc();
        QCOMPARE(changes.count(), 1);
    }
};

// Creates the QApplication that widgets need and runs the slots. As the class is declared in a
// .cpp, its moc output has to be included below.
QTEST_MAIN(TestCamlinq)
#include "tst_camlinq.moc"
