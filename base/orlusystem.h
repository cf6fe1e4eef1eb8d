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
};
