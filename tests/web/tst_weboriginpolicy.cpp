// Which handshakes may have the web channel, and where the allowed origins come from.
#include "web/webbridgeconfig.h"
#include "web/weboriginpolicy.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QtTest>

// Checks which handshakes may get the web channel, and the settings that feed that decision. Qt
// Test runs a slot once for each row that its `_data` partner adds. Origin and Host are judged
// apart: a missing Origin passes, a missing Host does not. Port ownership is faked for the origin
// table and asked of the kernel in a test with real listeners. The settings tests share
// process-wide state, the environment variables and one ini file, so they set and clear these
// around their checks.
class TestWebOriginPolicy : public QObject
{
    Q_OBJECT

private slots:
    void origins_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("allowed");
        const QStringList none;
        const QStringList pages{"https://pages.example", "http://tools.example:8080"};
        QTest::newRow("no Origin: a local program") << none << "" << true;
        // Ports 80, 8000, 5173 and 15248 are served by this user here, 9999 by another.
        QTest::newRow("loopback, no port") << none << "http://127.0.0.1" << true;
        QTest::newRow("loopback, a port of ours") << none << "http://127.0.0.1:8000" << true;
        QTest::newRow("localhost, a port of ours") << none << "http://localhost:5173" << true;
        QTest::newRow("IPv6 loopback, a port of ours") << none << "http://[::1]:8000" << true;
        QTest::newRow("loopback, another user's port") << none << "http://127.0.0.1:9999" << false;
        QTest::newRow("localhost, another user's port") << none << "http://localhost:9999" << false;
        QTest::newRow("IPv6 loopback, another user's port") << none << "http://[::1]:9999" << false;
        // The port lookup says no to 9999, so the pass can come from the list alone: a listed
        // origin overrides port ownership.
        QTest::newRow("listed loopback origin, whoever serves it")
            << QStringList{"http://127.0.0.1:9999"} << "http://127.0.0.1:9999" << true;
        QTest::newRow("loopback over https is not built in") << none << "https://127.0.0.1" << false;
        QTest::newRow("127.0.0.1 look-alike") << none << "http://127.0.0.1.evil.example" << false;
        // Port 15248 counts as ours here, so the refusal must come from comparing the whole host,
        // not just its beginning.
        QTest::newRow("localhost look-alike") << none << "http://localhost.evil.example:15248" << false;
        QTest::newRow("localhost as a subdomain") << none << "http://evil.localhost.example" << false;
        QTest::newRow("other loopback address") << none << "http://127.0.0.2:8000" << false;
        // The digits are 15248, 120 zeros, then 80. Cut to 16, 32 or 64 bits, that number is
        // exactly 80, a port of ours, so a parser that overflows would let this origin in.
        QTest::newRow("port digits that wrap around to a port")
            << none << "http://localhost:15248" + QString(120, '0') + "80" << false;
        QTest::newRow("leading zeros of a port") << none << "http://localhost:0000015248" << true;
        QTest::newRow("LAN address") << none << "http://10.77.0.1:8001" << false;
        QTest::newRow("other site") << none << "https://evil.example" << false;
        // Browsers send the word null for pages without an origin of their own, such as sandboxed
        // frames. Unlike a missing header, it needs a list entry.
        QTest::newRow("null refused") << none << "null" << false;
        QTest::newRow("null when listed") << QStringList{"null"} << "null" << true;
        QTest::newRow("file scheme") << none << "file://" << false;
        QTest::newRow("garbage") << none << "127.0.0.1" << false;
        QTest::newRow("listed, default port") << pages << "https://pages.example" << true;
        QTest::newRow("listed, default port written out") << pages << "https://pages.example:443" << true;
        QTest::newRow("listed, other scheme") << pages << "http://pages.example" << false;
        // Ends in the listed host, so a plain suffix test would accept it; the next row does the
        // same for a prefix test.
        QTest::newRow("listed, suffix") << pages << "https://evil-pages.example" << false;
        QTest::newRow("listed, as a prefix") << pages << "https://pages.example.evil.example" << false;
        QTest::newRow("listed, subdomain") << pages << "https://www.pages.example" << false;
        QTest::newRow("listed port") << pages << "http://tools.example:8080" << true;
        QTest::newRow("listed host, other port") << pages << "http://tools.example:8081" << false;
        QTest::newRow("listed host, no port") << pages << "http://tools.example" << false;
        QTest::newRow("listed with a path still an origin")
            << QStringList{"https://a.example/"} << "https://a.example" << true;
        // The lone trailing slash in the row above is tolerated, but a real path is not cut off to
        // make the entry fit.
        QTest::newRow("entry with a path matches nothing")
            << QStringList{"https://a.example/x"} << "https://a.example" << false;
        QTest::newRow("upper-case entry")
            << QStringList{"HTTPS://Pages.Example"} << "https://pages.example" << true;
    }
    void origins()
    {
        QFETCH(QStringList, listed);
        QFETCH(QString, origin);
        QFETCH(bool, allowed);
        // Replaces the kernel lookup, so the rows don't depend on what happens to listen on the
        // machine. 80 is included because http without a port means 80.
        const auto ownPorts = [](quint16 port) {
            return port == 80 || port == 8000 || port == 5173 || port == 15248;
        };
        QCOMPARE(WebOriginPolicy(listed, 15248, ownPorts).allowsOrigin(origin), allowed);
    }

    // The kernel's view of real listeners of this process: ours on a port, nobody's on another.
    void kernelTellsWhoServesAPort()
    {
        QTcpServer v4, v6;
        QVERIFY(v4.listen(QHostAddress::LocalHost, 0));
        QVERIFY(WebOriginPolicy::loopbackPortIsOwnByKernel(v4.serverPort()));
        QVERIFY(WebOriginPolicy().allowsOrigin(QString("http://localhost:%1").arg(v4.serverPort())));
        // A machine without IPv6 can't bind ::1; the check is then skipped rather than failed.
        if (v6.listen(QHostAddress::LocalHostIPv6, 0))
            QVERIFY(WebOriginPolicy::loopbackPortIsOwnByKernel(v6.serverPort()));
        // Read before close(), because a closed QTcpServer reports port 0.
        const quint16 unused = v4.serverPort();
        v4.close();
        QVERIFY(!WebOriginPolicy::loopbackPortIsOwnByKernel(unused));
    }

    void ignoredEntries()
    {
        // Blank entries are dropped silently and null is a valid entry, so just the two unusable
        // ones are reported, in list order.
        const WebOriginPolicy policy(
            {"https://ok.example", "not an origin", "ftp://files.example", " ", "null"});
        QCOMPARE(policy.ignoredEntries(), (QStringList{"not an origin", "ftp://files.example"}));
    }

    void hosts_data()
    {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("127.0.0.1") << QByteArray("127.0.0.1:15248") << true;
        QTest::newRow("localhost") << QByteArray("localhost:15248") << true;
        QTest::newRow("localhost, upper case") << QByteArray("LocalHost:15248") << true;
        QTest::newRow("IPv6 loopback") << QByteArray("[::1]:15248") << true;
        QTest::newRow("rebound name") << QByteArray("evil.example:15248") << false;
        QTest::newRow("look-alike") << QByteArray("localhost.evil.example:15248") << false;
        QTest::newRow("no port") << QByteArray("127.0.0.1") << false;
        QTest::newRow("other port") << QByteArray("127.0.0.1:15249") << false;
        QTest::newRow("LAN address") << QByteArray("10.77.0.1:15248") << false;
        QTest::newRow("missing") << QByteArray() << false;
    }
    void hosts()
    {
        QFETCH(QByteArray, host);
        QFETCH(bool, allowed);
        QCOMPARE(WebOriginPolicy({}, 15248).allowsHost(host), allowed);
    }

    void hostFollowsThePort()
    {
        WebOriginPolicy policy;
        // A listener on port 0 learns its number after binding, so the policy must accept a port
        // later. The new port replaces the old: 15248 stops matching.
        policy.setPort(40001);
        QVERIFY(policy.allowsHost("127.0.0.1:40001"));
        QVERIFY(!policy.allowsHost("127.0.0.1:15248"));
    }

    void settingsFile_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no file") << QByteArray() << WebBridgeConfig::defaultAllowedOrigins();
        QTest::newRow("other keys only")
            << QByteArray("[Common]\nAppOpenDate=2026-01-02\n") << WebBridgeConfig::defaultAllowedOrigins();
        QTest::newRow("one origin") << QByteArray("[Web]\nAllowedOrigins=https://pages.example\n")
                                    << QStringList{"https://pages.example"};
        QTest::newRow("several origins")
            << QByteArray("[Web]\nAllowedOrigins=https://pages.example, http://tools.example:8080, null\n")
            << QStringList{"https://pages.example", "http://tools.example:8080", "null"};
        // A key that is present but empty switches the defaults off; a missing key, as above,
        // keeps them.
        QTest::newRow("empty: loopback only") << QByteArray("[Web]\nAllowedOrigins=\n") << QStringList();
    }
    void settingsFile()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, expected);
        // The variable takes precedence over the file, so a value inherited from the shell would
        // hide what the row wrote.
        qunsetenv("CAMLINQ_WEB_ORIGINS");
        const QString path = WebBridgeConfig::settingsPath();
        QCOMPARE(path, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           "/Camlinq/setting.ini");
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        // A failed comparison returns before the removal at the end, so an earlier row may have
        // left its file behind.
        QFile::remove(path);
        if (!ini.isEmpty()) {
            // Scoped to this block: the destructor flushes and closes the file before
            // allowedOrigins() reads it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(ini);
        }
        QCOMPARE(WebBridgeConfig::allowedOrigins(), expected);
        QFile::remove(path);
    }

    void environmentOverridesTheFile()
    {
        qputenv("CAMLINQ_WEB_ORIGINS", "https://a.example, http://b.example:81");
        QCOMPARE(WebBridgeConfig::allowedOrigins(),
                 (QStringList{"https://a.example", "http://b.example:81"}));
        qunsetenv("CAMLINQ_WEB_ORIGINS");
    }

    void defaultsNameNoRealHost()
    {
        // Both endings are reserved names that no real site can have. The whole origin is tested,
        // so a default with a port or a trailing slash fails too.
        for (const QString& origin : WebBridgeConfig::defaultAllowedOrigins())
            QVERIFY2(origin.endsWith(".example") || origin.endsWith(".invalid"), qPrintable(origin));
    }

    void port()
    {
        // 0 is a real setting that asks for a free port, and must not be taken for unset. Absent
        // or unparsable values give 15248.
        qputenv("CAMLINQ_WEB_PORT", "0");
        QCOMPARE(WebBridgeConfig::port(), quint16(0));
        qunsetenv("CAMLINQ_WEB_PORT");
        QCOMPARE(WebBridgeConfig::port(), quint16(15248));
        qputenv("CAMLINQ_WEB_PORT", "junk");
        QCOMPARE(WebBridgeConfig::port(), quint16(15248));
        qunsetenv("CAMLINQ_WEB_PORT");
    }
};

QTEST_GUILESS_MAIN(TestWebOriginPolicy)
#include "tst_weboriginpolicy.moc"
