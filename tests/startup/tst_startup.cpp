#include "singleinstance.h"
#include "startup.h"
#include "windowsystem.h"

#include "tests/common/argvlist.h"
#include "tests/common/manualclock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

#include <csignal>
#include <unistd.h>

namespace
{
QString camlinqBinary()
{
    return qEnvironmentVariable("CAMLINQ_BIN_DIR", QCoreApplication::applicationDirPath()) + "/Camlinq";
}

// Camlinq processes whose environment names `pid` as the copy they replace.
QList<qint64> restartsOf(qint64 pid)
{
    QList<qint64> found;
    const QByteArray marker = "CAMLINQ_RESTARTED_FROM=" + QByteArray::number(pid);
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 candidate = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile comm("/proc/" + entry + "/comm");
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "Camlinq")
            continue;
        QFile environ("/proc/" + entry + "/environ");
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(marker))
            found << candidate;
    }
    return found;
}

QStringList logFiles(const QString& dir)
{
    return QDir(dir).entryList({"OrluCamlinq-*.log"}, QDir::Files, QDir::Name);
}

// A "Sig...:" line of /proc/<pid>/status.
QByteArray signalSet(qint64 pid, const QByteArray& field)
{
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return QByteArray();
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ":"))
            return line.mid(field.size() + 1).trimmed();
    }
    return QByteArray();
}

QByteArray fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

    QString logDir;
    qint64 crashedPid = 0;

private slots:
    // A failed check must not leave a restarted copy running.
    void cleanup()
    {
        if (crashedPid)
            for (qint64 pid : restartsOf(crashedPid))
                ::kill(pid_t(pid), SIGKILL);
        crashedPid = 0;
    }

    void initTestCase()
    {
        QCoreApplication::setApplicationName("Camlinq");
        logDir = logDirectory();
        QCOMPARE(logDir, QDir::homePath() + "/Documents/Orlu/Log/Camlinq/");
    }

    // Only the user's own choice of the OpenGL layer outlives the start: ours
    // must not reach the programs started from the app.
    void unusedOpenGL_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("during");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("unset") << QByteArray() << QByteArray("none") << QByteArray();
        QTest::newRow("the user's") << QByteArray("xcb_glx") << QByteArray("xcb_glx")
                                    << QByteArray("xcb_glx");
        QTest::newRow("set empty") << QByteArray("") << QByteArray("") << QByteArray("");
    }

    void unusedOpenGL()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, during);
        QFETCH(QByteArray, after);
        const char* name = "QT_XCB_GL_INTEGRATION";
        const auto restore = qScopeGuard([&] { qunsetenv(name); });
        if (before.isNull())
            qunsetenv(name);
        else
            qputenv(name, before);
        UnusedOpenGL unused;
        QCOMPARE(qEnvironmentVariableIsSet(name), !during.isNull());
        QCOMPARE(qgetenv(name), during);
        unused.platformStarted();
        QCOMPARE(qEnvironmentVariableIsSet(name), !after.isNull());
        QCOMPARE(qgetenv(name), after);
    }

    void hideMode_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("hide");
        QTest::newRow("no arguments") << QStringList{"Camlinq"} << false;
        QTest::newRow("-hide first") << QStringList{"Camlinq", "-hide"} << true;
        QTest::newRow("-hide second") << QStringList{"Camlinq", "-x", "-hide"} << false;
        QTest::newRow("other case") << QStringList{"Camlinq", "-Hide"} << false;
        QTest::newRow("longer") << QStringList{"Camlinq", "-hidex"} << false;
    }

    void hideMode()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, hide);
        ArgvList argv(args);
        QCOMPARE(isHideMode(argv.argc(), argv.argv()), hide);
    }

    void retention_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("daysOld");
        QTest::addColumn<int>("crashDaysAgo"); // -1: no crash record pending
        QTest::addColumn<bool>("kept");
        QTest::newRow("31 days") << "OrluCamlinq-261117-001.log" << 31 << -1 << false;
        QTest::newRow("30 days") << "OrluCamlinq-261118-001.log" << 30 << -1 << true;
        QTest::newRow("100 days, other name") << "notes.txt" << 100 << -1 << true;
        QTest::newRow("100 days, other case") << "orlucamlinq-260101-001.log" << 100 << -1 << true;
        QTest::newRow("fresh") << "OrluCamlinq-261218-001.log" << 0 << -1 << true;
        // The clock moved 40 days ahead after a crash: the crashed run's log
        // waits for the crash dialog; one 31 days older than the crash goes.
        QTest::newRow("crashed run, clock 40 days ahead") << "OrluCamlinq-261108-001.log" << 40 << 40 << true;
        QTest::newRow("31 days before a pending crash") << "OrluCamlinq-261008-001.log" << 71 << 40 << false;
    }

    void retention()
    {
        QFETCH(QString, name);
        QFETCH(int, daysOld);
        QFETCH(int, crashDaysAgo);
        QFETCH(bool, kept);
        QVERIFY(QDir().mkpath(logDir));
        // Noon keeps the count of midnights crossed exact whatever the hour now.
        auto writeFile = [](const QString& path, int days) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) &&
                   file.setFileTime(QDateTime(QDate::currentDate().addDays(-days), QTime(12, 0)),
                                    QFileDevice::FileModificationTime);
        };
        QVERIFY(writeFile(logDir + name, daysOld));
        if (crashDaysAgo >= 0)
            QVERIFY(writeFile(logDir + "crash", crashDaysAgo));
        QVERIFY(cleanLogFiles());
        QCOMPARE(QFile::exists(logDir + name), kept);
        QFile::remove(logDir + name);
        QFile::remove(logDir + "crash");
    }

    // Ages count to the clock the cleaner is given, not to the machine's:
    // days later by that clock, today's log is old and yesterday's crash
    // record still holds back the files the crashed run wrote.
    void retentionReadsItsClock()
    {
        QVERIFY(QDir().mkpath(logDir));
        const QDateTime noon(QDate::currentDate(), QTime(12, 0));
        auto writeFile = [](const QString& path, const QDateTime& time) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) &&
                   file.setFileTime(time, QFileDevice::FileModificationTime);
        };
        const QString today = logDir + "OrluCamlinq-today.log";
        const QString weekAgo = logDir + "OrluCamlinq-weekago.log";
        QVERIFY(writeFile(today, noon));
        QVERIFY(writeFile(weekAgo, noon.addDays(-7)));
        const auto cleanUp = qScopeGuard([&] {
            QFile::remove(today);
            QFile::remove(weekAgo);
            QFile::remove(logDir + "crash");
        });

        ManualClock clock(noon.addDays(23)); // the older one is 30 days old by it
        QVERIFY(cleanLogFiles(clock));
        QVERIFY(QFile::exists(today));
        QVERIFY(QFile::exists(weekAgo));

        clock.set(noon.addDays(24));
        QVERIFY(cleanLogFiles(clock));
        QVERIFY(QFile::exists(today));
        QVERIFY(!QFile::exists(weekAgo));

        QVERIFY(writeFile(logDir + "crash", noon.addDays(1)));
        clock.set(noon.addDays(400));
        QVERIFY(cleanLogFiles(clock));
        QVERIFY(QFile::exists(today));
        QVERIFY(QFile::remove(logDir + "crash"));
        QVERIFY(cleanLogFiles(clock));
        QVERIFY(!QFile::exists(today));
    }

    void secondCopyRefused()
    {
        QDir(logDir).removeRecursively();
        QProcess first;
        first.start(camlinqBinary(), QStringList());
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(logFiles(logDir).size() == 1, 10000);

        QProcess second;
        second.start(camlinqBinary(), QStringList());
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.readAllStandardOutput(), QByteArray("Camlinq is already running.\n"));
        QCOMPARE(logFiles(logDir).size(), 1); // the refused copy wrote no log

        first.kill();
        QVERIFY(first.waitForFinished(5000));
    }

    void unwritableLogFolderStillRuns()
    {
        // A plain file where the log folder should be: nothing can be created below it.
        const QString orlu = QDir::homePath() + "/Documents/Orlu";
        QDir(orlu).removeRecursively();
        QFile blocker(orlu);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const auto removeBlocker = qScopeGuard([&] { QFile::remove(orlu); });

        QProcess app;
        const auto stop = qScopeGuard([&] {
            app.kill();
            app.waitForFinished(5000);
        });
        app.start(camlinqBinary(), QStringList());
        QVERIFY(app.waitForStarted());
        QByteArray errors;
        QTRY_VERIFY_WITH_TIMEOUT(
            (errors += app.readAllStandardError())
                .contains("Camlinq: the log folder is not used: " + QFile::encodeName(orlu) +
                          " is not a folder; the log goes to standard error."),
            10000);
        QVERIFY(!app.waitForFinished(1000)); // still running
    }

    // What another user could do where our folders were open to them (an
    // older start under umask 000): the log folder swapped for a link to a
    // folder of theirs, a settings file of theirs naming their web page, a
    // FIFO for the settings file. The program writes nothing through the
    // link, reads none of it, and starts.
    void otherUsersPlantsRefused_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::newRow("log folder a link to theirs") << "log link";
        QTest::newRow("settings file theirs") << "their settings";
        QTest::newRow("settings file a FIFO") << "fifo";
    }
    void otherUsersPlantsRefused()
    {
        QFETCH(QString, plant);
        if (::geteuid() != 0 && plant != "fifo")
            QSKIP("files of a second user need root to be made (CI runs as root)");
        const uid_t other = 61000 + uid_t(::getpid() % 1000);
        QDir(QDir::homePath() + "/Documents/Orlu").removeRecursively();
        const QString dataDir = QDir::homePath() + "/.local/share/Camlinq/";
        QDir(dataDir).removeRecursively();
        QVERIFY(QDir().mkpath(logDir) && QDir().mkpath(dataDir));
        for (const QString& open : {logDir + "..", dataDir})
            QCOMPARE(::chmod(QFile::encodeName(open).constData(), 0777), 0);
        QTemporaryDir theirs;
        const QByteArray theirFolder = QFile::encodeName(theirs.path());
        const QByteArray settings = QFile::encodeName(dataDir + "setting.ini");
        if (plant == "log link") {
            QDir(logDir).removeRecursively();
            QCOMPARE(::chmod(theirFolder.constData(), 0777), 0);
            QCOMPARE(::chown(theirFolder.constData(), other, other), 0);
            QVERIFY(QFile::link(theirs.path(), QDir::cleanPath(logDir)));
            QCOMPARE(::lchown(QFile::encodeName(QDir::cleanPath(logDir)).constData(), other, other), 0);
        } else if (plant == "their settings") {
            QFile file(dataDir + "setting.ini");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[Web]\nAllowedOrigins=https://evil.example\n");
            file.close();
            QCOMPARE(::chown(settings.constData(), other, other), 0);
        } else {
            QCOMPARE(::mkfifo(settings.constData(), 0666), 0);
        }
        QProcess app;
        const auto stop = qScopeGuard([&] {
            app.kill();
            app.waitForFinished(5000);
        });
        app.start(camlinqBinary(), QStringList());
        QVERIFY(app.waitForStarted());
        QByteArray errors;
        if (plant == "log link") {
            QTRY_VERIFY_WITH_TIMEOUT((errors += app.readAllStandardError())
                                         .contains("Camlinq: the log folder is not used: " +
                                                   QFile::encodeName(QDir::cleanPath(logDir)) +
                                                   " is a symbolic link; the log goes to standard error."),
                                     10000);
            QVERIFY(QDir(theirs.path()).isEmpty());
            QVERIFY(!app.waitForFinished(1000)); // still running
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(logFiles(logDir).size() == 1, 10000);
        const QString why =
            plant == "fifo" ? "it is not a regular file" : QString("it belongs to user %1").arg(other);
        const QByteArray line = "Not using the settings file " + settings + ": " + why.toLatin1() + ".";
        QTRY_VERIFY_WITH_TIMEOUT(fileText(logDir + logFiles(logDir).first()).contains(line), 10000);
        QVERIFY(!app.waitForFinished(1000)); // started, and runs
        // Our folders are ours again.
        struct stat info {
        };
        QCOMPARE(::stat(QFile::encodeName(dataDir).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), 0700);
        QCOMPARE(::stat(QFile::encodeName(logDir + "..").constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), 0700);
        QFile::remove(dataDir + "setting.ini");
    }

    // Logout, kill and Ctrl+C end the program through its normal shutdown,
    // even right after a crash restart: the crash record goes, the next real
    // crash is a first crash again.
    void terminationSignalQuitsNormally_data()
    {
        QTest::addColumn<int>("sig");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void terminationSignalQuitsNormally()
    {
        QFETCH(int, sig);
        QDir(logDir).removeRecursively();
        QVERIFY(QDir().mkpath(logDir));
        QFile record(logDir + "crash");
        QVERIFY(record.open(QIODevice::WriteOnly));
        record.close();

        QProcess app;
        app.start(camlinqBinary(), QStringList());
        QVERIFY(app.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(logFiles(logDir).size() == 1, 10000);
        QTest::qWait(1500); // into its event loop
        ::kill(pid_t(app.processId()), sig);
        QVERIFY(app.waitForFinished(10000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QVERIFY(!QFile::exists(logDir + "crash"));
        QFile log(logDir + logFiles(logDir).first());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().endsWith(QString("Camlinq/Camlinq : Quit on signal %1\n").arg(sig).toLatin1()));
    }

    // Whatever the umask, the logs and the data folder (they list the user's
    // cameras) are the user's only, and the standard folders made for them
    // are as the desktop makes them: never writable by other users.
    void filesPrivateToUser_data()
    {
        QTest::addColumn<int>("mask");
        QTest::newRow("umask 022") << 022;
        QTest::newRow("umask 000") << 0;
    }
    void filesPrivateToUser()
    {
        QFETCH(int, mask);
        QDir(QDir::homePath() + "/Documents").removeRecursively();
        QDir(QDir::homePath() + "/.local").removeRecursively();
        const QString dataDir = QDir::homePath() + "/.local/share/Camlinq/";
        const mode_t previous = ::umask(mode_t(mask));
        QProcess app;
        app.start(camlinqBinary(), QStringList());
        ::umask(previous);
        QVERIFY(app.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(logFiles(logDir).size() == 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dataDir + "setting.ini"), 10000);
        auto mode = [](const QString& path) {
            struct stat info {
            };
            return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
        };
        QCOMPARE(mode(QDir::homePath() + "/Documents"), 0755);
        QCOMPARE(mode(QDir::homePath() + "/Documents/Orlu"), 0700);
        QCOMPARE(mode(QDir::homePath() + "/Documents/Orlu/Log"), 0700);
        QCOMPARE(mode(logDir), 0700);
        QCOMPARE(mode(logDir + logFiles(logDir).first()), 0600);
        QCOMPARE(mode(QDir::homePath() + "/.local"), 0755);
        QCOMPARE(mode(QDir::homePath() + "/.local/share"), 0755);
        QCOMPARE(mode(dataDir), 0700);
        QCOMPARE(mode(dataDir + "setting.ini"), 0600);
        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(10000));
        QDir(logDir).removeRecursively();
    }

    void crashRestartsOnce()
    {
        QDir(logDir).removeRecursively();
        QProcess first;
        first.start(camlinqBinary(), QStringList());
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(logFiles(logDir).size() == 1, 10000);
        const QString firstLog = logDir + logFiles(logDir).first();
        // Let it reach its event loop: a signal sent from outside into the
        // middle of malloc would leave the handler a broken heap.
        QTest::qWait(1500);

        const qint64 firstPid = crashedPid = first.processId();
        ::kill(pid_t(firstPid), SIGSEGV);
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QVERIFY(first.readAllStandardOutput().contains("handler(int s) 11 caught\n"));

        // The copy it started writes a second log and keeps the crash record,
        // which made it offer the crash dialog.
        QTRY_VERIFY_WITH_TIMEOUT(!restartsOf(firstPid).isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(logFiles(logDir).size() == 2, 10000);
        QVERIFY(QFile::exists(logDir + "crash"));
        QCOMPARE(QFile::permissions(logDir + "crash") & 0x7077,
                 QFileDevice::Permissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

        QFile log(firstLog);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QVERIFY(text.contains("Camlinq/Camlinq : Caught Exception: 11\n"));
        QVERIFY(text.contains("Camlinq/Camlinq : logSystem->macHandleCrash()\n"));
    }

    // The copy started from inside the handler has nothing blocked, so a crash
    // of its own reaches its handler: logged, the crash record taken for the
    // dialog of the crashing copy, no second restart.
    void restartedCopyCrashesAgain_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("SIGSEGV, then SIGSEGV") << int(SIGSEGV) << int(SIGSEGV);
        QTest::newRow("SIGABRT, then SIGABRT") << int(SIGABRT) << int(SIGABRT);
    }
    void restartedCopyCrashesAgain()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QDir(logDir).removeRecursively();
        QProcess original;
        original.start(camlinqBinary(), QStringList());
        QVERIFY(original.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(logFiles(logDir).size() == 1, 10000);
        QTest::qWait(1500); // into its event loop
        const qint64 originalPid = crashedPid = original.processId();
        ::kill(pid_t(originalPid), first);
        QVERIFY(original.waitForFinished(10000));

        QTRY_VERIFY_WITH_TIMEOUT(restartsOf(originalPid).size() == 1, 10000);
        const qint64 restarted = restartsOf(originalPid).first();
        QTRY_VERIFY_WITH_TIMEOUT(logFiles(logDir).size() == 2, 10000);
        QCOMPARE(signalSet(restarted, "SigBlk"), QByteArray("0000000000000000"));
        QTest::qWait(1500);

        ::kill(pid_t(restarted), second);
        const QString restartedLog = logDir + logFiles(logDir).last();
        const QByteArray caught = QString("Camlinq/Camlinq : Caught Exception: %1\n").arg(second).toLatin1();
        QTRY_VERIFY_WITH_TIMEOUT(fileText(restartedLog).contains(caught), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(logDir + "crash"), 5000);
        // It waits in the crash dialog now, and starts no third copy.
        QTest::qWait(500);
        QVERIFY(restartsOf(restarted).isEmpty());
        QCOMPARE(logFiles(logDir).size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
