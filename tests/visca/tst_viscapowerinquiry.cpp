// What the power inquiry of camlinq-cli export takes from a camera's
// datagram: the state of a completion, an error, or nothing yet.
#include "visca/viscapowerinquiry.h"

#include <QtTest>

using Answer = ViscaPowerInquiry::Answer;
// Needed so that an Answer can be stored in a QVariant, which is how the data table below holds
// its second column.
Q_DECLARE_METATYPE(ViscaPowerInquiry::Answer)

class TestViscaPowerInquiry : public QObject
{
    Q_OBJECT

private slots:
    // Each row is an 8-byte header and a payload: two bytes of type, two of payload length, four
    // of sequence number. In "on", 0004 matches the four bytes 90 50 02 ff. Most None rows change
    // one part of such a valid reply.
    void answerOf_data()
    {
        QTest::addColumn<QByteArray>("hex");
        QTest::addColumn<Answer>("answer");
        QTest::newRow("on") << QByteArray("0111000400000000 905002ff") << Answer::On;
        QTest::newRow("standby") << QByteArray("0111000400000000 905003ff") << Answer::Standby;
        QTest::newRow("other state byte reads on") << QByteArray("0111000400000000 905004ff") << Answer::On;
        QTest::newRow("error") << QByteArray("0111000400000000 906002ff") << Answer::Error;
        QTest::newRow("error, standby byte") << QByteArray("0111000400000000 906003ff") << Answer::Error;
        QTest::newRow("acknowledge") << QByteArray("0111000300000000 9041ff") << Answer::None;
        QTest::newRow("completion without state") << QByteArray("0111000300000000 9050ff") << Answer::None;
        QTest::newRow("other sequence number") << QByteArray("0111000400000001 905002ff") << Answer::None;
        QTest::newRow("not a reply type") << QByteArray("0110000400000000 905002ff") << Answer::None;
        QTest::newRow("control reply") << QByteArray("0201000100000000 01") << Answer::None;
        // The header announces five payload bytes but only four follow.
        QTest::newRow("length mismatch") << QByteArray("0111000500000000 905002ff") << Answer::None;
        QTest::newRow("no terminator") << QByteArray("0111000400000000 90500200") << Answer::None;
        QTest::newRow("header only") << QByteArray("0111000000000000") << Answer::None;
    }
    void answerOf()
    {
        QFETCH(QByteArray, hex);
        QFETCH(Answer, answer);
        // The 0 is the sequence number the caller waits for, so the row whose header ends in
        // 00000001 gives None.
        QCOMPARE(ViscaPowerInquiry::answerOf(QByteArray::fromHex(hex.replace(' ', "")), 0), answer);
    }
};

// No application object is needed, as answerOf is called directly on bytes without sockets or
// timers.
QTEST_APPLESS_MAIN(TestViscaPowerInquiry)
#include "tst_viscapowerinquiry.moc"
