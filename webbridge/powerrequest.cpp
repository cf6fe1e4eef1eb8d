/*
 * Reads the address, MAC and status from a page's request and passes a power-on to the shared
 * scheduler. Switching off is answered here and never reaches it.
 */
#include "powerrequest.h"

#include "pagepowerrequests.h"

#include "log/camlinqlog.h"
#include "log/logtext.h"
#include "web/webanalytic.h"
#include "web/webcodes.h"

PowerRequest::PowerRequest(PagePowerRequests* requests, WebAnalytic* page, QObject* parent)
    : PageRequest(page, parent), powerRequests(requests)
{
}

void PowerRequest::handle(const WebRequest& request, const Reply& reply)
{
    const QString ip = WebAnalytic::textParam(request.params, "Ip");
    const QString mac = WebAnalytic::textParam(request.params, "Mac");
    const int status = WebAnalytic::numberParam(request.params, "Status");
    // Outside values: bounded in the log as well as escaped.
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "set power status from web(ip=%s, mac=%s, status=%d)",
                     LogText::escaped(ip.left(64)).constData(), LogText::escaped(mac.left(64)).constData(),
                     status);
    // Only 0 means off; another number is taken as a request to power on.
    if (status == 0) {
        reply(WebAnalytic::failCaseText(WebFailCase::NotSupportPowerOff));
        return;
    }
    // The reply goes along because the outcome comes later, from the flow; a refusal for lack of
    // room is answered within this call.
    powerRequests->request(ip, mac, reply);
}
