// The window against simulated cameras; runs only inside the network lab.
#include "autoserialfilelogger.h"
#include "camlinq.h"
#include "logsystem.h"
#include "tests/common/uihooks.h"

#include "search/searchmanager.h"
#include "tests/common/labrecord.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QtTest>

// Drives the real window through simulated mouse clicks and checks what it shows against the
// simulator's own record of packets received. The slots form one story and depend on their
// declared order: the first search fills the table, the next slot moves a camera, the third is
// refused by another, and the last two look for credentials in what those steps left on disk. The
// window, logger and log folder are shared by the whole run. A slot run alone finds an empty table
// or log and fails.
class TestCamlinqLab : public QObject
{
    Q_OBJECT

    // Answers the window's boxes and calls in place of the desktop.
    UiHooks ui;

private:
    Camlinq* window = nullptr;
    // Owned by this class: LogSystem is detached from it before it is deleted in cleanupTestCase.
    AutoSerialFileLogger* logger = nullptr;
    QTemporaryDir logDir;
    // Filled by the information hook and never cleared, so an isEmpty() check covers everything
    // since the window was built, not just the current slot.
    QStringList boxes;
    // Number of settings packets on record after the accepted change. The refused change skips
    // that many, because the record keeps growing over the run.
    int appliedWrites = 0;

    // A missing item reads as an empty string, so a wrong row or column shows up as a failed
    // comparison and not as a null access.
    QString cell(int row, int column) const
    {
        QTableWidgetItem* item = window->searchTable->item(row, column);
        return item ? item->text() : QString();
    }

    // Row texts of columns 3..8 by MAC, and how often each MAC is listed.
    QMap<QString, QStringList> rowsByMac(QMap<QString, int>* counts = nullptr) const
    {
        // A MAC listed twice keeps only the texts of its last row here; the optional counts are
        // what reveal the duplicate.
        QMap<QString, QStringList> rows;
        for (int row = 0; row < window->searchTable->rowCount(); ++row) {
            QStringList texts;
            for (int c = 3; c <= 8; ++c)
                texts << cell(row, c);
            rows[cell(row, 7)] = texts;
            if (counts)
                ++(*counts)[cell(row, 7)];
        }
        return rows;
    }

    int rowOf(const QString& mac) const
    {
        for (int row = 0; row < window->searchTable->rowCount(); ++row) {
            if (cell(row, 7) == mac)
                return row;
        }
        return -1;
    }

    void selectRow(int row)
    {
        QAbstractItemView* table = window->searchTable;
        // visualRect gives viewport coordinates, so the click has to go to the viewport and not to
        // the table widget itself.
        const QRect rect = table->visualRect(table->model()->index(row, 4));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // A full search from the Search button: disabled for the whole progress time.
    void search()
    {
        // Started before the click, so the measured time can't come out shorter than the search
        // itself.
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(window->btnSearch, Qt::LeftButton);
        QVERIFY(!window->btnSearch->isEnabled());
        QVERIFY(!window->btnApply->isEnabled());
        QCOMPARE(window->searchTable->rowCount(), 0);
        waitForSearchEnd(clock);
    }

    // Brackets the end of a search: at 4.5 s the button must still be disabled and the table
    // empty, and the button may come back only from 4.9 s on. Rows showing up early fail as well
    // as a search that ends too soon. The clock must have been started by the caller near the
    // start of the search.
    void waitForSearchEnd(const QElapsedTimer& clock)
    {
        QTRY_VERIFY_WITH_TIMEOUT(clock.elapsed() >= 4500, 30000);
        QVERIFY(!window->btnSearch->isEnabled());
        QCOMPARE(window->searchTable->rowCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(window->btnSearch->isEnabled(), 30000);
        QVERIFY2(clock.elapsed() >= 4900, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(window->btnApply->isEnabled());
    }

    // Returns every settings packet recorded so far, in order, including those of earlier slots.
    QList<QJsonObject> settingsWrites() const
    {
        QList<QJsonObject> writes;
        for (const QJsonObject& line : labRecord()) {
            // The other segment's simulator sees the broadcasts too, but has no such camera.
            if (line["event"] == "recv" && line["kind"] == "settings" && line["action"] != "no-camera")
                writes << line;
        }
        return writes;
    }

    // Joins the line edits in the order findChildren returns them, so the result is a readable
    // address only while that order is the order of the octets.
    static QString ipText(IPCtrl* entry)
    {
        QStringList parts;
        for (QLineEdit* field : entry->findChildren<QLineEdit*>())
            parts << field->text();
        return parts.join('.');
    }

private slots:
    // A skip or failure here keeps the other slots from running, but cleanupTestCase still runs,
    // so it has to cope with a null window and logger.
    void initTestCase()
    {
        if (qEnvironmentVariable("CAMLINQ_LAB") != "1")
            QSKIP("runs only inside the network lab (tests/lab/lab.sh)");
        QVERIFY(logDir.isValid());
        // Every level, so a secret in any line would show.
        logger = new AutoSerialFileLogger(logDir.path() + "/OrluCamlinq-YYMMDD-999.log");
        // Logging starts before the window is built, so lines written by its constructor are
        // captured too.
        LogSystem* logSystem = LogSystem::getSysLogSystem();
        logSystem->setLogLevel(LogSystem::DETAIL_MSG);
        logSystem->setLogger(logger);
        logSystem->startLog();

        // Set before the window receives the hooks, so a box raised during construction is
        // recorded as well.
        ui.onInformation = [this](const QString& title, const QString& text) {
            boxes << title + ": " + text;
        };
        ui.onOpenUrl = [](const QUrl&) { return false; };

        window = new Camlinq(ui);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        // The window lists the adapters in the search manager's order.
        const netCardInfoList adapters = SearchManager::acquireSearchManager()->queryNetCardList();
        // The position in the adapter list is used as the combo box index below. That holds only
        // while both have the same entries in the same order, which is why the counts are compared
        // first.
        int index = -1;
        for (int i = 0; i < adapters.size(); ++i) {
            if (adapters[i]->ipAddress == "10.77.0.1")
                index = i;
        }
        QVERIFY2(index >= 0, "no lab adapter 10.77.0.1");
        QCOMPARE(window->DeviceSelect->count(), adapters.size());
        window->DeviceSelect->setCurrentIndex(index);
    }

    void cleanupTestCase()
    {
        // The window goes first, while the logger still exists for anything its destructor logs.
        // Logging is then stopped and detached before the logger is deleted.
        delete window;
        window = nullptr;
        if (logger) {
            LogSystem::getSysLogSystem()->stopLog();
            LogSystem::getSysLogSystem()->setLogger(nullptr);
            delete logger;
        }
    }

    void searchListsCameras()
    {
        search();
        QMap<QString, int> counts;
        const QMap<QString, QStringList> rows = rowsByMac(&counts);
        // QMap returns its keys sorted, so this doesn't depend on the table's row order. An extra
        // MAC fails it just as a missing one does.
        QCOMPARE(rows.keys(), QStringList({"00:1a:2b:00:00:21", "00:1a:2b:00:00:22", "00:1a:2b:00:00:25"}));
        for (int n : counts)
            QCOMPARE(n, 1);
        QCOMPARE(rows["00:1a:2b:00:00:21"], QStringList({"CL-200", "Lobby", "2.1.7", "10.77.0.21",
                                                         "00:1a:2b:00:00:21", "2001:db8:77::21"}));
        QCOMPARE(rows["00:1a:2b:00:00:22"], QStringList({"CL-300X", "Hall", "3.0.0.12", "10.77.0.22",
                                                         "00:1a:2b:00:00:22", "2001:db8:77::22"}));
        QCOMPARE(rows["00:1a:2b:00:00:25"], QStringList({"CL-200", "Gate", "2.1.7", "10.77.0.25",
                                                         "00:1a:2b:00:00:25", "2001:db8:77::25"}));
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(cell(row, 0), QString::number(row + 1));
            QCOMPARE(cell(row, 1), QString("Working"));
        }

        // Selecting a row must load that camera's settings into the form. The first camera has a
        // static address; the second uses DHCP, which must disable the address field.
        selectRow(rowOf("00:1a:2b:00:00:21"));
        QCOMPARE(window->EditDeviceName->text(), QString("Lobby"));
        QVERIFY(window->radioStaticIP->isChecked());
        QCOMPARE(ipText(window->frameIPAddress), QString("10.77.0.21"));
        QCOMPARE(ipText(window->frameMask), QString("255.255.255.0"));
        QCOMPARE(ipText(window->frameGateway), QString("10.77.0.1"));
        QCOMPARE(ipText(window->framePDNS), QString("10.77.0.1"));
        QCOMPARE(ipText(window->frameSDNS), QString("9.9.9.9"));
        selectRow(rowOf("00:1a:2b:00:00:22"));
        QVERIFY(window->radioDHCP->isChecked());
        QVERIFY(!window->frameIPAddress->isEnabled());

        // A picture of the window after a search, for the docs: run in the lab
        // with CAMLINQ_SCREENSHOT=<png>.
        const QString screenshot = qEnvironmentVariable("CAMLINQ_SCREENSHOT");
        if (!screenshot.isEmpty()) {
            selectRow(0);
            QVERIFY(window->grab().save(screenshot));
        }
    }

    // Works on the rows left by the previous slot. The camera keeps its new address for the rest
    // of the run, so later slots must find it by MAC.
    void staticAddressMovesCamera()
    {
        const int row = rowOf("00:1a:2b:00:00:21");
        QVERIFY(row >= 0);
        selectRow(row);
        QCOMPARE(window->EditDeviceName->text(), QString("Lobby"));
        // Only the address, mask and credentials are entered. Gateway, DNS and name come from the
        // row selection, and the checks on the recorded fields show that they are sent along
        // unchanged.
        window->frameIPAddress->setIP({10, 77, 0, 77});
        window->frameMask->setIP({255, 255, 255, 0});
        window->EditUserID->setText("lobby-op");
        window->EditPassword->setText("L0bby-pass");

        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(window->btnApply, Qt::LeftButton);
        QCOMPARE(cell(row, 1), QString("Setting and checking"));
        // The window may delete the bar while the wait below runs the event loop; QPointer then
        // turns null and doesn't dangle.
        QPointer<QProgressBar> bar = qobject_cast<QProgressBar*>(window->searchTable->cellWidget(row, 2));
        QVERIFY(bar);
        // Also ends when the bar disappears, so a change that finishes early fails at once on the
        // next line, with the row's status and the elapsed time.
        QTRY_VERIFY_WITH_TIMEOUT(!bar || bar->value() >= 20, 15000);
        QVERIFY2(bar, qPrintable(cell(row, 1) + " after " + QString::number(clock.elapsed()) + " ms"));
        QCOMPARE(cell(row, 1), QString("Setting and checking"));

        // One copy per bound socket.
        const QList<QJsonObject> writes = settingsWrites();
        QVERIFY(!writes.isEmpty());
        appliedWrites = writes.size();
        for (const QJsonObject& write : writes) {
            QCOMPARE(write["camera"].toString(), QString("00:1a:2b:00:00:21"));
            QCOMPARE(write["action"].toString(), QString("applied"));
        }
        const QJsonObject fields = writes[0]["fields"].toObject();
        QCOMPARE(fields["mac"].toString(), QString("00:1a:2b:00:00:21"));
        QCOMPARE(fields["ip"].toString(), QString("10.77.0.77"));
        QCOMPARE(fields["mask"].toString(), QString("255.255.255.0"));
        QCOMPARE(fields["gateway"].toString(), QString("10.77.0.1"));
        QCOMPARE(fields["dns2"].toString(), QString("9.9.9.9"));
        QCOMPARE(fields["dhcp"].toBool(), false);
        QCOMPARE(fields["device_name"].toString(), QString("Lobby"));

        // After the progress time the window searches again by itself.
        QTRY_VERIFY_WITH_TIMEOUT(window->searchTable->rowCount() == 0, 30000);
        QVERIFY(clock.elapsed() >= 4900);
        QVERIFY(!window->btnSearch->isEnabled());
        // Starts when the emptied table is noticed, slightly after the search began, so it reads a
        // little short of the true duration.
        QElapsedTimer second;
        second.start();
        waitForSearchEnd(second);

        const QMap<QString, QStringList> rows = rowsByMac();
        // Still three cameras: the same MAC now carries the new address, with no entry added for
        // the move.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows["00:1a:2b:00:00:21"], QStringList({"CL-200", "Lobby", "2.1.7", "10.77.0.77",
                                                         "00:1a:2b:00:00:21", "2001:db8:77::21"}));
        QVERIFY(boxes.isEmpty());
    }

    void wrongPasswordIsUnauthorized()
    {
        const int row = rowOf("00:1a:2b:00:00:25");
        QVERIFY(row >= 0);
        selectRow(row);
        window->EditUserID->setText("operator");
        window->EditPassword->setText("not-the-password");
        QTest::mouseClick(window->btnApply, Qt::LeftButton);
        QCOMPARE(cell(row, 1), QString("Setting and checking"));
        QVERIFY(qobject_cast<QProgressBar*>(window->searchTable->cellWidget(row, 2)));
        QVERIFY(!window->btnApply->isEnabled());
        QVERIFY(!window->btnSearch->isEnabled());

        // The camera answers at once; the row shows it at the next tick.
        QTRY_VERIFY_WITH_TIMEOUT(cell(row, 1) == "Unauthorized", 10000);
        QVERIFY(window->btnApply->isEnabled());
        QVERIFY(window->btnSearch->isEnabled());
        QVERIFY(!window->searchTable->cellWidget(row, 2));
        QVERIFY(boxes.isEmpty());

        // The search after the last write opened fresh sockets; every copy is refused.
        const QList<QJsonObject> writes = settingsWrites().mid(appliedWrites);
        QVERIFY(!writes.isEmpty());
        for (const QJsonObject& write : writes) {
            QCOMPARE(write["camera"].toString(), QString("00:1a:2b:00:00:25"));
            QCOMPARE(write["action"].toString(), QString("refused"));
            QCOMPARE(write["auth"].toString(), QString("wrong-password"));
        }

        // Refused: no new search follows.
        QTest::qWait(5500);
        QCOMPARE(window->searchTable->rowCount(), 3);
        QCOMPARE(cell(row, 1), QString("Unauthorized"));
    }

    void logKeepsSecrets()
    {
        QString text;
        for (const QFileInfo& file : QDir(logDir.path()).entryInfoList(QDir::Files)) {
            QFile f(file.absoluteFilePath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            text += QString::fromLatin1(f.readAll());
        }
        // These two lines must be present first; otherwise an empty log would pass the search for
        // secrets.
        QVERIFY2(text.contains("start search 10.77.0.1"), qPrintable(text.left(2000)));
        QVERIFY(text.contains("utility setting fail:1"));
        // User names count as secrets too. One is an ordinary word, so a new log message
        // containing it would also fail here.
        for (const char* secret : {"L0bby-pass", "lobby-op", "not-the-password", "operator"})
            QVERIFY2(!text.contains(secret), secret);
    }

    // Nothing the program wrote during the writes (logs, settings, caches, crash
    // records, anywhere under the private home or the log folder) holds a
    // password, whether plain, as UTF-16 or inside the base64 text of the
    // settings record it sent.
    void filesKeepSecrets()
    {
        QList<QByteArray> forms;
        // Must match the passwords typed in the slots above; a password changed only there would
        // no longer be looked for.
        for (const QByteArray& secret : {QByteArray("L0bby-pass"), QByteArray("not-the-password")}) {
            forms << secret;
            const QString wide = QString::fromLatin1(secret);
            // The bytes are in the machine's own order, and the size leaves out the terminating
            // zero.
            forms << QByteArray(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2);
            // Base64 at each of the three alignments: the groups made of the secret's bytes only.
            for (int shift = 0; shift < 3; ++shift) {
                // The zero bytes stand for whatever precedes the secret in a record. Groups mixing
                // in foreign bytes or padding are cut off, since their text depends on the
                // surroundings. For a 10-byte password at shift 1, first is 1 and last is 11 / 3 =
                // 3, so characters 4 to 11 remain, which encode the password's bytes 2 to 7
                // counted from 0.
                const QByteArray text = (QByteArray(shift, '\0') + secret).toBase64();
                const int first = shift ? 1 : 0;
                const int last = (shift + secret.size()) / 3;
                forms << text.mid(first * 4, (last - first) * 4);
            }
        }
        int files = 0;
        for (const QString& root : {QDir::homePath(), logDir.path()}) {
            // Without QDir::Hidden, dot files would be passed over. Linked directories are not
            // entered.
            QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                // Files that can't be opened are skipped and not counted, so the final check on
                // the count proves that something was really read.
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray bytes = file.readAll();
                ++files;
                for (const QByteArray& form : forms)
                    QVERIFY2(!bytes.contains(form), qPrintable(file.fileName() + " holds " + form.toHex()));
            }
        }
        QVERIFY(files > 0); // the log at least
    }
};

QTEST_MAIN(TestCamlinqLab)
#include "tst_camlinq_lab.moc"
