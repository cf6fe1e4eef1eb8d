// The signature file parser and verifier on arbitrary bytes. Byte 0 picks
// the key (the test key as a .pub file or a bare line, another key, or key
// text from the input); byte 1 the length of the message; then the message
// and the signature file. Properties: nothing verifies except the two real
// signatures of the fixture message, decoded to the very same bytes; a key
// or a signature file of the wrong shape is never taken; the trusted
// comment is handed out only on success.

#include "fuzzcheck.h"

#include "update/minisignverifier.h"

#include <QList>

#include <cstring>

namespace
{

// Made with minisign for the unit tests (tests/update/tst_update.cpp).
const char* const testKey = "untrusted comment: minisign public key F086E2C83605DFF8\n"
                            "RWT43wU2yOKG8HaT3JEjOu+IFKJJHprQt7v9nn10YQbbUsHmM/20e/nB\n";
const char* const otherKey = "RWQD8qBE7ojCSLKW7BjQbIf+GrhMZL6iKz9A0BuaOHlZx0LWRsB2ActL";
const QByteArray fixtureMessage = "hello\n";
struct Genuine {
    const char* block;
    const char* comment;
    const char* global;
};
const Genuine genuine[] = {
    {"RUT43wU2yOKG8PSnGxFctU/DXqmJbX5Wpq9htd38iEhDcaWOPviN0iKtenSl8Dc8QPqi6EhoanfphcLtfGa7an8PgMNqzB4BMAg=",
     "camlinq 1.2",
     "J1tdhr0coxoN2tvRZZN47nlWFhQ4aJJQMH6cN04/sTHhA4jd5Kgb3AbJ/dj5H9NIwCHzpfCTdUdCctfzQbpLDA=="},
    {"RWT43wU2yOKG8J5g17f1GjM1BM0MJd9Q6tmJa7vZi5+rh/bEbopqQBW0c2Cqea0icpECx0mdaiY3k7/iCiSDQEqzIgh7FPS3qgk=",
     "timestamp:1797613960\tfile:f",
     "/hRt6gWrWLlsfbkSr+Nde+zPSuk0WYHpvGqDpRY4rAvbNVnvNlafKCDfxtkKb+0BvJ5+ecfZX7ibVmiIW18hAA=="},
};

QList<QByteArray> lines(const QByteArray& text)
{
    QList<QByteArray> out;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        out << line;
    }
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

QByteArray strict(const QByteArray& text)
{
    const auto r = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    return r ? r.decoded : QByteArray();
}

bool isGenuine(const QByteArray& message, const QList<QByteArray>& parts, const QByteArray& comment)
{
    if (message != fixtureMessage || parts.size() != 4)
        return false;
    for (const Genuine& g : genuine)
        if (strict(parts[1]) == QByteArray::fromBase64(g.block) && comment == g.comment &&
            strict(parts[3]) == QByteArray::fromBase64(g.global))
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 2, int(size - 2));
    const int messageLength = qMin(int(data[1]), rest.size());
    const QByteArray message = rest.left(messageLength);
    QByteArray signature = rest.mid(messageLength);

    QString key;
    const int keyChoice = data[0] % 4;
    switch (keyChoice) {
    case 0:
        key = testKey;
        break;
    case 1:
        key = QString(testKey).split('\n')[1];
        break;
    case 2:
        key = otherKey;
        break;
    default: {
        // Key text first, up to a blank line, then the signature file.
        const int cut = signature.indexOf("\n\n");
        key = QString::fromLatin1(cut < 0 ? signature : signature.left(cut));
        signature = cut < 0 ? QByteArray() : signature.mid(cut + 2);
    }
    }

    QByteArray comment = "untouched";
    const MinisignVerifier::Result result = MinisignVerifier::verify(message, signature, key, &comment);
    FUZZ_CHECK(result >= MinisignVerifier::Verified && result < MinisignVerifier::CryptoUnavailable);
    FUZZ_CHECK(MinisignVerifier::describe(result) != "unknown");
    FUZZ_CHECK(result == MinisignVerifier::Verified || comment == "untouched");

    if (keyChoice < 3)
        FUZZ_CHECK(result != MinisignVerifier::BadPublicKey);
    else if (result != MinisignVerifier::BadPublicKey) {
        // Exactly one key line, of "Ed", an id and 32 bytes.
        QList<QByteArray> keyLines;
        for (const QByteArray& line : lines(key.toLatin1()))
            if (!line.startsWith("untrusted comment: ") && !line.trimmed().isEmpty())
                keyLines << line;
        FUZZ_CHECK(keyLines.size() == 1);
        const QByteArray raw = strict(keyLines[0]);
        FUZZ_CHECK(raw.size() == 42 && raw.startsWith("Ed"));
    }
    if (result == MinisignVerifier::BadPublicKey || result == MinisignVerifier::BadSignatureFile)
        return 0;

    // Past the file's shape: four lines, both comments, a signature block of
    // a known algorithm and a global signature of the right sizes.
    const QList<QByteArray> parts = lines(signature);
    FUZZ_CHECK(parts.size() == 4);
    FUZZ_CHECK(parts[0].startsWith("untrusted comment: ") && parts[2].startsWith("trusted comment: "));
    const QByteArray block = strict(parts[1]);
    FUZZ_CHECK(block.size() == 74 && (block.startsWith("Ed") || block.startsWith("ED")));
    FUZZ_CHECK(strict(parts[3]).size() == 64);
    if (keyChoice == 2)
        FUZZ_CHECK(result == MinisignVerifier::KeyMismatch);
    if (result == MinisignVerifier::Verified)
        FUZZ_CHECK(keyChoice != 2 && isGenuine(message, parts, comment) &&
                   comment == parts[2].mid(int(strlen("trusted comment: "))));
    return 0;
}
