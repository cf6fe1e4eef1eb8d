/*
 * Turns bytes into characters and back, six bits at a time, through two tables that mirror each
 * other. The constructor fills both, replaceEncodeChar changes them together, and encode and
 * decode only read them. Both ends need the same substitutions, or a replaced character decodes to
 * 0 instead of its value.
 */
#include "encoding/uuencodemachine.h"

#include <cstring>

UuencodeMachine::UuencodeMachine()
{
    // Bytes outside the alphabet stay at 0, so decode treats them like the character for 0 and
    // reports no error.
    std::memset(decodeTable, 0, sizeof(decodeTable));
    for (int v = 0; v < 64; ++v) {
        encodeTable[v] = static_cast<unsigned char>(0x20 + v);
        decodeTable[0x20 + v] = static_cast<unsigned char>(v);
    }
}

int UuencodeMachine::replaceEncodeChar(unsigned char oldChar, unsigned int newChar)
{
    if (newChar > 255)
        return -1;
    int position = -1;
    for (int v = 0; v < 64; ++v) {
        // The whole table is checked before anything is written, so a refused call leaves both
        // tables as they were.
        if (encodeTable[v] == newChar)
            return -1;
        if (encodeTable[v] == oldChar)
            position = v;
    }
    if (position < 0)
        return -1;
    encodeTable[position] = static_cast<unsigned char>(newChar);
    // Replacing '"' (value 2) with 'q' sets encodeTable[2] to 'q', decodeTable['"'] to 0 and
    // decodeTable['q'] to 2.
    decodeTable[oldChar] = 0;
    decodeTable[newChar] = static_cast<unsigned char>(position);
    return 0;
}

int UuencodeMachine::applySsdpAlphabet()
{
    int result = 0;
    for (const Substitution& s : SsdpSubstitutions) {
        // A refusal does not stop the remaining substitutions. A second call returns -1, as the
        // new characters are already in the alphabet.
        if (replaceEncodeChar(s.oldChar, s.newChar) != 0)
            result = -1;
    }
    return result;
}

int UuencodeMachine::encode(const void* in, void* out, int length) const
{
    if (length < 0 || (length > 0 && (!in || !out)))
        return -1;
    const unsigned char* src = static_cast<const unsigned char*>(in);
    unsigned char* dst = static_cast<unsigned char*>(out);
    int n = 0;
    int i = 0;
    for (; i + 3 <= length; i += 3) {
        const unsigned x = src[i], y = src[i + 1], z = src[i + 2];
        dst[n++] = encodeTable[x >> 2];
        dst[n++] = encodeTable[((x & 0x03) << 4) | (y >> 4)];
        dst[n++] = encodeTable[((y & 0x0F) << 2) | (z >> 6)];
        dst[n++] = encodeTable[z & 0x3F];
    }
    const int rest = length - i;
    // One leftover byte gives two characters, two give three, with the unused low bits 0. In the
    // starting alphabet 0x41 alone gives the values 16 and 16, so "00".
    if (rest > 0) {
        const unsigned x = src[i];
        const unsigned y = rest == 2 ? src[i + 1] : 0;
        dst[n++] = encodeTable[x >> 2];
        dst[n++] = encodeTable[((x & 0x03) << 4) | (y >> 4)];
        if (rest == 2)
            dst[n++] = encodeTable[(y & 0x0F) << 2];
    }
    return n;
}

int UuencodeMachine::decode(const void* in, void* out, int length) const
{
    if (length < 0 || length % 4 == 1 || (length > 0 && (!in || !out)))
        return -1;
    const unsigned char* src = static_cast<const unsigned char*>(in);
    unsigned char* dst = static_cast<unsigned char*>(out);
    int n = 0;
    int i = 0;
    for (; i + 4 <= length; i += 4) {
        const unsigned a = decodeTable[src[i]], b = decodeTable[src[i + 1]];
        const unsigned c = decodeTable[src[i + 2]], d = decodeTable[src[i + 3]];
        // The casts cut off the high bits that already went into the byte before.
        dst[n++] = static_cast<unsigned char>((a << 2) | (b >> 4));
        dst[n++] = static_cast<unsigned char>((b << 4) | (c >> 2));
        dst[n++] = static_cast<unsigned char>((c << 6) | d);
    }
    const int rest = length - i;
    if (rest >= 2) {
        const unsigned a = decodeTable[src[i]], b = decodeTable[src[i + 1]];
        dst[n++] = static_cast<unsigned char>((a << 2) | (b >> 4));
        if (rest == 3) {
            const unsigned c = decodeTable[src[i + 2]];
            dst[n++] = static_cast<unsigned char>((b << 4) | (c >> 2));
        }
    }
    return n;
}

int UuencodeMachine::countRequiredEncodeBufLen(int length)
{
    if (length < 0)
        return -1;
    // Matches encode: 5 bytes need 4 * 1 + 3 = 7 characters.
    const int rest = length % 3;
    return 4 * (length / 3) + (rest == 1 ? 2 : rest == 2 ? 3 : 0);
}

int UuencodeMachine::countRequiredDecodeBufLen(int length)
{
    if (length < 0)
        return -1;
    const int rest = length % 4;
    // A single leftover character holds six bits, too few for a byte.
    if (rest == 1)
        return -1;
    return 3 * (length / 4) + (rest == 2 ? 1 : rest == 3 ? 2 : 0);
}
