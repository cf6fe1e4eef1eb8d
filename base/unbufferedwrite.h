#pragma once

// The log writer's one system call: a line goes to the file descriptor in a
// single write, retried only when a signal interrupted it.
namespace UnbufferedWrite
{
// Writes length bytes to fd; false when the system took fewer (full disk,
// removed medium).
bool writeAll(int fd, const char* bytes, int length);
} // namespace UnbufferedWrite
