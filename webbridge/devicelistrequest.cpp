#include "devicelistrequest.h"

#include "log/camlinqlog.h"
#include "search/searchbackend.h"
#include "web/webanalytic.h"

#include <QTimer>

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
    backend->setCurNetInterface();
    backend->startSearch(QString());
    QTimer::singleShot(webListDelayMs, Qt::PreciseTimer, this, &DeviceListRequest::sendDeviceList);
}

void DeviceListRequest::sendDeviceList()
{
    // The page's list stays apart from the window's: the table, its order, the
    // selection and a running settings change all index the window's own list.
    const searchInfoList list = backend->querySearchList();
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Send device list to web.(%d)", int(list.size()));
    webAnalytic->sendDeviceList(webRows(list));
}
