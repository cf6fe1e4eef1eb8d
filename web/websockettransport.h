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

    // While one lives (on the GUI thread), the messages sent are big (a list
    // of thousands of devices): they are written out on a thread of their
    // own and sent in order when written, as are the ones after them until
    // those have gone.
    class BigMessages
    {
    public:
        BigMessages() { ++depth; }
        ~BigMessages() { --depth; }
        BigMessages(const BigMessages&) = delete;
        BigMessages& operator=(const BigMessages&) = delete;

    private:
        friend class WebSocketTransport;
        static int depth;
    };

private slots:
    void textMessageReceived(const QString& message);

private:
    QWebSocket* socket;
    int writing = 0; // messages being written aside, not sent yet
};
