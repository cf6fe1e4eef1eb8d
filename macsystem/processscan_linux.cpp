/*
 * Searches the effective user's processes by walking the numbered folders of /proc. anyOwnProcess
 * opens a folder, checks its owner and lends the descriptor to match as a Process, whose methods
 * read files relative to it on demand. Holding the folder open ties those reads to that process,
 * even if its number is reused meanwhile.
 */
#include "processscan.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Reads a small /proc file whole; empty when it cannot be read.
QByteArray readProcFile(int dirFd, const char* name, qsizetype limit)
{
    const int fd = openat(dirFd, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray data;
    char chunk[4096];
    // The limit is checked before each read, so the result can exceed it, but by less than one
    // chunk.
    while (data.size() < limit) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data.append(chunk, int(n));
    }
    close(fd);
    return data;
}
} // namespace

QString ProcessScan::Process::executableName() const
{
    const int pidFd = handle;
    char target[4096];
    const ssize_t n = readlinkat(pidFd, "exe", target, sizeof target - 1);
    if (n > 0) {
        QString path = QFile::decodeName(QByteArray(target, int(n)));
        // The kernel adds this 10-character suffix once the file is unlinked, for example when an
        // upgrade replaces a running program.
        if (path.endsWith(QLatin1String(" (deleted)")))
            path.chop(10);
        return QFileInfo(path).fileName();
    }
    // Unreadable link (a process that is not dumpable): the program it was started as.
    const QByteArray cmdline = readProcFile(pidFd, "cmdline", 4096);
    // NUL separates the arguments, so the first one ends here.
    const int end = cmdline.indexOf('\0');
    return QFileInfo(QFile::decodeName(end >= 0 ? cmdline.left(end) : cmdline)).fileName();
}

QString ProcessScan::Process::launchedDesktopFile() const
{
    // With the = included, a longer variable name cannot match.
    static const QByteArray key("GIO_LAUNCHED_DESKTOP_FILE=");
    const QByteArray environ = readProcFile(handle, "environ", 4 * 1024 * 1024);
    for (const QByteArray& entry : environ.split('\0')) {
        if (entry.startsWith(key))
            return QFile::decodeName(entry.mid(key.size()));
    }
    return QString();
}

bool ProcessScan::anyOwnProcess(const std::function<bool(const Process&)>& match)
{
    DIR* proc = opendir("/proc");
    if (!proc)
        return false;
    const uid_t me = geteuid();
    bool found = false;
    while (!found) {
        const dirent* entry = readdir(proc);
        if (!entry)
            break;
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        const int pidFd = openat(dirfd(proc), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (pidFd < 0)
            continue; // ended meanwhile
        struct stat st {
        };
        if (fstat(pidFd, &st) == 0 && st.st_uid == me)
            found = match(Process(pidFd));
        // The Process only borrowed this descriptor, so match must not keep it for later use.
        close(pidFd);
    }
    closedir(proc);
    return found;
}
