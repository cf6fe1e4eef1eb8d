/*
 * Converts between bytes and Base64 text and duplicates C strings, always in new[] arrays that the
 * caller must free with delete[]. Encoding is left to Qt, while decoding uses a lookup table built
 * on first use. A null input gives a null result.
 */
#include "encoding/base64.h"

#include <QByteArray>

#include <array>
#include <cstring>

namespace
{
const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned char invalid = 0xFF;

const std::array<unsigned char, 256>& reverseTable()
{
    // Built once per process (thread-safe static initialisation).
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t;
        t.fill(invalid);
        for (unsigned char v = 0; v < 64; ++v)
            t[static_cast<unsigned char>(alphabet[v])] = v;
        // Padding counts as 0, like the characters outside the alphabet that valueOf maps to 0;
        // decoding therefore never reports an error.
        t['='] = 0;
        return t;
    }();
    return table;
}

unsigned char valueOf(char c)
{
    const unsigned char v = reverseTable()[static_cast<unsigned char>(c)];
    return v == invalid ? 0 : v;
}
} // namespace

char* base64Encode(const char* data, unsigned int length, unsigned int* outLength)
{
    if (!data)
        return nullptr;
    const QByteArray encoded = QByteArray::fromRawData(data, static_cast<int>(length)).toBase64();
    const unsigned int size = static_cast<unsigned int>(encoded.size());
    // One byte more for the terminator, which outLength does not count.
    char* out = new char[size + 1];
    std::memcpy(out, encoded.constData(), size);
    out[size] = '\0';
    if (outLength)
        *outLength = size;
    return out;
}

char* base64Decode(char* text, unsigned int& outLength, bool trimTrailingZeros)
{
    outLength = 0;
    if (!text)
        return nullptr;
    const size_t length = std::strlen(text);
    const size_t groups = length / 4;
    char* buffer = new char[groups * 3];
    size_t written = 0;
    // Takes whole groups of four; one to three characters left over are ignored.
    for (size_t i = 0; i + 3 < length; i += 4) {
        const unsigned a = valueOf(text[i]);
        const unsigned b = valueOf(text[i + 1]);
        const unsigned c = valueOf(text[i + 2]);
        const unsigned d = valueOf(text[i + 3]);
        buffer[written++] = static_cast<char>((a << 2) | (b >> 4));
        buffer[written++] = static_cast<char>(((b & 0x0F) << 4) | (c >> 2));
        buffer[written++] = static_cast<char>(((c & 0x03) << 6) | d);
    }
    // Padding decodes to zero bytes: "TWE=" gives 77, 97, 0, and trimming leaves "Ma". Real zeros
    // at the end of the data go too.
    if (trimTrailingZeros) {
        while (written > 0 && buffer[written - 1] == 0)
            --written;
    }
    // Not null-terminated, so callers need outLength.
    char* out = new char[written];
    if (written)
        std::memcpy(out, buffer, written);
    delete[] buffer;
    outLength = static_cast<unsigned int>(written);
    return out;
}

char* strDup(const char* text)
{
    if (!text)
        return nullptr;
    const size_t size = std::strlen(text) + 1;
    char* copy = new char[size];
    std::memcpy(copy, text, size);
    return copy;
}

char* strDupSize(const char* text)
{
    if (!text)
        return nullptr;
    // Room for the text and its terminator; nothing is copied.
    return new char[std::strlen(text) + 1];
}
