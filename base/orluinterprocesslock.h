#pragma once

#include "orlubase_export.h"

#include <QString>

#include <cstdint>

struct OsalIpcLockHandle;

// A named lock that one holder in the user's login owns at a time, across
// processes. Re-entrant within one object: each lock() needs its unlock().
// Not thread-safe; one thread uses an object.
class ORLUBASE_EXPORT OrluInterProcessLock
{
public:
    explicit OrluInterProcessLock(QString name);
    ~OrluInterProcessLock();

    // Never waits: false when the name is held elsewhere, in this process or another.
    bool lock();
    void unlock();

private:
    OrluInterProcessLock(const OrluInterProcessLock&) = delete;
    OrluInterProcessLock& operator=(const OrluInterProcessLock&) = delete;

    QString lockName;
    OsalIpcLockHandle* handle = nullptr;
    int32_t lockCount = 0;
};
