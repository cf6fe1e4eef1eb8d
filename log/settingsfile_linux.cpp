#include "log/settingsfile.h"

#include "log/camlinqlog.h"
#include "log/logtext.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// A lock file that is being written (created, locked, then filled) is empty
// for a moment: an empty one is taken for stale only after this long.
const int emptyLockGraceSeconds = 2;

void logOnce(const QString& path, const QString& why)
{
    static QMutex mutex;
    static QSet<QString> logged;
    QMutexLocker lock(&mutex);
    if (logged.size() > 64 || logged.contains(path + '\n' + why))
        return;
    logged.insert(path + '\n' + why);
    _CamlinqLog::log(LogSystem::MAJOR_WARNING, "Not using the settings file %s: %s.",
                     LogText::escaped(path).constData(), LogText::escaped(why).constData());
}

// Seconds since the epoch at which process `pid` started; -1 when unknown.
qint64 processStart(qint64 pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.read(4096);
    // The name in parentheses may hold spaces: fields count from its end.
    const int close = text.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // starttime is field 22 of the line, the 20th after the name.
    if (fields.size() < 20)
        return -1;
    bool ok = false;
    const qint64 ticks = fields.at(19).toLongLong(&ok);
    if (!ok)
        return -1;
    QFile machine("/proc/stat");
    if (!machine.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : machine.read(1 << 20).split('\n')) {
        if (line.startsWith("btime ")) {
            const qint64 boot = line.mid(6).trimmed().toLongLong(&ok);
            const long hz = ::sysconf(_SC_CLK_TCK);
            return ok && hz > 0 ? boot + ticks / hz : -1;
        }
    }
    return -1;
}

// Why the lock open on `fd` (flocked by us) is stale; empty when it is not.
QString staleReason(int fd, const struct stat& info)
{
    char buffer[256] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    const QByteArray text = n > 0 ? QByteArray(buffer, int(n)) : QByteArray();
    bool ok = false;
    const qint64 pid = text.split('\n').value(0).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0) {
        if (text.isEmpty() && ::time(nullptr) - info.st_mtime < emptyLockGraceSeconds)
            return QString(); // being written
        return "it names no process";
    }
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return QString("process %1 that it names is gone").arg(pid);
    const qint64 started = processStart(pid);
    if (started > qint64(info.st_mtime) + 1)
        return QString("process %1 that it names started after it was written").arg(pid);
    // A live process that does not hold the lock's flock does not hold the lock.
    return QString("process %1 that it names does not hold it").arg(pid);
}

} // namespace

namespace SettingsFile
{

bool readable(const QString& path)
{
    // Another user who can write the folder can swap the file between our look and the read.
    const QString folder = QFileInfo(path).absolutePath();
    struct stat folderInfo {
    };
    if (::lstat(QFile::encodeName(folder).constData(), &folderInfo) == 0 &&
        (!S_ISDIR(folderInfo.st_mode) || folderInfo.st_uid != ::geteuid() ||
         (folderInfo.st_mode & (S_IWGRP | S_IWOTH)))) {
        logOnce(path, "its folder is not this user's alone");
        return false;
    }
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return true;
        logOnce(path,
                errno == ELOOP ? QString("it is a symbolic link") : QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    struct stat info {
    };
    const bool statted = ::fstat(fd, &info) == 0;
    ::close(fd);
    if (!statted || !S_ISREG(info.st_mode)) {
        logOnce(path, "it is not a regular file");
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        logOnce(path, QString("it belongs to user %1").arg(info.st_uid));
        return false;
    }
    return true;
}

Lock clearStaleLock(const QString& path)
{
    const QByteArray lockPath = QFile::encodeName(path + ".lock");
    const int fd = ::open(lockPath.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            return Lock::Free;
        // A link or something we cannot open in our own folder is no lock of ours.
        if (::unlink(lockPath.constData()) == 0) {
            _CamlinqLog::log(LogSystem::MAJOR_WARNING, "Removed a settings lock that was no lock file: %s",
                             LogText::escaped(path + ".lock").constData());
            return Lock::Free;
        }
        return Lock::Held;
    }
    struct stat info {
    };
    Lock result = Lock::Held;
    // A live QSettings writer holds the flock for as long as it writes.
    if (::fstat(fd, &info) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        const QString why = S_ISREG(info.st_mode) ? staleReason(fd, info) : QString("it is no regular file");
        if (!why.isEmpty() && ::unlink(lockPath.constData()) == 0) {
            _CamlinqLog::log(LogSystem::MAJOR_WARNING, "Removed a stale settings lock %s: %s.",
                             LogText::escaped(path + ".lock").constData(), LogText::escaped(why).constData());
            result = Lock::Free;
        }
    }
    ::close(fd);
    return result;
}

} // namespace SettingsFile
