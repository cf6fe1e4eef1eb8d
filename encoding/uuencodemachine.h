#pragma once

#include <array>

// 6 bits per character over a 64-character alphabet that starts as classic
// uuencode (0x20..0x5F) and can be changed one character at a time. No length
// prefix, no fill character, no line structure, no terminator.
class UuencodeMachine
{
public:
    struct Substitution {
        unsigned char oldChar;
        unsigned int newChar;
    };

    // The alphabet change both SSDP discoverers apply: the characters that
    // need quoting or escaping in HTTP headers and XML, and the ":" that
    // separates the fields of a document camera's model description, give
    // way to lower-case letters, which the classic alphabet does not use.
    static constexpr std::array<Substitution, 7> SsdpSubstitutions{{
        {' ', 'z'},
        {'"', 'q'},
        {'&', 'n'},
        {'\'', 'p'},
        {'<', 'l'},
        {'>', 'g'},
        {':', 'c'},
    }};

    UuencodeMachine();

    // 0, or -1 (nothing changed) when newChar > 255, newChar already is in
    // the alphabet, or oldChar is not.
    int replaceEncodeChar(unsigned char oldChar, unsigned int newChar);
    // Applies SsdpSubstitutions; 0, or -1 when one of them is refused.
    int applySsdpAlphabet();

    // Characters written, or -1.
    int encode(const void* in, void* out, int length) const;
    // Bytes written, or -1 (length % 4 == 1 cannot be decoded).
    int decode(const void* in, void* out, int length) const;

    static int countRequiredEncodeBufLen(int length);
    static int countRequiredDecodeBufLen(int length);

private:
    unsigned char encodeTable[64];
    unsigned char decodeTable[256];
};
