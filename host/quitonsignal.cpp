#include "host/quitonsignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int pipeFds[2] = {-1, -1};
volatile sig_atomic_t lastSignal = 0;

void onSignalWrite(int s)
{
    lastSignal = s;
    const int saved = errno;
    const char byte = char(s);
    // Async-signal-safe only; a full pipe just drops a repeat.
    [[maybe_unused]] const ssize_t n = write(pipeFds[1], &byte, 1);
    errno = saved;
}
} // namespace

QuitOnSignal::QuitOnSignal(std::function<void(int)> handler, bool restartCalls, QObject* parent)
    : QObject(parent), onSignal(std::move(handler))
{
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &QuitOnSignal::drain);
    struct sigaction action {
    };
    action.sa_handler = onSignalWrite;
    sigemptyset(&action.sa_mask);
    action.sa_flags = restartCalls ? SA_RESTART : 0;
    for (int s : kSignals)
        sigaction(s, &action, nullptr);
}

QuitOnSignal::~QuitOnSignal()
{
    for (int s : kSignals)
        signal(s, SIG_DFL);
    delete notifier;
    for (int& fd : pipeFds) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

int QuitOnSignal::caught()
{
    return lastSignal;
}

void QuitOnSignal::drain()
{
    char bytes[16];
    ssize_t n = 0;
    int s = 0;
    while ((n = read(pipeFds[0], bytes, sizeof bytes)) > 0)
        s = bytes[n - 1];
    if (!s)
        return;
    if (onSignal)
        onSignal(s);
    else
        QCoreApplication::quit();
}
