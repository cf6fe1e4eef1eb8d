/*
 * Moves web channel messages both ways over one socket. Outgoing objects become compact JSON, on
 * the spot or through a writer shared by the transports, and then pass through deliver(), which
 * watches how much the peer leaves unread. Incoming texts are checked for size and shape before
 * the channel hears of them. Once the closing flag is set nothing more is sent, and the socket's
 * disconnect ends the transport.
 */
#include "websockettransport.h"

#include "log/asidework.h"
#include "log/camlinqlog.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

WebSocketTransport::WebSocketTransport(QWebSocket* s) : QWebChannelAbstractTransport(s), socket(s)
{
    connect(socket, &QWebSocket::textMessageReceived, this, &WebSocketTransport::textMessageReceived);
    connect(socket, &QWebSocket::disconnected, this, &WebSocketTransport::deleteLater);
    // Started here because checkQueue() may read it before the first bytesWritten, and elapsed()
    // is undefined on a timer never started.
    sinceProgress.start();
    connect(socket, &QWebSocket::bytesWritten, this, [this] { sinceProgress.restart(); });
    stallCheck.setSingleShot(true);
    connect(&stallCheck, &QTimer::timeout, this, &WebSocketTransport::checkQueue);
}

WebSocketTransport::~WebSocketTransport()
{
    socket->deleteLater();
}

int WebSocketTransport::BigMessages::depth = 0;

void WebSocketTransport::sendMessage(const QJsonObject& message)
{
    if (closing)
        return;
    // A small message also goes to the writer while writing is above 0: sent directly, it would
    // overtake a big one not yet back.
    if (BigMessages::depth == 0 && writing == 0) {
        deliver(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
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
            deliver(text);
        });
}

void WebSocketTransport::deliver(const QString& text)
{
    // Written aside, a message may come back after the connection was closed as unread.
    if (closing)
        return;
    socket->sendTextMessage(text);
    const qint64 queued = socket->bytesToWrite();
    // With 20 MiB waiting a check is set for 2000 ms later; with 65 MiB the connection closes at
    // once. A pending check is not restarted, or steady sending would keep putting it off.
    if (queued > hardQueuedBytes)
        closeUnread(queued);
    else if (queued > maxQueuedBytes && !stallCheck.isActive())
        stallCheck.start(stallMs);
}

void WebSocketTransport::checkQueue()
{
    const qint64 queued = socket->bytesToWrite();
    if (closing || queued <= maxQueuedBytes)
        return;
    // If the peer last took bytes 500 ms ago, the next check comes in 1500 ms.
    if (sinceProgress.elapsed() >= stallMs)
        closeUnread(queued);
    else
        stallCheck.start(int(stallMs - sinceProgress.elapsed()));
}

void WebSocketTransport::closeUnread(qint64 queued)
{
    // Set before abort(), so a send made while the socket goes down is dropped.
    closing = true;
    _CamlinqLog::log(LogSystem::MAJOR_WARNING,
                     "Closed a web page connection that does not read its answers (%lld bytes waiting).",
                     static_cast<long long>(queued));
    // What is queued goes with it: a close frame would only queue behind it.
    socket->abort();
}

void WebSocketTransport::textMessageReceived(const QString& message)
{
    // The limit counts UTF-8 bytes, not characters: 40000 two-byte characters make 80000 bytes and
    // are dropped.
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
