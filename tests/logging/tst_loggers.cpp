/*
 * Runs the loggers and checks the names they choose and the exact text they leave on disk.
 * AutoSerialFileLogger builds its name from a pattern, the date of a ManualClock and the names
 * already in the folder; SimpleFileLogger is taken through start, log and stop, and its file is
 * then read back. Tests that write use a temporary folder of their own, so no serial number or old
 * line carries over from another test. The files are read only after stop or the logger's
 * destructor has closed them.
 */
#include "autoserialfilelogger.h"
#include "logsystem.h"
#include "qdebuglogger.h"
#include "simplefilelogger.h"
#include "tests/common/manualclock.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestLoggers : public QObject
{
    Q_OBJECT

private:
    // A failed QVERIFY in here marks the test as failed but returns only from this helper, so the
    // calling test goes on.
    static void touch(const QString& path)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

private slots:
    void serialNaming_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("expected");

        const QDate mar5(2027, 3, 5);
        const QDate dec17(2026, 12, 17);
        // The nines give the width of the serial: 99 becomes 01, and 999 in a later row becomes
        // 001.
        QTest::newRow("four-letter year")
            << "Log-YYYYMMDD-99.txt" << mar5 << QStringList() << "Log-20270305-01.txt";
        QTest::newRow("two-letter year")
            << "Log-YYMMDD-99.txt" << mar5 << QStringList() << "Log-270305-01.txt";
        QTest::newRow("lower-case date field")
            << "Log-yymmdd-99.txt" << mar5 << QStringList() << "Log-270305-01.txt";
        // Serials 001 and 002 are taken, so the search ends at 003.
        QTest::newRow("first free serial")
            << "OrluCamlinq-YYMMDD-999.log" << dec17
            << QStringList{"OrluCamlinq-261217-001.log", "OrluCamlinq-261217-002.log"}
            << "OrluCamlinq-261217-003.log";
        // The slash at the end tells serialNaming() to make a folder. Its name counts as taken,
        // since no log file could be opened under it.
        QTest::newRow("a folder takes the name too")
            << "x-YYMMDD-9.log" << dec17 << QStringList{"x-261217-1.log/"} << "x-261217-2.log";
        // From here on a pattern that lacks a part is used as it stands, without date or serial.
        QTest::newRow("no dash") << "plainlog.txt" << mar5 << QStringList() << "plainlog.txt";
        QTest::newRow("dash before position 6") << "ab-99.log" << mar5 << QStringList() << "ab-99.log";
        QTest::newRow("no nines after dash")
            << "Log-YYMMDD-ab.log" << mar5 << QStringList() << "Log-YYMMDD-ab.log";
        // The nines alone are not enough: without a date field they stay literal text.
        QTest::newRow("no date field") << "Logfile-99.log" << mar5 << QStringList() << "Logfile-99.log";
        QTest::newRow("serial without suffix")
            << "Log-YYMMDD-999" << mar5 << QStringList() << "Log-270305-001";
    }

    void serialNaming()
    {
        QFETCH(QString, pattern);
        QFETCH(QDate, today);
        QFETCH(QStringList, present);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        for (const QString& name : present) {
            if (name.endsWith('/'))
                QVERIFY(QDir(dir.path()).mkdir(name.chopped(1)));
            else
                touch(dir.filePath(name));
        }
        const ManualClock clock(QDateTime(today, QTime(9, 0)));
        const QString prefix = pattern.contains('/') ? QString() : dir.path() + "/";
        AutoSerialFileLogger logger(prefix + pattern, clock);
        const QString relative = expected == pattern ? pattern : expected;
        QCOMPARE(logger.getFileName(), prefix + relative);
    }

    void serialPastNineHundredNinetyNine()
    {
        QTemporaryDir dir;
        // Fills the names 001 to 999, padded to three digits as the logger writes them.
        for (int i = 1; i <= 999; ++i)
            touch(dir.filePath(QString("OrluCamlinq-261217-%1.log").arg(i, 3, 10, QChar('0'))));
        const ManualClock clock(QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
        AutoSerialFileLogger logger(dir.path() + "/OrluCamlinq-YYMMDD-999.log", clock);
        // The nines set a least width, not an upper limit: after 999 comes 1000, and no old log is
        // reused.
        QCOMPARE(logger.getFileName(), dir.path() + "/OrluCamlinq-261217-1000.log");
    }

    void nameChosenOnce()
    {
        QTemporaryDir dir;
        ManualClock clock(QDateTime(QDate(2026, 12, 17), QTime(23, 59)));
        AutoSerialFileLogger logger(dir.path() + "/OrluCamlinq-YYMMDD-999.log", clock);
        const QString first = logger.getFileName();
        QCOMPARE(first, dir.path() + "/OrluCamlinq-261217-001.log");
        // With the name now taken, a fresh search would give 002, or 261218-001 after midnight.
        // Getting the first name again shows that it is kept.
        touch(first);
        clock.advanceMs(2 * 60 * 1000); // midnight passes
        QCOMPARE(logger.getFileName(), first);
        QCOMPARE(logger.getLogPath(), dir.path());
        QCOMPARE(logger.getCrashRecordFile(), dir.path() + "/crash");

        // The header is dated by the logger's clock too.
        logger.start();
        logger.stop();
        QFile file(first);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(
            file.readLine(),
            QByteArray("------------------- Log file started at 2026-12-18T00:01:00 -------------------\n"));
    }

    void headerAndLineFormat()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("simple.log");
        SimpleFileLogger logger(path, false);
        logger.stop(); // never started: nothing happens
        logger.start();
        logger.start(); // second start is a no-op: one header only
        // No back-pointer: every module name is empty.
        logger.log(0, LogSystem::MAJOR_MSG, "logSystem->macHandleCrash()");
        logger.log(-1, LogSystem::MAJOR_WARNING, "thirteen");
        logger.log(3, LogSystem::FATAL, QString::fromUtf8("caf\u00e9 \u4e2d"));
        logger.stop();

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        // The text ends with a newline, so split gives an empty fifth piece.
        QCOMPARE(lines.size(), 5); // header, 3 lines, empty tail
        QVERIFY(QRegularExpression("^------------------- Log file started at "
                                   "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d -------------------$")
                    .match(QString::fromLatin1(lines[0]))
                    .hasMatch());
        const QRegularExpression time("\\d\\d:\\d\\d:\\d\\d\\.\\d{3}");
        // A line is head, 12 characters of time such as 09:00:00.000, and tail. The size check is
        // needed because matching both ends would not notice extra text in between.
        auto expect = [&](const QByteArray& line, const QString& head, const QString& tail) {
            const QString text = QString::fromLatin1(line);
            QVERIFY2(text.startsWith(head), qPrintable(text));
            QVERIFY2(text.endsWith(tail), qPrintable(text));
            QVERIFY(time.match(text.mid(head.size(), 12)).hasMatch());
            QCOMPARE(text.size(), head.size() + 12 + tail.size());
        };
        // The level is padded to 14 columns: "MAJOR WARNING" has 13 characters and gets one blank,
        // "MAJOR MSG" has 9 and gets five. The two blanks before the colon enclose the empty
        // module name.
        expect(lines[1], "MAJOR MSG     ", "  : logSystem->macHandleCrash()");
        expect(lines[2], "MAJOR WARNING ", "  : thirteen");
        // Latin-1 on disk; what Latin-1 cannot hold becomes '?'.
        expect(lines[3], "FATAL         ", QString::fromLatin1("  : caf\xe9 ?"));
    }

    void moduleNameFromLogSystem()
    {
        QTemporaryDir dir;
        SimpleFileLogger logger(dir.filePath("m.log"), true);
        // Module names come through this pointer, so it is set before the first line is logged.
        // Module 0 then gives "LogSystem", while 999 has no name and leaves the field empty.
        logger.logSystem = LogSystem::getSysLogSystem();
        logger.start();
        logger.log(0, LogSystem::ERROR, "x");
        logger.log(999, LogSystem::ERROR, "y");
        logger.stop();
        QFile f(dir.filePath("m.log"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QVERIFY(lines[1].endsWith(" LogSystem : x"));
        QVERIFY(lines[2].endsWith("  : y"));
    }

    void appendVersusTruncate()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.log");
        // The second run adds to the file of the first, and the third empties it. So one header is
        // left, where appending each time would leave three. There is no stop here: the destructor
        // closes each file before the next run opens it.
        for (bool append : {true, true, false}) {
            SimpleFileLogger logger(path, append);
            logger.start();
            logger.log(0, LogSystem::ERROR, "line");
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().count("Log file started"), 1);
    }

    // A line said over and over is written three times in a row, then
    // counted: before the next other line, and when the file closes.
    void repeatedLinesCounted()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("r.log");
        SimpleFileLogger logger(path, false);
        logger.start();
        // Three of the 1000 are written and 997 counted. The count appears only once a different
        // line comes.
        for (int i = 0; i < 1000; ++i)
            logger.log(0, LogSystem::MAJOR_MSG, "set power status from web(ip=x)");
        logger.log(0, LogSystem::MAJOR_MSG, "other");
        logger.log(0, LogSystem::MAJOR_WARNING, "other"); // another level: another line
        // Three written and two counted; no other line follows, so stop has to write the count.
        for (int i = 0; i < 5; ++i)
            logger.log(0, LogSystem::MAJOR_MSG, "again");
        logger.stop();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QStringList messages;
        // Skips the header and cuts each line after its first " : ", as the time before it differs
        // from run to run.
        for (const QByteArray& line : f.readAll().split('\n').mid(1))
            if (!line.isEmpty())
                messages << QString::fromLatin1(line.mid(line.indexOf(" : ") + 3));
        QCOMPARE(messages,
                 (QStringList{"set power status from web(ip=x)", "set power status from web(ip=x)",
                              "set power status from web(ip=x)", "The last line was repeated 997 more times.",
                              "other", "other", "again", "again", "again",
                              "The last line was repeated 2 more times."}));
    }

    void unopenableFileWarnsAndDrops()
    {
        SimpleFileLogger logger("/nonexistent-dir/x/y.log", true);
        // Has to be set before start: the expected warning is matched word for word, and the test
        // fails if it never comes.
        QTest::ignoreMessage(QtWarningMsg, "Unable to open log file \" \"/nonexistent-dir/x/y.log\" \"!");
        logger.start();
        logger.log(0, LogSystem::ERROR, "dropped"); // must not crash
        QVERIFY(!QFile::exists("/nonexistent-dir/x/y.log"));
    }

    void qdebugLoggerPaths()
    {
        QDebugLogger logger;
        // This path ends with a slash, so "crash" is appended directly. The path of
        // AutoSerialFileLogger has none, and there the slash is added.
        QVERIFY(logger.getLogPath().endsWith("/Orlu/Log/Quill_Suite/"));
        QCOMPARE(logger.getCrashRecordFile(), logger.getLogPath() + "crash");
    }
};

QTEST_MAIN(TestLoggers)
#include "tst_loggers.moc"
