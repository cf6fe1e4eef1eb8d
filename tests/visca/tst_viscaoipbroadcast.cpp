/*
 * Checks how camera answers to the network enquiry are told apart and taken apart, using static
 * functions so that no object exists and nothing is sent. An answer is text between 02 and 03,
 * made of KEY:value fields that each end in ff. The tests go from small to large: one field picked
 * out by key, then a whole datagram accepted or refused and turned into a record.
 */
#include "visca/viscaoipbroadcast.h"

#include <QtTest>

// The enquiry and its answers as bytes; the object itself broadcasts, so it is tested in the lab.
class TestViscaOipBroadcast : public QObject
{
    Q_OBJECT

private slots:
    void enquiryBytes()
    {
        // Between the framing bytes stands the plain text ENQ:network, closed by ff like a field
        // in an answer.
        QCOMPARE(ViscaOipBroadcast::buildEnquiryPacket().toHex(' '),
                 QByteArray("02 45 4e 51 3a 6e 65 74 77 6f 72 6b ff 03"));
    }

    void fieldExtraction_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("value");
        // Two fields in one message: the search has to find a key behind another field and stop at
        // that field's own ff.
        const QByteArray answer = QByteArray::fromHex("02") + "MAC:00-11-22-33-44-55" +
                                  QByteArray::fromHex("ff") + "MODEL:X1" + QByteArray::fromHex("ff") +
                                  QByteArray::fromHex("03");
        QTest::newRow("first field") << answer << QByteArray("MAC:") << "00-11-22-33-44-55";
        QTest::newRow("second field") << answer << QByteArray("MODEL:") << "X1";
        QTest::newRow("absent key keeps the value") << answer << QByteArray("NAME:") << "kept";
        // Only ff ends a field. The closing 03 does not count, so an unfinished field is treated
        // as absent.
        QTest::newRow("no terminator keeps the value")
            << QByteArray("\x02NAME:abc\x03") << QByteArray("NAME:") << "kept";
        // A key that is present with nothing behind it overwrites the old value with empty text,
        // unlike a missing key, which keeps it.
        QTest::newRow("empty value") << QByteArray("\x02NAME:\xff\x03") << QByteArray("NAME:") << "";
        // The explicit length is needed because QByteArray would otherwise stop copying at the
        // NUL. The field runs on to the ff, but its text is cut to "ab".
        QTest::newRow("text ends at NUL")
            << QByteArray("\x02NAME:ab\0cd\xff\x03", 12) << QByteArray("NAME:") << "ab";
        // The bytes c3 bc form one character, so reading the value as Latin-1 would give two wrong
        // ones.
        QTest::newRow("UTF-8") << QByteArray("\x02NAME:B\xc3\xbchne\xff\x03") << QByteArray("NAME:")
                               << QString::fromUtf8("B\xc3\xbchne");
        QTest::newRow("first occurrence")
            << QByteArray("\x02NAME:a\xffNAME:b\xff\x03") << QByteArray("NAME:") << "a";
    }
    void fieldExtraction()
    {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, key);
        QFETCH(QString, value);
        // The starting value makes "left alone" and "set to empty" distinguishable.
        QString out = "kept";
        ViscaOipBroadcast::brcMsgParser(message, key, out);
        QCOMPARE(out, value);
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QStringList>("fields");
        const QByteArray ff = QByteArray::fromHex("ff");
        const QByteArray full = "\x02MAC:00-11-22-33-44-55" + ff + "MODEL:X1" + ff + "SOFTVERSION:1.2" + ff +
                                "IPADR:10.0.0.9" + ff + "MASK:255.255.255.0" + ff + "GATEWAY:10.0.0.1" + ff +
                                "NAME:Desk" + ff + "WRITE:on" + ff + "\x03";
        QTest::newRow("full answer") << full << true
                                     << QStringList{"00-11-22-33-44-55", "X1",       "1.2",  "10.0.0.9",
                                                    "255.255.255.0",     "10.0.0.1", "Desk", "on"};
        // The record comes in with a name already set and this answer has no NAME field. The
        // expected empty name shows that parsing does not keep old content.
        QTest::newRow("missing fields stay empty")
            << QByteArray("\x02MAC:00-11-22-33-44-55" + ff + "MODEL:X1" + ff + "\x03") << true
            << QStringList{"00-11-22-33-44-55", "X1", "", "", "", "", "", ""};
        // A broadcast can come back to the host that sent it, so the enquiry must not be taken for
        // a camera.
        QTest::newRow("our own enquiry") << ViscaOipBroadcast::buildEnquiryPacket() << false << QStringList{};
        QTest::newRow("enquiry text inside")
            << QByteArray("\x02ENQ:network" + full.mid(1)) << false << QStringList{};
        // The next two rows cut one framing byte each from a full answer, so only the missing byte
        // can be the cause of the refusal.
        QTest::newRow("no STX") << full.mid(1) << false << QStringList{};
        QTest::newRow("no ETX") << full.chopped(1) << false << QStringList{};
        QTest::newRow("framing only") << QByteArray("\x02\x03") << false << QStringList{};
        // Input too short to hold both framing bytes has to be refused without looking for a
        // field.
        QTest::newRow("one byte") << QByteArray("\x02") << false << QStringList{};
        QTest::newRow("empty") << QByteArray() << false << QStringList{};
    }
    void answers()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, taken);
        QFETCH(QStringList, fields);
        ViscaOipBrcSeriesCamerasInfo info;
        info.name = "untouched";
        // parseAnswer runs only after isAnswer has accepted the datagram, so a refusal may come
        // from either step and must leave the record unchanged.
        const bool parsed =
            ViscaOipBroadcast::isAnswer(datagram) && ViscaOipBroadcast::parseAnswer(datagram, info);
        QCOMPARE(parsed, taken);
        // The extra parentheses below keep the commas inside the braces from splitting the macro's
        // arguments.
        if (taken)
            QCOMPARE((QStringList{info.mac, info.model, info.softVersion, info.ipAdr, info.mask, info.gateway,
                                  info.name, info.write}),
                     fields);
        else
            QCOMPARE(info.name, QString("untouched"));
    }

    void recordInit()
    {
        // Gives each of the eight members a non-empty text, so a member that init forgets is
        // noticed.
        ViscaOipBrcSeriesCamerasInfo info{"m", "o", "s", "i", "k", "g", "n", "w"};
        info.init();
        QVERIFY(info.mac.isEmpty() && info.model.isEmpty() && info.softVersion.isEmpty() &&
                info.ipAdr.isEmpty() && info.mask.isEmpty() && info.gateway.isEmpty() &&
                info.name.isEmpty() && info.write.isEmpty());
    }
};

// Defines a main of its own, so this test has to be built as a separate program.
QTEST_GUILESS_MAIN(TestViscaOipBroadcast)
#include "tst_viscaoipbroadcast.moc"
