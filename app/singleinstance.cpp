#include "singleinstance.h"

#include <QCoreApplication>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
const char* const kRestartedFrom = "CAMLINQ_RESTARTED_FROM";

// Reads a small /proc file of one process into buffer (NUL-terminated).
bool readProcFile(int procFd, const char* pid, const char* name, char* buffer, size_t size)
{
    char path[64];
    // /proc entries of processes are short numbers; anything longer is no process.
    const int length = snprintf(path, sizeof path, "%s/%s", pid, name);
    if (length < 0 || size_t(length) >= sizeof path)
        return false;
    const int fd = openat(procFd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ssize_t n;
    do
        n = read(fd, buffer, size - 1);
    while (n < 0 && errno == EINTR);
    close(fd);
    if (n < 0)
        return false;
    buffer[n] = '\0';
    return true;
}

// Effective user id from /proc/<pid>/status, as pgrep -u compares it.
bool effectiveUid(int procFd, const char* pid, uid_t* uid)
{
    char status[4096];
    if (!readProcFile(procFd, pid, "status", status, sizeof status))
        return false;
    const char* line = strstr(status, "\nUid:");
    if (!line)
        return false;
    char* end = nullptr;
    strtoul(line + 5, &end, 10); // real
    const unsigned long effective = strtoul(end, &end, 10);
    *uid = uid_t(effective);
    return true;
}
} // namespace

bool anotherInstanceRunning()
{
    // The rule of "pgrep -x -u <uid> <name>", read from /proc in-process
    // instead of starting a program: a process whose name (the kernel's
    // command name) is exactly ours and whose effective user is us. A copy
    // that has ended but is not yet reaped (a zombie) is no running copy and
    // does not refuse the start; neither does this process, nor the copy this
    // one was restarted from after a crash, which may not have ended yet.
    const QByteArray name = QCoreApplication::applicationName().toLocal8Bit();
    const long self = long(getpid());
    const QByteArray crashedText = qgetenv(kRestartedFrom);
    const long crashed = crashedText.isEmpty() ? -1 : std::atol(crashedText.constData());
    const uid_t user = getuid();

    DIR* proc = opendir("/proc");
    if (!proc)
        return false; // as a probe that cannot run: start as the first copy
    const int procFd = dirfd(proc);
    bool found = false;
    while (!found) {
        const dirent* entry = readdir(proc);
        if (!entry)
            break;
        const char* pid = entry->d_name;
        if (*pid < '1' || *pid > '9')
            continue;
        const long number = std::atol(pid);
        if (number == self || number == crashed)
            continue;
        char stat[1024];
        if (!readProcFile(procFd, pid, "stat", stat, sizeof stat))
            continue; // ended meanwhile
        // "<pid> (<name>) <state> ...": the name may hold blanks and parentheses.
        const char* open = strchr(stat, '(');
        const char* close = strrchr(stat, ')');
        if (!open || !close || close < open || close[1] != ' ')
            continue;
        const size_t length = size_t(close - open - 1);
        if (length != size_t(name.size()) || memcmp(open + 1, name.constData(), length) != 0)
            continue;
        const char state = close[2];
        if (state == 'Z' || state == 'X')
            continue;
        uid_t owner = 0;
        if (effectiveUid(procFd, pid, &owner) && owner == user)
            found = true;
    }
    closedir(proc);
    return found;
}

QProcessEnvironment restartEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kRestartedFrom, QString::number(QCoreApplication::applicationPid()));
    return env;
}
