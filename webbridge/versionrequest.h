#pragma once

#include "pagerequest.h"

#include "update/updateflow.h"

// "CheckVersion": the page's requester on the update flow. The page hears
// whether a newer release exists, or why that could not be told; it never
// downloads anything and no box is shown for it.
class VersionRequest : public PageRequest
{
    Q_OBJECT
public:
    // `update` (not owned) outlives the handler.
    VersionRequest(UpdateFlow* update, WebAnalytic* page, QObject* parent);

    void handle(const WebRequest& request, const Reply& reply) override;

private:
    void checked(UpdateFlow::Requesters who, const UpdateFlow::Answer& answer);
    void checkFailed(UpdateFlow::Requesters who, int reason);
    void downloadFailed(UpdateFlow::Requesters told, int reason);

    UpdateFlow* update;
};
