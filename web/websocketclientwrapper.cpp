#include "websocketclientwrapper.h"

#include "log/camlinqlog.h"
#include "websockettransport.h"

#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace
{
// A page retrying in a loop must not fill the log.
const int maxRefusalsLogged = 256;
const int maxLoggedLength = 200;
} // namespace

WebSocketClientWrapper::WebSocketClientWrapper(QWebSocketServer* s, const WebOriginPolicy& p, QObject* parent)
    : QObject(parent), server(s), policy(p)
{
    policy.setPort(server->serverPort());
    // Replies answer requests: send them at once, not after the page's delayed
    // acknowledgement (Nagle holds a reply's last segment up to 40 ms for it).
    // QWebSocket keeps its TCP socket to itself; Linux hands the listener's
    // TCP_NODELAY down to every connection it accepts.
    const int noDelay = 1;
    const qintptr listener = server->nativeDescriptor();
    if (listener >= 0 && setsockopt(int(listener), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay) != 0)
        _CamlinqLog::log(LogSystem::MAJOR_WARNING, "Web replies may be delayed: TCP_NODELAY not set (%s).",
                         strerror(errno));
    for (const QString& entry : policy.ignoredEntries())
        _CamlinqLog::log(LogSystem::MAJOR_WARNING, "Ignored allowed web origin \"%s\": not an origin.",
                         entry.left(maxLoggedLength).toUtf8().constData());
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
    while (QWebSocket* socket = server->nextPendingConnection()) {
        // The server hands sockets out without a parent.
        socket->setParent(server);
        const QByteArray host = socket->request().rawHeader("Host");
        if (!policy.allowsHost(host)) {
            logRefusal(socket->origin(), &host);
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, "Host not allowed");
            socket->deleteLater();
            continue;
        }
        emit clientConnected(new WebSocketTransport(socket));
    }
}

void WebSocketClientWrapper::logRefusal(const QString& origin, const QByteArray* host)
{
    const QString key = origin + '\n' + (host ? QString::fromLatin1(*host) : QString());
    if (refusalsLogged.contains(key) || refusalsLogged.size() > maxRefusalsLogged)
        return;
    refusalsLogged.insert(key);
    const QByteArray shownOrigin =
        (origin.isEmpty() ? QString("(none)") : origin).left(maxLoggedLength).toUtf8();
    if (!host) {
        _CamlinqLog::log(LogSystem::MAJOR_WARNING, "Refused a web page connection from origin %s.",
                         shownOrigin.constData());
    } else {
        _CamlinqLog::log(LogSystem::MAJOR_WARNING,
                         "Refused a web page connection from origin %s for host %s.", shownOrigin.constData(),
                         host->left(maxLoggedLength).constData());
    }
    if (refusalsLogged.size() > maxRefusalsLogged)
        _CamlinqLog::log(LogSystem::MAJOR_WARNING, "Further refused web page connections are not logged.");
}
