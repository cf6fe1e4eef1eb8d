#include "devicelistrequest.h"

#include "log/asidework.h"
#include "log/camlinqlog.h"
#include "search/searchbackend.h"
#include "search/searchsession.h"
#include "web/webanalytic.h"
#include "web/webcodes.h"

namespace
{
const int webListDelayMs = 6000;
// Lists up to this many devices are written at once, bigger ones aside.
const int wholeListRows = 1000;

QList<WebDeviceRow> webRows(const searchInfoList& list)
{
    QList<WebDeviceRow> rows;
    for (const searchInfoPtr& info : list) {
        WebDeviceRow row;
        row.searchType = info->searchType;
        row.name = info->name;
        row.model = info->model;
        row.serialNo = info->serialNo;
        row.ip = info->ip;
        row.mac = info->mac;
        row.fwVersion = info->fwVersion;
        rows.append(row);
    }
    return rows;
}
} // namespace

DeviceListRequest::DeviceListRequest(SearchBackend* backend, WebAnalytic* page, QObject* parent)
    : PageRequest(page, parent), backend(backend)
{
}

DeviceListRequest::~DeviceListRequest() = default;

void DeviceListRequest::handle(const WebRequest&, const Reply&)
{
    updateDeviceList();
}

void DeviceListRequest::updateDeviceList()
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Update device list from web.");
    if (pageList) // every page hears the one answer
        return;
    backend->setCurNetInterface();
    SearchAsk ask;
    // The kinds of a search that runs, so the page joins it; else the program's.
    ask.searchType = backend->sessions()->runningSearchType();
    if (ask.searchType == 0)
        ask.searchType = backend->searchType();
    ask.durationMs = webListDelayMs;
    pageList = backend->sessions()->join(ask);
    connect(pageList, &SearchSubscription::finished, this, &DeviceListRequest::sendDeviceList);
    connect(pageList, &SearchSubscription::failed, this,
            [this](const QString&) { webAnalytic->sendFailCase(WebFailCase::UdpSocketBindFail); });
}

void DeviceListRequest::sendDeviceList(const searchInfoList& list)
{
    // The page's list stays apart from the window's: the table, its order, the
    // selection and a running settings change all index the window's own list.
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Send device list to web.(%d)", int(list.size()));
    if (list.size() <= wholeListRows) {
        webAnalytic->sendDeviceList(webRows(list));
        return;
    }
    // Writing out thousands of devices would hold the GUI thread up: the
    // text is written on a thread of its own and sent when it is ready.
    if (!aside)
        aside = std::make_unique<AsideWork>();
    aside->run<QString>(
        this, [list] { return WebAnalytic::deviceListText(webRows(list)); },
        [this](QString text) { webAnalytic->sendDeviceListText(text); });
}
