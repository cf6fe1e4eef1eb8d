#include "webbridgecontroller.h"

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
    webAnalytic = new WebAnalytic(this);
    requests = WebRequestTable::pageRequests({this->backend, this->update, webAnalytic, this});
}

void WebBridgeController::handlePageText(const QString& text)
{
    requests.dispatch(WebAnalytic::paseFromHtml(text));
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
    webChannel = new QWebChannel(this);
    connect(clientWrapper, &WebSocketClientWrapper::clientConnected, webChannel, &QWebChannel::connectTo);
    core = new Core(
        webAnalytic, [this](const WebRequest& request) { requests.dispatch(request); }, this);
    webChannel->registerObject(WebBridgeConfig::publishedObjectName, core);
    return true;
}
