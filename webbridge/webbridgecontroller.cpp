#include "webbridgecontroller.h"

#include "pagepowerrequests.h"

#include "log/camlinqlog.h"
#include "search/searchbackend.h"
#include "update/updateflow.h"
#include "web/core.h"
#include "web/webanalytic.h"
#include "web/webbridgeconfig.h"
#include "web/webconnectiongate.h"
#include "web/weboriginpolicy.h"
#include "web/websocketclientwrapper.h"
#include "web/websockettransport.h"

#include <QHostAddress>
#include <QWebChannel>
#include <QWebSocketServer>

#include <optional>

WebBridgeController::WebBridgeController(SearchBackend* backend, UpdateFlow* update, QObject* parent)
    : QObject(parent), backend(backend ? backend : new SearchManagerBackend(this)),
      update(update ? update : new UpdateFlow(this))
{
    powerRequests = new PagePowerRequests(this->backend, this);
    webAnalytic = new WebAnalytic(this);
    requests = WebRequestTable::pageRequests({this->backend, this->update, powerRequests, webAnalytic, this});
}

void WebBridgeController::handlePageText(const QString& text)
{
    requests.dispatch(WebAnalytic::paseFromHtml(text),
                      [this](const QString& reply) { emit webAnalytic->sendText(reply); });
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
    auto* page = new Core(
        webAnalytic,
        [this](const WebRequest& request, Core* from) {
            const QPointer<Core> asker(from);
            requests.dispatch(request, [asker](const QString& reply) { replyTo(asker, reply); });
        },
        channel);
    channel->registerObject(WebBridgeConfig::publishedObjectName, page);
    channel->connectTo(transport);
}

void WebBridgeController::replyTo(const QPointer<Core>& page, const QString& text)
{
    if (page)
        emit page->sendText(text);
}
