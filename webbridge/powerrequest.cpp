#include "powerrequest.h"

#include "log/camlinqlog.h"
#include "log/logtext.h"
#include "search/poweronflow.h"
#include "search/viscastatus.h"
#include "web/webanalytic.h"
#include "web/webcodes.h"

PowerRequest::PowerRequest(SearchBackend* backend, WebAnalytic* page, QObject* parent)
    : PageRequest(page, parent), backend(backend)
{
    powerFlow = new PowerOnFlow(this->backend, this);
    connect(powerFlow, &PowerOnFlow::viscaStatus, this, &PowerRequest::receiveViscaState);
}

void PowerRequest::handle(const WebRequest& request)
{
    setPowerStatus(WebAnalytic::textParam(request.params, "Ip"),
                   WebAnalytic::textParam(request.params, "Mac"),
                   WebAnalytic::numberParam(request.params, "Status"));
}

void PowerRequest::setPowerStatus(QString ip, QString mac, int status)
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "set power status from web(ip=%s, mac=%s, status=%d)",
                     LogText::escaped(ip).constData(), LogText::escaped(mac).constData(), status);
    if (status == 0) {
        webAnalytic->sendFailCase(WebFailCase::NotSupportPowerOff);
        return;
    }
    // The answers reach the page as they come (receiveViscaState), whichever request they belong to.
    if (!powerFlow->start(ip, mac))
        webAnalytic->sendFailCase(WebFailCase::UdpSocketBindFail);
}

void PowerRequest::receiveViscaState(int status)
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Camlinq receive visca stats:%d", status);
    if (status == ViscaStatus::CommandCompleted)
        webAnalytic->sendStatus(WebStatus::ViscaSendCmdCompleted);
    else if (status == ViscaStatus::AlreadyOn)
        webAnalytic->sendFailCase(WebFailCase::WolPowerAlreadyOn);
}
