#pragma once

#include <QByteArray>
#include <QString>

// What tells one version of a file from the next: QSettings saves through a
// new file, so the inode changes even within one modification-time tick.
struct FileStamp {
    bool exists = false;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long mtimeSeconds = 0;
    long mtimeNanoseconds = 0;
    bool operator==(const FileStamp& o) const
    {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               mtimeSeconds == o.mtimeSeconds && mtimeNanoseconds == o.mtimeNanoseconds;
    }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }

    // The file at path as it is now; a file that cannot be read is not there.
    static FileStamp of(const QString& path);
    // The same for a path already in the file system's encoding (QFile::encodeName).
    static FileStamp ofEncoded(const QByteArray& path);
};
