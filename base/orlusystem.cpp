/*
 * Measures free space and makes private folders, reporting failure by return value alone.
 */
#include "orlusystem.h"

#include "orlumacsystem.h"

#include <QFileInfo>

int64_t OrluSystem::freeSpace(QString path)
{
    if (!QFileInfo(path).isDir())
        return -1;
    return osalFreeSpace(reinterpret_cast<const uint16_t*>(path.utf16()));
}

bool OrluSystem::makePrivateFolder(QString path)
{
    // The overload writes its reason here without a null check.
    QString error;
    return makePrivateFolder(path, &error);
}
