#pragma once

#include "clock.h"

#include <QString>

// Process-wide start-up pieces kept out of main() so they can be tested.

// Log folder: Documents + "/Orlu/Log/" + application name + "/".
QString logDirectory();

// Deletes "OrluCamlinq-" files of the log folder last modified 31 or more days ago.
// While a crash record is pending, ages count up to the crash.
bool cleanLogFiles(const Clock& clock = Clock::system());

// A resident program: the last window closing (a box dismissed while the
// window is in the tray) must not end it. It ends by Exit, Close_Program or,
// without a tray, by closing its window. After the application object.
void keepRunningWithoutWindows();

// True when the first argument is exactly "-hide".
bool isHideMode(int argc, char** argv);

// Fatal-signal handler: logs, runs the crash handling, restarts once, exits.
[[noreturn]] void handler(int signal);

// Qt's network configuration manager, which the update download starts,
// rescans every adapter each 10 s to follow the online state: the only
// thing that wakes an idle Camlinq. Once a minute is enough for that state;
// a value the user set is kept. Before the application object.
void slowBearerPolling();
