// The window as a resident utility: tray icon and menu, the ways back to the
// window, hide mode, quitting, launch at login, the once-a-day trigger and the
// command channel another process can write.
#include "camlinq.h"

#include "autostart.h"
#include "log/camlinqlog.h"
#include "log/settingsfile.h"
#include "orlusystem.h"
#include "uiseams.h"

#include "search/searchbackend.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopWidget>
#include <QDir>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cstring>

namespace
{
// Seconds a hidden start waits for a tray before it tells the user it runs.
const int noticeAfterTries = 5;
// A held settings lock is tried again this often, for up to 30 s.
const int settingsLockRetryMs = 100;
const int maxSettingsLockTries = 300;

QString markerFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).absolutePath() +
           "/Camlinq/setting.ini";
}
} // namespace

// ---- tray and menu ----

QIcon Camlinq::programIcon()
{
    // Read as the PNG it is: guessing the format of the file would load every
    // image plugin (and the SVG library) into a copy that only shows a tray icon.
    // Decoded once: the application, the window and the tray share it. Kept
    // to the end of the process (its pixmap may not outlive the application's
    // teardown, so it is never destroyed).
    static QIcon* icon = nullptr;
    if (!icon) {
        QImageReader reader(":/resource/sys_tray.png", "PNG");
        reader.setAutoDetectImageFormat(false);
        icon = new QIcon(QPixmap::fromImage(reader.read()));
    }
    return *icon;
}

void Camlinq::initMenu()
{
    createMenu();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        createTrayIcon();
        return;
    }
    // Started at login, we may be up before the desktop's panel: look again
    // for a minute before living without a tray icon.
    auto* retry = new QTimer(this);
    retry->setInterval(1000);
    connect(retry, &QTimer::timeout, this, [this, retry, tries = 0]() mutable {
        if (QSystemTrayIcon::isSystemTrayAvailable())
            createTrayIcon();
        ++tries;
        // A panel that comes up with the session is there within a few seconds.
        if (!trayIcon && tries == noticeAfterTries && hiddenStart && !isVisible())
            notifyRunningInBackground();
        if (trayIcon || tries >= 60) {
            retry->stop();
            retry->deleteLater();
        }
    });
    retry->start();
}

void Camlinq::notifyRunningInBackground()
{
    if (backgroundNoticeSent)
        return;
    backgroundNoticeSent = true;
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "No tray: background notice sent.");
    // A source build has no menu entry: name both ways back, and the way out.
    uiSeams.notify(tr("Camlinq runs in the background"),
                   tr("Camlinq keeps serving its web page. To open its window, choose Camlinq in the "
                      "applications menu or run Camlinq again. To quit it, run camlinq-cli quit."),
                   [window = QPointer<Camlinq>(this)] {
                       if (window)
                           window->reopen();
                   });
}

void Camlinq::createTrayIcon()
{
    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setIcon(programIcon());
    trayIcon->setToolTip("Camlinq");
    trayIcon->setContextMenu(trayMenu);
    trayIcon->setVisible(true);
    connect(trayIcon, &QSystemTrayIcon::activated, this, &Camlinq::iconActive);
}

void Camlinq::createMenu()
{
    showAction = new QAction(tr("Camlinq"), this);
    exitAction = new QAction(tr("Exit"), this);
    launchOnStartupAction = new QAction(tr("Launch on startup"), this);
    launchOnStartupAction->setCheckable(true);
    launchOnStartupAction->setChecked(getMacAutoStartApp());

    connect(showAction, &QAction::triggered, this, &Camlinq::dlgShowNormal);
    connect(exitAction, &QAction::triggered, this, &Camlinq::closeProgram);
    connect(launchOnStartupAction, &QAction::triggered, this, &Camlinq::getCheckStatus);

    trayMenu = new QMenu(QApplication::desktop());
    trayMenu->setObjectName("trayMenu");
    trayMenu->addAction(showAction);
    trayMenu->addAction(launchOnStartupAction);
    trayMenu->addSeparator();
    trayMenu->addAction(exitAction);

    // No handler: the window itself shows no context menu.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(trayMenu, &QMenu::aboutToShow, this, &Camlinq::menuAboutToShow);
}

void Camlinq::menuAboutToShow()
{
    if (trayMenu)
        launchOnStartupAction->setChecked(getMacAutoStartApp());
}

// ---- showing the window ----

void Camlinq::showNormalUi()
{
    backend->checkNetInterfaceChanged(true);
    showNormal();
    runPendingDailyCheck();
}

void Camlinq::runPendingDailyCheck()
{
    if (!pendingDailyCheck)
        return;
    pendingDailyCheck = false;
    if (!isNewDay())
        return;
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Daily update check due.");
    startAutoUpdateCheck();
}

void Camlinq::dlgShowNormal()
{
    showNormalUi();
}

void Camlinq::iconActive(QSystemTrayIcon::ActivationReason reason)
{
    // Linux tray hosts report a single click as the way to open an application.
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
        showNormalUi();
}

void Camlinq::handleApplicationStateChanged(Qt::ApplicationState state)
{
    // The platform repeats "active" when the user re-opens the running application.
    if (state == Qt::ApplicationActive && lastAppState == Qt::ApplicationActive)
        showNormalUi();
    lastAppState = state;
}

void Camlinq::reopen()
{
    showNormalUi();
    // Bring it in front of whatever covers it, as re-opening an application does.
    raise();
    activateWindow();
}

void Camlinq::setURLSchemeStatus(QString urlString)
{
    const QUrl url(urlString, QUrl::TolerantMode);
    if (!url.isValid())
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Invalid URL!.");
    if (QUrlQuery(url).queryItemValue("arg1", QUrl::FullyDecoded) == "-hide")
        hide();
    else
        showNormalUi();
}

void Camlinq::setHideMode(bool hide)
{
    hiddenStart = hide;
    if (hide) {
        // The daily check waits for the first show.
        backend->checkNetInterfaceChanged(false);
        return;
    }
    backend->checkNetInterfaceChanged(true);
    runPendingDailyCheck();
}

void Camlinq::closeProgram()
{
    if (trayIcon)
        trayIcon->hide();
    QCoreApplication::quit();
}

bool Camlinq::isNewDay()
{
    const QDate date = clock.today();
    const QString today = date.toString("yyyy-MM-dd");
    // A settings file that is no regular file of ours is neither read nor written.
    if (!SettingsFile::readable(markerFile()))
        return true;
    const QString last = QSettings(markerFile(), QSettings::IniFormat).value("Common/AppOpenDate").toString();
    if (last == today)
        return false;
    storeOpenDate(today, 0);
    return true;
}

void Camlinq::storeOpenDate(const QString& today, int tries)
{
    // QSettings waits for a held lock, up to 30 s for one left over: the
    // window never does. A stale lock goes at once, a held one is tried again.
    if (SettingsFile::clearStaleLock(markerFile()) == SettingsFile::Lock::Held) {
        if (tries < maxSettingsLockTries)
            QTimer::singleShot(settingsLockRetryMs, this,
                               [this, today, tries] { storeOpenDate(today, tries + 1); });
        else
            _CamlinqLog::log(LogSystem::MAJOR_WARNING,
                             "The settings file stays locked: the day of this start is not stored.");
        return;
    }
    QSettings settings(markerFile(), QSettings::IniFormat);
    settings.setValue("Common/AppOpenDate", today);
    settings.sync();
    OrluSystem::makePrivateFile(settings.fileName());
}

// ---- launch at login ----

void Camlinq::getCheckStatus(bool checked)
{
    setMacAutoStartApp(checked);
    // The entry shows what will happen at the next login, also when the write failed.
    launchOnStartupAction->setChecked(getMacAutoStartApp());
}

void Camlinq::setMacAutoStartApp(bool enable)
{
    QString error;
    if (!AutoStart::setEnabled(enable, QCoreApplication::applicationFilePath(), &error))
        _CamlinqLog::log(LogSystem::MAJOR_WARNING, "Cannot write %s: %s",
                         AutoStart::userEntryPath().toLocal8Bit().constData(),
                         error.toLocal8Bit().constData());
}

bool Camlinq::getMacAutoStartApp()
{
    return AutoStart::isEnabled();
}

// ---- command channel ----

void Camlinq::runChannelCommand(const QByteArray& command)
{
    if (command == "Show_Normal_UI") {
        backend->checkNetInterfaceChanged(true);
        show();
    } else if (command == "Close_Program") {
        if (trayIcon)
            trayIcon->hide();
        QCoreApplication::quit();
    }
}
