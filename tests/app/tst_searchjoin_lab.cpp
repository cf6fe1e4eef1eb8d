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
#include "tests/common/timescale.h"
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
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <poll.h>

namespace
{
const QStringList windowNames = {"Alpha", "Bravo", "Charlie"}; // the window's adapter's /24
const QStringList everyName = {"Alpha", "Bravo", "Charlie", "Delta", "Echo"};

const QString updateDeviceList = R"({"cmd_type":"Control","payload":{"name":"UpdateDeviceList"}})";
const QString checkVersion = R"({"cmd_type":"Control","payload":{"name":"CheckVersion"}})";

QString pageReply(const QString& type, const QString& name, const QString& params)
{
    return QString(R"({"cmd_type":"%1","payload":{"name":"%2","params":%3,"result":"Success"}})")
        .arg(type, name, params);
}
const QString alreadyOn = pageReply("Message", "ErrorMsg", R"({"Msg":"WOL_Power_Already_On"})");
const QString completed = pageReply("Message", "Status", R"({"Status":"Visca_Send_Cmd_Completed"})");
const QString newerRelease =
    pageReply("Control", "CheckVersion", R"({"Status":"Is_need_update","Version":"1.1.1011.0"})");

QString setPower(const QString& ip, const QString& mac)
{
    return QString(R"({"cmd_type":"Control","payload":{"name":"SetPower","params":{"Ip":"%1","Mac":"%2",)"
                   R"("Status":"1"}}})")
        .arg(ip, mac);
}

// An update server whose every answer waits `delayMs`, so a check is on its
// way while another caller runs. One GET per connection.
class SlowUpdateServer : public QTcpServer
{
public:
    QMap<QByteArray, QByteArray> files;
    int delayMs = 1500;
    QStringList asked;

    SlowUpdateServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    pending[socket] += socket->readAll();
                    if (!pending[socket].contains("\r\n\r\n"))
                        return;
                    const QByteArray path = pending.take(socket).split(' ').value(1);
                    asked << QString::fromLatin1(path);
                    const bool found = files.contains(path);
                    const QByteArray body = files.value(path, "not found");
                    QTimer::singleShot(delayMs, socket, [socket, found, body] {
                        socket->write("HTTP/1.1 " + QByteArray(found ? "200 OK" : "404 Not Found") +
                                      "\r\nContent-Length: " + QByteArray::number(body.size()) +
                                      "\r\nConnection: close\r\n\r\n" + body);
                        socket->disconnectFromHost();
                    });
                });
            }
        });
    }

private:
    QMap<QTcpSocket*, QByteArray> pending;
};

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

    // Waits for the page's text that contains `part` and takes it.
    static QString takeText(WebChannelClient* client, const QString& part, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        do {
            for (int i = 0; i < client->texts.size(); ++i)
                if (client->texts[i].contains(part))
                    return client->texts.takeAt(i);
            QTest::qWait(20);
        } while (clock.elapsed() < timeoutMs);
        return QString();
    }

    // Selects the camera `name` in the table and applies a wrong password.
    void applyWrongPassword(const QString& name)
    {
        const int row = rowNamed(name);
        QVERIFY(row >= 0);
        QAbstractItemView* table = window->searchTable;
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(row, 4)).center());
        QCOMPARE(window->EditDeviceName->text(), name);
        window->EditUserID->setText("admin");
        window->EditPassword->setText("wrong-pass");
        QTest::mouseClick(window->btnApply, Qt::LeftButton);
        QCOMPARE(cell(row, 1), QString("Setting and checking"));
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

    // Two page power requests while the window searches: the camera that is
    // on answers at once, the one in standby once it has completed; the
    // window still lists its own cameras, the page hears only its answers.
    void powerDuringWindowSearch()
    {
        pressSearch();
        QTest::qWait(500);
        page->call(setPower("10.77.0.21", "00:1a:2b:00:00:21"));
        page->call(setPower("10.77.0.23", "00:1a:2b:00:00:23"));
        QCOMPARE(takeText(page, "WOL_Power_Already_On", 3000), alreadyOn);
        QCOMPARE(takeText(page, "Visca_Send_Cmd_Completed", 5000), completed);
        QTRY_VERIFY_WITH_TIMEOUT(window->btnSearch->isEnabled(), 9000);
        QCOMPARE(tableNames(), windowNames);
        QTest::qWait(200);
        QCOMPARE(page->texts, QStringList());
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
    }

    // The page's CheckVersion while its device list is on its way: the
    // check, slow to answer, ends inside the list's 6 s, and the page gets
    // both answers, complete; nothing is shown in the window.
    void checkVersionDuringPageList()
    {
        QTemporaryDir keys;
        QVERIFY(keys.isValid());
        const auto minisign = [&keys](const QStringList& args) {
            QProcess process;
            process.setWorkingDirectory(keys.path());
            process.start("minisign", args);
            process.closeWriteChannel();
            return process.waitForFinished(30000) && process.exitCode() == 0;
        };
        QVERIFY(minisign({"-G", "-W", "-p", "release.pub", "-s", "release.key"}));
        SlowUpdateServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const QString base = QString("http://127.0.0.1:%1/Camlinq/").arg(server.serverPort());
        const QByteArray cfg =
            QString("[OTA]\nVersion=1.1.1011.0\nReleaseDate=2026-12-01\n"
                    "Mac_Path=%1mac/Camlinq-1.1.1011.0.zip\nLinux_Path=%1Camlinq-1.1.1011.0.zip\n"
                    "FileSize=1000\n")
                .arg(base)
                .toUtf8();
        QFile file(keys.filePath("update.cfg"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(cfg);
        file.close();
        QVERIFY(minisign({"-S", "-s", "release.key", "-m", "update.cfg", "-t", "Camlinq test release"}));
        QFile signature(keys.filePath("update.cfg.minisig")), key(keys.filePath("release.pub"));
        QVERIFY(signature.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
        server.files["/Camlinq/update.cfg"] = cfg;
        server.files["/Camlinq/update.cfg.minisig"] = signature.readAll();
        qputenv("CAMLINQ_UPDATE_SERVER", base.toUtf8());
        qputenv("CAMLINQ_UPDATE_PUBKEY", key.readAll());
        auto restore = qScopeGuard([] {
            qunsetenv("CAMLINQ_UPDATE_SERVER");
            qunsetenv("CAMLINQ_UPDATE_PUBKEY");
        });

        QElapsedTimer clock;
        clock.start();
        page->call(updateDeviceList);
        QTest::qWait(500);
        page->call(checkVersion);
        QCOMPARE(takeText(page, "CheckVersion", 8000), newerRelease);
        // Answered while the list was still on its way: the two overlapped.
        QVERIFY2(page->texts.filter("UpdateDeviceList").isEmpty(),
                 qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(pageNames(takeText(page, "UpdateDeviceList", 9000)), everyName);
        QTest::qWait(200);
        QCOMPARE(page->texts, QStringList());
        QVERIFY(server.asked.contains("/Camlinq/update.cfg"));
        QVERIFY(!server.asked.contains("/Camlinq/Camlinq-1.1.1011.0.zip"));
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
    }

    // A page's power request for a camera that takes its time to complete,
    // while a settings write to Bravo waits for its late refusal: the page
    // hears its camera, the row reads the refusal.
    void refusalWhilePagePowerRuns()
    {
        pressSearch();
        QTRY_VERIFY_WITH_TIMEOUT(window->btnSearch->isEnabled(), 9000);
        page->call(setPower("10.88.0.24", "00:1a:2b:00:00:24"));
        QTest::qWait(300);
        applyWrongPassword("Bravo");
        QCOMPARE(takeText(page, "Visca_Send_Cmd_Completed", 5000), completed);
        const int bravo = rowNamed("Bravo");
        QCOMPARE(cell(bravo, 1), QString("Setting and checking"));
        QTRY_COMPARE_WITH_TIMEOUT(cell(bravo, 1), QString("Unauthorized"), 6000);
        QTest::qWait(200);
        QCOMPARE(page->texts, QStringList());
    }

    // camlinq-cli in another process searches while the window's refusal
    // window holds the sockets: the CLI gets every camera, the window's
    // refusal is still read.
    void cliDuringRefusalWindow()
    {
        pressSearch();
        QTRY_VERIFY_WITH_TIMEOUT(window->btnSearch->isEnabled(), 9000);
        applyWrongPassword("Bravo");
        QTest::qWait(500);
        QProcess cli;
        startCli(cli, {"search", "--any", "--json", "--timeout", "2"});
        QTRY_COMPARE_WITH_TIMEOUT(cell(rowNamed("Bravo"), 1), QString("Unauthorized"), 6000);
        QVERIFY(finishCli(cli, 20000));
        QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
        QCOMPARE(cliNames(cli.readAllStandardOutput()), everyName);
        QVERIFY(window->btnSearch->isEnabled());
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
        // Sanitized builds send a tenth: the same joins, in the time they leave.
        const int requests = kTestTimeScale == 1 ? 30000 : 3000;
        for (int i = 0; i < requests; ++i) {
            storm.call(updateDeviceList);
            if (i % 1000 == 0)
                QCoreApplication::processEvents();
        }
        QTRY_VERIFY_WITH_TIMEOUT(logger->count("Update device list from web.") >= requests,
                                 30000 * kTestTimeScale);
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
        qInfo("storm: %d requests in %lld ms, %d search(es), %d requests seen by a camera, resident +%lld "
              "KiB",
              requests, stormMs, started, seen, grown);
        QVERIFY2(grown < 64 * 1024, qPrintable(QString("grew %1 KiB").arg(grown)));
    }
};

QTEST_MAIN(TestSearchJoinLab)
#include "tst_searchjoin_lab.moc"
