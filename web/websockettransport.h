#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWebChannelAbstractTransport>

class QWebSocket;

// Carries web channel messages over one WebSocket, as compact JSON texts.
class WebSocketTransport : public QWebChannelAbstractTransport
{
    Q_OBJECT
public:
    // Larger texts are dropped: no request of the page comes near it.
    static constexpr int maxMessageBytes = 64 * 1024;
    // Replies a page has not read: a connection with more than this waiting
    // while its peer takes nothing for stallMs, or with more than
    // hardQueuedBytes at any time, is closed, so a page that asks and never
    // reads cannot make the program grow. A burst to a page that reads drains.
    static constexpr qint64 maxQueuedBytes = 16 * 1024 * 1024;
    static constexpr qint64 hardQueuedBytes = 64 * 1024 * 1024;
    static constexpr int stallMs = 2000;

    explicit WebSocketTransport(QWebSocket* socket);
    ~WebSocketTransport() override;

    void sendMessage(const QJsonObject& message) override;

private slots:
    void textMessageReceived(const QString& message);

private:
    void checkQueue();
    void closeUnread(qint64 queued);

    QWebSocket* socket;
    bool closing = false;
    QElapsedTimer sinceProgress; // since the peer last took bytes
    QTimer stallCheck;
};
