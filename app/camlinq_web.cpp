// The window's side of the local web bridge: the server it starts and the
// slots that carry out the web page's requests.
#include "camlinq.h"

#include "log/camlinqlog.h"
#include "log/logtext.h"
#include "searchseam.h"
#include "uiseams.h"

#include "search/searchmanager.h"
#include "search/viscastatus.h"
#include "web/core.h"
#include "web/webanalytic.h"
#include "web/webbridgeconfig.h"
#include "web/webcodes.h"
#include "web/webconnectiongate.h"
#include "web/weboriginpolicy.h"
#include "web/websocketclientwrapper.h"
#include "web/websockettransport.h"

#include <QHostAddress>
#include <QTimer>
#include <QWebChannel>
#include <QWebSocketServer>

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

void Camlinq::startWebSocketServer()
{
    // The gate listens and hands the WebSocket server only this user's
    // connections; the server itself never listens.
    auto* server = new QWebSocketServer(WebBridgeConfig::serverName, QWebSocketServer::NonSecureMode, this);
    auto* gate = new WebConnectionGate(server, this);
    const quint16 port = WebBridgeConfig::port();
    if (!gate->listen(QHostAddress::LocalHost, port)) {
        // Another copy (or another user's program) holds the port: run on without the bridge.
        qCritical("Failed to open web socket server.");
        _CamlinqLog::log(LogSystem::CRITICAL, "Failed to open web socket server.");
        // A page cannot tell which program answers on the port: say who holds it.
        if (const std::optional<quint32> holder = WebConnectionGate::portHolderUid(port))
            _CamlinqLog::log(LogSystem::CRITICAL, "The web bridge port %d is held by user %u%s.", int(port),
                             *holder,
                             *holder == WebConnectionGate::ownUid() ? " (this user)" : " (another user)");
        else
            _CamlinqLog::log(LogSystem::CRITICAL,
                             "The web bridge port %d is held by a program of unknown user.", int(port));
        delete gate;
        delete server;
        return;
    }
    webSocketServer = server;
    webGate = gate;
    clientWrapper = new WebSocketClientWrapper(
        webSocketServer, WebOriginPolicy(WebBridgeConfig::allowedOrigins()), this, webGate);
    webChannel = new QWebChannel(this);
    connect(clientWrapper, &WebSocketClientWrapper::clientConnected, webChannel, &QWebChannel::connectTo);
    core = new Core(webAnalytic, this);
    webChannel->registerObject(WebBridgeConfig::publishedObjectName, core);
}

void Camlinq::UpdateDeviceListFromWeb()
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Update device list from web.");
    searchManager->setCurNetInterface();
    SearchSeam::startSearch(searchManager, QString());
    QTimer::singleShot(webListDelayMs, Qt::PreciseTimer, this, &Camlinq::sendDeviceListToWeb);
}

void Camlinq::sendDeviceListToWeb()
{
    // The page's list stays apart from the window's: the table, its order, the
    // selection and a running settings change all index the window's own list.
    const searchInfoList list = SearchSeam::querySearchList(searchManager);
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Send device list to web.(%d)", int(list.size()));
    webAnalytic->sendDeviceList(webRows(list));
}

void Camlinq::setPowerStatusFromWeb(QString ip, QString mac, int status)
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "set power status from web(ip=%s, mac=%s, status=%d)",
                     LogText::escaped(ip).constData(), LogText::escaped(mac).constData(), status);
    if (status == 0) {
        webAnalytic->sendFailCase(WebFailCase::NotSupportPowerOff);
        return;
    }
    if (SearchSeam::setWakeOnLen(searchManager, ip, mac) != 0)
        webAnalytic->sendFailCase(WebFailCase::UdpSocketBindFail);
}

void Camlinq::checkViscaStatusFromWeb()
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Check visca status from web.");
    if (SearchSeam::checkViscaStatus(searchManager) != 0)
        webAnalytic->sendFailCase(WebFailCase::UdpSocketBindFail);
    else
        webAnalytic->sendStatus(WebStatus::ViscaBindSuccess);
}

void Camlinq::receiveViscaState(int status)
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Camlinq receive visca stats:%d", status);
    if (status == ViscaStatus::CommandCompleted)
        webAnalytic->sendStatus(WebStatus::ViscaSendCmdCompleted);
    else if (status == ViscaStatus::AlreadyOn)
        webAnalytic->sendFailCase(WebFailCase::WolPowerAlreadyOn);
}
