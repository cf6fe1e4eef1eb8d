#include "autoserialfilelogger.h"
#include "camlinq.h"
#include "host/quitonsignal.h"
#include "log/camlinqlog.h"
#include "logsystem.h"
#include "singleinstance.h"
#include "startup.h"

#include <QApplication>
#include <QDir>

#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // Before the application object: a terminal without a display can ask too.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        printf("Camlinq %s\n", CAMLINQ_VERSION);
        return 0;
    }
    QApplication app(argc, argv);

    if (anotherInstanceRunning()) {
        printf("%s is already running.\n", QCoreApplication::applicationName().toUtf8().constData());
        fflush(stdout);
        return 0;
    }

    signal(SIGPIPE, SIG_IGN);
    signal(SIGABRT, handler);
    signal(SIGILL, handler);
    signal(SIGSEGV, handler);
    signal(SIGFPE, handler);
    signal(SIGBUS, handler);

    LogSystem* logSystem = LogSystem::getSysLogSystem();
    const QString logDir = logDirectory();
    if (!QDir(logDir).exists())
        QDir().mkpath(logDir);
    cleanLogFiles();

    auto* logger = new AutoSerialFileLogger(logDir + "OrluCamlinq-" + "YYMMDD-999.log");
    logSystem->setLogLevel(LogSystem::MAJOR_MSG);
    logSystem->setLogger(logger);
    logSystem->setWindowTitle("OrluCamlinq");
    logSystem->startLog();

    const bool hide = isHideMode(argc, argv);

    // A logout, kill or Ctrl+C is a normal quit: the shutdown below runs and
    // removes the crash record, so the next start is no "restart after a crash".
    QuitOnSignal quitOnSignal([](int s) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Quit on signal %d", s);
        QCoreApplication::quit();
    });

    int result = 0;
    {
        Camlinq window;
        if (!hide)
            window.show();
        result = app.exec();
        logSystem->stopLog();
        logSystem->setLogger(nullptr);
        delete logger;
    }
    return result;
}
