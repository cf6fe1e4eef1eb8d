#pragma once

/* The system layer's C interface. Every string is a NUL-terminated array of
 * UTF-16 code units (what a QString holds); a null string counts as empty. */

#include "orlumacsystem_export.h"

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A held lock name; opaque to callers. */
typedef struct OsalIpcLockHandle OsalIpcLockHandle;

/* Events passed to the system event listener. */
enum { OSAL_SYSTEM_WILL_SLEEP = 0, OSAL_SYSTEM_DID_WAKE = 1 };

/* Listener of sleep and wake: (context given at registration, event, notification).
 * The notification is the system's own event object; it is null on Linux. */
typedef void (*OsalSystemEventHandler)(void* context, int event, void* notification);

/* Free bytes an unprivileged user may still write on the file system holding
 * the folder; 0 (and an ERROR line) when that cannot be read. */
ORLUMACSYSTEM_EXPORT int64_t osalFreeSpace(const uint16_t* path);

/* True when a process of this user runs whose desktop-file id (with or without
 * ".desktop") or executable name is exactly the given text. */
ORLUMACSYSTEM_EXPORT bool isAppRunning(const uint16_t* bundleId);

/* Takes the name for the user's login without waiting: a handle, or null when
 * the name is held, by this process or another. The name is freed by
 * osalIpcUnlock or when the holding process ends. */
ORLUMACSYSTEM_EXPORT OsalIpcLockHandle* osalIpcLock(const uint16_t* name);
ORLUMACSYSTEM_EXPORT void osalIpcUnlock(OsalIpcLockHandle* handle);

/* Starts an application by its desktop-file id (or a .desktop path), else a
 * program by its path or by its name on PATH. 0 when started, -1 otherwise. */
ORLUMACSYSTEM_EXPORT int osalLunchProgram(const uint16_t* name);

/* One listener at a time, called on the main thread; a later registration
 * replaces it and a null handler stops the notifications. */
ORLUMACSYSTEM_EXPORT void osalRegisterSystemEventListener(OsalSystemEventHandler handler, void* context);

#ifdef __cplusplus
}
#endif
