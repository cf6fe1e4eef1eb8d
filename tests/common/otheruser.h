#pragma once

// A second local user for attack tests: as root, a child process switches to
// a uid no account of this machine uses (so nothing is added to the user
// database the suite shares with other runs) and runs a plain-POSIX body.
#include <QElapsedTimer>
#include <QString>
#include <QTest>

#include <arpa/inet.h>
#include <functional>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace OtherUser
{

// Why no second user can be had here; empty when one can.
inline uid_t uid();

inline QString unavailableReason()
{
    if (::geteuid() != 0)
        return "acting as a second local user needs root (CI runs as root)";
    // Root of a user namespace (an unprivileged lab) maps only its own uid.
    static const bool switches = [] {
        const uid_t other = uid();
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(::setgroups(0, nullptr) == 0 && ::setresgid(other, other, other) == 0 &&
                            ::setresuid(other, other, other) == 0
                        ? 0
                        : 1);
        int status = 0;
        return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }();
    if (!switches)
        return "acting as a second local user needs root outside a user namespace (CI runs as root)";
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

// How many UDP binds to each of `addresses` on `port`, with SO_REUSEADDR and
// with SO_REUSEPORT, succeed for the other user (-1 when the child failed).
inline int udpBindsOnPort(quint16 port, const std::vector<const char*>& addresses)
{
    const pid_t child = start([&] {
        int bound = 0;
        for (const char* address : addresses) {
            for (const int option : {SO_REUSEADDR, SO_REUSEPORT}) {
                const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
                const int one = 1;
                ::setsockopt(fd, SOL_SOCKET, option, &one, sizeof one);
                sockaddr_in at{};
                at.sin_family = AF_INET;
                at.sin_port = htons(port);
                ::inet_pton(AF_INET, address, &at.sin_addr);
                bound += ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
                ::close(fd);
            }
        }
        return bound;
    });
    return wait(child, 5000);
}

} // namespace OtherUser
