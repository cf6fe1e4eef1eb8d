#include "host/runtimefolder.h"

#include "log/camlinqlog.h"
#include "orlusystem.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{
QMutex noticeMutex;
bool noticeSaid = false;
QString pendingNotice;

// Said once per process, in the log; a line from before the log runs waits for it.
void sayFallbackOnce(const QString& dir)
{
    QMutexLocker lock(&noticeMutex);
    if (noticeSaid || !pendingNotice.isEmpty())
        return;
    pendingNotice = "XDG_RUNTIME_DIR is not set: the runtime folder is " + dir + ".";
    if (LogSystem::getSysLogSystem()->isStarted()) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "%s", pendingNotice.toLocal8Bit().constData());
        noticeSaid = true;
    }
}
} // namespace

void RuntimeFolder::logPendingNotice()
{
    QMutexLocker lock(&noticeMutex);
    if (noticeSaid || pendingNotice.isEmpty())
        return;
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "%s", pendingNotice.toLocal8Bit().constData());
    noticeSaid = true;
}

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
    if (!xdg.isEmpty()) {
        const QString dir = QFile::decodeName(xdg);
        return isPrivate(dir, error) ? dir : QString();
    }
    // Not under the temp folder, where any user could make the folder first:
    // under this user's cache folder, which only the user can write. One
    // name, so the app and camlinq-cli of the same user meet there.
    const QString dir =
        QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)) +
        "/camlinq-runtime";
    QString made;
    if (!OrluSystem::makePrivateFolder(dir, &made)) {
        *error = "cannot use " + dir + ": " + made;
        return QString();
    }
    if (!isPrivate(dir, error))
        return QString();
    sayFallbackOnce(dir);
    return dir;
}
