#pragma once

#include <QString>

// The settings file ("setting.ini") as the program may use it. Its folder is
// the user's own, yet what lies there is checked before QSettings reads or
// writes it: QSettings follows a symbolic link, blocks on a FIFO, and waits
// up to 30 s on a lock file that is left over.
namespace SettingsFile
{

// True when `path` may be read: missing (the defaults hold), or a regular
// file of this user's reached without a symbolic link. Looked at without
// blocking, so a FIFO in its place cannot hang the start. A refusal is
// logged once per file and reason; the caller then uses its defaults.
bool readable(const QString& path);

enum class Lock {
    Free, // no lock, or a stale one that is now removed: QSettings may write
    Held, // a live holder has it: write later, not now
};
// Looks at "<path>.lock" without waiting. A lock whose holder is gone is
// removed: one that names no process, a process that no longer runs, or one
// that started after the lock was written (its number was used again); a
// live QSettings writer holds the lock file's flock, which tells it apart.
Lock clearStaleLock(const QString& path);

} // namespace SettingsFile
