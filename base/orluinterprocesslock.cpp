/*
 * Counts nested lock() calls over one system lock handle: the first takes the handle, later ones
 * only raise the count, and the unlock() that brings it to zero releases it.
 */
#include "orluinterprocesslock.h"

#include "orlumacsystem.h"

OrluInterProcessLock::OrluInterProcessLock(QString name) : lockName(QStringLiteral("OrluLock") + name) {}

OrluInterProcessLock::~OrluInterProcessLock()
{
    // Releases a lock still held whatever the count, so a missed unlock() ends with the object.
    if (handle)
        osalIpcUnlock(handle);
}

bool OrluInterProcessLock::lock()
{
    if (!handle) {
        // utf16() is NUL-terminated.
        handle = osalIpcLock(reinterpret_cast<const uint16_t*>(lockName.utf16()));
        if (!handle)
            return false;
    }
    ++lockCount;
    return true;
}

void OrluInterProcessLock::unlock()
{
    if (!handle)
        return;
    if (--lockCount == 0) {
        osalIpcUnlock(handle);
        handle = nullptr;
    }
}
