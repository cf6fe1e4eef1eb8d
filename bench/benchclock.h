/*
 * Reads the system clocks as fractional milliseconds; subtract only readings of the same clock.
 */
#pragma once
// Milliseconds of the clocks the benchmarks read.

#include <ctime>

inline double clockMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    // 2 s and 500000000 ns give 2500.0.
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

inline double cpuMs()
{
    return clockMs(CLOCK_PROCESS_CPUTIME_ID);
}
inline double threadCpuMs()
{
    return clockMs(CLOCK_THREAD_CPUTIME_ID);
}
inline double nowMs()
{
    return clockMs(CLOCK_MONOTONIC);
}
