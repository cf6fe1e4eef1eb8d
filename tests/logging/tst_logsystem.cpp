/*
 * Drives the process-wide LogSystem object and compares what arrives at a recording logger, or in
 * the file of a SimpleFileLogger, with the expected text. A test puts its logger on the stack and
 * then a Session, which installs and starts it and detaches it again before the logger dies.
 * Module names stay registered from one test to the next, so the order of the tests matters:
 * freshState() and registration() need an unused registry, and moduleLimit() fills it at the end.
 * Mask and level are shared too, and cleanup() puts them back. The crash tests also use the one
 * crash dialog, and one of them runs in a forked child.
 */
#include "errorhandledialog.h"
#include "log/camlinqlog.h"
#include "logsystem.h"
#include "simplefilelogger.h"
#include "syslogger.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <climits>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// Collects the finished messages; optionally logs from inside its own log call.
class CollectingLogger : public SysLogger
{
public:
    explicit CollectingLogger(QString folder = QString()) : folder(std::move(folder)) {}
    void moduleRegistered(QString name, int id) override { registered << QString("%1=%2").arg(name).arg(id); }
    void start() override { ++starts; }
    void stop() override { ++stops; }
    void log(int module, LogSystem::LogLevel level, QString message) override
    {
        // The message goes in with the last arg(), so a "%1" inside it stays as text. The level is
        // stored as its number: an ERROR from module 0 with the text "outer" becomes "0|2|outer".
        lines << QString("%1|%2|%3").arg(module).arg(int(level)).arg(message);
        if (reenter)
            LogSystem::getSysLogSystem()->log(0, LogSystem::FATAL, "from inside");
    }
    QString getLogPath() override { return folder; }
    // With the default empty folder this is "/crash"; crashRecordSequence() and the forked crash
    // test pass a temporary folder, so their record lies there.
    QString getCrashRecordFile() override { return folder + "/crash"; }

    QString folder;
    QStringList lines;
    QStringList registered;
    int starts = 0;
    int stops = 0;
    bool reenter = false;
};

// Closes whatever modal dialog the code under test opens, so nothing blocks.
void closeNextModal(int* shown)
{
    // The zero timer fires only when an event loop runs, and that is the loop the modal dialog
    // starts. So this must be called before the code that opens the dialog and blocks. The pointer
    // is kept until then, so the counter must still be alive; it stays unchanged if no modal
    // widget is active.
    QTimer::singleShot(0, [shown] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            ++*shown;
            w->close();
        }
    });
}
} // namespace

// Qt Test runs the private slots in the order of their declaration and calls cleanup() after each
// test function and each data row. A test that registers modules must not be moved in front of
// freshState() or registration().
class TestLogSystem : public QObject
{
    Q_OBJECT

    LogSystem* ls = nullptr;

    // Installs a logger for one test and takes it out again before it dies.
    struct Session {
        // A started log system refuses a new logger, so logging is stopped first. With a null
        // logger startLog() has no effect, and the session then only guarantees a stopped system
        // without a logger.
        explicit Session(SysLogger* logger)
        {
            LogSystem::getSysLogSystem()->stopLog();
            LogSystem::getSysLogSystem()->setLogger(logger);
            LogSystem::getSysLogSystem()->startLog();
        }
        // Same order for the same reason: a logger can only be taken out after the stop. Declare
        // the Session after the logger, so that it is destroyed first and the log system keeps no
        // pointer to a dead object.
        ~Session()
        {
            LogSystem::getSysLogSystem()->stopLog();
            LogSystem::getSysLogSystem()->setLogger(nullptr);
        }
    };

private slots:
    void initTestCase()
    {
        ls = LogSystem::getSysLogSystem();
        QCOMPARE(LogSystem::getSysLogSystem(), ls);
    }

    void cleanup()
    {
        // Both settings belong to the shared object and would leak into the next test. The "out of
        // range" row of filtering() relies on the level set here.
        ls->enableAllLog();
        ls->setLogLevel(LogSystem::MAJOR_WARNING);
    }

    void freshState()
    {
        // Id 0 already belongs to the log system itself, which is why other tests can log with
        // module 0 without registering anything.
        QCOMPARE(ls->getRegisteredModules(), QStringList{"LogSystem"});
        QCOMPARE(ls->getLogLevel(), LogSystem::MAJOR_WARNING);
        QVERIFY(!ls->isStarted());
        ls->startLog(); // without a logger nothing starts
        QVERIFY(!ls->isStarted());
    }

    void registration()
    {
        CollectingLogger logger;
        Session session(&logger);
        // Ids are handed out in order, so the first new name gets 1. Asking again for a known name
        // returns its old id and does not tell the logger a second time: three calls, two entries
        // in registered.
        const int id = ls->registerLoggedModule("Test/One");
        QCOMPARE(id, 1);
        QCOMPARE(ls->registerLoggedModule("Test/One"), 1);
        QCOMPARE(ls->registerLoggedModule("test/one"), 2); // case-sensitive
        QCOMPARE(logger.registered, (QStringList{"Test/One=1", "test/one=2"}));
    }

    void filtering_data()
    {
        // A smaller number is more severe, and a message is written when its level lies between 0
        // and the threshold, both included. So 4 passes a threshold of 4 and 5 does not.
        QTest::addColumn<int>("threshold");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("written");
        QTest::newRow("at threshold") << 4 << 4 << true;
        QTest::newRow("above threshold") << 4 << 5 << false;
        QTest::newRow("most severe") << 0 << 0 << true;
        QTest::newRow("detail at 7") << 7 << 7 << true;
        // setLogLevel() ignores the 8, so the level 4 is compared with the 3 that was set before,
        // and is dropped.
        QTest::newRow("out of range level ignored") << 8 << 4 << false; // threshold stays 3
        // -1 is below the threshold of 7, so a comparison with the threshold alone would let it
        // through; the lower bound needs its own check.
        QTest::newRow("negative level") << 7 << -1 << false;
    }

    void filtering()
    {
        QFETCH(int, threshold);
        QFETCH(int, level);
        QFETCH(bool, written);
        CollectingLogger logger;
        Session session(&logger);
        ls->setLogLevel(LogSystem::LogLevel(threshold));
        ls->log(0, LogSystem::LogLevel(level), "m");
        QCOMPARE(logger.lines.size(), written ? 1 : 0);
    }

    void moduleMask()
    {
        CollectingLogger logger;
        Session session(&logger);
        const int a = ls->registerLoggedModule("Mask/A");
        const int b = ls->registerLoggedModule("Mask/B");
        // With everything off and only b switched on again, one of the four messages below gets
        // through. The ids 256 and -1 lie just outside the valid range of 0 to 255 and must not
        // touch the mask of a real module.
        ls->disableAllLog();
        ls->enableModuleLog(b);
        ls->enableModuleLog(256); // ignored, no crash
        ls->disableModuleLog(-1);
        ls->log(a, LogSystem::ERROR, "a");
        ls->log(b, LogSystem::ERROR, "b");
        ls->log(b + 50, LogSystem::ERROR, "unregistered");
        ls->log(-1, LogSystem::ERROR, "negative");
        QCOMPARE(logger.lines, QStringList{QString("%1|2|b").arg(b)});
        // Now the other way round: all on, a off. "a2" is dropped and "b2" is added to the "b"
        // from before, which makes two lines.
        ls->enableAllLog();
        ls->disableModuleLog(a);
        ls->log(a, LogSystem::ERROR, "a2");
        ls->log(b, LogSystem::ERROR, "b2");
        QCOMPARE(logger.lines.size(), 2);
    }

    void notStartedDrops()
    {
        CollectingLogger logger;
        // A session without a logger leaves the system stopped, so setLogger() below is accepted
        // but nothing is started yet. The session still takes the logger out at the end, because
        // it was declared after it.
        Session session(nullptr);
        ls->setLogger(&logger);
        ls->log(0, LogSystem::FATAL, "early");
        QVERIFY(logger.lines.isEmpty());
        ls->startLog();
        QCOMPARE(logger.starts, 1);
        ls->log(0, LogSystem::FATAL, "late");
        QCOMPARE(logger.lines.size(), 1);
    }

    void formatting()
    {
        CollectingLogger logger;
        Session session(&logger);
        // The arguments are formatted as in printf: 42 in decimal and 255 in hexadecimal as "ff".
        ls->log(0, LogSystem::ERROR, "start search %s on %d, %x", "10.77.0.1", 42, 255);
        // The inserted text contains a "%s" of its own, which must come out unchanged: arguments
        // are not read as a format again.
        _CamlinqLog::log(LogSystem::ERROR, QString("dev %s"), "name with %s inside");
        // A format without arguments is still processed as one, so "%%" shrinks to a single "%".
        _CamlinqLog::log(LogSystem::ERROR, "no arguments 100%%");
        // Registering the name again is the way to learn the id under which _CamlinqLog has
        // logged, since a known name gives back its existing id.
        const int camlinq = ls->registerLoggedModule("Camlinq/Camlinq");
        QCOMPARE(logger.lines, (QStringList{"0|2|start search 10.77.0.1 on 42, ff",
                                            QString("%1|2|dev name with %s inside").arg(camlinq),
                                            QString("%1|2|no arguments 100%").arg(camlinq)}));
    }

    // Common formats take a shorter way than QString::vasprintf; the text must
    // not depend on which way a format takes.
    void formattingMatchesQt()
    {
        CollectingLogger logger;
        Session session(&logger);
        QStringList expected;
        // Sends the same format and arguments to the log system and to QString::asprintf(), so the
        // expected text comes from Qt and not from a literal here. The lines are compared in one
        // go at the end, in the order of the calls.
        auto check = [&](const char* format, auto... args) {
            ls->log(0, LogSystem::ERROR, QString::fromLatin1(format), args...);
            expected << "0|2|" + QString::asprintf(format, args...);
        };
        check("plain text");
        check("%s|%s|%s", "ascii", "caf\xc3\xa9 \xe4\xb8\xad", "bad \xff utf-8");
        static const char* volatile none = nullptr; // hidden from the format checker
        check("[%s]", none);
        // INT_MIN has no positive counterpart in an int, so code that negates the value before
        // printing the digits would go wrong here.
        check("%d %i %d", INT_MIN, -1, INT_MAX);
        check("%u %x %X", UINT_MAX, 0xdeadbeefu, 0xdeadbeefu);
        check("%ld %lu %lx", LONG_MIN, ULONG_MAX, 0xabcdefUL);
        check("%lld %llu %llX", LLONG_MIN, ULLONG_MAX, 0x1234abcdULL);
        check("%c%c%c", 'A', 0xe9, 0x141);
        check("100%% done, 100%");
        // Widths, flags, precision and length modifiers. "%hd" keeps the low 16 bits of its
        // argument: 70000 - 65536 = 4464.
        check("%5d|%-6s|%05x|%.2f|%hd|%p", 42, "ab", 255, 3.14159, 70000, reinterpret_cast<void*>(0x1000));
        check("Caf\xe9 %d", 7); // literal text is read as UTF-8
        check("%z %q");
        // Both conversions come after 300 literal characters, so the output is longer than 300
        // characters and no part of it may be cut off.
        const QByteArray longFormat = QByteArray(300, 'x') + " %d %s";
        check(longFormat.constData(), 5, "tail");
        // A format character outside Latin-1 reaches the formatter as "?".
        ls->log(0, LogSystem::ERROR, QString("smile %1 %d").arg(QChar(0x263a)), 3);
        expected << "0|2|smile ? 3";
        QCOMPARE(logger.lines, expected);
    }

    void reentrantMessageDropped()
    {
        CollectingLogger logger;
        // The flag stays set, so a nested message that was let through would log another one from
        // inside itself, without end. The outer message is stored before the nested call and must
        // survive it.
        logger.reenter = true;
        Session session(&logger);
        ls->log(0, LogSystem::ERROR, "outer");
        QCOMPARE(logger.lines, QStringList{"0|2|outer"});
    }

    void setLoggerWhileStartedRefused()
    {
        CollectingLogger first, second;
        Session session(&first);
        // The running logger stays in place: the message goes to first, and second.logSystem is
        // still null because the refused call has not attached it.
        ls->setLogger(&second);
        ls->log(0, LogSystem::ERROR, "x");
        QCOMPARE(first.lines.size(), 1);
        QCOMPARE(second.lines.size(), 0);
        QCOMPARE(second.logSystem, nullptr);
        // Once stopped, the same call succeeds and sets the back pointer. Both loggers were
        // declared before the session, so whichever is installed at the end outlives it.
        ls->stopLog();
        QCOMPARE(first.stops, 1);
        ls->setLogger(&second);
        QCOMPARE(second.logSystem, ls);
        ls->startLog();
        ls->log(0, LogSystem::ERROR, "y");
        QCOMPARE(second.lines.size(), 1);
    }

    void concurrentLogging()
    {
        // CollectingLogger has no lock of its own. Its list ends up with 4 * 500 = 2000 lines only
        // if the log system calls it for one thread at a time.
        CollectingLogger logger;
        Session session(&logger);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([] {
                for (int i = 0; i < 500; ++i)
                    _CamlinqLog::log(LogSystem::ERROR, "line %d", i);
            });
        for (auto& th : threads)
            th.join();
        QCOMPARE(logger.lines.size(), 2000);
    }

    void crashRecordSequence()
    {
        QTemporaryDir dir;
        CollectingLogger logger(dir.path());
        // Stands for the logger of the restarted process. It shares the folder with the first one,
        // so both name the same crash record.
        CollectingLogger restarted(dir.path());
        Session session(&logger);
        const QString record = dir.path() + "/crash";
        QCOMPARE(ls->getCrashRecordFilePath(), record);
        ErrorHandleDialog* dialog = LogSystem::crashDialog();
        QVERIFY(dialog);
        // The first step below requests a restart only with auto-restart on, so this precondition
        // is checked first.
        QVERIFY(dialog->getAutoRestart());

        // First crash: record created, restart requested, no dialog.
        int shown = 0;
        QVERIFY(ls->handlerCrash());
        QVERIFY(QFile::exists(record));

        // A normal stop removes the record.
        ls->stopLog();
        QVERIFY(!QFile::exists(record));

        // A restarted copy finds the record when it installs its logger and
        // offers the dialog modelessly.
        QVERIFY(QFile(record).open(QIODevice::WriteOnly));
        // The logger is detached and another one installed while logging is stopped, as it was by
        // the stopLog() above; a started system would refuse both calls.
        ls->setLogger(nullptr);
        ls->setLogger(&restarted);
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isModal());
        dialog->hide();
        ls->startLog();

        // Second crash with the record present: record deleted, modal dialog, no restart.
        closeNextModal(&shown);
        QVERIFY(!ls->handlerCrash());
        QCOMPARE(shown, 1);
        QVERIFY(!QFile::exists(record));

        // Auto-restart off: every crash runs the dialog and never restarts.
        ls->setAutoRestart(false);
        // There is no record at this point, yet the dialog appears and no restart is requested:
        // with auto-restart off the presence of a record does not decide. Nor does the crash leave
        // a new record.
        closeNextModal(&shown);
        QVERIFY(!ls->handlerCrash());
        QCOMPARE(shown, 2);
        QVERIFY(!QFile::exists(record));
        // The setting lives as long as the process, so it is put back for the tests that follow.
        ls->setAutoRestart(true);
    }

    // A fatal signal that strikes while its own thread is inside the log
    // system's state lock (here: while setLogger asks the logger for its crash
    // record) must still log-or-skip and run the crash handling, not deadlock.
    void crashInsideStateLockDoesNotDeadlock()
    {
        QTemporaryDir dir;
        // The crash is played in a child process, so a deadlock, the signal handler and the alarm
        // cannot touch the test run itself. The exit status carries the result back.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            struct Striking : CollectingLogger {
                using CollectingLogger::CollectingLogger;
                QString getCrashRecordFile() override
                {
                    // raise() returns only after the handler has run on this same thread. The
                    // handler therefore works in the middle of setLogger(), while the state lock
                    // is held further up the same stack.
                    raise(SIGUSR1);
                    return CollectingLogger::getCrashRecordFile();
                }
            };
            // A lambda that is to serve as a signal handler cannot capture anything, so the result
            // has to go through a static variable.
            static std::atomic<bool> restart{false};
            signal(SIGUSR1, [](int) {
                LogSystem::getSysLogSystem()->log(0, LogSystem::FATAL, "Caught Exception");
                restart = LogSystem::getSysLogSystem()->handlerCrash();
            });
            alarm(20); // a deadlock ends the child with SIGALRM
            Striking logger(dir.path());
            LogSystem::getSysLogSystem()->setLogger(&logger);
            // _exit() ends the child without running destructors or the rest of the test program.
            // Status 3 means that the handler did not run or that handlerCrash() requested no
            // restart.
            _exit(restart ? 0 : 3);
        }
        int status = 0;
        // This wait is bounded by the alarm in the child. A child killed by SIGALRM has not exited
        // normally, so WIFEXITED is false and the next check reports the deadlock.
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY2(WIFEXITED(status), "the crash path blocked on the state lock");
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void dialogHooks()
    {
        ls->setWindowTitle("OrluCamlinq");
        QCOMPARE(LogSystem::crashDialog()->windowTitle(), QString("OrluCamlinq"));
        int shown = 0;
        closeNextModal(&shown);
        // True runs the dialog modally, and the call returns only when the timer has closed it.
        // False shows it and returns at once, so it is still visible and has to be hidden by hand.
        LogSystem::showCrashHandleDialog(true);
        QCOMPARE(shown, 1);
        LogSystem::showCrashHandleDialog(false);
        QVERIFY(LogSystem::crashDialog()->isVisible());
        LogSystem::crashDialog()->hide();
    }

    void fileLoggerEndToEnd()
    {
        QTemporaryDir dir;
        SimpleFileLogger logger(dir.filePath("e2e.log"), false);
        Session session(&logger);
        // MAJOR_WARNING, the level left by cleanup(), would hold back the first message. With
        // MAJOR_MSG it passes, while MINOR_WARNING ranks behind it and is dropped.
        ls->setLogLevel(LogSystem::MAJOR_MSG);
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "start search %s", "10.77.0.1");
        _CamlinqLog::log(LogSystem::MINOR_WARNING, "dropped");
        ls->stopLog();
        QFile f(dir.filePath("e2e.log"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        // The pieces are a header, the one message and the empty rest after the final newline.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[1].startsWith("MAJOR MSG     "));
        QVERIFY(lines[1].endsWith(" Camlinq/Camlinq : start search 10.77.0.1"));
    }

    // The file holds Latin-1, "?" for what Latin-1 cannot hold, the same
    // bytes whichever way a line takes: a literal format, a QString format,
    // a format left to Qt's formatter, or a message handed to the logger.
    void fileLinesAsLatin1()
    {
        QTemporaryDir dir;
        SimpleFileLogger logger(dir.filePath("bytes.log"), false);
        {
            // The inner block ends the session, and with it logging, before the file is opened for
            // reading.
            Session session(&logger);
            ls->setLogLevel(LogSystem::MAJOR_MSG);
            // The bytes c3 ab are one character that Latin-1 has as eb. The three bytes after the
            // space are one character that it lacks, so a single "?" replaces them.
            _CamlinqLog::log(LogSystem::MAJOR_MSG, "name %s, id %d", "Zo\xc3\xab \xe4\xbc\x9a", 7);
            _CamlinqLog::log(LogSystem::MAJOR_MSG, QString("name %s"), "caf\xc3\xa9");
            _CamlinqLog::log(LogSystem::MAJOR_MSG, "%-6s|%c|%s", "ab", 0xe9, "caf\xc3\xa9");
            _CamlinqLog::log(LogSystem::MAJOR_MSG, "outside the BMP %s, bad UTF-8 %s", "\xf0\x9f\x98\x80",
                             "\xff");
            _CamlinqLog::log(LogSystem::MAJOR_MSG, "%c%c", 'A', 0xff);
            // Goes straight to the logger, past the level and mask checks of the log system, so
            // the module id has to be given by hand.
            logger.log(ls->registerLoggedModule("Camlinq/Camlinq"), LogSystem::MAJOR_MSG,
                       QString::fromUtf8("caf\xc3\xa9 \xe4\xbc\x9a"));
        }
        QFile f(dir.filePath("bytes.log"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines.size(), 8); // header, six lines, empty tail
        QCOMPARE(lines.takeLast(), QByteArray());
        lines.removeFirst();
        // This head is 27 characters long: 14 for the padded level name, 12 for the time such as
        // 12:00:00.000, and one space. The loop cuts each line there.
        const QRegularExpression head("^MAJOR MSG     \\d\\d:\\d\\d:\\d\\d\\.\\d{3} $");
        QList<QByteArray> messages;
        for (const QByteArray& line : lines) {
            QVERIFY2(head.match(QString::fromLatin1(line.left(27))).hasMatch(), line.constData());
            messages << line.mid(27);
        }
        QCOMPARE(messages, (QList<QByteArray>{
                               "Camlinq/Camlinq : name Zo\xeb ?, id 7",
                               "Camlinq/Camlinq : name caf\xe9",
                               "Camlinq/Camlinq : ab    |\xe9|caf\xe9",
                               "Camlinq/Camlinq : outside the BMP ??, bad UTF-8 ?",
                               "Camlinq/Camlinq : A\xff",
                               "Camlinq/Camlinq : caf\xe9 ?",
                           }));
    }

    // Last: it fills the registry for the rest of the process.
    void moduleLimit()
    {
        CollectingLogger logger;
        Session session(&logger);
        // Ids run from 0 without gaps, so the number of modules is also the next free id, and the
        // loop can use i for both.
        const int before = ls->getRegisteredModules().size();
        for (int i = before; i < LogSystem::MaxModules; ++i)
            QCOMPARE(ls->registerLoggedModule(QString("Fill/%1").arg(i)), i);
        QCOMPARE(ls->getRegisteredModules().size(), 256);
        // The 257th name is refused with -1. The refusal is itself logged as an ERROR of module 0,
        // and the "%s" in the name must appear there as it is.
        QCOMPARE(ls->registerLoggedModule("One/Too %s Many"), -1);
        QCOMPARE(logger.lines.last(),
                 QString("0|2|Too many modules in the log system, \"One/Too %s Many\" cannot be registered "
                         "successfully!"));
        // A full registry still finds the names it already holds, here the last id and the first.
        QCOMPARE(ls->registerLoggedModule("Fill/255"), 255);
        QCOMPARE(ls->registerLoggedModule("LogSystem"), 0);
    }
};

QTEST_MAIN(TestLogSystem)
#include "tst_logsystem.moc"
