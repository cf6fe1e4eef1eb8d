/*
 * Linux side of the terminal helpers, built on termios: it detects a terminal, hides typed input
 * and ends the process.
 */
#include "terminal.h"

#include <termios.h>
#include <unistd.h>

namespace Terminal
{

bool isTerminal(Stream stream)
{
    return isatty(stream == StandardInput ? STDIN_FILENO : STDERR_FILENO) == 1;
}

struct HiddenInput::Saved {
    bool valid = false;
    termios attributes{};
};

HiddenInput::HiddenInput() : saved(new Saved)
{
    // Fails when standard input is no terminal; valid then stays false and the destructor changes
    // nothing.
    if (tcgetattr(STDIN_FILENO, &saved->attributes) != 0)
        return;
    saved->valid = true;
    termios quiet = saved->attributes;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
}

HiddenInput::~HiddenInput()
{
    if (saved->valid)
        tcsetattr(STDIN_FILENO, TCSANOW, &saved->attributes);
}

void exitNow(int status)
{
    _exit(status);
}

} // namespace Terminal
