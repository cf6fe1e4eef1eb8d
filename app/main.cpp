#include "autoserialfilelogger.h"
#include "qdebuglogger.h"

#include "camlinq.h"
#include "host/hostadapters.h"
#include "host/quitonsignal.h"
#include "host/runtimefolder.h"
#include "log/camlinqlog.h"
#include "logsystem.h"
#include "orlusystem.h"
#include "reopenchannel.h"
#include "search/searchbackend.h"
#include "search/searchgraph.h"
#include "singleinstance.h"
#include "startup.h"
#include "uiseams.h"
#include "update/updateflow.h"
#include "update/updatesettings.h"
#include "webbridge/webbridgecontroller.h"

#include "web/openeventfilter.h"
#include "windowsystem.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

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
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        printf("Usage: Camlinq [-hide | --version | --help | camlinq:URL]\n"
               "\n"
               "Finds the maker's network cameras on the local network and manages them.\n"
               "\n"
               "  -hide       start without showing the window (as at login)\n"
               "  --version   print the program version and exit\n"
               "  --help      print this help and exit\n"
               "  camlinq:URL hand a link of the camlinq: scheme to the running copy\n"
               "\n"
               "A second start brings the running copy's window up. For scripts, see camlinq-cli --help.\n");
        return 0;
    }
    // The fixed-geometry form scales as a whole on a high-density screen
    // (Xft.dpi 192, QT_SCALE_FACTOR) instead of clipping its labels.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    UnusedOpenGL unusedOpenGL;
    slowBearerPolling();
    QApplication app(argc, argv);
    keepRunningWithoutWindows();
    const bool hide = isHideMode(argc, argv);
    // Every window and box of the program carries its icon; shown, the
    // window sets it once its first frame is drawn.
    if (hide)
        QApplication::setWindowIcon(Camlinq::programIcon());
    unusedOpenGL.platformStarted();

    // Before anything else: one copy per user. A later start hands its
    // request to the running copy and ends.
    const QString appName = QCoreApplication::applicationName();
    const QString startUrl = ReopenChannel::schemeUrlArgument(argc, argv);
    SingleInstance instance;
    QString instanceError;
    switch (instance.start(startUrl, isHideMode(argc, argv), &instanceError)) {
    case SingleInstance::Run:
        break;
    case SingleInstance::RunUnlocked:
        fprintf(stderr, "%s: no single-instance lock or command channel: %s\n", appName.toUtf8().constData(),
                instanceError.toLocal8Bit().constData());
        break;
    case SingleInstance::NoAnswer:
        fprintf(stderr, "%s: the running copy did not answer.\n", appName.toUtf8().constData());
        Q_FALLTHROUGH();
    case SingleInstance::HandedOver:
        printf("%s is already running.\n", appName.toUtf8().constData());
        fflush(stdout);
        return 0;
    }
    // Listening at once: a start racing this one finds the channel while the
    // window is still being built; its request waits for the event loop.
    ReopenChannel reopenChannel;
    if (instance.holdsLock())
        reopenChannel.listen();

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
    // Logs and data list the user's cameras: closed to other users, and not
    // used where another user could swap what we write.
    QString logFolderError, dataFolderError;
    const bool logFolderOk = OrluSystem::makePrivateFolder(logDir, &logFolderError);
    const bool dataFolderOk = OrluSystem::makePrivateFolder(UpdateSettings::dataFolder(), &dataFolderError);
    SysLogger* logger = nullptr;
    if (logFolderOk) {
        cleanLogFiles();
        logger = new AutoSerialFileLogger(logDir + "OrluCamlinq-" + "YYMMDD-999.log");
    } else {
        fprintf(stderr, "%s: the log folder is not used: %s; the log goes to standard error.\n",
                appName.toUtf8().constData(), logFolderError.toLocal8Bit().constData());
        logger = new QDebugLogger;
    }
    logSystem->setLogLevel(LogSystem::MAJOR_MSG);
    logSystem->setLogger(logger);
    logSystem->setWindowTitle("OrluCamlinq");
    logSystem->startLog();
    RuntimeFolder::logPendingNotice();
    if (!dataFolderOk) {
        fprintf(stderr, "%s: the data folder is not used: %s\n", appName.toUtf8().constData(),
                dataFolderError.toLocal8Bit().constData());
        _CamlinqLog::log(LogSystem::CRITICAL, "The data folder is not used: %s",
                         dataFolderError.toLocal8Bit().constData());
    }

    // A logout, kill or Ctrl+C is a normal quit: the shutdown below runs and
    // removes the crash record, so the next start is no "restart after a crash".
    QuitOnSignal quitOnSignal([](int s) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Quit on signal %d", s);
        QCoreApplication::quit();
    });

    int result = 0;
    {
        // The long-lived objects, built once and handed to who uses them. The
        // update flow makes its network access manager at its first request:
        // a copy without an update server never loads Qt's bearer plugins.
        UpdateFlow updateFlow;
        // The network objects with their seams, made before anything acquires them.
        SearchGraph searchGraph(Clock::system(), HostAddressSource::system());
        SearchManagerBackend searchBackend(searchGraph.searchManager());
        // A peer of the window: the page's requests never pass through it.
        WebBridgeController webBridge(&searchBackend, &updateFlow);
        webBridge.startServer();
        // Hidden, the form is built when the window is first shown.
        Camlinq window(&searchBackend, UiSeams::desktop(), Clock::system(), nullptr,
                       hide ? Camlinq::FormBuild::OnFirstShow : Camlinq::FormBuild::NowIconsAfterFirstFrame,
                       &updateFlow, &webBridge);
        window.setHideMode(hide);
        if (!hide)
            window.show();
        QObject::connect(&app, &QGuiApplication::applicationStateChanged, &window,
                         &Camlinq::handleApplicationStateChanged);
        OpenEventFilter openEventFilter;
        app.installEventFilter(&openEventFilter);
        QObject::connect(&openEventFilter, &OpenEventFilter::sendURLString, &window,
                         &Camlinq::setURLSchemeStatus);

        QObject::connect(&reopenChannel, &ReopenChannel::showRequested, &window, &Camlinq::reopen);
        QObject::connect(&reopenChannel, &ReopenChannel::commandReceived, &window,
                         &Camlinq::runChannelCommand);
        // Started by the desktop for a URL of our scheme: handled once the loop runs.
        if (!startUrl.isEmpty())
            ReopenChannel::postOpenEvent(startUrl);

        result = app.exec();
        logSystem->stopLog();
        logSystem->setLogger(nullptr);
        delete logger;
    }
    return result;
}
