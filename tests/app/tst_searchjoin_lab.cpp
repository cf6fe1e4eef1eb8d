// Callers of the search together, over the lab's real sockets: the window,
// a page on its bridge, a settings write with a refusal, camlinq-cli in
// another process, the commissioning check. Each gets its own complete
// answer; a port held by another program is an error in words; a page's
// request storm costs a bounded number of searches. Lab only.
#include "../common/collectinglogger.h"
#include "../common/otheruser.h"
#include "../web/webchannelclient.h"

#include "camlinq.h"
#include "tests/common/labrecord.h"
#include "tests/common/uihooks.h"

#include "search/searchmanager.h"
#include "search/searchsession.h"
#include "web/webconnectiongate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <poll.h>

namespace
{
const QStringList windowNames = {"Alpha", "Bravo", "Charlie"}; // the window's adapter's /24
const QStringList everyName = {"Alpha", "Bravo", "Charlie", "Delta", "Echo"};

const QString updateDeviceList = R"({"cmd_type":"Control","payload":{"name":"UpdateDeviceList"}})";

// The names in a page's device list answer.
QStringList pageNames(const QString& text)
{
    QStringList names;
    const QJsonObject payload = QJsonDocument::fromJson(text.toUtf8()).object().value("payload").toObject();
    for (const QJsonValue& row : payload.value("params").toArray())
        names << row.toObject().value("Name").toString();
    names.sort();
    return names;
}

qint64 residentKiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The search requests the simulated camera `mac` received so far.
int searchRequestsSeenBy(const QString& mac)
{
    return labRecord([&mac](const QJsonObject& o) {
               return o["event"] == "recv" && o["kind"] == "search" &&
                      o["cameras"].toArray().contains(QJsonValue(mac));
           })
        .size();
}
} // namespace

class TestSearchJoinLab : public QObject
{
    Q_OBJECT

    UiHooks ui;
    CaptureLogger* logger = nullptr;
    Camlinq* window = nullptr;
    WebChannelClient* page = nullptr;
    QStringList boxes;

    QString cell(int row, int column) const
    {
        QTableWidgetItem* item = window->searchTable->item(row, column);
        return item ? item->text() : QString();
    }

    QStringList tableNames() const
    {
        QStringList names;
        for (int row = 0; row < window->searchTable->rowCount(); ++row)
            names << cell(row, 4);
        names.sort();
        return names;
    }

    int rowNamed(const QString& name) const
    {
        for (int row = 0; row < window->searchTable->rowCount(); ++row)
            if (cell(row, 4) == name)
                return row;
        return -1;
    }

    SearchSession* session() const { return SearchManager::acquireSearchManager()->sessions(); }

    void pressSearch()
    {
        QVERIFY(window->btnSearch->isEnabled());
        QTest::mouseClick(window->btnSearch, Qt::LeftButton);
        QVERIFY(!window->btnSearch->isEnabled());
    }

    // The page's next device list answer, its names sorted.
    QStringList pageList(int timeoutMs)
    {
        const QString text = page->nextText(timeoutMs);
        return text.contains("UpdateDeviceList") ? pageNames(text) : QStringList({"no list: " + text});
    }

    static QString cliPath() { return QCoreApplication::applicationDirPath() + "/camlinq-cli"; }

    void startCli(QProcess& cli, const QStringList& args)
    {
        cli.setProgram(cliPath());
        cli.setArguments(args);
        cli.start();
        QVERIFY2(cli.waitForStarted(5000), qPrintable(cli.errorString()));
    }

    // Waits for the other process while this one's event loop (the window, the page) runs.
    static bool finishCli(QProcess& cli, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (cli.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs)
            QTest::qWait(20);
        if (cli.state() != QProcess::NotRunning) {
            cli.kill();
            cli.waitForFinished(2000);
            return false;
        }
        return true;
    }

    static QStringList cliNames(const QByteArray& json)
    {
        QStringList names;
        for (const QJsonValue& row : QJsonDocument::fromJson(json).array())
            names << row.toObject().value("Name").toString();
        names.sort();
        return names;
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariable("CAMLINQ_LAB") != "1")
            QSKIP("runs only inside the network lab (tests/lab/lab.sh)");
        qRegisterMetaType<searchInfoList>();
        logger = new CaptureLogger;
        ui.onInformation = [this](const QString& title, const QString& text) {
            boxes << title + ": " + text;
        };
        ui.onOpenUrl = [](const QUrl&) { return false; };
        window = new Camlinq(ui);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const netCardInfoList adapters = SearchManager::acquireSearchManager()->queryNetCardList();
        int lab = -1;
        for (int i = 0; i < adapters.size(); ++i)
            if (adapters[i]->ipAddress == "10.77.0.1")
                lab = i;
        QVERIFY2(lab >= 0, "no lab adapter 10.77.0.1");
        window->DeviceSelect->setCurrentIndex(lab);
        QVERIFY(window->webServer());
        page = new WebChannelClient("http://127.0.0.1:8000");
        QVERIFY(page->open(QUrl(QString("ws://127.0.0.1:%1").arg(window->webListener()->serverPort()))));
        QVERIFY(QFile::exists(cliPath()));
    }

    void cleanupTestCase()
    {
        delete page;
        delete window;
        delete logger;
    }

    void init()
    {
        boxes.clear();
        page->texts.clear();
        QTRY_VERIFY_WITH_TIMEOUT(!session()->isRunning(), 15000);
    }

    // The window's search and the page's list in either order, one second
    // apart: one search; the window lists its adapter's /24, the page every camera.
    void windowAndPage_data()
    {
        QTest::addColumn<bool>("windowFirst");
        QTest::newRow("window, then the page") << true;
        QTest::newRow("page, then the window") << false;
    }
    void windowAndPage()
    {
        QFETCH(bool, windowFirst);
        const int searches = session()->sessionsStarted();
        if (windowFirst)
            pressSearch();
        else
            page->call(updateDeviceList);
        QTest::qWait(1000);
        if (windowFirst)
            page->call(updateDeviceList);
        else
            pressSearch();
        QCOMPARE(pageList(9000), everyName);
        QTRY_VERIFY_WITH_TIMEOUT(window->btnSearch->isEnabled(), 9000);
        QCOMPARE(tableNames(), windowNames);
        QCOMPARE(session()->sessionsStarted() - searches, 1);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
    }

    // A wrong password to Bravo, whose refusal comes after the page's list
    // has been read inside the refusal window: the refusal is still read.
    void refusalWhilePageListLands()
    {
        pressSearch();
        QTRY_VERIFY_WITH_TIMEOUT(window->btnSearch->isEnabled(), 9000);
        const int bravo = rowNamed("Bravo");
        QVERIFY(bravo >= 0);
        QAbstractItemView* table = window->searchTable;
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(bravo, 4)).center());
        QCOMPARE(window->EditDeviceName->text(), QString("Bravo"));

        page->call(updateDeviceList);
        QTest::qWait(3000);
        window->EditUserID->setText("admin");
        window->EditPassword->setText("wrong-pass");
        QTest::mouseClick(window->btnApply, Qt::LeftButton);
        QCOMPARE(cell(bravo, 1), QString("Setting and checking"));
        // The list lands 3 s into the 5 s window, the refusal 3.5 s after the write.
        QCOMPARE(pageList(6000), everyName);
        QCOMPARE(cell(bravo, 1), QString("Setting and checking"));
        QTRY_COMPARE_WITH_TIMEOUT(cell(bravo, 1), QString("Unauthorized"), 4000);
        QVERIFY(window->btnSearch->isEnabled());
        QVERIFY(logger->count("ID or Password fail.") >= 1);
    }

    // camlinq-cli in another process searches while the page's list runs
    // here: they take turns on the port, so neither hears only part of the
    // cameras (the kernel spreads unicast replies over every socket of it).
    void cliAndPage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("--any") << QStringList({"search", "--any", "--json", "--timeout", "2"}) << everyName;
        QTest::newRow("--adapter 10.88.0.1")
            << QStringList({"search", "--adapter", "10.88.0.1", "--json", "--timeout", "2"})
            << QStringList({"Delta", "Echo"});
    }
    void cliAndPage()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, expected);
        page->call(updateDeviceList);
        QTest::qWait(500);
        QProcess cli;
        startCli(cli, args);
        QCOMPARE(pageList(9000), everyName);
        QVERIFY(finishCli(cli, 20000));
        QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
        QCOMPARE(cliNames(cli.readAllStandardOutput()), expected);
    }

    // The commissioning check from another process while the window
    // searches: it judges every camera, the window still lists its own.
    void checkAndWindow()
    {
        QProcess cli;
        startCli(cli, {"check", "--any", "--timeout", "2"});
        QTest::qWait(300);
        pressSearch();
        QVERIFY(finishCli(cli, 20000));
        QCOMPARE(cli.readAllStandardOutput(), QByteArray("No problems found among 5 device(s).\n"));
        QCOMPARE(cli.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(window->btnSearch->isEnabled(), 15000);
        QCOMPARE(tableNames(), windowNames);
    }

    // Another program holds UDP 8000 (another user's when there is one):
    // camlinq-cli search and check fail naming the port and the holder, the
    // window says it in a box, the bind log lines stay.
    void portHeldByAnotherProgram()
    {
        const bool otherUser = OtherUser::unavailableReason().isEmpty();
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        auto body = [&ready] {
            ::close(ready[0]);
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_port = htons(8000);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
                return 1;
            (void)::write(ready[1], "x", 1);
            pollfd p{ready[1], POLLERR, 0};
            ::poll(&p, 1, 60000);
            return 0;
        };
        const pid_t holder = otherUser ? OtherUser::start(body) : ::fork();
        if (holder == 0)
            ::_exit(body());
        ::close(ready[1]);
        char byte = 0;
        pollfd p{ready[0], POLLIN, 0};
        QVERIFY(::poll(&p, 1, 5000) == 1 && ::read(ready[0], &byte, 1) == 1);
        const QString who = otherUser ? QString("user %1").arg(OtherUser::uid()) : QString("this user");
        const QString expected =
            QString("Cannot search: UDP port 8000 is held by another program (%1, program ").arg(who);

        for (const QStringList& args : {QStringList({"search", "--any", "--timeout", "1"}),
                                        QStringList({"check", "--any", "--timeout", "1"})}) {
            QProcess cli;
            startCli(cli, args);
            QVERIFY(finishCli(cli, 10000));
            const QString error = QString::fromLocal8Bit(cli.readAllStandardError());
            QCOMPARE(cli.exitCode(), 1);
            QVERIFY2(error.contains(expected) && error.contains(QString("(PID %1)).").arg(holder)),
                     qPrintable(error));
            QCOMPARE(cli.readAllStandardOutput(), QByteArray());
        }

        logger->clear();
        pressSearch();
        QTRY_VERIFY_WITH_TIMEOUT(window->btnSearch->isEnabled(), 3000);
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].startsWith("Search: " + expected), qPrintable(boxes[0]));
        QCOMPARE(logger->count("UtilitySearch bind udp fail, port = 8000, address = 0.0.0.0 "), 1);

        ::close(ready[0]);
        QCOMPARE(OtherUser::wait(holder, 5000), 0);
        // Freed, the next search runs.
        boxes.clear();
        pressSearch();
        QTRY_VERIFY_WITH_TIMEOUT(window->btnSearch->isEnabled(), 9000);
        QCOMPARE(tableNames(), windowNames);
        QVERIFY(boxes.isEmpty());
    }

    // 30 000 device-list requests from a page that never reads: they join
    // the running search; a handful of searches, memory bounded, and
    // another page is still answered in its usual time.
    void requestStorm()
    {
        WebChannelClient storm("http://127.0.0.1:8000");
        QVERIFY(storm.open(QUrl(QString("ws://127.0.0.1:%1").arg(window->webListener()->serverPort()))));
        storm.socket.setReadBufferSize(1); // it never reads what it is sent
        const int searches = session()->sessionsStarted();
        const int requestsSeen = searchRequestsSeenBy("00:1a:2b:00:00:21");
        const qint64 rssBefore = residentKiB();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 30000; ++i) {
            storm.call(updateDeviceList);
            if (i % 1000 == 0)
                QCoreApplication::processEvents();
        }
        QTRY_VERIFY_WITH_TIMEOUT(logger->count("Update device list from web.") >= 30000, 30000);
        const qint64 stormMs = clock.elapsed();
        page->texts.clear();
        page->call(updateDeviceList);
        QCOMPARE(pageList(9000), everyName);
        QTRY_VERIFY_WITH_TIMEOUT(!session()->isRunning(), 15000);
        const int started = session()->sessionsStarted() - searches;
        // One search per 6 s of storm, and the page's own.
        QVERIFY2(started >= 1 && started <= 2 + int(stormMs / 6000),
                 qPrintable(QString("%1 searches in %2 ms").arg(started).arg(stormMs)));
        const int seen = searchRequestsSeenBy("00:1a:2b:00:00:21") - requestsSeen;
        QVERIFY2(seen <= started * 6,
                 qPrintable(QString("%1 requests for %2 searches").arg(seen).arg(started)));
        const qint64 grown = residentKiB() - rssBefore;
        qInfo("storm: 30000 requests in %lld ms, %d search(es), %d requests seen by a camera, resident +%lld "
              "KiB",
              stormMs, started, seen, grown);
        QVERIFY2(grown < 64 * 1024, qPrintable(QString("grew %1 KiB").arg(grown)));
    }
};

QTEST_MAIN(TestSearchJoinLab)
#include "tst_searchjoin_lab.moc"
