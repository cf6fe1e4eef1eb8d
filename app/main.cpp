#include "autoserialfilelogger.h"
#include "camlinq.h"
#include "host/hostadapters.h"
#include "log/camlinqlog.h"
#include "logsystem.h"
#include "singleinstance.h"
#include "startup.h"

#include <QApplication>
#include <QDir>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);

    if (anotherInstanceRunning()) {
        printf("%s is already running.\n", QCoreApplication::applicationName().toUtf8().constData());
        fflush(stdout);
        return 0;
    }

    // The window's adapter list needs the hardware-port tool: let it run
    // while the log and the window are set up.
    HostAdapters::startHardwarePortQuery();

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
