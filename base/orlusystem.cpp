/*
 * Answers a free-space query through the platform layer and sets owner-only permissions through
 * Qt.
 */
#include "orlusystem.h"

#include "orlumacsystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

int64_t OrluSystem::freeSpace(QString path)
{
    if (!QFileInfo(path).isDir())
        return -1;
    return osalFreeSpace(reinterpret_cast<const uint16_t*>(path.utf16()));
}

bool OrluSystem::makePrivateFolder(QString path)
{
    // mkpath() also succeeds on an existing folder, so its mode is tightened too; parents created
    // on the way keep their default mode.
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path,
                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool OrluSystem::makePrivateFile(QString path)
{
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
