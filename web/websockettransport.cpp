/*
 * Passes JSON objects between the web channel and one WebSocket, checking each incoming text
 * before emitting it as messageReceived. The two objects share one lifetime: the transport is the
 * socket's child, a disconnect deletes the transport, and its destructor schedules the socket's
 * deletion.
 */
#include "websockettransport.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

WebSocketTransport::WebSocketTransport(QWebSocket* s) : QWebChannelAbstractTransport(s), socket(s)
{
    connect(socket, &QWebSocket::textMessageReceived, this, &WebSocketTransport::textMessageReceived);
    connect(socket, &QWebSocket::disconnected, this, &WebSocketTransport::deleteLater);
}

WebSocketTransport::~WebSocketTransport()
{
    // A direct delete would destroy the socket twice when the socket itself is deleting this
    // child.
    socket->deleteLater();
}

void WebSocketTransport::sendMessage(const QJsonObject& message)
{
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void WebSocketTransport::textMessageReceived(const QString& message)
{
    const QByteArray bytes = message.toUtf8();
    // The limit counts UTF-8 bytes, not characters: 30000 characters of three bytes each make
    // 90000 and are dropped.
    if (bytes.size() > maxMessageBytes) {
        qWarning() << "Dropped a web channel message of" << bytes.size() << "bytes, more than"
                   << maxMessageBytes;
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error) {
        qWarning() << "Failed to parse text message as JSON object:" << message
                   << "Error is:" << error.errorString();
        return;
    }
    if (!document.isObject()) {
        qWarning() << "Received JSON message that is not an object: " << message;
        return;
    }
    emit messageReceived(document.object(), this);
}
