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
    //
    // A missing standard folder above ours (~/Documents, ~/.local/share) is
    // made as the desktop would, 0755. The folder is refused (false, `error`
    // says why) when it or a folder between the standard one and it is a
    // symbolic link or another user's, or when the standard folder can be
    // written by other users: they could swap what we write for their own.
    static bool makePrivateFolder(QString path);
    static bool makePrivateFolder(QString path, QString* error);
    // Never through a symbolic link.
    static bool makePrivateFile(QString path);

    // Opens (creates 0600) a file of ours for writing without following a
    // symbolic link or blocking on a FIFO, refusing what is not a regular
    // file of this user's; -1 with `error` set otherwise. The descriptor is
    // the caller's (closeDescriptor, or a QFile that takes it).
    static int openPrivateFile(QString path, bool append, QString* error);
    static void closeDescriptor(int fd);
};
