#pragma once

#include "pagerequest.h"

class PagePowerRequests;

// "SetPower": powers a camera on (switching off is refused). Each request
// runs to its own outcome for its own camera, answered to the page that asked.
class PowerRequest : public PageRequest
{
    Q_OBJECT
public:
    // `requests` (not owned) outlives the handler.
    PowerRequest(PagePowerRequests* requests, WebAnalytic* page, QObject* parent);

    void handle(const WebRequest& request, const Reply& reply) override;

private:
    PagePowerRequests* powerRequests;
};
