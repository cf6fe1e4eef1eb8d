#pragma once

#include "pagerequest.h"

#include "search/searchinfo.h"

#include <QPointer>

#include <memory>

class AsideWork;

class SearchBackend;
class SearchSubscription;

// "UpdateDeviceList": a search on every discoverer, the list 6 s later. The
// page's list stays apart from the window's.
class DeviceListRequest : public PageRequest
{
    Q_OBJECT
public:
    // `backend` (not owned) outlives the handler.
    DeviceListRequest(SearchBackend* backend, WebAnalytic* page, QObject* parent);
    ~DeviceListRequest() override;

    void handle(const WebRequest& request, const Reply& reply) override;

private slots:
    void updateDeviceList();
    void sendDeviceList(const searchInfoList& list);

private:
    SearchBackend* backend;
    // The page's list on its way: a request while it runs joins it, so a
    // page that asks without end costs one search and one answer at a time.
    QPointer<SearchSubscription> pageList;
    // Writes a big list off the GUI thread; made for the first one.
    std::unique_ptr<AsideWork> aside;
};
