// The background notification on a private session bus, against a fake
// notification server (this program started again with --fake-server): the
// "Open" action is offered only where the server lists "actions", and only
// the server's ActionInvoked for our own message opens the window.
#include "desktopnotification.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <cstdio>

// The server side: prints each Notify as a JSON line, then reports a click on
// someone else's message and on ours.
class FakeServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Set by main() from the command line before the object is on the bus.
    bool actions = true;
    // Raised before use, so the first message gets 41.
    uint next = 40;

public slots:
    // main() exports scriptable members only; without the macro the call would not be found on the
    // bus.
    Q_SCRIPTABLE QStringList GetCapabilities()
    {
        return actions ? QStringList{"body", "actions"} : QStringList{"body"};
    }
    Q_SCRIPTABLE uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                             const QString& body, const QStringList& actionList, const QVariantMap& hints,
                             int timeout)
    {
        Q_UNUSED(replaces);
        Q_UNUSED(icon);
        Q_UNUSED(timeout);
        // Compact JSON has no line breaks, so one message is one line for lastNotify(). A missing
        // desktop-entry hint becomes an empty string.
        const QJsonObject line{{"app", app},
                               {"summary", summary},
                               {"body", body},
                               {"actions", QJsonArray::fromStringList(actionList)},
                               {"entry", hints.value("desktop-entry").toString()}};
        printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        // Standard output is a pipe here and would be buffered; unflushed, the line would not
        // reach the waiting test.
        fflush(stdout);
        const uint id = ++next;
        // The delay lets the reply with the id go out first, since the sender can only recognise
        // its message by that id. For message 41 the foreign click names 141.
        QTimer::singleShot(100, this, [this, id] {
            emit ActionInvoked(id + 100, "default"); // another client's message
            emit ActionInvoked(id, "default");
            emit ActionInvoked(id, "default"); // a second click: the message is gone by then
        });
        return id;
    }

signals:
    Q_SCRIPTABLE void ActionInvoked(uint id, const QString& action);
};

class TestDesktopNotification : public QObject
{
    Q_OBJECT

    QProcess bus;
    QProcess server;

    // The old server must be gone before the new one starts, or the bus name could still be taken
    // and the new one would exit with 1. True means "ready" was read, which is printed only after
    // registration.
    bool startServer(bool actions)
    {
        server.kill();
        server.waitForFinished();
        // Errors go to the test's own output, leaving standard output to the "ready" line and the
        // JSON lines.
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(QCoreApplication::applicationFilePath(),
                     {"--fake-server", actions ? "actions" : "plain"});
        return server.waitForReadyRead(10000) && server.readLine().trimmed() == "ready";
    }

    // Takes the next unread line, so it must be called once for each message sent. Lines already
    // buffered are checked first, because waiting would look for new data only. After 5 s without
    // any, the object is empty.
    QJsonObject lastNotify()
    {
        if (!server.canReadLine() && !server.waitForReadyRead(5000))
            return {};
        return QJsonDocument::fromJson(server.readLine()).object();
    }

private slots:
    void initTestCase()
    {
        // Without forking the daemon stays our child, so cleanupTestCase() can kill it. It prints
        // its address on standard output, which is read below.
        bus.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        if (!bus.waitForStarted(5000))
            QSKIP("no dbus-daemon (package dbus-daemon)");
        QVERIFY(bus.waitForReadyRead(5000));
        const QByteArray address = bus.readLine().trimmed();
        QVERIFY(address.startsWith("unix:"));
        // Must come before the first sessionBus() call, since Qt keeps the connection it makes
        // then. The fake server inherits the variable and so joins the same bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void cleanupTestCase()
    {
        server.kill();
        server.waitForFinished();
        bus.kill();
        bus.waitForFinished();
    }

    void openAction_data()
    {
        QTest::addColumn<bool>("serverActions");
        QTest::newRow("server with actions") << true;
        QTest::newRow("server without actions") << false;
    }
    void openAction()
    {
        QFETCH(bool, serverActions);
        QVERIFY(startServer(serverActions));
        int opened = 0;
        QVERIFY(DesktopNotification::send("Camlinq runs in the background", "text", [&opened] { ++opened; }));
        const QJsonObject sent = lastNotify();
        QCOMPARE(sent.value("summary").toString(), QString("Camlinq runs in the background"));
        QCOMPARE(sent.value("entry").toString(), QString("camlinq"));
        // Actions travel as pairs of key and label: "default" is what the click reports, "Open" is
        // what the user reads.
        const QStringList offered = serverActions ? QStringList{"default", "Open"} : QStringList();
        QCOMPARE(sent.value("actions").toArray().toVariantList(), QVariant(offered).toList());
        // Our message's click opens once; the other client's and the repeated one do nothing.
        QTest::qWait(600);
        // The 600 ms cover the server's 100 ms delay. Reacting to all three signals would give 3,
        // ignoring the id or the repeat would give 2.
        QCOMPARE(opened, serverActions ? 1 : 0);

        // Without an action to run, none is offered.
        QVERIFY(DesktopNotification::send("t", "b"));
        // This holds in both rows, so even a server that lists actions gets none without a
        // callback.
        QCOMPARE(lastNotify().value("actions").toArray().size(), 0);
    }
};

// One program in two roles: with --fake-server and a mode it serves the bus until killed,
// otherwise it runs the tests.
int main(int argc, char** argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--fake-server") {
        QCoreApplication app(argc, argv);
        FakeServer fake;
        fake.actions = QByteArray(argv[2]) == "actions";
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The object is registered before the name, so whoever finds the name also finds the
        // object behind it.
        if (!bus.registerObject("/org/freedesktop/Notifications", &fake,
                                QDBusConnection::ExportScriptableSlots |
                                    QDBusConnection::ExportScriptableSignals) ||
            !bus.registerService("org.freedesktop.Notifications"))
            return 1;
        printf("ready\n");
        fflush(stdout);
        return app.exec();
    }
    QCoreApplication app(argc, argv);
    TestDesktopNotification test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktopnotification.moc"
