/*
 * Answers a page's status question by asking the backend and sending one of two codes through
 * webAnalytic, not through the request's reply.
 */
#include "viscastatusrequest.h"

#include "log/camlinqlog.h"
#include "search/searchbackend.h"
#include "web/webanalytic.h"
#include "web/webcodes.h"

ViscaStatusRequest::ViscaStatusRequest(SearchBackend* backend, WebAnalytic* page, QObject* parent)
    : PageRequest(page, parent), backend(backend)
{
}

void ViscaStatusRequest::handle(const WebRequest&, const Reply&)
{
    checkViscaStatus();
}

void ViscaStatusRequest::checkViscaStatus()
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Check visca status from web.");
    // Zero means success; another result is reported as a failed bind.
    if (backend->checkViscaStatus() != 0)
        webAnalytic->sendFailCase(WebFailCase::UdpSocketBindFail);
    else
        webAnalytic->sendStatus(WebStatus::ViscaBindSuccess);
}
