#pragma once

#include <QString>

// An exclusive lock on a file, held for as long as this object lives. The
// kernel frees it when the holder ends, however it ends (kill -9 included),
// so a lock file left behind never keeps the next holder out. Not
// inherited by programs this process starts.
class InstanceLock
{
public:
    enum Result { Locked, Held, Failed };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock on `path` (created when missing), waiting up to
    // `waitMs` for a holder to let go. Held: another holder kept it; Failed:
    // the file cannot be opened (`error` says why).
    Result tryLock(const QString& path, int waitMs, QString* error);
    bool isLocked() const { return fd >= 0; }
    void unlock();

private:
    int fd = -1;
};
