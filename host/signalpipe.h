#pragma once

// The termination signals (SIGTERM, SIGINT, SIGHUP) as bytes in a pipe: the
// handler only writes the signal's number, the event loop reads it. One per
// process. One implementation per platform.
class SignalPipe
{
public:
    // Opens the pipe and installs the handler; false (nothing installed)
    // when no pipe can be made. restartCalls = false lets a blocking read
    // (a password prompt) return early.
    static bool open(bool restartCalls);
    // Puts the signals' default actions back.
    static void restoreDefaults();
    // Closes the pipe.
    static void close();
    // The pipe's end to watch for reading; -1 while closed.
    static int readDescriptor();
    // Empties the pipe: the signal written last, 0 when none.
    static int drain();
    // The signal taken last, 0 when none; readable anywhere.
    static int caught();
};
