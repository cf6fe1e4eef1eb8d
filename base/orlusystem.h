#pragma once

#include "orlubase_export.h"

#include <QString>

#include <cstdint>

class ORLUBASE_EXPORT OrluSystem
{
public:
    // Free bytes on the file system of an existing folder; -1 for a folder
    // that does not exist, 0 when the system cannot tell.
    static int64_t freeSpace(QString path);

    // The logs and data list the user's cameras (addresses, MACs, names):
    // their folders are closed to other users (0700), their files are the
    // owner's only (0600), whatever the umask. False when it cannot be done.
    static bool makePrivateFolder(QString path);
    static bool makePrivateFile(QString path);
};
