#pragma once

#include "clock.h"

#include <QString>

// Deletes the files of `folder` whose name contains `namePart` and that were
// last modified 31 or more days ago (log files are kept 30 days). While the
// crash record `pendingCrashRecord` exists, ages count up to the crash: the
// crashed run's log stays for the crash dialog, however far the clock has
// moved on since. Ages are counted up to clock's now.
bool removeOldLogFiles(const QString& folder, const QString& namePart,
                       const QString& pendingCrashRecord = QString(), const Clock& clock = Clock::system());
