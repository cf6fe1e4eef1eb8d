// Values from outside, escaped for the log: no control character survives.
#include "log/logtext.h"

#include <QtTest>

class TestLogText : public QObject
{
    Q_OBJECT

private slots:
    void escaped_data()
    {
        // The expected side is bytes, not text: escaped() returns UTF-8, so the last row has its
        // value converted the same way.
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("plain") << "10.77.0.21" << QByteArray("10.77.0.21");
        QTest::newRow("CR LF line") << "a\r\n12:00:00.000 FATAL x"
                                    << QByteArray("a\\r\\n12:00:00.000 FATAL x");
        QTest::newRow("ESC, tab, NUL, DEL")
            << QString("\x1b[31m\t") + QChar(0) + QChar(0x7f) << QByteArray("\\e[31m\\t\\x00\\x7f");
        // The value is a backslash and the letter n. Doubling the backslash keeps it distinct from
        // a real line feed, which becomes "\n".
        QTest::newRow("backslash kept apart") << "\\n" << QByteArray("\\\\n");
        QTest::newRow("C1 and line separator")
            << QString(QChar(0x85)) + QChar(0x2028) << QByteArray("\\x85\\u{2028}");
        QTest::newRow("non-ASCII text unchanged") << QString("Zoë 会議室") << QString("Zoë 会議室").toUtf8();
    }
    void escaped()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, expected);
        QCOMPARE(LogText::escaped(value), expected);
    }

    void escapedBytes()
    {
        // Bytes are escaped by number: CR is "\x0d" here, not "\r", and ff is escaped as well.
        QCOMPARE(LogText::escapedBytes(QByteArray("host:1\r\n\xff\\")),
                 QByteArray("host:1\\x0d\\x0a\\xff\\\\"));
    }
};

QTEST_APPLESS_MAIN(TestLogText)
#include "tst_logtext.moc"
