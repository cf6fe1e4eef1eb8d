// The sample page in a real browser: headless Chromium drives a search and a
// power-on of the lab's cameras through the window's web bridge, and pages
// from other origins get no channel.
#include "../common/collectinglogger.h"
#include "devtoolsclient.h"

#include "camlinq.h"
#include "tests/common/labrecord.h"

#include <QApplication>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebSocketServer>
#include <QtTest>

#include <unistd.h>

namespace
{
// Three programs take part: the Camlinq window in this process serves the web bridge, a Python
// http.server child serves the page files, and a headless Chromium child loads them and is steered
// over DevTools. initTestCase starts them in that order, and the test functions share them through
// the fixture's members. What happened is checked from several sides: the page's DOM through
// devtools, the window's messages through CaptureLogger, and the commands that reached a camera
// through the lab's record. The origin cases run last and reuse the same browser, each with a page
// of its own.
const int pagePort = 8001;

// Asks labRecord() afresh on each call, so a caller can poll it until a command turns up. Names
// keep the record's order, and repeated commands stay in the list.
QStringList viscaNamesTo(const QString& ip)
{
    QStringList names;
    for (const QJsonObject& o : labRecord()) {
        if (o["event"] == "recv" && o["kind"] == "visca" && o["dst"] == ip)
            names << o["fields"].toObject()["name"].toString();
    }
    return names;
}

// Asks the child to end, gives it 5 s, then kills it and waits again. A process that was never
// started is NotRunning too, so cleanup can call this even when initTestCase stopped halfway.
void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}
} // namespace

class TestWebBrowserLab : public QObject
{
    Q_OBJECT

private:
    CaptureLogger* logger = nullptr;
    Camlinq* window = nullptr;
    QProcess pageServer;
    QProcess browser;
    // Serves as both the browser's profile and its TMPDIR. It is removed when the fixture is
    // destroyed, which comes after cleanupTestCase has stopped the browser.
    QTemporaryDir profile;
    DevToolsClient devtools;

    QString pageUrl(const QString& host, const QString& query = QString()) const
    {
        return QString("http://%1:%2/index.html%3").arg(host).arg(pagePort).arg(query);
    }

private slots:
    void initTestCase()
    {
        // A failure here keeps Qt Test from running the test functions, but cleanupTestCase still
        // runs.
        if (qEnvironmentVariable("CAMLINQ_LAB") != "1")
            QFAIL("run inside tests/lab/lab.sh: the bridge binds its fixed port");
        const QString pageDir = qEnvironmentVariable("CAMLINQ_WEB_PAGE_DIR");
        QVERIFY2(QFile::exists(pageDir + "/qwebchannel.js"), qPrintable(pageDir));
        const QString chromium = QStandardPaths::findExecutable("chromium");
        QVERIFY2(!chromium.isEmpty(), "Debian's chromium package is needed (scripts/apt-packages.txt)");
        QVERIFY(profile.isValid());
        logger = new CaptureLogger;

        window = new Camlinq;
        // webServer() is null when the bridge could not open its port, so a port already in use
        // ends the run here and not later as a page that never connects.
        QVERIFY(window->webServer());

        // Every address of the lab host, so the same page can come from an origin we refuse.
        pageServer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QString python = qEnvironmentVariable("CAMLINQ_LAB_PYTHON");
        if (python.isEmpty())
            python = "python3";
        pageServer.start(python, {"-m", "http.server", QString::number(pagePort), "--bind", "0.0.0.0",
                                  "--directory", pageDir});
        QVERIFY(pageServer.waitForStarted());

        QStringList args{"--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                         "--disable-background-networking", "--disable-component-update", "--disable-sync",
                         "--user-data-dir=" + profile.path(), "--remote-debugging-port=0",
                         // A name that resolves to the loopback, as after DNS rebinding.
                         "--host-resolver-rules=MAP rebind.example 127.0.0.1", "about:blank"};
        // Chromium does not start as root with its sandbox on; for other users the sandbox stays.
        if (geteuid() == 0)
            args.prepend("--no-sandbox");
        // Its singleton socket and lock go into TMPDIR: the profile, removed with it.
        QProcessEnvironment browserEnv = QProcessEnvironment::systemEnvironment();
        browserEnv.insert("TMPDIR", profile.path());
        browser.setProcessEnvironment(browserEnv);
        browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Nothing here reads the browser's standard output, so it is dropped instead of piling up
        // in QProcess's buffer.
        browser.setStandardOutputFile(QProcess::nullDevice());
        browser.start(chromium, args);
        QVERIFY(browser.waitForStarted());
        // With debugging port 0 Chromium picks a free port and writes it into its profile
        // directory, which is why open() is given that path.
        QVERIFY2(devtools.open(profile.path()), "Chromium's DevTools endpoint did not come up");
    }

    void pageListsAndPowersOn()
    {
        const QString page = devtools.openPage(pageUrl("127.0.0.1"));
        QVERIFY(!page.isEmpty());
        // The search goes over the web channel, so the click on "find" has to wait until the page
        // reports the channel as connected.
        QCOMPARE(devtools.waitFor(page, "document.body.dataset.state", "connected"), QJsonValue("connected"));

        devtools.evaluate(page, "document.getElementById('find').click()");
        const QString rowCount = "document.querySelectorAll('#devices tr[data-mac]').length";
        QCOMPARE(devtools.waitFor(page, rowCount, 2, 30000), QJsonValue(2));
        // Each row becomes its first six cells joined by "|". Lobby's sixth cell is empty, so its
        // line ends in "|". Sorting makes the result independent of the order in which the cameras
        // were listed.
        const QJsonValue rows = devtools.evaluate(
            page, "Array.from(document.querySelectorAll('#devices tr[data-mac]'))"
                  ".map(r => Array.from(r.cells).slice(0, 6).map(c => c.textContent).join('|')).sort()");
        QCOMPARE(rows,
                 QJsonValue(QJsonArray{"CL-200|Lobby|2.1.7|10.77.0.31|00:1a:2b:00:00:31|",
                                       "CL-300X|Stage|3.0.0.12|10.77.0.32|00:1a:2b:00:00:32|SN-300-0032"}));
        QVERIFY(logger->messages().contains("Update device list from web."));
        QVERIFY(logger->messages().contains("Send device list to web.(2)"));

        // Stage is in standby: power inquiry, power-on command, its completion.
        devtools.evaluate(
            page, "document.querySelector('#devices tr[data-mac=\"00:1a:2b:00:00:32\"] button').click()");
        QCOMPARE(devtools.waitFor(page, "document.getElementById('answer').textContent",
                                  "The camera was switched on."),
                 QJsonValue("The camera was switched on."));
        // Compared as text, so key order and spacing count too. The two raw literals join into one
        // string.
        QCOMPARE(devtools.evaluate(page, "document.querySelector('#replies li:last-child').textContent"),
                 QJsonValue(R"({"cmd_type":"Message","payload":{"name":"Status","params":{"Status":)"
                            R"("Visca_Send_Cmd_Completed"},"result":"Success"}})"));
        QVERIFY(logger->messages().contains(
            "set power status from web(ip=10.77.0.32, mac=00:1a:2b:00:00:32, status=1)"));
        // The page's answer and the lab's record arrive by different ways, so the record is polled
        // for up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(viscaNamesTo("10.77.0.32").contains("power-on"), 10000);

        // Lobby is on already.
        devtools.evaluate(
            page, "document.querySelector('#devices tr[data-mac=\"00:1a:2b:00:00:31\"] button').click()");
        // This text differs from Stage's answer, so what is still shown from the first click
        // cannot satisfy the wait.
        QCOMPARE(devtools.waitFor(page, "document.getElementById('answer').textContent",
                                  "The camera is already on."),
                 QJsonValue("The camera is already on."));

        const QString screenshot = qEnvironmentVariable("CAMLINQ_SCREENSHOT");
        if (!screenshot.isEmpty())
            QVERIFY(devtools.screenshot(page, screenshot));
    }

    // The first two rows are refused for their origin. The third has an accepted loopback origin
    // and is refused for its Host alone, which is why only its log line names the host.
    void otherOriginsGetNoChannel_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("logLine");
        const QString lan = qEnvironmentVariable("CAMLINQ_LAB_HOST_IP");
        QTest::newRow("page from the LAN address")
            << pageUrl(lan)
            << QString("Refused a web page connection from origin http://%1:%2.").arg(lan).arg(pagePort);
        QTest::newRow("rebound name")
            << pageUrl("rebind.example", "?ws=ws://rebind.example:15248")
            << QString("Refused a web page connection from origin http://rebind.example:%1.").arg(pagePort);
        QTest::newRow("loopback page, rebound Host")
            << pageUrl("127.0.0.1", "?ws=ws://rebind.example:15248")
            << QString("Refused a web page connection from origin http://127.0.0.1:%1 for host "
                       "rebind.example:15248.")
                   .arg(pagePort);
    }
    void otherOriginsGetNoChannel()
    {
        QFETCH(QString, url);
        QFETCH(QString, logLine);
        const QString page = devtools.openPage(url);
        QVERIFY(!page.isEmpty());
        const QString state = "document.body.dataset.state";
        // Refused: the page ends in "error" or "closed"; until it has loaded
        // and tried, there is no state or "connecting".
        const QString seen =
            devtools.waitUntil(page, state, [](const QJsonValue& v) { return v == "error" || v == "closed"; })
                .toString();
        QVERIFY2(seen == "error" || seen == "closed", qPrintable("page state: '" + seen + "'"));
        // Give a late channel every chance to show up.
        QTest::qWait(500);
        // The state must still be the one seen before the pause, so a page that went on to connect
        // after a first error fails here.
        QCOMPARE(devtools.evaluate(page, state).toString(), seen);
        QCOMPARE(devtools.evaluate(page, "window.camlinqReplies.length"), QJsonValue(0));
        // The log is not cleared between rows, but each row expects a different line, so 1 means
        // that this page was refused exactly once.
        QTRY_COMPARE_WITH_TIMEOUT(logger->count(logLine), 1, 10000);
    }

    // Lets go of the DevTools socket before ending the browser it leads to. After an early failure
    // window may still be null, and deleting null does nothing.
    void cleanupTestCase()
    {
        devtools.socket.close();
        stop(browser);
        stop(pageServer);
        delete window;
    }
};

QTEST_MAIN(TestWebBrowserLab)
#include "tst_webbrowser_lab.moc"
