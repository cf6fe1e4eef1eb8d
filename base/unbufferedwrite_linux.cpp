/*
 * Pushes a whole buffer through write(), resuming after partial writes and signal interruptions.
 */
#include "unbufferedwrite.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace UnbufferedWrite
{
bool writeAll(int fd, const char* bytes, int length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, bytes, size_t(length));
        if (written < 0 && errno == EINTR)
            continue;
        // Zero also counts as failure, since retrying without progress could loop forever.
        if (written <= 0)
            return false;
        bytes += written;
        length -= int(written);
    }
    return true;
}
} // namespace UnbufferedWrite
