/*
 * Chooses the folder for the user's sockets and lock files, and accepts it only after isPrivate
 * has checked type, owner and mode.
 */
#include "host/runtimefolder.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool RuntimeFolder::isPrivate(const QString& dir, QString* error)
{
    struct stat info {
    };
    // lstat looks at a link itself, so even a link to a good folder fails the directory test
    // below.
    if (lstat(QFile::encodeName(dir).constData(), &info) != 0) {
        *error = QString("%1: %2").arg(dir, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        *error = QString("%1 is not a directory").arg(dir);
        return false;
    }
    if (info.st_uid != getuid()) {
        *error = QString("%1 belongs to user %2, not to us").arg(dir).arg(info.st_uid);
        return false;
    }
    // The mask includes the setuid, setgid and sticky bits, so 01700 is refused as well as 0755.
    if ((info.st_mode & 07777) != 0700) {
        *error = QString("%1 has mode %2, not 0700").arg(dir).arg(info.st_mode & 07777, 4, 8, QChar('0'));
        return false;
    }
    return true;
}

QString RuntimeFolder::path(QString* error)
{
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    // A variable that is set but names an unsuitable folder is an error; the temp folder is not
    // tried instead.
    if (!xdg.isEmpty()) {
        const QString dir = QFile::decodeName(xdg);
        return isPrivate(dir, error) ? dir : QString();
    }
    // One name per user, so the app and camlinq-cli of the same user meet there.
    const QString dir = QDir::tempPath() + QString("/camlinq-runtime-%1").arg(getuid());
    const QByteArray native = QFile::encodeName(dir);
    if (mkdir(native.constData(), 0700) == 0) {
        // The umask may have taken more than the group and other bits.
        if (chmod(native.constData(), 0700) != 0) {
            *error = QString("%1: %2").arg(dir, QString::fromLocal8Bit(strerror(errno)));
            return QString();
        }
    } else if (errno != EEXIST) {
        *error = QString("cannot create %1: %2").arg(dir, QString::fromLocal8Bit(strerror(errno)));
        return QString();
    }
    // An existing folder may have been made by anyone, so it goes through the same check as a new
    // one.
    return isPrivate(dir, error) ? dir : QString();
}
