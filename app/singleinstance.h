#pragma once

#include <QProcessEnvironment>

// True when another copy of this program runs for the current user.
// Only this user's processes count, so users of a shared machine do not
// block each other. A copy restarted after a crash ignores the crashing one,
// which may not have ended yet when the new copy probes.
bool anotherInstanceRunning();

// Environment for a copy started by the crash handler: names this process
// as the one to ignore.
QProcessEnvironment restartEnvironment();
