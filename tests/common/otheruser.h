#pragma once

// A second local user for attack tests: as root, a child process switches to
// a uid no account of this machine uses (so nothing is added to the user
// database the suite shares with other runs) and runs a plain-POSIX body.
#include <QElapsedTimer>
#include <QString>
#include <QTest>

#include <functional>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace OtherUser
{

// Why no second user can be had here; empty when one can.
inline QString unavailableReason()
{
    if (::geteuid() != 0)
        return "acting as a second local user needs root (CI runs as root)";
    return QString();
}

inline uid_t uid()
{
    static uid_t chosen = 0;
    if (chosen == 0) {
        for (uid_t candidate = 61000 + uid_t(::getpid() % 1000); candidate < 65000; ++candidate) {
            if (!::getpwuid(candidate) && !::getgrgid(candidate)) {
                chosen = candidate;
                break;
            }
        }
    }
    return chosen;
}

// Starts `body` as the other user; its return value is the child's exit status.
// The body must stick to system calls: it runs in a forked copy of this process.
inline pid_t start(const std::function<int()>& body)
{
    const uid_t other = uid();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(other, other, other) != 0 ||
        ::setresuid(other, other, other) != 0)
        ::_exit(120);
    ::_exit(body());
}

// Waits for the child while this thread's event loop runs; -1 on time-out
// (the child is then ended).
inline int wait(pid_t pid, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    while (clock.elapsed() < timeoutMs) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        QTest::qWait(10);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

} // namespace OtherUser
