#include "websockettransport.h"

#include "log/asidework.h"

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
    socket->deleteLater();
}

int WebSocketTransport::BigMessages::depth = 0;

void WebSocketTransport::sendMessage(const QJsonObject& message)
{
    if (BigMessages::depth == 0 && writing == 0) {
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
        return;
    }
    // One writer for every transport, one message at a time: each page gets
    // its messages in the order they were sent.
    static AsideWork writer;
    ++writing;
    writer.run<QString>(
        this, [message] { return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)); },
        [this](QString text) {
            --writing;
            socket->sendTextMessage(text);
        });
}

void WebSocketTransport::textMessageReceived(const QString& message)
{
    const QByteArray bytes = message.toUtf8();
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
