#pragma once

// A minimal web channel client over QWebSocket, speaking the same messages
// as qwebchannel.js: init, connect to "core"'s sendText, call receiveText.
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QTcpServer>
#include <QTest>
#include <QUrl>
#include <QWebSocket>

class WebChannelClient : public QObject
{
    Q_OBJECT
public:
    enum MessageType { Signal = 1, Init = 3, InvokeMethod = 6, ConnectToSignal = 7, Response = 10 };

    // A loopback origin is served by this process (a page of this user's own):
    // the bridge gives the channel only to pages on a port this user listens
    // on. Port 0 takes a free port, which `origin()` then names.
    explicit WebChannelClient(const QString& origin = QString()) : socket(servedOrigin(origin))
    {
        connect(&socket, &QWebSocket::textMessageReceived, this, &WebChannelClient::received);
        connect(&socket, &QWebSocket::connected, this, [this] { send({{"type", Init}, {"id", 0}}); });
    }

    // Opens the socket and waits until "core" is usable.
    bool open(const QUrl& url, int timeoutMs = 5000)
    {
        socket.open(url);
        QElapsedTimer clock;
        clock.start();
        // qWait() runs the event loop; without it neither connected nor textMessageReceived would
        // be delivered and ready could not change.
        while (!ready && clock.elapsed() < timeoutMs)
            QTest::qWait(20);
        return ready;
    }

    void call(const QString& text)
    {
        // The method goes out as its number, which is still -1 until open() has returned true.
        send({{"type", InvokeMethod},
              {"object", "core"},
              {"method", receiveTextMethod},
              {"args", QJsonArray{text}},
              {"id", nextId++}});
    }
    void sendRaw(const QString& text) { socket.sendTextMessage(text); }

    // Waits for the next sendText; empty when none came in time.
    QString nextText(int timeoutMs = 3000)
    {
        QElapsedTimer clock;
        clock.start();
        while (texts.isEmpty() && clock.elapsed() < timeoutMs)
            QTest::qWait(20);
        // A received empty text looks the same to the caller as a timeout.
        return texts.isEmpty() ? QString() : texts.takeFirst();
    }

    QWebSocket socket;
    QStringList texts; // sendText arguments not taken yet
    bool ready = false;

    QString origin() const { return socket.origin(); }
    // The index of core.receiveText, once open.
    int receiveTextIndex() const { return receiveTextMethod; }
    // The index of core.sendText, once open.
    int sendTextIndex() const { return sendTextSignal; }

    static QString servedOrigin(const QString& origin)
    {
        const QUrl url(origin);
        const QString host = url.host();
        if (url.scheme() != "http" || (host != "127.0.0.1" && host != "localhost" && host != "::1"))
            return origin;
        static QHash<quint16, QTcpServer*> servers; // for the whole run
        const quint16 port = quint16(url.port(80));
        if (port != 0 && servers.contains(port))
            return origin;
        auto* server = new QTcpServer;
        if (!server->listen(host == "::1" ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost, port)) {
            delete server; // held already: the holder decides
            return origin;
        }
        servers.insert(server->serverPort(), server);
        QUrl served(url);
        served.setPort(server->serverPort());
        return port == 0 ? served.toString() : origin;
    }

private:
    void send(const QJsonObject& message)
    {
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    }

    // Each member is an array of name and number: [["a", 0], ["receiveText", 4]] gives 4 for
    // "receiveText".
    static int indexOf(const QJsonArray& members, const QString& name)
    {
        for (const QJsonValue& member : members) {
            if (member.toArray().at(0).toString() == name)
                return member.toArray().at(1).toInt();
        }
        return -1;
    }

    void received(const QString& text)
    {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        const int type = message.value("type").toInt();
        // The -1 default keeps a response without an id from passing as id 0.
        if (type == Response && message.value("id").toInt(-1) == 0) {
            const QJsonObject core = message.value("data").toObject().value("core").toObject();
            receiveTextMethod = indexOf(core.value("methods").toArray(), "receiveText");
            sendTextSignal = indexOf(core.value("signals").toArray(), "sendText");
            // Leaving ready false makes open() run into its timeout and return false.
            if (receiveTextMethod < 0 || sendTextSignal < 0)
                return;
            send({{"type", ConnectToSignal}, {"object", "core"}, {"signal", sendTextSignal}});
            ready = true;
        } else if (type == Signal && message.value("object").toString() == "core" &&
                   message.value("signal").toInt() == sendTextSignal) {
            texts << message.value("args").toArray().at(0).toString();
        }
    }

    int receiveTextMethod = -1;
    int sendTextSignal = -1;
    int nextId = 1;
};
