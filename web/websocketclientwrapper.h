#pragma once

#include "weboriginpolicy.h"

#include <QObject>
#include <QSet>

class QWebSocketCorsAuthenticator;
class QWebSocketServer;
class WebConnectionGate;
class WebSocketTransport;

// Turns each accepted connection of the server into a transport for the web
// channel. Handshakes the policy refuses never get one.
class WebSocketClientWrapper : public QObject
{
    Q_OBJECT
public:
    // `gate`, when the server does not listen itself, accepts the connections.
    WebSocketClientWrapper(QWebSocketServer* server, const WebOriginPolicy& policy, QObject* parent = nullptr,
                           WebConnectionGate* gate = nullptr);

signals:
    void clientConnected(WebSocketTransport* client);

private slots:
    void handleNewConnection();
    void authenticateOrigin(QWebSocketCorsAuthenticator* authenticator);

private:
    // `host` is null when the origin was refused.
    void logRefusal(const QString& origin, const QByteArray* host);

    QWebSocketServer* server; // not owned
    WebConnectionGate* gate;  // not owned
    WebOriginPolicy policy;
    QSet<QString> refusalsLogged;
};
