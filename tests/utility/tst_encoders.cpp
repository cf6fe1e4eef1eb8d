/*
 * Pins down the free base64 and string copy functions and the UuencodeMachine class, byte by byte.
 * Fixed tables cover short inputs, padding, refusals and returned lengths, and roundTrip() then
 * sends pseudo-random data through both encoders and back. The machine's alphabet is observed from
 * outside: the helpers in the unnamed namespace rebuild it through encode() and decode(), so the
 * tests of replaced characters check both directions against each other.
 */
#include "encoding/base64.h"
#include "encoding/uuencodemachine.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cstring>
#include <memory>

namespace
{
// 6-bit value the machine gives character c: decoding c plus a zero-valued
// partner yields v << 2.
int valueOf(const UuencodeMachine& m, unsigned char c)
{
    // A single character carries six bits, too few for a byte, so a second one is needed. It
    // reaches only the two low bits of the output, which the final shift drops.
    const unsigned char in[2] = {c, ' '};
    unsigned char out[1] = {0};
    // -1 lies outside the values 0 to 63, so a failed decode cannot pass for a position.
    if (m.decode(in, out, 2) != 1)
        return -1;
    return out[0] >> 2;
}

// The 64 characters of the current alphabet, by encoding every 6-bit value.
QByteArray alphabetOf(const UuencodeMachine& m)
{
    QByteArray alphabet;
    for (int v = 0; v < 64; ++v) {
        // The shift puts v into the top six bits of the byte, so the first output character stands
        // for v. The second carries the two low bits, which are zero here.
        const unsigned char in[1] = {static_cast<unsigned char>(v << 2)};
        char out[2];
        if (m.encode(in, out, 1) != 2)
            return QByteArray();
        alphabet.append(out[0]);
    }
    return alphabet;
}

// Characters 0x20 to 0x5F in order, so a position is the code minus 0x20: 'A' (0x41) is at 33.
// Lower-case letters are not included.
QByteArray classicAlphabet()
{
    QByteArray a;
    for (int c = 0x20; c < 0x60; ++c)
        a.append(char(c));
    return a;
}
} // namespace

class TestEncoders : public QObject
{
    Q_OBJECT

private slots:
    void base64Encode_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("0 bytes") << QByteArray() << QByteArray("");
        QTest::newRow("1 byte") << QByteArray::fromHex("61") << QByteArray("YQ==");
        QTest::newRow("2 bytes") << QByteArray::fromHex("6162") << QByteArray("YWI=");
        QTest::newRow("3 bytes") << QByteArray::fromHex("616263") << QByteArray("YWJj");
        // Splits into the six-bit values 62, 63, 60, 0 and then 63, 48, which reaches both '+' and
        // '/'. Bytes above 127 must not be sign-extended on the way.
        QTest::newRow("high bits") << QByteArray::fromHex("fbff00ff") << QByteArray("+/8A/w==");
    }

    void base64Encode()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        // A start value that no row expects, so the call has to write the length, even for empty
        // input.
        unsigned int length = 999;
        // The :: is needed because the slot of the same name hides the free function inside this
        // class. The fallback to "" keeps empty input from being taken for a null pointer, which
        // has its own result. The unique_ptr frees the buffer with delete[].
        std::unique_ptr<char[]> text(
            ::base64Encode(input.constData() ? input.constData() : "", input.size(), &length));
        QVERIFY(text);
        QCOMPARE(length, unsigned(expected.size()));
        // Reads one byte past the reported length: the terminator is present but not counted.
        QCOMPARE(QByteArray(text.get(), int(length) + 1), expected + '\0');
    }

    void base64EncodeNull()
    {
        unsigned int length = 77;
        // Null input gives null whatever the size says, and the length variable keeps its old
        // value.
        QVERIFY(::base64Encode(nullptr, 3, &length) == nullptr);
        QCOMPARE(length, 77u);
    }

    void base64Decode_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("trim");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("one byte, trimmed") << QByteArray("YQ==") << true << QByteArray::fromHex("61");
        // Padding decodes as zero bytes, and without trimming they count towards the length.
        QTest::newRow("one byte, padding kept")
            << QByteArray("YQ==") << false << QByteArray::fromHex("610000");
        QTest::newRow("two bytes, trimmed") << QByteArray("YWI=") << true << QByteArray::fromHex("6162");
        QTest::newRow("full group") << QByteArray("YWJj") << false << QByteArray::fromHex("616263");
        // An incomplete group yields no bytes, but base64Decode() below still expects a non-null
        // buffer.
        QTest::newRow("three characters") << QByteArray("YWJ") << false << QByteArray();
        QTest::newRow("empty") << QByteArray("") << true << QByteArray();
        QTest::newRow("short tail ignored") << QByteArray("YWJjYQ") << false << QByteArray::fromHex("616263");
        // Trimming looks at the decoded bytes and not at the '=' signs: "YQAA" is 61 00 00 and
        // loses two genuine zeros. Binary data that may end in zeros needs trim set to false.
        QTest::newRow("real trailing zeros trimmed too")
            << QByteArray("YQAA") << true << QByteArray::fromHex("61");
        QTest::newRow("all zeros trimmed to nothing") << QByteArray("AAAA") << true << QByteArray();
        QTest::newRow("inner zeros stay") << QByteArray("AGEA") << true << QByteArray::fromHex("0061");
        // 'Y' is 24 and '!' counts as 0, so the first byte is 24 << 2 = 0x60. Bad input is not
        // reported as an error.
        QTest::newRow("invalid character counts as 0")
            << QByteArray("Y!==") << false << QByteArray::fromHex("600000");
        QTest::newRow("two groups") << QByteArray("YWJjZA==") << true << QByteArray::fromHex("61626364");
    }

    void base64Decode()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, trim);
        QFETCH(QByteArray, expected);
        unsigned int length = 999;
        std::unique_ptr<char[]> bytes(::base64Decode(text.data(), length, trim));
        QVERIFY(bytes);
        QCOMPARE(QByteArray(bytes.get(), int(length)), expected);
    }

    void strDupFunctions()
    {
        const char* text = "Camlinq";
        std::unique_ptr<char[]> copy(strDup(text));
        QVERIFY(copy && copy.get() != text);
        // Eight bytes are the seven letters and the terminator.
        QCOMPARE(QByteArray(copy.get(), 8), QByteArray("Camlinq", 8));
        // Only the room in this buffer is checked, not what it holds after the call.
        std::unique_ptr<char[]> buffer(strDupSize(text));
        QVERIFY(buffer && buffer.get() != text);
        std::memcpy(buffer.get(), text, 8); // the whole size is writable
        QVERIFY(strDup(nullptr) == nullptr);
        QVERIFY(strDupSize(nullptr) == nullptr);
    }

    void uuencode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("chars");
        // 61 62 63 splits into 24, 22, 9 and 35; adding 0x20 to each gives 38 36 29 43.
        QTest::newRow("abc") << QByteArray::fromHex("616263") << QByteArray::fromHex("38362943");
        // A short tail is not padded: one byte gives two characters and two bytes give three.
        QTest::newRow("one byte") << QByteArray::fromHex("61") << QByteArray::fromHex("3830");
        QTest::newRow("two bytes") << QByteArray::fromHex("6162") << QByteArray::fromHex("383628");
        QTest::newRow("four bytes") << QByteArray::fromHex("616263ff") << QByteArray::fromHex("383629435f50");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }

    void uuencode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, chars);
        UuencodeMachine m;
        // The buffer has exactly the computed size, so comparing it whole also checks the count.
        // No terminator is written.
        QByteArray out(UuencodeMachine::countRequiredEncodeBufLen(bytes.size()), '\0');
        QCOMPARE(m.encode(bytes.constData(), out.data(), bytes.size()), chars.size());
        QCOMPARE(out, chars);
        QByteArray back(UuencodeMachine::countRequiredDecodeBufLen(chars.size()), '\0');
        QCOMPARE(m.decode(chars.constData(), back.data(), chars.size()), bytes.size());
        QCOMPARE(back, bytes);
    }

    void uuencodeRefusals()
    {
        UuencodeMachine m;
        char buf[8];
        // Five characters are a group of four and a single one, which cannot hold a byte.
        QCOMPARE(m.decode("ABCDE", buf, 5), -1);
        QCOMPARE(m.encode("abc", buf, -1), -1);
    }

    // Three bytes make four characters, and a rest of r bytes adds r + 1: 7 bytes need 4 + 4 + 2 =
    // 10. Backwards, a rest of r characters adds r - 1 bytes, so 7 characters give 3 + 2 = 5. A
    // rest of one has no valid size and gives -1.
    void counts_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("encodeLen");
        QTest::addColumn<int>("decodeLen");
        QTest::newRow("0") << 0 << 0 << 0;
        QTest::newRow("1") << 1 << 2 << -1;
        QTest::newRow("2") << 2 << 3 << 1;
        QTest::newRow("3") << 3 << 4 << 2;
        QTest::newRow("4") << 4 << 6 << 3;
        QTest::newRow("5") << 5 << 7 << -1;
        QTest::newRow("6") << 6 << 8 << 4;
        QTest::newRow("7") << 7 << 10 << 5;
    }

    void counts()
    {
        QFETCH(int, n);
        QFETCH(int, encodeLen);
        QFETCH(int, decodeLen);
        QCOMPARE(UuencodeMachine::countRequiredEncodeBufLen(n), encodeLen);
        QCOMPARE(UuencodeMachine::countRequiredDecodeBufLen(n), decodeLen);
    }

    void replaceEncodeChar_data()
    {
        QTest::addColumn<int>("oldChar");
        QTest::addColumn<int>("newChar");
        QTest::addColumn<int>("result");
        // Accepting this would put 'A' at two positions, and decoding could not tell them apart.
        QTest::newRow("new char already in alphabet") << int('"') << int('A') << -1;
        QTest::newRow("new char above 255") << int('"') << 256 << -1;
        QTest::newRow("old char not in alphabet") << int('a') << int('q') << -1;
        QTest::newRow("replaces") << int('"') << int('q') << 0;
        QTest::newRow("replaces the last position") << int('_') << int('~') << 0;
        QTest::newRow("accepts 255") << int('!') << 255 << 0;
    }

    void replaceEncodeChar()
    {
        QFETCH(int, oldChar);
        QFETCH(int, newChar);
        QFETCH(int, result);
        UuencodeMachine m;
        // Is -1 for an old character outside the alphabet, so it may serve as an index only when
        // the replacement succeeded.
        const int position = classicAlphabet().indexOf(char(oldChar));
        QCOMPARE(m.replaceEncodeChar(static_cast<unsigned char>(oldChar), unsigned(newChar)), result);
        QByteArray expected = classicAlphabet();
        if (result == 0) {
            expected[position] = char(newChar);
            QCOMPARE(valueOf(m, static_cast<unsigned char>(newChar)), position);
            // The replaced character now decodes to 0, like any character outside the alphabet.
            QCOMPARE(valueOf(m, static_cast<unsigned char>(oldChar)), 0);
        } else if (newChar <= 255) {
            // A refused replacement must leave decoding as it was: 'A' keeps 33 and 'q' keeps 0.
            // 256 is skipped because the cast would turn it into 0.
            QCOMPARE(valueOf(m, static_cast<unsigned char>(newChar)),
                     classicAlphabet().indexOf(char(newChar)) < 0 ? 0
                                                                  : classicAlphabet().indexOf(char(newChar)));
        }
        QCOMPARE(alphabetOf(m), expected);
        // Every character of the alphabet still decodes to its own position.
        for (int v = 0; v < 64; ++v)
            QCOMPARE(valueOf(m, static_cast<unsigned char>(expected[v])), v);
    }

    void ssdpAlphabet()
    {
        UuencodeMachine m;
        QCOMPARE(m.applySsdpAlphabet(), 0);
        const QByteArray alphabet = alphabetOf(m);
        for (const UuencodeMachine::Substitution& s : UuencodeMachine::SsdpSubstitutions) {
            QVERIFY(!alphabet.contains(char(s.oldChar)));
            QVERIFY(alphabet.contains(char(s.newChar)));
        }
        // The loop above follows the substitution table, so it would miss an entry dropped from
        // it. This fixed list would not.
        for (const char c : {' ', '"', '&', '\'', '<', '>', ':'})
            QVERIFY(!alphabet.contains(c));
        // Also proves the 64 characters distinct, since a repeated one could not decode to two
        // positions.
        for (int v = 0; v < 64; ++v)
            QCOMPARE(valueOf(m, static_cast<unsigned char>(alphabet[v])), v);
    }

    // Every length 0..300: decoding gives back the bytes.
    void roundTrip()
    {
        // A fixed seed gives the same bytes on every run, so a failing length can be reproduced.
        QRandomGenerator random(20240611);
        UuencodeMachine classic;
        UuencodeMachine ssdp;
        QCOMPARE(ssdp.applySsdpAlphabet(), 0);
        for (int n = 0; n <= 300; ++n) {
            QByteArray data(n, '\0');
            for (char& c : data)
                c = char(random.bounded(256));

            unsigned int textLength = 0;
            std::unique_ptr<char[]> text(
                ::base64Encode(data.constData() ? data.constData() : "", n, &textLength));
            QCOMPARE(textLength, unsigned(4 * ((n + 2) / 3)));
            // base64Decode() is given no text length, so the terminator must sit exactly at the
            // end.
            QCOMPARE(int(std::strlen(text.get())), int(textLength));
            unsigned int decodedLength = 0;
            // No trimming, because the random data may itself end in zero bytes.
            std::unique_ptr<char[]> decoded(::base64Decode(text.get(), decodedLength, false));
            // Whole groups come back: for n = 4 the length is 6, and the last two bytes must be
            // the zeros checked below.
            QCOMPARE(decodedLength, unsigned(3 * ((n + 2) / 3)));
            QCOMPARE(QByteArray(decoded.get(), n), data);
            QCOMPARE(QByteArray(decoded.get() + n, int(decodedLength) - n),
                     QByteArray(int(decodedLength) - n, '\0'));

            for (const UuencodeMachine* m : {&classic, &ssdp}) {
                QByteArray chars(UuencodeMachine::countRequiredEncodeBufLen(n), '\0');
                QCOMPARE(m->encode(data.constData(), chars.data(), n), chars.size());
                QByteArray back(UuencodeMachine::countRequiredDecodeBufLen(chars.size()), '\0');
                // Unlike base64 above, the character count alone tells the machine how many bytes
                // to return, so n comes back exactly.
                QCOMPARE(m->decode(chars.constData(), back.data(), chars.size()), n);
                QCOMPARE(back, data);
            }
        }
    }
};

// No application object is created; these tests need no event loop.
QTEST_APPLESS_MAIN(TestEncoders)
#include "tst_encoders.moc"
