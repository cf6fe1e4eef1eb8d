#include "autoserialfilelogger.h"
#include "camlinq.h"
#include "host/hostadapters.h"
#include "host/quitonsignal.h"
#include "log/camlinqlog.h"
#include "logsystem.h"
#include "orlusystem.h"
#include "reopenchannel.h"
#include "singleinstance.h"
#include "startup.h"
#include "update/updatesettings.h"

#include "web/openeventfilter.h"
#include "windowsystem.h"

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
    UnusedOpenGL unusedOpenGL;
    QApplication app(argc, argv);
    unusedOpenGL.platformStarted();

    if (anotherInstanceRunning()) {
        // The running copy brings its window up, or handles the URL; a start
        // that asks to stay hidden only finds the copy there.
        const QString url = ReopenChannel::schemeUrlArgument(argc, argv);
        bool handedOver = true;
        if (!url.isEmpty())
            handedOver = ReopenChannel::requestOpenUrl(url);
        else if (!isHideMode(argc, argv))
            handedOver = ReopenChannel::requestShow();
        if (!handedOver)
            fprintf(stderr, "%s: the running copy did not answer.\n",
                    QCoreApplication::applicationName().toUtf8().constData());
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
    // Logs and data list the user's cameras: closed to other users.
    OrluSystem::makePrivateFolder(logDir);
    OrluSystem::makePrivateFolder(UpdateSettings::dataFolder());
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
        window.setHideMode(hide);
        if (!hide)
            window.show();
        QObject::connect(&app, &QGuiApplication::applicationStateChanged, &window,
                         &Camlinq::handleApplicationStateChanged);
        OpenEventFilter openEventFilter;
        app.installEventFilter(&openEventFilter);
        QObject::connect(&openEventFilter, &OpenEventFilter::sendURLString, &window,
                         &Camlinq::setURLSchemeStatus);

        ReopenChannel reopenChannel;
        QObject::connect(&reopenChannel, &ReopenChannel::showRequested, &window, &Camlinq::reopen);
        reopenChannel.listen();
        // Started by the desktop for a URL of our scheme: handled once the loop runs.
        const QString url = ReopenChannel::schemeUrlArgument(argc, argv);
        if (!url.isEmpty())
            ReopenChannel::postOpenEvent(url);

        result = app.exec();
        logSystem->stopLog();
        logSystem->setLogger(nullptr);
        delete logger;
    }
    return result;
}
