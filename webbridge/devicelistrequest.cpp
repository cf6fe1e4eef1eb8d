#include "devicelistrequest.h"

#include "log/camlinqlog.h"
#include "search/searchbackend.h"
#include "search/searchsession.h"
#include "web/webanalytic.h"
#include "web/webcodes.h"

namespace
{
const int webListDelayMs = 6000;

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
    webAnalytic->sendDeviceList(webRows(list));
}
