#include "webbridgecontroller.h"

#include "pagepowerrequests.h"

#include "log/camlinqlog.h"
#include "log/logtext.h"
#include "search/searchbackend.h"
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

#include <optional>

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

WebBridgeController::WebBridgeController(SearchBackend* backend, QObject* parent)
    : QObject(parent), backend(backend ? backend : new SearchManagerBackend(this))
{
    powerRequests = new PagePowerRequests(this->backend, this);
    webAnalytic = new WebAnalytic(this);
    connect(webAnalytic, &WebAnalytic::UpdateDeviceList, this, &WebBridgeController::updateDeviceList);
    connect(webAnalytic, &WebAnalytic::setDevicePowerStatus, this, &WebBridgeController::setPowerStatus);
    connect(webAnalytic, &WebAnalytic::checkViscaStatus, this, &WebBridgeController::checkViscaStatus);
}

bool WebBridgeController::startServer()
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
        return false;
    }
    webSocketServer = server;
    webGate = gate;
    clientWrapper = new WebSocketClientWrapper(
        webSocketServer, WebOriginPolicy(WebBridgeConfig::allowedOrigins()), this, webGate);
    connect(clientWrapper, &WebSocketClientWrapper::clientConnected, this, &WebBridgeController::servePage);
    return true;
}

void WebBridgeController::servePage(WebSocketTransport* transport)
{
    // Children of the transport: they go with the connection.
    auto* channel = new QWebChannel(transport);
    auto* page = new Core(webAnalytic, channel);
    channel->registerObject(WebBridgeConfig::publishedObjectName, page);
    // Connected before the channel: slots run in the order connected, so
    // this names the page before its request is carried out.
    connect(transport, &QWebChannelAbstractTransport::messageReceived, this,
            [this, page] { requestingPage = page; });
    channel->connectTo(transport);
    connect(transport, &QWebChannelAbstractTransport::messageReceived, this,
            [this] { requestingPage.clear(); });
}

void WebBridgeController::replyTo(const QPointer<Core>& page, bool fromPage, const QString& text)
{
    if (!fromPage)
        emit webAnalytic->sendText(text);
    else if (page)
        emit page->sendText(text);
}

void WebBridgeController::updateDeviceList()
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Update device list from web.");
    backend->setCurNetInterface();
    backend->startSearch(QString());
    QTimer::singleShot(webListDelayMs, Qt::PreciseTimer, this, &WebBridgeController::sendDeviceList);
}

void WebBridgeController::sendDeviceList()
{
    // The page's list stays apart from the window's: the table, its order, the
    // selection and a running settings change all index the window's own list.
    const searchInfoList list = backend->querySearchList();
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Send device list to web.(%d)", int(list.size()));
    webAnalytic->sendDeviceList(webRows(list));
}

void WebBridgeController::setPowerStatus(QString ip, QString mac, int status)
{
    // Outside values: bounded in the log as well as escaped.
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "set power status from web(ip=%s, mac=%s, status=%d)",
                     LogText::escaped(ip.left(64)).constData(), LogText::escaped(mac.left(64)).constData(),
                     status);
    // Each request is answered to the page that sent it, about its own camera.
    const QPointer<Core> page = requestingPage;
    const bool fromPage = !page.isNull();
    if (status == 0) {
        replyTo(page, fromPage, WebAnalytic::failCaseText(WebFailCase::NotSupportPowerOff));
        return;
    }
    powerRequests->request(ip, mac,
                           [this, page, fromPage](const QString& text) { replyTo(page, fromPage, text); });
}

void WebBridgeController::checkViscaStatus()
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Check visca status from web.");
    if (backend->checkViscaStatus() != 0)
        webAnalytic->sendFailCase(WebFailCase::UdpSocketBindFail);
    else
        webAnalytic->sendStatus(WebStatus::ViscaBindSuccess);
}
