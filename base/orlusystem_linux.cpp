// Our folders and files with explicit modes, whatever the umask, and never
// through a symbolic link another user may have planted.
#include "orlusystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

QString systemError(const QString& path)
{
    return QString("%1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
}

// The desktop's own folder that `path` lies in (the longest one), or its parent.
QString standardFolderOf(const QString& path)
{
    QString best;
    for (const auto location : {QStandardPaths::HomeLocation, QStandardPaths::DocumentsLocation,
                                QStandardPaths::GenericDataLocation, QStandardPaths::GenericCacheLocation,
                                QStandardPaths::GenericConfigLocation}) {
        const QString folder = QDir::cleanPath(QStandardPaths::writableLocation(location));
        if (!folder.isEmpty() && folder != "/" && (path == folder || path.startsWith(folder + '/')) &&
            folder.size() > best.size())
            best = folder;
    }
    if (best.isEmpty() || best == path)
        best = QDir::cleanPath(path + "/..");
    return best;
}

// Whether users other than this one can write the folder: the world, or a
// group with members besides this user (a group of the user's own, as where
// the umask is 002, is the user's alone).
bool othersCanWrite(const struct stat& info)
{
    if (info.st_mode & S_ISVTX)
        return false; // they may add entries, not rename or remove ours
    if (info.st_mode & S_IWOTH)
        return true;
    if (!(info.st_mode & S_IWGRP))
        return false;
    if (info.st_gid != ::getegid())
        return true;
    const struct group* group = ::getgrgid(info.st_gid);
    const struct passwd* self = ::getpwuid(::geteuid());
    if (!group || !self)
        return true;
    for (char* const* member = group->gr_mem; *member; ++member)
        if (std::strcmp(*member, self->pw_name) != 0)
            return true;
    return false;
}

// Makes `dir` when missing (mode exactly `mode`), then checks it is a real
// folder of this user's.
bool makeOne(const QString& dir, mode_t mode, QString* error)
{
    const QByteArray native = QFile::encodeName(dir);
    if (::mkdir(native.constData(), mode) == 0) {
        // The umask may have taken bits: the mode is what we say.
        if (::chmod(native.constData(), mode) != 0) {
            *error = systemError(dir);
            return false;
        }
    } else if (errno != EEXIST) {
        *error = systemError(dir);
        return false;
    }
    struct stat info {
    };
    if (::lstat(native.constData(), &info) != 0) {
        *error = systemError(dir);
        return false;
    }
    if (S_ISLNK(info.st_mode)) {
        *error = dir + " is a symbolic link";
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        *error = dir + " is not a folder";
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        *error = QString("%1 belongs to user %2").arg(dir).arg(info.st_uid);
        return false;
    }
    return true;
}

} // namespace

bool OrluSystem::makePrivateFolder(QString path, QString* error)
{
    const QString target = QDir::cleanPath(QDir(path).absolutePath());
    const QString standard = standardFolderOf(target);
    // The standard folders down to ours: as the desktop makes them.
    if (!QFileInfo::exists(standard)) {
        QString made = "/";
        for (const QString& part : standard.split('/', Qt::SkipEmptyParts)) {
            made = QDir::cleanPath(made + '/' + part);
            if (QFileInfo::exists(made))
                continue;
            if (::mkdir(QFile::encodeName(made).constData(), 0755) == 0)
                ::chmod(QFile::encodeName(made).constData(), 0755); // the umask may have taken bits
            else if (errno != EEXIST) {
                *error = systemError(made);
                return false;
            }
        }
    }
    struct stat info {
    };
    if (::stat(QFile::encodeName(standard).constData(), &info) != 0) {
        *error = systemError(standard);
        return false;
    }
    // Another user could rename our folder away and put one of theirs in its place.
    if (othersCanWrite(info)) {
        *error = QString("%1 can be written by other users (mode %2)")
                     .arg(standard)
                     .arg(info.st_mode & 07777, 4, 8, QChar('0'));
        return false;
    }
    // Ours below it: 0700 each, made or taken back.
    QString dir = standard;
    for (const QString& part : target.mid(standard.size()).split('/', Qt::SkipEmptyParts)) {
        dir += '/' + part;
        if (!makeOne(dir, 0700, error))
            return false;
        if (::chmod(QFile::encodeName(dir).constData(), 0700) != 0) {
            *error = systemError(dir);
            return false;
        }
    }
    return true;
}

bool OrluSystem::makePrivateFile(QString path)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool done = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return done;
}

void OrluSystem::closeDescriptor(int fd)
{
    ::close(fd);
}

int OrluSystem::openPrivateFile(QString path, bool append, QString* error)
{
    // Non-blocking: a FIFO in its place must not hang the open.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        *error = errno == ELOOP ? path + " is a symbolic link" : systemError(path);
        return -1;
    }
    struct stat info {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        *error = path + " is not a regular file of this user's";
        ::close(fd);
        return -1;
    }
    if (::fchmod(fd, 0600) != 0 || (!append && ::ftruncate(fd, 0) != 0) ||
        ::fcntl(fd, F_SETFL, append ? O_APPEND : 0) != 0) {
        *error = systemError(path);
        ::close(fd);
        return -1;
    }
    return fd;
}
