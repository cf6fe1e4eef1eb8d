#pragma once

#include "clock.h"
#include "host/netcardinfo.h"
#include "search/searchinfo.h"
#include "search/settingswriteflow.h"
#include "tablecheckmarks.h"
#include "ui_camlinq.h"
#include "uiseams.h"
#include "update/updateflow.h"

#include <QDate>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QAction;
class AboutDlg;
class AsideWork;
class DownloadManager;
class QCloseEvent;
class QKeyEvent;
class QMenu;
class QProgressDialog;
class QStyle;
class QTableWidgetItem;
class QTimer;
class WebConnectionGate;
class QWebSocketServer;
class SearchBackend;
class SettingsWriteFlow;
class SearchSubscription;
class TableHabits;
class WebBridgeController;

// The application's single top-level window: adapter choice and search,
// the device table and the settings form of the selected device.
class Camlinq : public QWidget, public Ui::Camlinq
{
    Q_OBJECT
public:
    // OnFirstShow leaves the form's widgets unbuilt until the window is first
    // shown: a copy started hidden may live in the tray for good.
    // NowIconsAfterFirstFrame (the program's own shown start): the form now,
    // the icons (window, application, tray with its menu) once the first
    // frame is drawn, which needs none of them.
    enum class FormBuild { Now, OnFirstShow, NowIconsAfterFirstFrame };
    explicit Camlinq(QWidget* parent = nullptr, FormBuild formBuild = FormBuild::Now);
    // `backend` (not owned, outlives the window) takes every call that reaches
    // the network or the adapters; null: the search manager's.
    explicit Camlinq(SearchBackend* backend, QWidget* parent = nullptr);
    // ui takes the window's boxes, browser, quit and notifications; clock
    // decides the daily check's day.
    explicit Camlinq(UiSeams& ui, const Clock& clock = Clock::system(), QWidget* parent = nullptr);
    // The seams together, and the window's peers that main builds: the update
    // flow and the web bridge (not owned, outlive the window); null for the
    // window's own (started at once, for tests that build the window alone).
    Camlinq(SearchBackend* backend, UiSeams& ui, const Clock& clock = Clock::system(),
            QWidget* parent = nullptr, FormBuild formBuild = FormBuild::Now, UpdateFlow* update = nullptr,
            WebBridgeController* bridge = nullptr);
    ~Camlinq() override;

    // Until then the form's widget pointers are null.
    bool isFormBuilt() const { return formBuilt; }
    void setVisible(bool visible) override;

    // Fills the table from the backend's list as it is now.
    void updateSearchList();
    void updateSettingInfo(searchInfo* info);
    // The table's keyboard, empty-table text and context menu; null until the form is built.
    TableHabits* tableHabits() const { return deviceTableHabits; }

    // The local web bridge's server; null when its port could not be bound.
    QWebSocketServer* webServer() const;
    // What listens on the bridge's address and port.
    WebConnectionGate* webListener() const;
    // The page's requests (device list, power-on, VISCA readiness).
    WebBridgeController* webBridge() const { return webBridgeController; }
    // Tray, hide mode, launch at login and the daily marker (camlinq_tray.cpp).
    void setHideMode(bool hide);
    void setMacAutoStartApp(bool enable);
    bool getMacAutoStartApp();
    bool isNewDay();
    void storeOpenDate(const QString& today, int tries);
    // The tray icon, also every window's icon.
    static QIcon programIcon();

public slots:
    void handleApplicationStateChanged(Qt::ApplicationState state);
    void setURLSchemeStatus(QString urlString);
    // A second start of the program asked for the window.
    void reopen();
    // A command of the command channel: "Show_Normal_UI" or "Close_Program".
    void runChannelCommand(const QByteArray& command);
    // Software update (camlinq_update.cpp): the daily check (the show routine
    // starts it once a day) and About's "Check update" ask the update flow.
    void startAutoUpdateCheck();
    void startInstall();
    // Built on first use: nothing shows it before the user asks.
    AboutDlg* aboutDialog();
    UpdateFlow* updates() const { return updateFlow; }
    DownloadManager* updateManager() const;

public slots:
    void checkSWUpdate();
    // The flow's answers to the window's requesters: boxes over About or the window.
    void connectServerFail(UpdateFlow::Requesters who, int reason);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void startSearch();
    void searchFinished(const searchInfoList& devices);
    void searchFailed(const QString& reason);
    void settingVerified(const searchInfoPtr& now, bool asAsked);
    void searchSelected();
    void handleItemDoubleClicked(QTableWidgetItem* item);
    void netInterfaceChanged();
    void doCrash();

    void onheaderclicked(int index);
    void updateSortList();

    void clickDHCP();
    void clickStaticIP();
    void clickApply();
    void utilitySettingFail(int failCase);
    // The settings write's progress (SettingsWriteFlow): each tick, the refusal, the end.
    void updateTPgbar(int value);
    void settingRefused();
    void settingWritten();

    // Tray and command channel (camlinq_tray.cpp).
    void dlgShowNormal();
    void iconActive(QSystemTrayIcon::ActivationReason reason);
    void closeProgram();
    void getCheckStatus(bool checked);
    void menuAboutToShow();
    void showAbout();
    void getCurServerVersion(UpdateFlow::Requesters who, const UpdateFlow::Answer& answer);
    void downloadFailed(UpdateFlow::Requesters told, int reason);
    void ready4Update();

private:
    void initMenu();
    // The window's and the application's icon and the tray, after the first frame.
    void setUpIcons();
    void createMenu();
    void createTrayIcon();
    // Without a tray a hidden copy is invisible: tell the user once that it runs.
    void notifyRunningInBackground();
    void initAccessibility();
    void initKeyboard();
    void initTableHabits();
    // Says in words why the table is empty: no adapter, or nothing answered.
    void showEmptyTableText(bool searched);
    // After the search that follows a change: the written camera's row says
    // how it answered, and is selected again.
    void showWriteOutcome();
    // The end of a search once its rows are written: the outcome of a change
    // it followed, the empty table's text, the buttons back.
    void finishSearch(bool outcome);
    void sizeStatusColumn();
    void showDownloadProgress();
    void closeDownloadProgress();
    // The one routine behind every way of bringing the window back.
    void showNormalUi();
    void runPendingDailyCheck();

    void buildForm();
    void reloadAdapters();
    void setAddressEntriesEnabled(bool enabled);
    void clearAddressEntries();
    void setCellText(int row, int column, const QString& text);
    // Writes the rows of deviceList from filledRows up to `end`, with fillMarks.
    void fillRows(int end);
    // One slice of a big list's rows; the next follows on the next turn.
    void fillSlice(int generation);
    bool isValidRow(int row) const { return row >= 0 && row < deviceList.size(); }
    void initUpdate();
    void offerDownloadAgain();
    void endForInstall();

    UiSeams& uiSeams;
    const Clock& clock;
    SearchBackend* backend = nullptr;
    SettingsWriteFlow* settingsFlow = nullptr;
    searchInfoList deviceList;
    // Commissioning marks on the table, off unless the settings turn them on.
    TableCheckMarks tableCheck;
    // The table's rows as they are being written: which fill, how far, the marks.
    int fillGeneration = 0;
    int filledRows = 0;
    bool filling = false;
    // The search ended while its list was being written: it ends with the
    // last slice, showing the change's outcome when it followed one.
    bool finishWhenFilled = false;
    bool outcomeWhenFilled = false;
    TableCheckMarks::RowMarks fillMarks;
    std::unique_ptr<AsideWork> aside;
    netCardInfoList adapterList;
    int progressValue = 0;
    // The window's part in the search session; its ticks drive the bar.
    QPointer<SearchSubscription> searchRun;
    int searchTypeMask = 1;
    // What the last settings write asked of its camera.
    SettingsWriteFlow::Asked writeAsked;
    QStyle* fusionStyle = nullptr;
    int sortToggle = 0;
    int settingRow = -1;
    // Column of the user's last sort (-1: none), kept across the search that
    // follows a settings change, as are the user ID and the sort.
    int sortColumn = -1;
    bool searchAfterSetting = false;
    // The settings of the running (or last) change, to find and judge its camera afterwards.
    struct WrittenSettings {
        QString mac;
        bool dhcp = false;
        QString ip, mask, gateway, primaryDns, secondaryDns;
    };
    WrittenSettings written;
    TableHabits* deviceTableHabits = nullptr;
    bool hiddenStart = false;
    bool formBuilt = false;
    bool iconsPending = false;
    bool aboutPlaced = false;
    bool backgroundNoticeSent = false;
    QProgressDialog* downloadProgress = nullptr;

    // The web bridge, a peer of the window (its child only when the window made it).
    WebBridgeController* webBridgeController = nullptr;
    QSystemTrayIcon* trayIcon = nullptr;
    QMenu* trayMenu = nullptr;
    QAction* showAction = nullptr;
    QAction* launchOnStartupAction = nullptr;
    QAction* exitAction = nullptr;
    int lastAppState = Qt::ApplicationInactive;
    bool pendingDailyCheck = true;
    AboutDlg* aboutDlg = nullptr;
    UpdateFlow* updateFlow = nullptr;
};
