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
    void deliver(const QString& text);
    void checkQueue();
    void closeUnread(qint64 queued);

    QWebSocket* socket;
    int writing = 0; // messages being written aside, not sent yet
    bool closing = false;
    QElapsedTimer sinceProgress; // since the peer last took bytes
    QTimer stallCheck;
};
