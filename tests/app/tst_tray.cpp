// The window as a resident utility: menu, the ways back to the window, hide
// mode, the daily marker, launch at login, the command channel and URLs.
#include "autostart.h"
#include "camlinq.h"
#include "reopenchannel.h"
#include "startup.h"
#include "uiseams.h"

#include "tests/common/fakesearchbackend.h"

#include "../common/argvlist.h"
#include "../common/collectinglogger.h"
#include "host/networkinterfacemonitor.h"
#include "search/searchmanager.h"
#include "tests/common/manualclock.h"
#include "tests/common/uihooks.h"
#include "web/openeventfilter.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QLocalSocket>
#include <QLockFile>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// The tests see a daily check only through this log line, so the text must stay the same as what
// the program logs.
const char* const kDailyLine = "Daily update check due.";

QString readFile(const QString& path)
{
    // A file that cannot be opened gives a marker text, so it is not mistaken for an empty one
    // when a comparison fails.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString("<missing>");
}

void writeFile(const QString& path, const QByteArray& text)
{
    // Creates the parent folders first. The file is closed when the function returns, so the text
    // is on disk for whoever reads it next.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// One request on the command channel, answered while the event loop runs
// (the channel lives on this thread).
QByteArray ask(const QByteArray& request)
{
    QLocalSocket socket;
    socket.connectToServer(ReopenChannel::socketPath());
    // A failed connection gives its own text, because an empty result means that the channel
    // dropped the request unanswered.
    if (!socket.waitForConnected(1000))
        return QByteArray("<no connection>");
    socket.write(request);
    QByteArray reply;
    QElapsedTimer clock;
    clock.start();
    // Ends at a full line, when the channel closes the connection, or after three seconds. Events
    // are processed in between since a blocking wait would stop the channel from answering.
    while (!reply.endsWith('\n') && socket.state() == QLocalSocket::ConnectedState &&
           clock.elapsed() < 3000) {
        QCoreApplication::processEvents();
        reply += socket.readAll();
    }
    // Picks up bytes that came in together with the disconnect, after the last read in the loop.
    return reply + socket.readAll();
}
} // namespace

class TestTray : public QObject
{
    Q_OBJECT

    // Declared first: it outlives the windows.
    FakeSearchBackend searchBackend;
    // Owned by this class and replaced often. Tests that need other settings delete it and store a
    // new one here, so that init() and cleanupTestCase() can delete whichever is current.
    Camlinq* window = nullptr;
    CaptureLogger* logger = nullptr;
    NetworkInterfaceMonitor* monitor = nullptr;
    QTemporaryDir scratch;
    QString machineConfig;
    UiHooks ui;
    // Stands still unless a test moves it, so the day cannot change in the middle of a run.
    ManualClock clock{QDateTime(QDate(2026, 12, 18), QTime(9, 0))};

    // Given the desktop widget as parent, Qt 5 makes the menu a window of its own.
    static QList<QMenu*> trayMenus()
    {
        QList<QMenu*> menus;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "trayMenu")
                menus << qobject_cast<QMenu*>(widget);
        return menus;
    }
    // Null when there is no tray menu, because value() returns a default for an index out of
    // range.
    QMenu* trayMenu() const { return trayMenus().value(0); }
    bool polling() const { return monitor->isMonitoring(); }
    int dailyChecks() const { return logger->count(kDailyLine); }
    // Has to name the file the program itself writes, since tests delete it, read it and block it
    // through this path.
    QString markerPath() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Camlinq/setting.ini";
    }

    // A fresh window as main leaves it in hide mode.
    void newHiddenWindow()
    {
        // The old window goes before the new one is built, so two never exist side by side and a
        // search for the tray menu finds just one.
        delete window;
        window = new Camlinq(&searchBackend, ui, clock);
        window->setHideMode(true);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        machineConfig = scratch.path() + "/etc-xdg";
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(machineConfig));
        FakeSearchBackend::Hooks hooks;
        hooks.queryNetCardList = [] { return netCardInfoList{}; };
        hooks.startSearch = [](const QString&) {};
        // The window's switch reaches the real address monitor, whose polling is watched here.
        hooks.checkNetInterfaceChanged = [](bool enable) {
            SearchManager::acquireSearchManager()->checkNetInterfaceChanged(enable);
        };
        searchBackend.hooks = hooks;
        ui.onInformation = [](const QString&, const QString&) {};
        logger = new CaptureLogger;
        SearchManager::acquireSearchManager();
        monitor = NetworkInterfaceMonitor::acquireNetworkInterfaceMonitor();
    }

    void cleanupTestCase()
    {
        // The window is deleted while the logger still exists, so anything logged during its
        // destruction has somewhere to go.
        delete window;
        delete logger;
    }

    void init()
    {
        // The marker and both kinds of autostart entry are removed before the window is built, so
        // it cannot pick up state from the test before.
        QFile::remove(markerPath());
        QFile::remove(AutoStart::userEntryPath());
        QDir(machineConfig).removeRecursively();
        // Needed because dailyCheckOncePerDay() moves the clock on by a day.
        clock.setDate(QDate(2026, 12, 18));
        newHiddenWindow();
        // Cleared last, so lines logged while the old window was destroyed and the new one built
        // do not count in the test.
        logger->clear();
    }

    void menuEntries()
    {
        QMenu* menu = trayMenu();
        QVERIFY(menu);
        QCOMPARE(trayMenus().size(), 1); // the earlier windows took theirs along
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? "----" : action->text());
        QCOMPARE(texts, (QStringList{"Camlinq", "Launch on startup", "----", "Exit"}));
        QAction* launch = menu->actions().at(1);
        QVERIFY(launch->isCheckable());
        // Nothing installed anywhere: nothing starts at login, and the entry says so.
        QVERIFY(!launch->isChecked());
        QCOMPARE(window->contextMenuPolicy(), Qt::CustomContextMenu);

        // The check mark follows the installed state each time the menu opens.
        QVERIFY(AutoStart::setEnabled(true, "/usr/bin/Camlinq"));
        // The entry was installed behind the menu's back, and the check mark does not change until
        // the menu is about to open.
        QVERIFY(!launch->isChecked());
        // Emits the signal by name, which refreshes the check mark without opening a menu on the
        // screen.
        QVERIFY(QMetaObject::invokeMethod(menu, "aboutToShow"));
        QVERIFY(launch->isChecked());

        // Toggling the entry writes the user's autostart entry.
        launch->trigger();
        // The mark was on after the refresh, so triggering turns it off and the user's entry
        // becomes hidden.
        QVERIFY(!launch->isChecked());
        QVERIFY(readFile(AutoStart::userEntryPath()).contains("\nHidden=true\n"));
        launch->trigger();
        QVERIFY(launch->isChecked());
        QVERIFY(readFile(AutoStart::userEntryPath()).contains("\nHidden=false\n"));
        // Switching on from the menu writes the path of the running program, not the one given to
        // setEnabled() above.
        QVERIFY(readFile(AutoStart::userEntryPath())
                    .contains("\nExec=\"" + QCoreApplication::applicationFilePath() + "\" -hide\n"));
    }

    // The program's own shown start: the first frame needs no icon, so the
    // icons and the tray's menu come right after it, as they would at once.
    void iconsAfterFirstFrame()
    {
        delete window;
        window = new Camlinq(&searchBackend, ui, clock, nullptr, Camlinq::FormBuild::NowIconsAfterFirstFrame);
        QVERIFY(window->isFormBuilt());
        QVERIFY(!trayMenu());
        QVERIFY(window->windowIcon().isNull());
        window->setHideMode(false);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(trayMenu());
        QCOMPARE(trayMenus().size(), 1);
        QVERIFY(!window->windowIcon().isNull());
        QCOMPARE(window->windowIcon().cacheKey(), Camlinq::programIcon().cacheKey());
        QCOMPARE(QApplication::windowIcon().cacheKey(), Camlinq::programIcon().cacheKey());

        // Hidden before any frame was drawn, it still has its tray to come back by.
        delete window;
        window = new Camlinq(&searchBackend, ui, clock, nullptr, Camlinq::FormBuild::NowIconsAfterFirstFrame);
        window->hide();
        QVERIFY(trayMenu());
    }

    void showPaths_data()
    {
        QTest::addColumn<QString>("path");
        // Plain numbers, because one column carries activation reasons for the icon rows and
        // application states for the state rows.
        QTest::addColumn<QList<int>>("input");
        QTest::addColumn<bool>("shown");
        const QList<int> none;
        QTest::newRow("menu entry") << "menu" << none << true;
        QTest::newRow("double click") << "icon" << QList<int>{QSystemTrayIcon::DoubleClick} << true;
        // Linux tray hosts open an application with one click.
        QTest::newRow("single click") << "icon" << QList<int>{QSystemTrayIcon::Trigger} << true;
        QTest::newRow("middle click") << "icon" << QList<int>{QSystemTrayIcon::MiddleClick} << false;
        QTest::newRow("context click") << "icon" << QList<int>{QSystemTrayIcon::Context} << false;
        // Becoming active while already active counts as a request for the window. The rows below
        // show that another state in between, as in ordinary switching between programs, cancels
        // that.
        QTest::newRow("active again")
            << "state" << QList<int>{Qt::ApplicationActive, Qt::ApplicationActive} << true;
        QTest::newRow("first active") << "state" << QList<int>{Qt::ApplicationActive} << false;
        QTest::newRow("inactive, active")
            << "state" << QList<int>{Qt::ApplicationActive, Qt::ApplicationInactive, Qt::ApplicationActive}
            << false;
        QTest::newRow("hidden, active")
            << "state" << QList<int>{Qt::ApplicationHidden, Qt::ApplicationActive} << false;
        QTest::newRow("re-open") << "reopen" << none << true;
    }

    void showPaths()
    {
        QFETCH(QString, path);
        QFETCH(QList<int>, input);
        QFETCH(bool, shown);
        QVERIFY(!window->isVisible());
        QVERIFY(!polling());
        if (path == "menu")
            trayMenu()->actions().first()->trigger();
        // The menu and re-open rows have an empty list, so this loop does nothing for them.
        for (int value : input) {
            if (path == "icon")
                QVERIFY(QMetaObject::invokeMethod(
                    window, "iconActive",
                    Q_ARG(QSystemTrayIcon::ActivationReason, QSystemTrayIcon::ActivationReason(value))));
            else
                window->handleApplicationStateChanged(Qt::ApplicationState(value));
        }
        if (path == "reopen")
            window->reopen();
        // The three effects go together: a row that shows the window also starts polling and runs
        // one check, and a row that does not leaves all of them off.
        QCOMPARE(window->isVisible(), shown);
        QCOMPARE(polling(), shown);
        QCOMPARE(dailyChecks(), shown ? 1 : 0);
    }

    // Without a tray (as here, and on GNOME) a hidden copy tells the user once
    // that it runs, and closing the window ends the program.
    void withoutTray_data()
    {
        QTest::addColumn<bool>("hidden");
        QTest::newRow("hidden start") << true;
        QTest::newRow("shown start") << false;
    }
    void withoutTray()
    {
        QFETCH(bool, hidden);
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        QList<QPair<QString, QString>> notices;
        int quits = 0;
        ui.onNotify = [&notices](const QString& title, const QString& text) {
            notices << qMakePair(title, text);
        };
        ui.onQuit = [&quits] { ++quits; };
        delete window;
        window = new Camlinq(&searchBackend, ui, clock);
        window->setHideMode(hidden);
        if (!hidden)
            window->show();
        QTest::qWait(6500);
        if (hidden) {
            QCOMPARE(notices.size(), 1);
            QCOMPARE(notices[0].first, QString("Camlinq runs in the background"));
            // Both ways back (a source build has no menu entry) and the way out.
            QCOMPARE(notices[0].second,
                     QString("Camlinq keeps serving its web page. To open its window, choose Camlinq in the "
                             "applications menu or run Camlinq again. To quit it, run camlinq-cli quit."));
            // Its "Open" action brings the window up as a second start does.
            QVERIFY(ui.lastNotificationOpen);
            QVERIFY(!window->isVisible());
            ui.lastNotificationOpen();
            QVERIFY(window->isVisible());
            QVERIFY(polling());
            window->hide();
            QTest::qWait(1200);
            QCOMPARE(notices.size(), 1);
        } else {
            QCOMPARE(notices.size(), 0);
        }
        QCOMPARE(quits, 0);
        window->show();
        window->close();
        QVERIFY(!window->isVisible());
        QCOMPARE(quits, 1);
        ui.onNotify = {};
        ui.onQuit = {};
    }

    // In a running event loop, as in the program: a box dismissed while the
    // window is hidden leaves it running; without a tray, closing the window
    // still ends it.
    void lastWindowClosedDoesNotEndIt()
    {
        keepRunningWithoutWindows();
        const auto restore = qScopeGuard([] { QGuiApplication::setQuitOnLastWindowClosed(true); });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->hide();
        bool dismissed = false;
        // The desktop's own box, as the window shows it, answered as a user does.
        QTimer::singleShot(0, [] { UiSeams::desktop().information("Setting", "Select index fail !!"); });
        QTimer::singleShot(300, [&dismissed] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                dismissed = box->text() == "Select index fail !!";
                box->button(QMessageBox::Ok)->click();
            }
        });
        QTimer::singleShot(1500, [] { QCoreApplication::exit(7); });
        QCOMPARE(QApplication::exec(), 7);
        QVERIFY(dismissed);
        QVERIFY(!window->isVisible());

        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTimer::singleShot(0, window, [this] { window->close(); });
        QTimer::singleShot(5000, [] { QCoreApplication::exit(7); });
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!window->isVisible());
    }

    void urlActivation_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("invalid");
        QTest::newRow("-hide") << "camlinq:?arg1=-hide" << false << false;
        // The value is compared with its case, so this one shows the window.
        QTest::newRow("-HIDE") << "camlinq:?arg1=-HIDE" << true << false;
        // %2D is an encoded hyphen, so the value decodes to "-hide" and hides the window like the
        // plain form.
        QTest::newRow("encoded -hide") << "camlinq:?arg1=%2Dhide" << false << false;
        QTest::newRow("no query") << "camlinq:" << true << false;
        // The option counts only under arg1; the same value under arg2 shows the window.
        QTest::newRow("other item") << "camlinq://open?arg2=-hide" << true << false;
        QTest::newRow("document") << "file:///home/user/notes.txt" << true << false;
        // The bracket opens an address that is not closed, which makes the URL invalid. The window
        // is shown all the same, and the log gets a line.
        QTest::newRow("invalid") << "camlinq://[bad" << true << true;
    }

    // Through the filter as main wires it, from a posted file-open event.
    void urlActivation()
    {
        QFETCH(QString, url);
        QFETCH(bool, shown);
        QFETCH(bool, invalid);
        OpenEventFilter filter;
        // Installed on the application object, because that is where the file-open event below is
        // posted.
        qApp->installEventFilter(&filter);
        connect(&filter, &OpenEventFilter::sendURLString, window, &Camlinq::setURLSchemeStatus);
        // Connected after the window. Direct connections run in the order they were made, so once
        // the spy counts 1 the window has already handled the URL.
        QSignalSpy spy(&filter, &OpenEventFilter::sendURLString);

        window->show(); // a visible window: the "-hide" rows must hide it
        // postEvent() takes ownership of the event, so it has to come from new.
        QCoreApplication::postEvent(qApp, new QFileOpenEvent(QUrl(url, QUrl::TolerantMode)));
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(window->isVisible(), shown);
        QCOMPARE(polling(), shown);
        QCOMPARE(logger->count("Invalid URL!."), invalid ? 1 : 0);
        // The plain show() above starts no daily check, which is why the rows that hide the window
        // expect 0.
        QCOMPARE(dailyChecks(), shown ? 1 : 0);
    }

    void openEventFilter()
    {
        OpenEventFilter filter;
        QObject target;
        target.installEventFilter(&filter);
        QSignalSpy spy(&filter, &OpenEventFilter::sendURLString);

        QFileOpenEvent url(QUrl("file:///tmp/a%20b.txt"));
        // Braces are needed here: with parentheses the line would declare a function.
        QFileOpenEvent empty{QUrl()};
        QEvent other(QEvent::User);
        // The filter is called directly and returns false for all three events, so it takes none
        // of them away from the target. The one with a real URL is the only one to emit the
        // signal.
        QVERIFY(!filter.eventFilter(&target, &url)); // passed on
        QVERIFY(!filter.eventFilter(&target, &empty));
        QVERIFY(!filter.eventFilter(&target, &other));
        QCOMPARE(spy.count(), 1);
        // The string is passed on in readable form, with %20 turned into a space.
        QCOMPARE(spy.first().first().toString(), QString("file:///tmp/a b.txt"));
    }

    // In hide mode polling stays off and the daily check waits for the first show.
    void hideModeDefersDailyCheck()
    {
        QVERIFY(!polling());
        QCOMPARE(dailyChecks(), 0);
        QVERIFY(!QFile::exists(markerPath()));
        window->reopen();
        QCOMPARE(dailyChecks(), 1);
        window->hide();
        window->reopen();
        QCOMPARE(dailyChecks(), 1); // once per run
        // The marker stores the date of the injected clock, year first, not that of the system.
        QCOMPARE(QSettings(markerPath(), QSettings::IniFormat).value("Common/AppOpenDate").toString(),
                 QString("2026-12-18"));
    }

    // A lock file left over from a killed copy, or one whose process number
    // another process now has: QSettings would wait 30 s for it on the GUI
    // thread. Taken for stale at once, and the day is stored.
    void staleSettingsLockNeverBlocks_data()
    {
        QTest::addColumn<QString>("content"); // %1: the process it names
        QTest::addColumn<QString>("holder");  // "gone", "later" (started after the lock), "" (none)
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << ""
                               << ""
                               << "it names no process";
        QTest::newRow("a process that is gone") << "%1\nsleep\n%2\n"
                                                << "gone"
                                                << "process %1 that it names is gone";
        QTest::newRow("its number used again by a live process")
            << "%1\nsleep\n%2\n"
            << "later"
            << "process %1 that it names started after it was written";
    }
    void staleSettingsLockNeverBlocks()
    {
        QFETCH(QString, content);
        QFETCH(QString, holder);
        QFETCH(QString, reason);
        QVERIFY(QDir().mkpath(QFileInfo(markerPath()).absolutePath()));
        const QString lock = markerPath() + ".lock";
        QProcess process;
        qint64 pid = 0;
        if (holder == "later") {
            process.start("sleep", {"20"});
            QVERIFY(process.waitForStarted(5000));
            pid = process.processId();
        } else if (holder == "gone") {
            pid = 0x3fffffff; // beyond any pid_max: no process has it
        }
        const QString host = QSysInfo::machineHostName();
        writeFile(lock, content.isEmpty() ? QByteArray() : content.arg(pid).arg(host).toLatin1());
        const struct timespec tenSecondsAgo[2] = {{::time(nullptr) - 10, 0}, {::time(nullptr) - 10, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(lock).constData(), tenSecondsAgo, 0), 0);
        QElapsedTimer stall;
        stall.start();
        window->reopen();
        const qint64 blocked = stall.elapsed();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
        QVERIFY2(blocked < 500, qPrintable(QString("the window waited %1 ms").arg(blocked)));
        QCOMPARE(dailyChecks(), 1);
        QCOMPARE(QSettings(markerPath(), QSettings::IniFormat).value("Common/AppOpenDate").toString(),
                 QString("2026-12-18"));
        if (reason.contains("%1"))
            reason = reason.arg(pid);
        QCOMPARE(logger->count(QString("Removed a stale settings lock %1: %2.").arg(lock, reason)), 1);
        QVERIFY(!QFile::exists(lock));
    }

    // A lock that a live writer holds is not waited for: the day is stored once it is free.
    void heldSettingsLockTriedAgainLater()
    {
        QVERIFY(QDir().mkpath(QFileInfo(markerPath()).absolutePath()));
        auto* held = new QLockFile(markerPath() + ".lock");
        QVERIFY(held->tryLock(0));
        QElapsedTimer stall;
        stall.start();
        window->reopen();
        QVERIFY2(stall.elapsed() < 500, qPrintable(QString::number(stall.elapsed())));
        QCOMPARE(dailyChecks(), 1);
        QTest::qWait(300); // tried again meanwhile, still held
        QVERIFY(QSettings(markerPath(), QSettings::IniFormat).value("Common/AppOpenDate").isNull());
        delete held;
        QTRY_COMPARE_WITH_TIMEOUT(
            QSettings(markerPath(), QSettings::IniFormat).value("Common/AppOpenDate").toString(),
            QString("2026-12-18"), 5000);
    }

    // A FIFO or another user's link in place of the settings file: the start
    // does not hang on it, nothing is read from or written through it.
    void settingsFileNotRegularRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("symbolic link") << "link";
    }
    void settingsFileNotRegularRefused()
    {
        QFETCH(QString, kind);
        QVERIFY(QDir().mkpath(QFileInfo(markerPath()).absolutePath()));
        const QByteArray native = QFile::encodeName(markerPath());
        const QString target = scratch.path() + "/elsewhere.ini";
        writeFile(target, "[Common]\nAppOpenDate=2026-12-18\n");
        if (kind == "fifo")
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        else
            QCOMPARE(::symlink(QFile::encodeName(target).constData(), native.constData()), 0);
        QElapsedTimer stall;
        stall.start();
        window->reopen();
        QVERIFY2(stall.elapsed() < 500, qPrintable(QString::number(stall.elapsed())));
        // Not read (the date in the link's target is not taken), not written.
        QCOMPARE(dailyChecks(), 1);
        QCOMPARE(logger->count(QString("Not using the settings file %1: %2.")
                                   .arg(markerPath(), kind == "fifo" ? "it is not a regular file"
                                                                     : "it is a symbolic link")),
                 1);
        QFileInfo info(markerPath());
        QVERIFY(kind == "fifo" ? !info.isFile() : info.isSymLink());
        QFile::remove(markerPath());
    }

    // Starts not in hide mode: the check runs at the first start of a day only.
    void dailyCheckOncePerDay()
    {
        // Imitates a new start of the program: nothing but the marker file is carried over from
        // the window before. The result tells whether polling is on.
        auto start = [this] {
            delete window;
            window = new Camlinq(&searchBackend, ui, clock);
            window->setHideMode(false);
            return polling();
        };
        QVERIFY(start());
        QCOMPARE(dailyChecks(), 1);
        QVERIFY(start());
        // The second window finds today's date in the marker, so the count stays at 1.
        QCOMPARE(dailyChecks(), 1);
        clock.setDate(clock.today().addDays(1));
        start();
        QCOMPARE(dailyChecks(), 2);
        QCOMPARE(QSettings(markerPath(), QSettings::IniFormat).value("Common/AppOpenDate").toString(),
                 QString("2026-12-19"));
        // A marker that cannot be stored: the check runs again at the next start.
        QFile::remove(markerPath());
        QDir(QFileInfo(markerPath()).absolutePath()).removeRecursively();
        // A plain file now has the name of the marker's folder, so the marker cannot be created
        // inside it. Both of the next starts run the check, which takes the count from 2 to 4.
        writeFile(QFileInfo(markerPath()).absolutePath(), "not a folder");
        start();
        start();
        QCOMPARE(dailyChecks(), 4);
        // init() removes the marker but not this file, which would keep later tests from storing a
        // marker.
        QFile::remove(QFileInfo(markerPath()).absolutePath());
    }

    void execLine_data()
    {
        QTest::addColumn<QString>("program");
        // Two layers of escaping apply. Inside the quotes a backslash goes before a quote, dollar,
        // backtick or backslash, and then each backslash is doubled for the desktop file. So a"b
        // becomes a\\"b there, and one backslash becomes four. The C++ literals double them once
        // more.
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/Camlinq"
                               << "\"/usr/bin/Camlinq\" -hide";
        QTest::newRow("space") << "/opt/My Apps/Camlinq"
                               << "\"/opt/My Apps/Camlinq\" -hide";
        QTest::newRow("quote") << "/opt/a\"b/Camlinq"
                               << "\"/opt/a\\\\\"b/Camlinq\" -hide";
        QTest::newRow("dollar, backtick") << "/opt/$x`y/Camlinq"
                                          << "\"/opt/\\\\$x\\\\`y/Camlinq\" -hide";
        QTest::newRow("backslash") << "/opt/a\\b/Camlinq"
                                   << "\"/opt/a\\\\\\\\b/Camlinq\" -hide";
        // A single percent sign starts a field code in an Exec line, so a literal one is written
        // twice.
        QTest::newRow("percent") << "/opt/100%/Camlinq"
                                 << "\"/opt/100%%/Camlinq\" -hide";
    }

    void execLine()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(AutoStart::execLine(program), exec);
    }

    void autostart()
    {
        const QString user = AutoStart::userEntryPath();
        QCOMPARE(user, QDir::homePath() + "/.config/autostart/camlinq.desktop");
        QVERIFY(!AutoStart::isEnabled());

        QVERIFY(AutoStart::setEnabled(true, "/usr/bin/Camlinq"));
        QCOMPARE(readFile(user),
                 QString("[Desktop Entry]\n"
                         "Type=Application\n"
                         "Name=Camlinq\n"
                         "Comment=Find Orlu network cameras and manage their network settings\n"
                         "Exec=\"/usr/bin/Camlinq\" -hide\n"
                         "Icon=camlinq\n"
                         "Terminal=false\n"
                         "Hidden=false\n"));
        QVERIFY(AutoStart::isEnabled());
        QVERIFY(AutoStart::setEnabled(false, "/usr/bin/Camlinq"));
        // The file is kept because its Hidden line has to mask an entry installed for all users.
        // Deleting it would let that entry take effect again.
        QVERIFY(QFile::exists(user)); // kept, hidden
        QVERIFY(readFile(user).endsWith("\nHidden=true\n"));
        QVERIFY(!AutoStart::isEnabled());

        // An entry installed for all users starts the program until the user's entry masks it.
        QFile::remove(user);
        const QString machine = machineConfig + "/autostart/camlinq.desktop";
        // Has no Hidden line, and that counts as switched on.
        const QByteArray machineText =
            "[Desktop Entry]\nType=Application\nName=Camlinq\nExec=/usr/bin/Camlinq -hide\n";
        writeFile(machine, machineText);
        QVERIFY(AutoStart::isEnabled());
        QVERIFY(AutoStart::setEnabled(false, "/usr/bin/Camlinq"));
        QVERIFY(!AutoStart::isEnabled());
        // Switching off goes into the user's own entry and leaves the machine-wide file as it was.
        QCOMPARE(readFile(machine), QString(machineText));
        QVERIFY(AutoStart::setEnabled(true, "/usr/bin/Camlinq"));
        QVERIFY(AutoStart::isEnabled());

        // A machine entry switched off, with no entry of the user's.
        QFile::remove(user);
        writeFile(machine, machineText + "Hidden=true\n");
        QVERIFY(!AutoStart::isEnabled());
        writeFile(machine, machineText + "X-GNOME-Autostart-enabled=false\n");
        QVERIFY(!AutoStart::isEnabled());
        // The Hidden line belongs to another group here, so it does not switch the entry off. Keys
        // count only under [Desktop Entry].
        writeFile(machine, "[Other]\nHidden=true\n" + machineText);
        QVERIFY(AutoStart::isEnabled());

        // A folder that cannot be written: a clear failure.
        QDir(QFileInfo(user).absolutePath()).removeRecursively();
        // A plain file in place of the autostart folder makes the write fail, whatever rights the
        // test runs with.
        writeFile(QFileInfo(user).absolutePath(), "not a folder");
        QString error;
        QVERIFY(!AutoStart::setEnabled(true, "/usr/bin/Camlinq", &error));
        QVERIFY(!error.isEmpty());
        // Removed so that later tests can create the folder again.
        QFile::remove(QFileInfo(user).absolutePath());
    }

    // camlinq-cli's commands reach the window as main wires them.
    void commandChannel_data()
    {
        QTest::addColumn<QByteArray>("request");
        // Empty means dropped without an answer, as opposed to "ok" for a command that was
        // accepted.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QByteArrayList>("commands");
        QTest::newRow("show") << QByteArray("Show_Normal_UI\n") << QByteArray("ok\n") << true
                              << QByteArrayList{"Show_Normal_UI"};
        QTest::newRow("quit") << QByteArray("Close_Program\n") << QByteArray("ok\n") << false
                              << QByteArrayList{"Close_Program"};
        // The whole line must match, so one extra character is enough to have it dropped.
        QTest::newRow("other text") << QByteArray("Show_Normal_UI_\n") << QByteArray() << false
                                    << QByteArrayList{};
        QTest::newRow("other case") << QByteArray("show_normal_ui\n") << QByteArray() << false
                                    << QByteArrayList{};
        // A command counts only once its line end has arrived. The text alone is neither answered
        // nor passed on.
        QTest::newRow("no line end") << QByteArray("Show_Normal_UI") << QByteArray() << false
                                     << QByteArrayList{};
    }

    void commandChannel()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        QFETCH(bool, shown);
        QFETCH(QByteArrayList, commands);
        ReopenChannel channel;
        QVERIFY(channel.listen());
        QByteArrayList received;
        // Records what the channel passes on, which comes without the line end.
        connect(&channel, &ReopenChannel::commandReceived, this, [&](const QByteArray& c) { received << c; });
        // Quitting is left out here: this test has no event loop to end.
        connect(&channel, &ReopenChannel::commandReceived, window, [this](const QByteArray& c) {
            if (c != "Close_Program")
                window->runChannelCommand(c);
        });
        QCOMPARE(ask(request), reply);
        QCOMPARE(received, commands);
        QCOMPARE(window->isVisible(), shown);
        QCOMPARE(polling(), shown);
        // The command shows the window and starts polling but runs no daily check, while reopen()
        // does run it.
        QCOMPARE(dailyChecks(), 0); // not the full show routine
    }

    // Another user who can reach the socket still cannot command the app:
    // its connection is dropped before anything it sent is read.
    void commandChannelRefusesOtherUser()
    {
        // Only root may switch to another user id, as the child does below.
        if (geteuid() != 0)
            QSKIP("needs root to connect as another user");
        ReopenChannel channel;
        QVERIFY(channel.listen());
        QSignalSpy commands(&channel, &ReopenChannel::commandReceived);
        const QByteArray path = QFile::encodeName(ReopenChannel::socketPath());
        const QByteArray folder = QFile::encodeName(QFileInfo(ReopenChannel::socketPath()).absolutePath());
        const QByteArray home = QFile::encodeName(QDir::homePath());
        // Opened up as a careless setup might, so only the peer check stands in the way.
        QCOMPARE(chmod(home.constData(), 0711), 0);
        QCOMPARE(chmod(folder.constData(), 0711), 0);
        QCOMPARE(chmod(path.constData(), 0777), 0);
        // Used twice: before the owner's request at the end, and by the guard, which also covers
        // checks that fail and return early. Setting the same modes again changes nothing.
        const auto privateAgain = [&] {
            chmod(folder.constData(), 0700);
            chmod(home.constData(), 0700);
        };
        const auto restore = qScopeGuard(privateAgain);
        int result[2];
        // Carries one byte back from the child, its outcome.
        QCOMPARE(pipe(result), 0);
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // 0 connected and was dropped unanswered, 1 answered, 2 could not connect.
            char outcome = 2;
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The address was zeroed and one byte less than its size is copied, so the path stays
            // terminated even if it is cut off.
            strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
            const int s = socket(AF_UNIX, SOCK_STREAM, 0);
            // All three ids are changed before connecting, so the system reports the other user as
            // the peer. If either step fails, the outcome stays 2.
            if (setresuid(61234, 61234, 61234) == 0 &&
                ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                (void)!write(s, "Show_Normal_UI\n", 15);
                char buffer[8];
                // The read blocks until the app answers or closes the connection. A close gives 0
                // bytes and so the outcome 0.
                outcome = read(s, buffer, sizeof buffer) > 0 ? 1 : 0;
            }
            (void)!write(result[1], &outcome, 1);
            // Leaves at once, so the copied process does not run the exit handlers and destructors
            // of the test program.
            _exit(0);
        }
        close(result[1]);
        // Runs on every way out of the test, so a child still waiting for an answer does not stay
        // behind. If it has already ended, waitpid() just collects it.
        const auto reap = qScopeGuard([&] {
            ::kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            close(result[0]);
        });
        // The read below must return at once when there is no byte yet. If it blocked, this thread
        // could not run the channel, and the child would wait for it in turn.
        fcntl(result[0], F_SETFL, O_NONBLOCK);
        char outcome = -1;
        // The child waits for an answer until the app has dropped it.
        bool answered = false;
        QTRY_VERIFY_WITH_TIMEOUT(answered || (answered = read(result[0], &outcome, 1) == 1), 5000);
        // 0 means that the child did connect and was dropped. 2 would mean that it never reached
        // the channel, so its check was not tested at all.
        QCOMPARE(int(outcome), 0);
        QCOMPARE(commands.count(), 0);
        QVERIFY(!window->isVisible());
        QCOMPARE(logger->count("Command channel: peer of another user refused."), 1);
        // The owner is served as before (in a private folder again: no other would do).
        privateAgain();
        QCOMPARE(ask("Show_Normal_UI\n"), QByteArray("ok\n"));
    }

    void reopenSocket()
    {
        ReopenChannel channel;
        QVERIFY(channel.listen());
        // With the owner's and the current user's bits masked out nothing may remain, so the group
        // and others have no access to the socket file.
        QCOMPARE(QFileInfo(ReopenChannel::socketPath()).permissions() &
                     ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                       QFile::WriteUser | QFile::ExeUser),
                 QFile::Permissions());
        // This connection alone joins the channel to the window. The filter below is not connected
        // to it, so the "-hide" URL is counted but hides nothing.
        connect(&channel, &ReopenChannel::showRequested, window, &Camlinq::reopen);
        OpenEventFilter filter;
        qApp->installEventFilter(&filter);
        QSignalSpy urls(&filter, &OpenEventFilter::sendURLString);

        QCOMPARE(ask("show\n"), QByteArray("ok\n"));
        QTRY_VERIFY(window->isVisible());
        QCOMPARE(ask("open camlinq:?arg1=-hide\n"), QByteArray("ok\n"));
        // The reply can arrive before the URL has passed through the event loop, hence the wait.
        QTRY_COMPARE(urls.count(), 1);
        QCOMPARE(urls.first().first().toString(), QString("camlinq:?arg1=-hide"));
        QCOMPARE(ask(QByteArray(9000, 'x')), QByteArray()); // no line: dropped
        QCOMPARE(ask("open \n"), QByteArray());             // no URL: dropped
        // The two dropped requests added no URL.
        QCOMPARE(urls.count(), 1);
    }

    void schemeUrlArgument_data()
    {
        // The full command line, with the program name first, as main receives it.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("url");
        QTest::newRow("none") << QStringList{"Camlinq"} << QString();
        QTest::newRow("-hide") << QStringList{"Camlinq", "-hide"} << QString();
        QTest::newRow("scheme") << QStringList{"Camlinq", "camlinq:?arg1=-hide"} << "camlinq:?arg1=-hide";
        // The scheme is recognised in either case, and the URL is returned as it was typed.
        QTest::newRow("scheme upper case") << QStringList{"Camlinq", "CAMLINQ:"} << "CAMLINQ:";
        QTest::newRow("other scheme") << QStringList{"Camlinq", "http://camlinq.example/"} << QString();
        // Only the first argument after the program name is looked at, so a URL in second place is
        // not found.
        QTest::newRow("second argument") << QStringList{"Camlinq", "-x", "camlinq:"} << QString();
    }

    void schemeUrlArgument()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, url);
        ArgvList argv(args);
        QCOMPARE(ReopenChannel::schemeUrlArgument(argv.argc(), argv.argv()), url);
    }
};

// Creates the application object and runs the private slots in the order they are declared, with
// init() before each test and each row.
QTEST_MAIN(TestTray)
#include "tst_tray.moc"
