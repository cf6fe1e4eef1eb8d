#include "startup.h"

#include "crashrestart.h"
#include "log/camlinqlog.h"
#include "log/logretention.h"
#include "logsystem.h"
#include "singleinstance.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace
{
// Starts the program again, detached in a session of its own, with a clean
// signal mask and default dispositions.
bool restartProgram()
{
    return CrashRestart::startAgain(QCoreApplication::applicationFilePath().toLocal8Bit(),
                                    restartEnvironment().toStringList());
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

void keepRunningWithoutWindows()
{
    QGuiApplication::setQuitOnLastWindowClosed(false);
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
        CrashRestart::exitNow(0);
    entered = 1;

    printf("handler(int s) %d caught\n", s);
    fflush(stdout);
    _CamlinqLog::log(LogSystem::MAJOR_MSG, QString("Caught Exception: %1\n").arg(s));
    if (LogSystem::getSysLogSystem()->handlerCrash()) {
        if (!restartProgram())
            _CamlinqLog::log(LogSystem::MAJOR_MSG, "Restart after the crash failed.");
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "logSystem->macHandleCrash()");
    }
    // exitNow, not exit: running static destructors of a crashed program can
    // crash again, and that second signal would kill us with a crash status.
    // Log lines are already on disk; standard output is flushed here.
    fflush(stdout);
    CrashRestart::exitNow(0);
}
