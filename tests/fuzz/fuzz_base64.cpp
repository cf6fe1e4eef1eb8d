// base64 and the uuencoder. Byte 0 picks the uuencoder's alphabet (classic
// or the SSDP one) and how the rest is read. Properties: base64Encode agrees
// with Qt's base64, decoding it gives the data back (plus the padding's zero
// bytes unless trimmed); any text decodes without overrunning; the uuencoder
// gives back what it encoded and writes only characters of its alphabet,
// which in the SSDP form holds none that HTTP or XML must quote.

#include "fuzzcheck.h"

#include "encoding/base64.h"
#include "encoding/uuencodemachine.h"

#include <QByteArray>

#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* raw, size_t size)
{
    if (size == 0)
        return 0;
    const char* data = reinterpret_cast<const char*>(raw) + 1;
    const unsigned int length = static_cast<unsigned int>(size - 1);
    const QByteArray bytes(data, int(length));

    // base64: agreement with Qt and a round trip.
    unsigned int encodedLength = 0;
    std::unique_ptr<char[]> encoded(base64Encode(data, length, &encodedLength));
    FUZZ_CHECK(encoded);
    const QByteArray reference = bytes.toBase64();
    FUZZ_CHECK(QByteArray(encoded.get(), int(encodedLength)) == reference);
    FUZZ_CHECK(encoded[encodedLength] == '\0');
    unsigned int decodedLength = 0;
    std::unique_ptr<char[]> decoded(base64Decode(encoded.get(), decodedLength, false));
    FUZZ_CHECK(decoded);
    QByteArray expected = bytes;
    expected.append(QByteArray((3 - int(length % 3)) % 3, '\0'));
    FUZZ_CHECK(QByteArray(decoded.get(), int(decodedLength)) == expected);

    // Any text, as a NUL-terminated copy: whole groups of four only.
    std::vector<char> text(data, data + length);
    text.push_back('\0');
    unsigned int anyLength = 0;
    std::unique_ptr<char[]> any(base64Decode(text.data(), anyLength, raw[0] & 1));
    FUZZ_CHECK(any);
    FUZZ_CHECK(anyLength <= std::strlen(text.data()) / 4 * 3);
    if (!(raw[0] & 1) &&
        std::strspn(text.data(), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/") ==
            length &&
        length % 4 == 0)
        FUZZ_CHECK(QByteArray(any.get(), int(anyLength)) == QByteArray::fromBase64(bytes));

    // The uuencoder.
    UuencodeMachine machine;
    if (raw[0] & 2)
        FUZZ_CHECK(machine.applySsdpAlphabet() == 0);
    std::vector<char> uu(size_t(UuencodeMachine::countRequiredEncodeBufLen(int(length))) + 1);
    const int uuLength = machine.encode(data, uu.data(), int(length));
    FUZZ_CHECK(uuLength >= 0 && uuLength <= UuencodeMachine::countRequiredEncodeBufLen(int(length)));
    // The SSDP alphabet: the classic one with the discoverers' substitutions,
    // and never a character that HTTP headers or XML would need quoted, nor
    // the separator of a document camera's model description.
    bool alphabet[256] = {};
    for (int c = 0x20; c <= 0x5f; ++c)
        alphabet[c] = true;
    if (raw[0] & 2) {
        for (const UuencodeMachine::Substitution& s : UuencodeMachine::SsdpSubstitutions) {
            alphabet[s.oldChar] = false;
            alphabet[s.newChar] = true;
        }
    }
    for (int i = 0; i < uuLength; ++i) {
        const unsigned char c = uchar(uu[size_t(i)]);
        FUZZ_CHECK(alphabet[c]);
        if (raw[0] & 2)
            FUZZ_CHECK(c != 0 && !std::strchr(" \"&'<>:", c));
    }
    std::vector<char> back(size_t(UuencodeMachine::countRequiredDecodeBufLen(uuLength)) + 1);
    const int backLength = machine.decode(uu.data(), back.data(), uuLength);
    FUZZ_CHECK(backLength == int(length));
    FUZZ_CHECK(std::memcmp(back.data(), data, length) == 0);

    // Decoding any text: -1 or at most the advertised size.
    std::vector<char> junk(size_t(UuencodeMachine::countRequiredDecodeBufLen(int(length))) + 1);
    const int junkLength = machine.decode(data, junk.data(), int(length));
    FUZZ_CHECK(junkLength == -1 || junkLength <= UuencodeMachine::countRequiredDecodeBufLen(int(length)));
    FUZZ_CHECK((junkLength == -1) == (length % 4 == 1));
    return 0;
}
