/*
 * Carries termination signals from the handler to the event loop through a pipe. open makes the
 * pipe before it installs the handler, and restoreDefaults belongs before close, so that the
 * handler always has a descriptor to write to.
 */
#include "host/signalpipe.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int pipeFds[2] = {-1, -1};
volatile sig_atomic_t lastSignal = 0;

void onSignalWrite(int s)
{
    lastSignal = s;
    // write may change errno under the code the signal interrupted.
    const int saved = errno;
    const char byte = char(s);
    // Async-signal-safe only; a full pipe just drops a repeat.
    [[maybe_unused]] const ssize_t n = write(pipeFds[1], &byte, 1);
    errno = saved;
}
} // namespace

bool SignalPipe::open(bool restartCalls)
{
    // Non-blocking at both ends: the handler cannot hang on a full pipe, and drain's loop ends
    // once the pipe is empty.
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {
    };
    action.sa_handler = onSignalWrite;
    sigemptyset(&action.sa_mask);
    action.sa_flags = restartCalls ? SA_RESTART : 0;
    for (int s : kSignals)
        sigaction(s, &action, nullptr);
    return true;
}

void SignalPipe::restoreDefaults()
{
    for (int s : kSignals)
        signal(s, SIG_DFL);
}

void SignalPipe::close()
{
    for (int& fd : pipeFds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

int SignalPipe::readDescriptor()
{
    return pipeFds[0];
}

int SignalPipe::drain()
{
    char bytes[16];
    ssize_t n = 0;
    int s = 0;
    while ((n = read(pipeFds[0], bytes, sizeof bytes)) > 0)
        s = bytes[n - 1];
    return s;
}

// drain does not reset this value.
int SignalPipe::caught()
{
    return lastSignal;
}
