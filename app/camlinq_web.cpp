// The window's side of the local web bridge: the server it starts and the
// slots that carry out the web page's requests.
#include "camlinq.h"

#include "log/camlinqlog.h"
#include "searchseam.h"
#include "uiseams.h"

#include "search/searchmanager.h"
#include "web/core.h"
#include "web/webanalytic.h"
#include "web/webbridgeconfig.h"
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
    auto* server = new QWebSocketServer(WebBridgeConfig::serverName, QWebSocketServer::NonSecureMode, this);
    if (!server->listen(QHostAddress::LocalHost, WebBridgeConfig::port())) {
        // Another copy (or another user's) holds the port: run on without the bridge.
        qCritical("Failed to open web socket server.");
        _CamlinqLog::log(LogSystem::CRITICAL, "Failed to open web socket server.");
        delete server;
        return;
    }
    webSocketServer = server;
    clientWrapper =
        new WebSocketClientWrapper(webSocketServer, WebOriginPolicy(WebBridgeConfig::allowedOrigins()), this);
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
                     ip.toLatin1().constData(), mac.toLatin1().constData(), status);
    if (status == 0) {
        webAnalytic->sendFailCase(2);
        return;
    }
    if (SearchSeam::setWakeOnLen(searchManager, ip, mac) != 0)
        webAnalytic->sendFailCase(1);
}

void Camlinq::checkViscaStatusFromWeb()
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Check visca status from web.");
    if (SearchSeam::checkViscaStatus(searchManager) != 0)
        webAnalytic->sendFailCase(1);
    else
        webAnalytic->sendStatus(4);
}

void Camlinq::receiveViscaState(int status)
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Camlinq receive visca stats:%d", status);
    if (status == 5)
        webAnalytic->sendStatus(5);
    else if (status == 0)
        webAnalytic->sendFailCase(3);
}
