#include "logformat.h"

#include <sys/time.h>

#include <cstring>
#include <ctime>

// The log line's time of day, read straight from the system: a QTime read
// and printed costs about half of a logged line.
namespace LogFormat
{

void currentTime(char out[12])
{
    // Per thread: any thread may log, and this keeps them from sharing it.
    struct Cached {
        time_t second;
        char text[9]; // "hh:mm:ss."
    };
    thread_local Cached cached{-1, {}};
    timeval now{};
    gettimeofday(&now, nullptr);
    if (now.tv_sec != cached.second) {
        tm local{};
        localtime_r(&now.tv_sec, &local);
        const int parts[3] = {local.tm_hour, local.tm_min, local.tm_sec};
        for (int i = 0; i < 3; ++i) {
            cached.text[i * 3] = static_cast<char>('0' + parts[i] / 10 % 10);
            cached.text[i * 3 + 1] = static_cast<char>('0' + parts[i] % 10);
            cached.text[i * 3 + 2] = i < 2 ? ':' : '.';
        }
        cached.second = now.tv_sec;
    }
    std::memcpy(out, cached.text, 9);
    const int ms = static_cast<int>(now.tv_usec / 1000);
    out[9] = static_cast<char>('0' + ms / 100);
    out[10] = static_cast<char>('0' + ms / 10 % 10);
    out[11] = static_cast<char>('0' + ms % 10);
}

} // namespace LogFormat
