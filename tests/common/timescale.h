#pragma once

// Sanitized builds run several times slower: waits that bound a hang, not a
// speed, stretch with them (ctest's own limits stretch likewise).
// Their heap keeps red zones and a quarantine of freed blocks, so a peak
// memory bound doubles.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kTestTimeScale = 3;
constexpr int kTestMemoryScale = 2;
#else
constexpr int kTestTimeScale = 1;
constexpr int kTestMemoryScale = 1;
#endif
