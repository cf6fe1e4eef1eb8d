#pragma once

#include <QWebChannelAbstractTransport>

class QWebSocket;

// Carries web channel messages over one WebSocket, as compact JSON texts.
class WebSocketTransport : public QWebChannelAbstractTransport
{
    Q_OBJECT
public:
    // Larger texts are dropped: no request of the page comes near it.
    static constexpr int maxMessageBytes = 64 * 1024;

    explicit WebSocketTransport(QWebSocket* socket);
    ~WebSocketTransport() override;

    void sendMessage(const QJsonObject& message) override;

private slots:
    void textMessageReceived(const QString& message);

private:
    QWebSocket* socket;
};
