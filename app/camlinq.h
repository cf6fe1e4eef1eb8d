#pragma once

#include "host/netcardinfo.h"
#include "search/searchinfo.h"
#include "ui_camlinq.h"

#include <QWidget>

#include <array>

class AboutDlg;
class DownloadManager;
class QCloseEvent;
class QKeyEvent;
class QStyle;
class QTableWidgetItem;
class QTimer;
class SearchManager;

// The application's single top-level window: adapter choice and search,
// the device table and the settings form of the selected device.
class Camlinq : public QWidget, public Ui::Camlinq
{
    Q_OBJECT
public:
    explicit Camlinq(QWidget* parent = nullptr);
    ~Camlinq() override;

    void updateSearchList();
    void updateSettingInfo(searchInfo* info);

    // Software update (camlinq_update.cpp). The show routine clears the check
    // flags on every show and starts the automatic check once a day.
    void clearUpdateCheckFlags();
    void startAutoUpdateCheck();
    void startInstall();
    AboutDlg* aboutDialog() const { return aboutDlg; }
    DownloadManager* updateManager() const { return downloadManager; }

public slots:
    void checkSWUpdate();
    void checkVersionFromWeb();
    void sendToWebIsNeedDownload(bool needDownload, QString version);
    void connectServerFail(int reason);

signals:
    // Answers for the web page: WebAnalytic::sendIsNeedUpdate and sendFailCase.
    void webUpdateAnswer(int needUpdate, QString version);
    void webUpdateFail(int failCase);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void startSearch();
    void updateProgress();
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
    void updateTPgbar();

    void showAbout();
    void getCurServerVersion(bool needDownload);
    void ready4Update();
    void runMacInstall();

private:
    void reloadAdapters();
    void setAddressEntriesEnabled(bool enabled);
    void clearAddressEntries();
    void setCellText(int row, int column, const QString& text);
    bool isValidRow(int row) const { return row >= 0 && row < deviceList.size(); }
    void initUpdate();
    void refuseUpdateArchive(const QString& archive, const QString& reason, const QString& text);

    SearchManager* searchManager = nullptr;
    searchInfoList deviceList;
    netCardInfoList adapterList;
    int progressValue = 0;
    QTimer* progressTimer = nullptr;
    QTimer* settingProgressTimer = nullptr;
    QStyle* fusionStyle = nullptr;
    int settingFailed = 0;
    int sortToggle = 0;
    int settingRow = -1;

    AboutDlg* aboutDlg = nullptr;
    DownloadManager* downloadManager = nullptr;
    bool isManualCheck = false;
    bool isCheckFromWeb = false;
    QString updateArchiveName;
};
