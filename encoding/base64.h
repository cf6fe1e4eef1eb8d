#pragma once

// Buffers returned here are allocated with new[] and belong to the caller (delete[]).

// Standard base64 (A-Z a-z 0-9 + /, "=" padding, no line breaks), NUL-terminated.
// Returns null and leaves *outLength untouched when data is null.
char* base64Encode(const char* data, unsigned int length, unsigned int* outLength);

// Decodes whole groups of four characters of a NUL-terminated text; a shorter
// tail is ignored and unknown characters count as 0. Without trimTrailingZeros
// padding comes out as zero bytes; with it every trailing zero byte is dropped.
// The result has exactly outLength bytes and no terminator; null for a null text.
char* base64Decode(char* text, unsigned int& outLength, bool trimTrailingZeros);

// Copy of text with its NUL; null for null.
char* strDup(const char* text);
// Uninitialised buffer of strlen(text) + 1 bytes; null for null.
char* strDupSize(const char* text);
