/*
 * Sets up the bridge and routes page requests. The constructor builds the request table over the
 * backend, the update flow and the page protocol; startServer() then opens the port and connects
 * new clients to servePage(). That gives each connection its own channel and published object,
 * whose requests go through the shared table with a reply bound to the page that asked. A failure
 * on the IPv4 address ends the start, while one on IPv6 is only logged.
 */
#include "webbridgecontroller.h"

#include "pagepowerrequests.h"

#include "log/camlinqlog.h"
#include "log/logtext.h"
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
    // The parameter hides the member and may be null, so this->backend is needed here and below.
    powerRequests = new PagePowerRequests(this->backend, this);
    webAnalytic = new WebAnalytic(this);
    // Built last: the context copies these pointers, and powerRequests and webAnalytic are null
    // until the lines above have run.
    requests = WebRequestTable::pageRequests({this->backend, this->update, powerRequests, webAnalytic, this});
}

void WebBridgeController::handlePageText(const QString& text)
{
    // The result of dispatch() is not used: a text that matches no row gets no answer.
    requests.dispatch(WebAnalytic::paseFromHtml(text),
                      [this](const QString& reply) { emit webAnalytic->sendText(reply); });
}

void WebBridgeController::logHolderProcesses(quint16 port, bool ipv6)
{
    const auto listeners = WebConnectionGate::loopbackListeners(port);
    if (!listeners)
        return;
    for (const SockDiag::Listener& listener : *listeners) {
        // For IPv4 an IPv6 wildcard listener counts as well, since such a socket can also take
        // connections to 127.0.0.1. For IPv6 only IPv6 listeners pass.
        if (listener.ipv6 != ipv6 && !(listener.any && listener.ipv6))
            continue;
        const QString process = WebConnectionGate::processOfSocket(listener.inode);
        if (!process.isEmpty())
            _CamlinqLog::log(LogSystem::CRITICAL, "The web bridge port %d on %s is held by process %s.",
                             int(port), ipv6 ? "::1" : "127.0.0.1", LogText::escaped(process).constData());
        // Only the first match is considered, even when its process could not be named.
        return;
    }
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
        logHolderProcesses(port, false);
        // The gate was built on the server, so it goes first. The members are not set yet, and
        // bridgeServer() and bridgeListener() keep returning null.
        delete gate;
        delete server;
        return false;
    }
    // A browser may try ::1 first for "localhost": whoever held it would get
    // the page's Host, Origin and first frame. Held by us, or said who has it.
    const quint16 boundPort = gate->serverPort();
    QString ipv6Error;
    // Not fatal: whichever branch logs it, the code goes on to set up the bridge and returns true.
    if (!gate->listenIpv6Loopback(boundPort, &ipv6Error)) {
        std::optional<SockDiag::Listener> holder;
        // If the listeners cannot be read, holder stays empty and the milder warning below is
        // logged. Otherwise the first IPv6 listener is taken.
        if (const auto listeners = WebConnectionGate::loopbackListeners(boundPort))
            for (const SockDiag::Listener& listener : *listeners)
                if (listener.ipv6 && !holder)
                    holder = listener;
        if (holder) {
            _CamlinqLog::log(LogSystem::CRITICAL, "Failed to open the web bridge on [::1]:%d: %s",
                             int(boundPort), LogText::escaped(ipv6Error).constData());
            _CamlinqLog::log(LogSystem::CRITICAL, "The web bridge port %d on ::1 is held by user %u%s.",
                             int(boundPort), holder->uid,
                             holder->uid == WebConnectionGate::ownUid() ? " (this user)" : " (another user)");
            logHolderProcesses(boundPort, true);
        } else {
            // No IPv6 loopback here (or nobody there): nobody else can take it either.
            _CamlinqLog::log(LogSystem::MAJOR_WARNING,
                             "The web bridge is not on [::1]:%d (%s); pages reach it on 127.0.0.1.",
                             int(boundPort), LogText::escaped(ipv6Error).constData());
        }
    }
    // Set only once the port is open, so a non-null server tells callers that the bridge is up.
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
            // A power request may be answered seconds later, when the page has gone and its Core
            // with it. The QPointer then reads null, where a plain pointer would dangle.
            const QPointer<Core> asker(from);
            requests.dispatch(request, [asker](const QString& reply) { replyTo(asker, reply); });
        },
        channel);
    // Registered before the channel is connected, so the object is there when the page first asks
    // what is published.
    channel->registerObject(WebBridgeConfig::publishedObjectName, page);
    channel->connectTo(transport);
}

void WebBridgeController::replyTo(const QPointer<Core>& page, const QString& text)
{
    // The signal of this one Core is emitted, which is what keeps the answer from the other pages.
    if (page)
        emit page->sendText(text);
}
