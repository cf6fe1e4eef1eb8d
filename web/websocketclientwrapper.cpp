/*
 * Applies the origin policy during each WebSocket handshake and the host policy to each finished
 * connection, then emits clientConnected with a transport for those that pass both. The gate, if
 * there is one, is told of each finished handshake so that its timeout spares the socket. Both
 * kinds of refusal end in logRefusal, whose set of seen pairs keeps repeats out of the log and
 * bounds its length.
 */
#include "websocketclientwrapper.h"

#include "log/camlinqlog.h"
#include "log/logtext.h"
#include "webconnectiongate.h"
#include "websockettransport.h"

#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

namespace
{
// A page retrying in a loop must not fill the log.
const int maxRefusalsLogged = 256;
const int maxLoggedLength = 200;
} // namespace

WebSocketClientWrapper::WebSocketClientWrapper(QWebSocketServer* s, const WebOriginPolicy& p, QObject* parent,
                                               WebConnectionGate* g)
    : QObject(parent), server(s), gate(g), policy(p)
{
    // The gate or server must already be listening: the policy copy needs the port really bound,
    // which differs from the configured one when that is 0. With a gate the server has no port of
    // its own to ask.
    policy.setPort(gate ? gate->serverPort() : server->serverPort());
    for (const QString& entry : policy.ignoredEntries())
        _CamlinqLog::log(LogSystem::MAJOR_WARNING, "Ignored allowed web origin \"%s\": not an origin.",
                         LogText::escaped(entry.left(maxLoggedLength)).constData());
    // Answered during the handshake, before the server accepts the connection.
    connect(server, &QWebSocketServer::originAuthenticationRequired, this,
            &WebSocketClientWrapper::authenticateOrigin, Qt::DirectConnection);
    connect(server, &QWebSocketServer::newConnection, this, &WebSocketClientWrapper::handleNewConnection);
}

void WebSocketClientWrapper::authenticateOrigin(QWebSocketCorsAuthenticator* authenticator)
{
    const bool allowed = policy.allowsOrigin(authenticator->origin());
    authenticator->setAllowed(allowed);
    if (!allowed)
        logRefusal(authenticator->origin(), nullptr);
}

void WebSocketClientWrapper::handleNewConnection()
{
    // Several sockets may be waiting for one signal, so the queue is drained until it returns
    // null.
    while (QWebSocket* socket = server->nextPendingConnection()) {
        // The server hands sockets out without a parent.
        socket->setParent(server);
        // The gate is told even if the Host check below refuses the socket, since the handshake is
        // complete either way.
        if (gate)
            gate->upgraded(socket->peerAddress(), socket->peerPort());
        // Qt assembles a whole message before it is handed over: nothing
        // larger than the transport takes is ever buffered, and a sender of
        // more is closed with 1009 (too much data).
        socket->setMaxAllowedIncomingFrameSize(WebSocketTransport::maxMessageBytes);
        socket->setMaxAllowedIncomingMessageSize(WebSocketTransport::maxMessageBytes);
        const QByteArray host = socket->request().rawHeader("Host");
        if (!policy.allowsHost(host)) {
            logRefusal(socket->origin(), &host);
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, "Host not allowed");
            // No transport takes charge of a refused socket, so it is disposed of here;
            // deleteLater leaves it alive until control is back in the event loop.
            socket->deleteLater();
            continue;
        }
        emit clientConnected(new WebSocketTransport(socket));
    }
}

void WebSocketClientWrapper::logRefusal(const QString& origin, const QByteArray* host)
{
    // The key holds the full texts, not the shortened ones that are logged, and the newline keeps
    // origin and host apart.
    const QString key = origin + '\n' + (host ? QString::fromLatin1(*host) : QString());
    // The test is "greater than", so the set grows to 257 entries: the 257th refusal is still
    // logged, followed by the closing notice below, and after that nothing more is.
    if (refusalsLogged.contains(key) || refusalsLogged.size() > maxRefusalsLogged)
        return;
    refusalsLogged.insert(key);
    const QByteArray shownOrigin =
        LogText::escaped((origin.isEmpty() ? QString("(none)") : origin).left(maxLoggedLength));
    if (!host) {
        _CamlinqLog::log(LogSystem::MAJOR_WARNING, "Refused a web page connection from origin %s.",
                         shownOrigin.constData());
    } else {
        _CamlinqLog::log(LogSystem::MAJOR_WARNING,
                         "Refused a web page connection from origin %s for host %s.", shownOrigin.constData(),
                         LogText::escapedBytes(host->left(maxLoggedLength)).constData());
    }
    if (refusalsLogged.size() > maxRefusalsLogged)
        _CamlinqLog::log(LogSystem::MAJOR_WARNING, "Further refused web page connections are not logged.");
}
