// The system layer on Linux: statvfs, the /proc scan (processscan_linux.cpp),
// flock on files in the user's private runtime folder as lock names, desktop
// entries and PATH for launching, and the
// login manager's sleep signal for sleep and wake.
#include "orlumacsystem.h"

#include "desktopentry.h"
#include "macsystemlog.h"
#include "processscan.h"
#include "systemeventwatcher.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <errno.h>
#include <fcntl.h>
#include <limits>
#include <stddef.h>
#include <string.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

struct OsalIpcLockHandle {
    int fd;
};

namespace
{
QString fromUtf16(const uint16_t* text)
{
    return text ? QString::fromUtf16(reinterpret_cast<const ushort*>(text)) : QString();
}

QString errorText(int error)
{
    char buffer[256];
    // GNU strerror_r: the text may or may not be in the buffer.
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

// The desktop-file id of a .desktop path: its place under an applications
// folder with "/" as "-", else its file name.
QString desktopFileId(const QString& path)
{
    const QString marker = QStringLiteral("/applications/");
    const int at = path.lastIndexOf(marker);
    if (at >= 0)
        return path.mid(at + marker.size()).replace('/', '-');
    return QFileInfo(path).fileName();
}

bool matchesDesktopId(const QString& desktopFile, const QString& wanted)
{
    if (desktopFile.isEmpty())
        return false;
    const QString id = desktopFileId(desktopFile);
    return id == wanted || id == wanted + QLatin1String(".desktop");
}

// The folder of this user's lock files: $XDG_RUNTIME_DIR (or Qt's per-user
// fallback), only when it is ours and closed to others, so no other user can
// create or hold a lock file there first.
QString lockFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return QString();
    struct stat info {
    };
    const QByteArray path = QFile::encodeName(runtime);
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & 077) != 0)
        return QString();
    const QString folder = runtime + QStringLiteral("/orlu-ipc-lock");
    const QByteArray folderPath = QFile::encodeName(folder);
    if (::mkdir(folderPath.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    if (::lstat(folderPath.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        return QString();
    return folder;
}

// A lock name as a file name: the hex of its UTF-8 bytes, or of their digest
// when that would be too long for a file name.
QString lockFileName(const QString& name)
{
    const QByteArray bytes = name.toUtf8();
    if (bytes.size() <= 100)
        return QStringLiteral("lock-") + QString::fromLatin1(bytes.toHex());
    return QStringLiteral("sha256-") +
           QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString findDesktopFile(const QString& name)
{
    if (name.contains('/'))
        return name.endsWith(QLatin1String(".desktop")) && QFileInfo(name).isFile() ? name : QString();
    const QString id = name.endsWith(QLatin1String(".desktop")) ? name : name + QLatin1String(".desktop");
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const QString path = QDir(dir).filePath(id);
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

QString findProgram(const QString& name)
{
    if (name.contains('/')) {
        const QFileInfo info(name);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(name);
}

int launchDesktopFile(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return -1;
    const DesktopEntry entry = DesktopEntry::parse(in.read(1024 * 1024));
    if (!entry.valid || entry.hidden || entry.type != QLatin1String("Application"))
        return -1;
    QStringList args = DesktopEntry::execArguments(entry.exec, entry.name, entry.icon, file);
    if (args.isEmpty())
        return -1;
    const QString program = findProgram(args.takeFirst());
    if (program.isEmpty())
        return -1;
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    if (!entry.path.isEmpty())
        process.setWorkingDirectory(entry.path);
    // As desktops do, so the started program knows its entry and isAppRunning finds it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE"), file);
    process.setProcessEnvironment(env);
    return process.startDetached() ? 0 : -1;
}

SystemEventWatcher* watcher = nullptr;
} // namespace

extern "C" {

int64_t osalFreeSpace(const uint16_t* path)
{
    const QString folder = fromUtf16(path);
    struct statvfs info {
    };
    if (statvfs(QFile::encodeName(folder).constData(), &info) != 0) {
        const QString description = QString("%1: %2").arg(folder, errorText(errno));
        _MacSystemLog::log(_MacSystemLog::ERROR, "Mac System::osalFreeSpace() - %s",
                           description.toUtf8().constData());
        return 0;
    }
    const unsigned long long unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    const unsigned long long max = std::numeric_limits<int64_t>::max();
    if (unit && info.f_bavail > max / unit)
        return std::numeric_limits<int64_t>::max();
    return int64_t(info.f_bavail * unit);
}

bool isAppRunning(const uint16_t* bundleId)
{
    const QString wanted = fromUtf16(bundleId);
    if (wanted.isEmpty())
        return false;
    return ProcessScan::anyOwnProcess([&](const ProcessScan::Process& process) {
        return matchesDesktopId(process.launchedDesktopFile(), wanted) || process.executableName() == wanted;
    });
}

OsalIpcLockHandle* osalIpcLock(const uint16_t* name)
{
    if (!name)
        return nullptr;
    const QString folder = lockFolder();
    if (folder.isEmpty()) {
        _MacSystemLog::log(_MacSystemLog::ERROR, "Mac System::osalIpcLock() - %s",
                           "no private runtime folder for lock files");
        return nullptr;
    }
    const QByteArray path = QFile::encodeName(folder + '/' + lockFileName(fromUtf16(name)));
    // Close-on-exec: a program started later must not keep the lock alive.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        _MacSystemLog::log(_MacSystemLog::ERROR, "Mac System::osalIpcLock() - %s",
                           errorText(errno).toUtf8().constData());
        return nullptr;
    }
    // flock belongs to the open file: a second open of the same name, in this
    // process or another, is refused until the holder closes or dies.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK) // held elsewhere is an answer, not a fault
            _MacSystemLog::log(_MacSystemLog::ERROR, "Mac System::osalIpcLock() - %s",
                               errorText(error).toUtf8().constData());
        return nullptr;
    }
    return new OsalIpcLockHandle{fd};
}

void osalIpcUnlock(OsalIpcLockHandle* handle)
{
    if (!handle)
        return;
    close(handle->fd);
    delete handle;
}

int osalLunchProgram(const uint16_t* name)
{
    const QString wanted = fromUtf16(name);
    if (wanted.isEmpty())
        return -1;
    const QString desktopFile = findDesktopFile(wanted);
    if (!desktopFile.isEmpty())
        return launchDesktopFile(desktopFile);
    const QString program = findProgram(wanted);
    if (program.isEmpty())
        return -1;
    return QProcess::startDetached(program, QStringList()) ? 0 : -1;
}

void osalRegisterSystemEventListener(OsalSystemEventHandler handler, void* context)
{
    if (!handler) {
        delete watcher;
        watcher = nullptr;
        return;
    }
    if (!watcher) {
        if (!QCoreApplication::instance()) {
            _MacSystemLog::log(_MacSystemLog::ERROR,
                               "Mac System::osalRegisterSystemEventListener() - no application object");
            return;
        }
        watcher = new SystemEventWatcher;
        // Notifications come through the main event loop.
        if (watcher->thread() != QCoreApplication::instance()->thread())
            watcher->moveToThread(QCoreApplication::instance()->thread());
    }
    watcher->registerListener(handler, context);
}

} // extern "C"
