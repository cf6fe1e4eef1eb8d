#include "crashrestart.h"

#include <csignal>
#include <spawn.h>
#include <unistd.h>

#include <vector>

namespace CrashRestart
{

// The handler runs with the fatal signal blocked and a child would inherit
// that mask (and every disposition we changed): the new copy, and what it
// starts later, could then never run its own handler.
bool startAgain(const QByteArray& program, const QStringList& environment)
{
    std::vector<QByteArray> entries;
    for (const QString& entry : environment)
        entries.push_back(entry.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.constData()), nullptr};

    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return false;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, program.constData(), nullptr, &attributes, argv, envp.data());
    posix_spawnattr_destroy(&attributes);
    return error == 0;
}

void exitNow(int status)
{
    _exit(status);
}

} // namespace CrashRestart
