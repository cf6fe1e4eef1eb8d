// The window and a page on its web bridge at once, against simulated cameras:
// the camera a settings change writes is the one its row shows, whenever the
// page's list arrives, and each power request gets one answer. Lab only.
#include "../web/webchannelclient.h"

#include "camlinq.h"
#include "tests/common/uihooks.h"

#include "search/searchmanager.h"
#include "tests/common/labrecord.h"
#include "utility/ipcam_utility_pc.h"
#include "web/webconnectiongate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QJsonObject>
#include <QWebSocketServer>
#include <QtTest>

namespace
{
// The tests expect this address in column 7 of Alpha's row and in the "mac" field of each settings
// write, so it ties the row on screen to the camera written to.
const QString alphaMac = "00:1a:2b:00:00:33";

// params is raw JSON text spliced in after the name, so it must already be a valid value. Left
// empty, the "params" key is dropped too:
// {"cmd_type":"Control","payload":{"name":"UpdateDeviceList"}}.
QString controlText(const QString& name, const QString& params = QString())
{
    return QString(R"({"cmd_type":"Control","payload":{"name":"%1"%2}})")
        .arg(name, params.isEmpty() ? QString() : ",\"params\":" + params);
}

// Answers are compared as whole strings, so key order and the absence of spaces here are part of
// what is tested.
QString reply(const QString& type, const QString& name, const QString& params)
{
    return QString(R"({"cmd_type":"%1","payload":{"name":"%2","params":%3,"result":"Success"}})")
        .arg(type, name, params);
}
} // namespace

// The slots run in the order declared and share one window, one page and the cameras' state: a
// later test starts from the list and addresses an earlier one left behind.
class TestWindowPageLab : public QObject
{
    Q_OBJECT

    // Answers the window's boxes and calls in place of the desktop.
    UiHooks ui;

private:
    Camlinq* window = nullptr;
    WebChannelClient* page = nullptr;
    // Filled by the onInformation hook and never cleared, so a check that it is empty covers every
    // box since the window was built.
    QStringList boxes;

    QString cell(int row, int column) const
    {
        QTableWidgetItem* item = window->searchTable->item(row, column);
        return item ? item->text() : QString();
    }

    // Gives -1 when no row has the name; cell() then finds no item and returns an empty string, so
    // a missing camera fails the comparison instead of crashing.
    int rowNamed(const QString& name) const
    {
        for (int row = 0; row < window->searchTable->rowCount(); ++row) {
            if (cell(row, 4) == name)
                return row;
        }
        return -1;
    }

    QStringList names() const
    {
        QStringList list;
        for (int row = 0; row < window->searchTable->rowCount(); ++row)
            list << cell(row, 4);
        return list;
    }

    void selectRow(int row)
    {
        QAbstractItemView* table = window->searchTable;
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(row, 4)).center());
    }

    // Clicks the middle of the section, away from the edges where a press would start a resize. A
    // section at 200 that is 80 wide is clicked at x = 240.
    void clickHeader(int section)
    {
        QHeaderView* header = window->searchTable->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    // Relies on findChildren returning the line edits in octet order, since their texts are joined
    // just as they come.
    static QString ipText(IPCtrl* entry)
    {
        QStringList parts;
        for (QLineEdit* field : entry->findChildren<QLineEdit*>())
            parts << field->text();
        return parts.join('.');
    }

    // The Search button's whole cycle.
    void search()
    {
        QTest::mouseClick(window->btnSearch, Qt::LeftButton);
        QVERIFY(!window->btnSearch->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(window->btnSearch->isEnabled(), 9000);
    }

    // Sorted by name, ascending: the reverse of the order the cameras answer in.
    void sortByName()
    {
        // The first click may sort either way, depending on the sort left by an earlier run. If
        // Alpha is not on top after it, a second click on the same section reverses the order.
        clickHeader(4);
        if (cell(0, 4) != "Alpha")
            clickHeader(4);
        QCOMPARE(names(), QStringList({"Alpha", "Mike", "Zulu"}));
    }

    // The page's device list, 6 s after it asked.
    void pageGetsList()
    {
        page->call(controlText("UpdateDeviceList"));
        const QString list = page->nextText(8000);
        QVERIFY2(list.startsWith(R"({"cmd_type":"Control","payload":{"name":"UpdateDeviceList")"),
                 qPrintable(list));
        QVERIFY(list.contains("Zulu") && list.contains("Mike") && list.contains("Alpha"));
    }

    // Returns every matching record so far, so a caller notes the size first and looks only at
    // what comes after.
    QList<QJsonObject> settingsWrites() const
    {
        return labRecord(
            [](const QJsonObject& o) { return o["event"] == "recv" && o["kind"] == "settings"; });
    }

    // Exactly one answer to a request, and no late second one.
    QString onlyAnswer(int timeoutMs)
    {
        // The wait keeps the event loop running, so a late duplicate lands in texts. It is then
        // joined to the first answer, which makes the caller's comparison fail and print both.
        const QString first = page->nextText(timeoutMs);
        QTest::qWait(1500);
        if (!page->texts.isEmpty())
            return first + " and then " + page->texts.join(" and ");
        return first;
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariable("CAMLINQ_LAB") != "1")
            QSKIP("runs only inside the network lab (tests/lab/lab.sh)");
        ui.onInformation = [this](const QString& title, const QString& text) {
            boxes << title + ": " + text;
        };
        ui.onOpenUrl = [](const QUrl&) { return false; };
        window = new Camlinq(ui);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The window lists the adapters in the search manager's order.
        const netCardInfoList adapters = SearchManager::acquireSearchManager()->queryNetCardList();
        // The position in this list doubles as the drop-down index. It stays -1 without a match,
        // and the check below stops the test before that value could clear the selection.
        int lab = -1;
        for (int i = 0; i < adapters.size(); ++i) {
            if (adapters[i]->ipAddress == "10.77.0.1")
                lab = i;
        }
        QVERIFY2(lab >= 0, "no lab adapter 10.77.0.1");
        window->DeviceSelect->setCurrentIndex(lab);
        QVERIFY(window->webServer());
        page = new WebChannelClient("http://127.0.0.1:8000");
        QVERIFY(page->open(QUrl(QString("ws://127.0.0.1:%1").arg(window->webListener()->serverPort()))));
    }

    // Also runs after initTestCase has skipped, when both pointers are still null and delete does
    // nothing. The page goes first, while the window that holds its server still exists.
    void cleanupTestCase()
    {
        delete page;
        delete window;
    }

    // Models as received, their control characters shown as symbols.
    void everyCameraListed()
    {
        search();
        QCOMPARE(window->searchTable->rowCount(), 3);
        // U+2409 is Unicode's picture for the tab character, 0x2400 + 0x09; U+FFFD in the next
        // check is the replacement character.
        QCOMPARE(cell(rowNamed("Zulu"), 3), QString("Camera") + QChar(0x2409));
        QCOMPARE(cell(rowNamed("Mike"), 3), QString("Cam") + QChar(0xFFFD) + "ra");
        QCOMPARE(cell(rowNamed("Alpha"), 3), QString("CL-200"));
    }

    // The table sorted, a row selected, the page's list arriving before or
    // after the selection: form, row and write all name the same camera.
    void applyWritesTheSelectedCamera_data()
    {
        // Each row needs its own address: Alpha keeps the one from the row before, so repeating it
        // would let the final check pass without any change.
        QTest::addColumn<bool>("selectFirst");
        QTest::addColumn<QString>("newIp");
        QTest::newRow("page's list, then the selection") << false << "10.77.0.41";
        QTest::newRow("the selection, then the page's list") << true << "10.77.0.42";
    }
    void applyWritesTheSelectedCamera()
    {
        QFETCH(bool, selectFirst);
        QFETCH(QString, newIp);
        // Normally the list is still there from the previous test or row; this search covers
        // running the test on its own.
        if (window->searchTable->rowCount() != 3)
            search();
        sortByName();
        if (selectFirst) {
            selectRow(0);
            QCOMPARE(window->EditDeviceName->text(), QString("Alpha"));
        }
        pageGetsList();
        QCOMPARE(names(), QStringList({"Alpha", "Mike", "Zulu"}));
        if (!selectFirst)
            selectRow(0);
        // Asks for the current row instead of assuming 0, so a selection moved by the arriving
        // list is caught.
        QCOMPARE(cell(window->searchTable->currentRow(), 4), QString("Alpha"));
        QCOMPARE(cell(window->searchTable->currentRow(), 7), alphaMac);
        QCOMPARE(window->EditDeviceName->text(), QString("Alpha"));
        const QString oldIp = cell(0, 6);
        QCOMPARE(ipText(window->frameIPAddress), oldIp);

        // Counted before the click: with 2 records already there, mid(2) below leaves only the
        // writes this Apply caused.
        const int before = settingsWrites().size();
        window->frameIPAddress->setIP(IPCam_Utility_PC::octetsFromText(newIp));
        window->EditUserID->setText("admin");
        window->EditPassword->setText("admin");
        QTest::mouseClick(window->btnApply, Qt::LeftButton);
        // Checked with no wait, so the click handler itself must set this status before it
        // returns.
        QCOMPARE(cell(0, 1), QString("Setting and checking"));
        QTRY_VERIFY_WITH_TIMEOUT(settingsWrites().size() > before, 3000);
        const QList<QJsonObject> writes = settingsWrites().mid(before);
        // One Apply may leave several records, and each of them has to name Alpha and carry the
        // new address.
        for (const QJsonObject& write : writes) {
            const QJsonObject fields = write["fields"].toObject();
            QCOMPARE(fields["mac"].toString(), alphaMac);
            QCOMPARE(fields["device_name"].toString(), QString("Alpha"));
            QCOMPARE(fields["ip"].toString(), newIp);
            QCOMPARE(write["action"].toString(), QString("applied"));
        }

        // The search that follows shows every camera once, Alpha moved.
        QTRY_VERIFY_WITH_TIMEOUT(window->searchTable->rowCount() == 0, 7000);
        // Only meaningful after the table was seen empty: that marks the new search as begun, so
        // the old rows cannot be mistaken for its result.
        QTRY_VERIFY_WITH_TIMEOUT(window->btnSearch->isEnabled(), 9000);
        QStringList found = names();
        found.sort();
        QCOMPARE(found, QStringList({"Alpha", "Mike", "Zulu"}));
        QCOMPARE(cell(rowNamed("Alpha"), 6), newIp);
        QVERIFY(boxes.isEmpty());
    }

    // One answer per request, though it goes out on every bound socket and
    // the camera answers each copy.
    void oneAnswerPerPowerRequest_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("answer");
        QTest::newRow("Status") << R"({"cmd_type":"Message","payload":{"name":"Status"}})"
                                << reply("Message", "Status", R"({"Status":"Visca_Bind_Success"})");
        // Asking for power on, "Status":"1", from a camera already on is answered with an
        // ErrorMsg, while the one in standby reports a completed command.
        QTest::newRow("SetPower, camera on")
            << controlText("SetPower", R"({"Ip":"10.77.0.31","Mac":"00:1a:2b:00:00:31","Status":"1"})")
            << reply("Message", "ErrorMsg", R"({"Msg":"WOL_Power_Already_On"})");
        QTest::newRow("SetPower, camera in standby")
            << controlText("SetPower", R"({"Ip":"10.77.0.32","Mac":"00:1a:2b:00:00:32","Status":"1"})")
            << reply("Message", "Status", R"({"Status":"Visca_Send_Cmd_Completed"})");
    }
    void oneAnswerPerPowerRequest()
    {
        QFETCH(QString, request);
        QFETCH(QString, answer);
        // A text left from an earlier exchange would otherwise be taken as the answer to this
        // request.
        page->texts.clear();
        page->call(request);
        QCOMPARE(onlyAnswer(5000), answer);
    }
};

QTEST_MAIN(TestWindowPageLab)
#include "tst_window_page_lab.moc"
