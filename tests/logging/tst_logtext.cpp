// Values from outside, escaped for the log: no control character survives.
#include "log/camlinqlog.h"
#include "log/logtext.h"
#include "tests/common/collectinglogger.h"

#include <QtTest>

// Checks text and raw-byte escaping against exact expected output, then the length limit on whole
// log lines. Qt Test runs escaped once per row of escaped_data, while the other slots hold their
// own inputs.
class TestLogText : public QObject
{
    Q_OBJECT

private slots:
    void escaped_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("plain") << "10.77.0.21" << QByteArray("10.77.0.21");
        QTest::newRow("CR LF line") << "a\r\n12:00:00.000 FATAL x"
                                    << QByteArray("a\\r\\n12:00:00.000 FATAL x");
        // NUL is appended as a QChar because inside the literal it would end the string early.
        QTest::newRow("ESC, tab, NUL, DEL")
            << QString("\x1b[31m\t") + QChar(0) + QChar(0x7f) << QByteArray("\\e[31m\\t\\x00\\x7f");
        // The input is two characters, a backslash and an n; doubling the backslash keeps it
        // distinct from a real line feed, which becomes \n.
        QTest::newRow("backslash kept apart") << "\\n" << QByteArray("\\\\n");
        QTest::newRow("C1 and line separator")
            << QString(QChar(0x85)) + QChar(0x2028) << QByteArray("\\x85\\u{2028}");
        QTest::newRow("non-ASCII text unchanged") << QString("Zoë 会議室") << QString("Zoë 会議室").toUtf8();
        QTest::newRow("bidirectional override")
            << QString("a") + QChar(0x202e) + "b" + QChar(0x2066) << QByteArray("a\\u{202e}b\\u{2066}");
        // 60000 - 256 = 59744 characters are dropped, and the note comes on top of the 256 kept.
        QTest::newRow("a 60 000-character Ip, cut")
            << QString(60000, '1') << QByteArray(256, '1') + "...(59744 more)";
        QTest::newRow("exactly the longest shown") << QString(256, 'x') << QByteArray(256, 'x');
    }
    void escaped()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, expected);
        QCOMPARE(LogText::escaped(value), expected);
    }

    void escapedBytes()
    {
        // Raw bytes get numeric escapes even for CR and LF, \x0d and \x0a, where the text version
        // writes \r and \n.
        QCOMPARE(LogText::escapedBytes(QByteArray("host:1\r\n\xff\\")),
                 QByteArray("host:1\\x0d\\x0a\\xff\\\\"));
        QCOMPARE(LogText::escapedBytes(QByteArray(1000, 'h')), QByteArray(256, 'h') + "...(744 more)");
    }

    // No line of the module grows past its bound, whatever went into it.
    void longLinesCut()
    {
        CaptureLogger logger;
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "%s", QByteArray(10000, 'y').constData());
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "short %s", "line");
        // 10000 - 4096 = 5904.
        QCOMPARE(logger.lines, (QStringList{QString(4096, 'y') + "...(5904 more)", "short line"}));
    }
};

QTEST_GUILESS_MAIN(TestLogText)
#include "tst_logtext.moc"
