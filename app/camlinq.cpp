#include "camlinq.h"

#include "aboutdlg.h"
#include "formfit.h"
#include "log/asidework.h"
#include "log/camlinqlog.h"
#include "startup.h"
#include "tablehabits.h"
#include "uiseams.h"

#include "search/devicetablesort.h"
#include "search/displaytext.h"
#include "search/searchbackend.h"
#include "search/searchmanager.h"
#include "search/searchsession.h"
#include "search/searchtypesetting.h"
#include "search/settingswriteflow.h"
#include "utility/addresscheck.h"
#include "utility/ipcam_utility_pc.h"
#include "webbridge/webbridgecontroller.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QProgressBar>
#include <QShortcut>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <utility>

namespace
{
const int columnWidths[] = {40, 80, 100, 120, 120, 120, 120, 140, 140};
const int statusColumn = 1;
const int progressColumn = 2;
const int progressStep = 2;
const int tickMs = 100;
// Lists up to this many rows are written at once; a bigger one in slices of
// chunks of rows, as many as fit in the slice's time.
const int wholeFillRows = 1000;
const int fillChunkRows = 100;
const int fillSliceMs = 3;
static_assert(SettingsWriteFlow::progressStep == progressStep && SettingsWriteFlow::defaultTickMs == tickMs,
              "a settings change shows its progress as a search does");

QString dottedText(const std::array<unsigned char, 4>& o)
{
    return QString("%1.%2.%3.%4").arg(o[0]).arg(o[1]).arg(o[2]).arg(o[3]);
}
} // namespace

Camlinq::Camlinq(QWidget* parent, FormBuild formBuild)
    : Camlinq(nullptr, UiSeams::desktop(), Clock::system(), parent, formBuild)
{
}

Camlinq::Camlinq(SearchBackend* backend, QWidget* parent)
    : Camlinq(backend, UiSeams::desktop(), Clock::system(), parent)
{
}

Camlinq::Camlinq(UiSeams& ui, const Clock& clock, QWidget* parent) : Camlinq(nullptr, ui, clock, parent) {}

Camlinq::Camlinq(SearchBackend* injected, UiSeams& ui, const Clock& clock, QWidget* parent,
                 FormBuild formBuild, UpdateFlow* update, WebBridgeController* bridge)
    : QWidget(parent), Ui::Camlinq(), uiSeams(ui), clock(clock)
{
    auto* crashShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_C), this);
    crashShortcut->setContext(Qt::WindowShortcut);
    connect(crashShortcut, &QShortcut::activated, this, &Camlinq::doCrash);

    // The window works on its backend alone: given a fake, it acquires no search manager.
    backend = injected ? injected : new SearchManagerBackend(this);
    connect(backend, &SearchBackend::settingFailed, this, &Camlinq::utilitySettingFail);
    connect(backend, &SearchBackend::netInterfaceChanged, this, &Camlinq::netInterfaceChanged);
    // Utility search only unless the settings ask for document cameras or control boxes too.
    searchTypeMask = SearchTypeSetting::windowSearchType();
    backend->setSearchType(searchTypeMask);

    setMinimumSize(891, 664);
    setMaximumSize(891, 664);
    iconsPending = formBuild == FormBuild::NowIconsAfterFirstFrame;
    if (!iconsPending)
        setWindowIcon(programIcon());

    if (formBuild != FormBuild::OnFirstShow)
        buildForm();

    progressValue = 0;

    fusionStyle = QStyleFactory::create("Fusion");
    if (fusionStyle)
        fusionStyle->setParent(this);

    settingsFlow = new SettingsWriteFlow(backend, this);
    connect(settingsFlow, &SettingsWriteFlow::progressChanged, this, &Camlinq::updateTPgbar);
    connect(settingsFlow, &SettingsWriteFlow::refused, this, &Camlinq::settingRefused);
    connect(settingsFlow, &SettingsWriteFlow::written, this, &Camlinq::settingWritten);
    connect(settingsFlow, &SettingsWriteFlow::verified, this, &Camlinq::settingVerified);

    updateFlow = update ? update : new UpdateFlow(this);
    // The page's requests go to the bridge, which answers the page itself.
    webBridgeController = bridge;
    if (!webBridgeController) {
        webBridgeController = new WebBridgeController(backend, updateFlow, this);
        webBridgeController->startServer();
    }

    sortToggle = 0;
    settingRow = -1;

    if (!iconsPending)
        initMenu();
    initUpdate();
}

bool Camlinq::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // Decoding the icon and asking the desktop for its tray wait for the
    // first frame: once it is drawn, they follow on the next turn.
    if (iconsPending && event->type() == QEvent::Paint)
        QTimer::singleShot(0, this, &Camlinq::setUpIcons);
    return handled;
}

void Camlinq::setUpIcons()
{
    if (!iconsPending)
        return;
    iconsPending = false;
    const QIcon icon = programIcon();
    // Every window and box of the program carries it.
    QApplication::setWindowIcon(icon);
    setWindowIcon(icon);
    initMenu();
}

void Camlinq::buildForm()
{
    if (formBuilt)
        return;
    formBuilt = true;
    setupUi(this);
    FormFit::growToText(this);

    reloadAdapters();

    searchTable->clearContents();
    searchTable->setRowCount(0);
    for (int column = 0; column < 9; ++column)
        searchTable->setColumnWidth(column, columnWidths[column]);
    sizeStatusColumn();
    connect(searchTable, &QTableWidget::itemSelectionChanged, this, &Camlinq::searchSelected);
    connect(searchTable, &QTableWidget::itemDoubleClicked, this, &Camlinq::handleItemDoubleClicked);
    connect(searchTable->horizontalHeader(), &QHeaderView::sectionClicked, this, &Camlinq::onheaderclicked);

    connect(btnSearch, &QPushButton::clicked, this, &Camlinq::startSearch);
    connect(radioDHCP, &QRadioButton::clicked, this, &Camlinq::clickDHCP);
    connect(radioStaticIP, &QRadioButton::clicked, this, &Camlinq::clickStaticIP);
    connect(btnApply, &QPushButton::clicked, this, &Camlinq::clickApply);
    connect(btnAbout, &QPushButton::clicked, this, &Camlinq::showAbout);
    progressBar->setValue(0);

    initAccessibility();
    initKeyboard();
    initTableHabits();
}

void Camlinq::setVisible(bool visible)
{
    if (visible)
        buildForm();
    // Hidden before its first frame: the tray is how it comes back.
    else
        setUpIcons();
    QWidget::setVisible(visible);
}

void Camlinq::initAccessibility()
{
    const std::pair<IPCtrl*, QString> entries[] = {
        {frameIPAddress, tr("IP Address")}, {frameMask, tr("Mask")},          {frameGateway, tr("Gateway")},
        {framePDNS, tr("Primary DNS")},     {frameSDNS, tr("Secondary DNS")},
    };
    for (const auto& entry : entries)
        entry.first->setFieldName(entry.second);
    searchTable->setAccessibleName(tr("Network devices"));
    DeviceSelect->setAccessibleName(tr("Network adapter"));
    progressBar->setAccessibleName(tr("Search progress"));
    EditDeviceName->setAccessibleName(tr("Device Name"));
    EditUserID->setAccessibleName(tr("User ID"));
    EditPassword->setAccessibleName(tr("Password"));
    btnSearch->setAccessibleName(tr("Search"));
    btnApply->setAccessibleName(tr("Apply"));
    radioDHCP->setAccessibleName(tr("DHCP"));
    radioStaticIP->setAccessibleName(tr("Static IP"));
    // An icon only: the name and tool tip say what it opens.
    btnAbout->setAccessibleName(tr("About"));
    btnAbout->setToolTip(tr("About"));
}

void Camlinq::initKeyboard()
{
    // The form's reading order, top to bottom, ending on Apply; the entries
    // are chained field by field, as a compound widget is not one tab stop.
    QList<QWidget*> chain;
    // Five entries of four fields give 20 tab stops; the user ID, the password and Apply make 23.
    for (IPCtrl* entry : {frameIPAddress, frameMask, frameGateway, framePDNS, frameSDNS})
        for (int i = 0; i < 4; ++i)
            chain << entry->octetField(i);
    chain << EditUserID << EditPassword << btnApply;
    // Each call places one widget directly after the one before it, so the pairs must be linked
    // from first to last.
    for (int i = 0; i + 1 < chain.size(); ++i)
        setTabOrder(chain[i], chain[i + 1]);
    // Enter in the password field applies, as the last field of a form does.
    connect(EditPassword, &QLineEdit::returnPressed, this, [this] {
        // Apply is disabled during a search or a settings change, and Enter must not get past
        // that.
        if (btnApply->isEnabled())
            clickApply();
    });
}

void Camlinq::initTableHabits()
{
    deviceTableHabits = new TableHabits(searchTable);
    connect(deviceTableHabits, &TableHabits::marksProblemsChanged, this, [this](bool on) {
        // Shown at once on the rows there are; the other switch needs a new search.
        tableCheck.setMarksProblems(on);
        if (progressValue == 0 && !deviceList.isEmpty())
            updateSortList();
    });
    showEmptyTableText(false);
}

void Camlinq::showEmptyTableText(bool searched)
{
    if (adapterList.isEmpty())
        deviceTableHabits->setEmptyText(tr("No network adapter"));
    else
        deviceTableHabits->setEmptyText(searched ? tr("No cameras found on this adapter") : QString());
}

void Camlinq::sizeStatusColumn()
{
    // The column must show its longest text whole; the described width is the least.
    const QFontMetrics metrics(searchTable->font());
    int width = columnWidths[statusColumn];
    for (const QString& text :
         {tr("Working"), tr("Setting and checking"), tr("Unauthorized"), tr("Applied"), tr("Not confirmed"),
          searchTable->horizontalHeaderItem(statusColumn)
              ? searchTable->horizontalHeaderItem(statusColumn)->text()
              : QString()})
        width = std::max(width, metrics.horizontalAdvance(text) + 2 * metrics.averageCharWidth());
    searchTable->setColumnWidth(statusColumn, width);
}

Camlinq::~Camlinq()
{
    // The search manager lives on until the process ends.
    delete aboutDlg;
    aboutDlg = nullptr;
    // The session runs on for its other callers.
    if (searchRun)
        searchRun->cancel();
    // Given the desktop widget as parent, the menu is a window of its own.
    delete trayMenu;
    trayMenu = nullptr;
}

QWebSocketServer* Camlinq::webServer() const
{
    return webBridgeController->bridgeServer();
}

WebConnectionGate* Camlinq::webListener() const
{
    return webBridgeController->bridgeListener();
}

void Camlinq::reloadAdapters()
{
    adapterList = backend->queryNetCardList();
    // A form not built yet reads the list when it is.
    if (!formBuilt)
        return;
    DeviceSelect->clear();
    for (const netCardInfoPtr& adapter : adapterList)
        DeviceSelect->addItem(adapter->displayName);
    DeviceSelect->setCurrentIndex(0);
    if (deviceTableHabits)
        showEmptyTableText(false);
}

void Camlinq::setAddressEntriesEnabled(bool enabled)
{
    for (IPCtrl* entry : {frameIPAddress, frameMask, frameGateway, framePDNS, frameSDNS})
        entry->setEnabled(enabled);
}

void Camlinq::clearAddressEntries()
{
    for (IPCtrl* entry : {frameIPAddress, frameMask, frameGateway, framePDNS, frameSDNS})
        entry->clear();
}

void Camlinq::setCellText(int row, int column, const QString& text)
{
    // A camera's name must not reorder the row's text.
    auto* item = new QTableWidgetItem(DisplayText::defused(text));
    if (column == statusColumn)
        item->setToolTip(text);
    searchTable->setItem(row, column, item);
}

// ---- search cycle ----

void Camlinq::startSearch()
{
    // A list still being written is replaced by the one this search finds.
    ++fillGeneration;
    filling = false;
    finishWhenFilled = false;
    outcomeWhenFilled = false;
    searchTable->setRowCount(0);
    clearAddressEntries();
    EditDeviceName->setText(QString());
    // After the user's own change the user ID stays for the next one; the password never does.
    if (!searchAfterSetting)
        EditUserID->setText(QString());
    EditPassword->setText(QString());
    // Checked buttons of an exclusive set refuse to uncheck themselves.
    for (QRadioButton* radio : {radioDHCP, radioStaticIP}) {
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(true);
    }

    const int index = DeviceSelect->currentIndex();
    const QString address =
        (index >= 0 && index < adapterList.size()) ? adapterList[index]->ipAddress : QString();
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "start search %s", address.toLatin1().constData());
    const bool chosen = index >= 0 && index < adapterList.size();
    // Joins a search that runs (the page's, say): the list is still this
    // adapter's, after this window's own 50 ticks.
    SearchAsk ask;
    ask.address = tableCheck.beginSearch(chosen ? adapterList[index] : nullptr, address);
    ask.searchType = searchTypeMask;
    ask.durationMs = 100 / progressStep * tickMs;
    ask.tickMs = tickMs;
    if (searchRun)
        searchRun->cancel();
    searchRun = backend->sessions()->join(ask);
    connect(searchRun, &SearchSubscription::progress, this, [this](int percent) {
        progressValue = percent;
        progressBar->setValue(progressValue);
    });
    connect(searchRun, &SearchSubscription::finished, this, &Camlinq::searchFinished);
    connect(searchRun, &SearchSubscription::failed, this, &Camlinq::searchFailed);

    settingRow = -1;
    showEmptyTableText(false);
    progressValue = 0;
    progressBar->setValue(0);
    btnSearch->setEnabled(false);
    btnApply->setEnabled(false);
}

void Camlinq::searchFailed(const QString& reason)
{
    progressValue = 0;
    progressBar->setValue(0);
    searchAfterSetting = false;
    btnApply->setEnabled(true);
    btnSearch->setEnabled(true);
    uiSeams.information(tr("Search"), reason);
}

void Camlinq::searchFinished(const searchInfoList& devices)
{
    progressValue = 0;
    buildForm();
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Camlinq update search list.");
    deviceList = devices;
    updateSortList();
    // The search that shows a change keeps the order the user chose.
    if (searchAfterSetting && sortColumn >= 0) {
        if (const DeviceTableSort::Comparator less =
                DeviceTableSort::comparatorFor(sortColumn, sortToggle == 1)) {
            std::stable_sort(
                deviceList.begin(), deviceList.end(),
                [less](const searchInfoPtr& a, const searchInfoPtr& b) { return less(a.data(), b.data()); });
            updateSortList();
        }
    }
    const bool outcome = searchAfterSetting;
    searchAfterSetting = false;
    // A big list is still being written: the search ends with its last slice.
    if (filling) {
        finishWhenFilled = true;
        outcomeWhenFilled = outcome;
        return;
    }
    finishSearch(outcome);
}

void Camlinq::finishSearch(bool outcome)
{
    if (outcome)
        showWriteOutcome();
    showEmptyTableText(true);
    btnApply->setEnabled(true);
    btnSearch->setEnabled(true);
}

void Camlinq::updateSearchList()
{
    buildForm();
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Camlinq update search list.");
    deviceList = backend->querySearchList();
    updateSortList();
}

void Camlinq::updateSortList()
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Camlinq update sort list.");
    searchTable->setRowCount(deviceList.size());
    const int generation = ++fillGeneration;
    filledRows = 0;
    filling = false;
    std::function<TableCheckMarks::RowMarks()> judge = tableCheck.judge(searchTable, deviceList, adapterList);
    if (deviceList.size() <= wholeFillRows) {
        fillMarks = judge();
        fillRows(deviceList.size());
        fillMarks.clear();
        return;
    }
    // A big list would hold the event loop up for tens of milliseconds: it is
    // judged on a thread of its own and written in slices, one per turn of
    // the loop.
    filling = true;
    if (!tableCheck.isOn()) {
        fillMarks.clear();
        fillSlice(generation);
        return;
    }
    if (!aside)
        aside = std::make_unique<AsideWork>();
    aside->run<TableCheckMarks::RowMarks>(this, std::move(judge),
                                          [this, generation](TableCheckMarks::RowMarks marks) {
                                              if (generation != fillGeneration)
                                                  return;
                                              fillMarks = std::move(marks);
                                              fillSlice(generation);
                                          });
}

void Camlinq::fillSlice(int generation)
{
    if (generation != fillGeneration || !filling)
        return;
    QElapsedTimer spent;
    spent.start();
    do
        fillRows(std::min(filledRows + fillChunkRows, int(deviceList.size())));
    while (filledRows < deviceList.size() && spent.elapsed() < fillSliceMs);
    if (filledRows < deviceList.size()) {
        QTimer::singleShot(0, this, [this, generation] { fillSlice(generation); });
        return;
    }
    filling = false;
    fillMarks.clear();
    if (finishWhenFilled) {
        finishWhenFilled = false;
        finishSearch(std::exchange(outcomeWhenFilled, false));
    }
}

void Camlinq::fillRows(int end)
{
    // Every cell would tell the view on its own (tens of thousands of notices
    // for a big list): the cells are written quietly and the view told once.
    const int first = filledRows;
    if (end <= first)
        return;
    QAbstractItemModel* model = searchTable->model();
    const bool wasBlocked = model->blockSignals(true);
    for (int i = first; i < end; ++i) {
        const searchInfo& info = *deviceList[i];
        const TableCheckMarks::RowMarkPtr mark =
            i < fillMarks.size() ? fillMarks[i] : TableCheckMarks::RowMarkPtr();
        // The camera's texts without their bidirectional controls, as setCellText shows them.
        const QString texts[] = {QString::number(i + 1),
                                 QStringLiteral("Working"),
                                 QString(),
                                 DisplayText::defused(shownText(info.model)),
                                 DisplayText::defused(shownText(info.name)),
                                 DisplayText::defused(shownText(info.fwVersion)),
                                 DisplayText::defused(info.ip),
                                 DisplayText::defused(info.mac),
                                 DisplayText::defused(shownText(info.ipv6))};
        for (int column = 0; column < 9; ++column) {
            auto* item = new DeviceTableCell(texts[column], column, mark);
            if (column == statusColumn)
                item->setToolTip(texts[column]);
            searchTable->setItem(i, column, item);
        }
    }
    model->blockSignals(wasBlocked);
    filledRows = end;
    emit model->dataChanged(model->index(first, 0), model->index(end - 1, searchTable->columnCount() - 1));
}

void Camlinq::showWriteOutcome()
{
    const WrittenSettings change = written;
    written = WrittenSettings();
    for (int row = 0; row < deviceList.size(); ++row) {
        const searchInfo& now = *deviceList[row];
        if (change.mac.isEmpty() || now.mac.compare(change.mac, Qt::CaseInsensitive) != 0)
            continue;
        // An empty entry is sent as 0.0.0.0.
        auto same = [](const QString& shown, const QString& sent) {
            return (shown.isEmpty() ? QString("0.0.0.0") : shown) == sent;
        };
        // DHCP leaves the address to the network; a static change must show exactly.
        const bool seen =
            change.dhcp ? now.isDHCP
                        : !now.isDHCP && same(now.ip, change.ip) && same(now.mask, change.mask) &&
                              same(now.gateway, change.gateway) && same(now.primaryDNS, change.primaryDns) &&
                              same(now.secondaryDNS, change.secondaryDns);
        setCellText(row, statusColumn, seen ? tr("Applied") : tr("Not confirmed"));
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "settings change of %s %s", change.mac.toLatin1().constData(),
                         seen ? "seen" : "not seen");
        // Back on the camera the user changed, its new settings in the form.
        searchTable->selectRow(row);
        searchTable->scrollTo(searchTable->model()->index(row, 0));
        return;
    }
}

// ---- table ----

void Camlinq::searchSelected()
{
    const int row = searchTable->currentRow();
    // A non-zero progress means that a search or a settings change is under way, and the form must
    // not change under it. The row is -1 when nothing is current.
    if (progressValue != 0 || !isValidRow(row))
        return;
    updateSettingInfo(deviceList[row].data());
}

void Camlinq::handleItemDoubleClicked(QTableWidgetItem* item)
{
    Q_UNUSED(item); // the current row decides
    const int row = searchTable->currentRow();
    if (progressValue != 0 || !isValidRow(row))
        return;
    uiSeams.openUrl(QUrl(QString("http://%1").arg(deviceList[row]->ip), QUrl::TolerantMode));
}

void Camlinq::onheaderclicked(int index)
{
    if (!DeviceTableSort::headerClicked(index, progressValue, sortToggle, deviceList))
        return;
    // Remembered only for a click that was accepted, so the search after a settings change can
    // repeat this order.
    sortColumn = index;
    updateSortList();
    // The current row stays where it is while the devices move, so it may now hold another one.
    // The form is reloaded to match; otherwise Apply would send one device's values to the MAC
    // address of another.
    const int row = searchTable->currentRow();
    if (progressValue == 0 && isValidRow(row))
        updateSettingInfo(deviceList[row].data());
}

void Camlinq::netInterfaceChanged()
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Net interface changed.");
    // Read before the reload, and formBuilt is tested first because DeviceSelect is null until the
    // form is built.
    const bool popupOpen = formBuilt && DeviceSelect->view() && DeviceSelect->view()->isVisible();
    reloadAdapters();
    // Reopen an open drop-down so it shows the new entries.
    if (popupOpen) {
        DeviceSelect->hidePopup();
        DeviceSelect->showPopup();
    }
}

void Camlinq::doCrash()
{
    // Calls handler() as an ordinary function with SIGILL as its argument; no signal is raised
    // here. The Ctrl+Alt+Shift+C shortcut leads to this.
    handler(SIGILL);
}

void Camlinq::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() == Qt::ControlModifier && event->key() == Qt::Key_W) {
        // Without a tray a hidden copy could not be found again: do what the close button does.
        if (trayIcon)
            hide();
        else
            close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Camlinq::closeEvent(QCloseEvent* event)
{
    // Closing only hides the window; the application lives on in the tray.
    backend->checkNetInterfaceChanged(false);
    event->ignore();
    hide();
    // Without a tray nothing would show or end a hidden copy: closing quits.
    if (!trayIcon) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "No tray: window closed, quitting.");
        uiSeams.quitApplication();
    }
}

// ---- settings form ----

void Camlinq::updateSettingInfo(searchInfo* info)
{
    buildForm();
    EditDeviceName->setText(info->name);
    if (info->isDHCP)
        radioDHCP->setChecked(true);
    else
        radioStaticIP->setChecked(true);
    // setChecked() does not emit clicked(), so clickDHCP() and clickStaticIP() do not run and the
    // entries have to be switched here.
    setAddressEntriesEnabled(!info->isDHCP);
    clearAddressEntries();

    const std::pair<const QString*, IPCtrl*> fields[] = {
        {&info->ip, frameIPAddress},    {&info->mask, frameMask},         {&info->gateway, frameGateway},
        {&info->primaryDNS, framePDNS}, {&info->secondaryDNS, frameSDNS},
    };
    for (const auto& field : fields) {
        // An address the device did not report leaves its entry blank, as cleared above.
        if (!field.first->isEmpty())
            field.second->setIP(IPCam_Utility_PC::octetsFromText(*field.first));
    }
    // Only cameras of the utility search take network settings.
    btnApply->setEnabled(info->searchType == 0);
}

void Camlinq::clickDHCP()
{
    setAddressEntriesEnabled(false);
}

void Camlinq::clickStaticIP()
{
    setAddressEntriesEnabled(true);
}

void Camlinq::clickApply()
{
    const bool dhcp = radioDHCP->isChecked();

    const int row = searchTable->currentRow();
    if (!isValidRow(row)) {
        uiSeams.information(tr("Setting"), tr("Select index fail !!"));
        return;
    }
    const QString mac = deviceList[row]->mac;
    if (mac.split(':').size() >= 7) {
        uiSeams.information(tr("Setting"), tr("macAddress fail !!"));
        return;
    }

    IPCam_Utility_PC::Settings form;
    form.dhcp = dhcp;
    form.ip = frameIPAddress->getIP();
    form.mask = frameMask->getIP();
    form.gateway = frameGateway->getIP();
    form.primaryDns = framePDNS->getIP();
    form.secondaryDns = frameSDNS->getIP();
    form.mac = mac;
    form.deviceName = EditDeviceName->text();
    // A name the user left as it is goes back as the bytes the camera sent.
    if (form.deviceName == deviceList[row]->name)
        form.deviceNameBytes = reportedNameBytes(*deviceList[row]);

    // A static address the camera could not use is not sent: say why instead.
    if (!dhcp) {
        const QStringList problems =
            AddressCheck::errors(dottedText(form.ip), dottedText(form.mask), dottedText(form.gateway));
        if (!problems.isEmpty()) {
            uiSeams.information(tr("Setting"),
                                tr("The settings were not sent:") + "\n" + problems.join("\n"));
            return;
        }
    }

    if (EditUserID->text().isEmpty()) {
        uiSeams.information(tr("UserID"), tr("Please input use ID."));
        return;
    }
    if (EditPassword->text().isEmpty()) {
        uiSeams.information(tr("UserID"), tr("Please input password."));
        return;
    }

    form.userId = EditUserID->text();
    form.password = EditPassword->text();
    // Cut or altered, they would be refused as "Unauthorized" for no reason
    // the user could see: nothing is sent, and the box says why.
    const QStringList textProblems = IPCam_Utility_PC::textProblems(form);
    if (!textProblems.isEmpty()) {
        uiSeams.information(tr("Setting"),
                            tr("The settings were not sent:") + "\n" + textProblems.join("\n"));
        return;
    }
    written = WrittenSettings{mac,
                              dhcp,
                              dottedText(form.ip),
                              dottedText(form.mask),
                              dottedText(form.gateway),
                              dottedText(form.primaryDns),
                              dottedText(form.secondaryDns)};
    // Sends at once; the flow's ticks drive the row's progress bar from here.
    IPCam_Utility_PC record = IPCam_Utility_PC::settingsWrite(form);
    writeAsked = SettingsWriteFlow::askedOf(form, record);
    settingsFlow->start(record);
    memset(&record, 0, sizeof record); // no copy of the password lingers here

    setCellText(row, statusColumn, tr("Setting and checking"));
    setAddressEntriesEnabled(true);
    progressValue = 0;

    searchTable->removeCellWidget(row, progressColumn);
    auto* bar = new QProgressBar;
    if (fusionStyle)
        bar->setStyle(fusionStyle);
    bar->setRange(0, 100);
    bar->setValue(0);
    searchTable->setCellWidget(row, progressColumn, bar);
    bar->show();

    settingRow = row;
    // Disabling Apply would hand the focus on to the DHCP button, where a
    // Space would switch the camera to DHCP: the table takes it instead.
    searchTable->setFocus(Qt::OtherFocusReason);
    btnApply->setEnabled(false);
    btnSearch->setEnabled(false);
}

void Camlinq::updateTPgbar(int value)
{
    if (!isValidRow(settingRow)) {
        // The row is gone: the change still ends with the window usable.
        settingsFlow->abort();
        progressValue = 0;
        btnApply->setEnabled(true);
        btnSearch->setEnabled(true);
        return;
    }
    // Taking over the flow's value marks the window as busy, as a search does.
    progressValue = value;
    // The cast gives null if the cell holds no bar; the change then goes on without showing its
    // progress.
    if (auto* bar = qobject_cast<QProgressBar*>(searchTable->cellWidget(settingRow, progressColumn)))
        bar->setValue(progressValue);
}

void Camlinq::settingRefused()
{
    written = WrittenSettings();
    setCellText(settingRow, statusColumn, tr("Unauthorized"));
    btnApply->setEnabled(true);
    btnSearch->setEnabled(true);
    progressValue = 0;
    searchTable->removeCellWidget(settingRow, progressColumn);
}

void Camlinq::settingWritten()
{
    // No refusal within the progress time: search again to show the new settings.
    searchTable->clearContents();
    searchAfterSetting = true;
    startSearch();
    // Beside the table's search, and in the same one, the flow checks that the
    // camera answers with what was asked, wherever it answers now.
    settingsFlow->startCheck(QString(), 100 / progressStep * tickMs / 1000.0, writeAsked);
}

void Camlinq::settingVerified(const searchInfoPtr& now, bool asAsked)
{
    if (asAsked)
        return;
    const QString mac = writeAsked.mac;
    uiSeams.information(tr("Setting"),
                        now ? tr("The camera %1 answers, but not with the requested settings.").arg(mac)
                            : tr("The camera %1 did not answer after the change.").arg(mac));
}

void Camlinq::utilitySettingFail(int failCase)
{
    // The flow keeps the fail case for its next tick; here it is only logged.
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "utility setting fail:%d", failCase);
}
