#pragma once

#include "pagerequest.h"

class SearchBackend;

// "Status" (a "Message"): whether the VISCA client's socket is up.
class ViscaStatusRequest : public PageRequest
{
    Q_OBJECT
public:
    // `backend` (not owned) outlives the handler.
    ViscaStatusRequest(SearchBackend* backend, WebAnalytic* page, QObject* parent);

    void handle(const WebRequest& request, const Reply& reply) override;

private:
    void checkViscaStatus();

    SearchBackend* backend;
};
