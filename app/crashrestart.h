#pragma once

#include <QByteArray>
#include <QStringList>

// What the fatal-signal handler asks of the system.
namespace CrashRestart
{

// Starts program again with environment ("NAME=value" entries), detached in a
// session of its own, with no signal blocked and every disposition at its
// default. False when it could not be started.
bool startAgain(const QByteArray& program, const QStringList& environment);
// Ends the process at once: no static destructors, no atexit handlers.
[[noreturn]] void exitNow(int status);

} // namespace CrashRestart
