#include "startup.h"

#include "log/camlinqlog.h"
#include "log/logretention.h"
#include "logsystem.h"
#include "singleinstance.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <unistd.h>

#include <vector>

namespace
{
// Starts the program again, detached in a session of its own. The handler
// runs with the fatal signal blocked and a child would inherit that mask (and
// every disposition we changed): the new copy, and what it starts later,
// could then never run its own handler. It gets an empty mask and default
// dispositions instead.
bool restartProgram()
{
    const QByteArray program = QCoreApplication::applicationFilePath().toLocal8Bit();
    std::vector<QByteArray> environment;
    for (const QString& entry : restartEnvironment().toStringList())
        environment.push_back(entry.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& entry : environment)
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
} // namespace

QString logDirectory()
{
    const QStringList docs = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    const QString base = docs.isEmpty() ? QDir::homePath() : docs.first();
    return base + "/Orlu/Log/" + QCoreApplication::applicationName() + "/";
}

bool cleanLogFiles(const Clock& clock)
{
    // The file logger keeps its crash record beside the logs.
    return removeOldLogFiles(logDirectory(), "OrluCamlinq-", logDirectory() + "crash", clock);
}

bool isHideMode(int argc, char** argv)
{
    return argc >= 2 && std::strcmp(argv[1], "-hide") == 0;
}

void slowBearerPolling()
{
    if (!qEnvironmentVariableIsSet("QT_BEARER_POLL_TIMEOUT"))
        qputenv("QT_BEARER_POLL_TIMEOUT", "60000");
}

void handler(int s)
{
    // A fatal signal raised by the crash handling itself (for example abort()
    // from a heap that the first fault left broken) must not start it again.
    static volatile sig_atomic_t entered = 0;
    if (entered)
        _exit(0);
    entered = 1;

    printf("handler(int s) %d caught\n", s);
    fflush(stdout);
    _CamlinqLog::log(LogSystem::MAJOR_MSG, QString("Caught Exception: %1\n").arg(s));
    if (LogSystem::getSysLogSystem()->handlerCrash()) {
        if (!restartProgram())
            _CamlinqLog::log(LogSystem::MAJOR_MSG, "Restart after the crash failed.");
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "logSystem->macHandleCrash()");
    }
    // _exit, not exit: running static destructors of a crashed program can
    // crash again, and that second signal would kill us with a crash status.
    // Log lines are already on disk; standard output is flushed here.
    fflush(stdout);
    _exit(0);
}
