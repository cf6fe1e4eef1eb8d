#pragma once

#include "pagerequest.h"

class SearchBackend;

// "UpdateDeviceList": a search on every discoverer, the list 6 s later. The
// page's list stays apart from the window's.
class DeviceListRequest : public PageRequest
{
    Q_OBJECT
public:
    // `backend` (not owned) outlives the handler.
    DeviceListRequest(SearchBackend* backend, WebAnalytic* page, QObject* parent);

    void handle(const WebRequest& request, const Reply& reply) override;

private slots:
    void updateDeviceList();
    void sendDeviceList();

private:
    SearchBackend* backend;
};
