// Bare baselines of the web round-trip benchmark, built by the same build as
// the application:
//
//   bench_web_echo echo PORT      a raw QWebSocket server on 127.0.0.1:PORT that
//                                 sends every text message straight back;
//   bench_web_echo channel PORT   a bare QWebChannel server: one object "core"
//                                 whose receiveText answers at once on sendText
//                                 with the application's reply to "CheckVersion"
//                                 when no update server is set.
//
// bench/run_web_bench.sh runs them beside Camlinq inside the network lab.
#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebChannel>
#include <QWebChannelAbstractTransport>
#include <QWebSocket>
#include <QWebSocketServer>

#include <cstdio>
#include <cstring>

namespace
{
class Transport : public QWebChannelAbstractTransport
{
public:
    explicit Transport(QWebSocket* s) : QWebChannelAbstractTransport(s), socket(s)
    {
        connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
            const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
            if (document.isObject())
                emit messageReceived(document.object(), this);
        });
    }
    void sendMessage(const QJsonObject& message) override
    {
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    }

private:
    QWebSocket* socket;
};

class Core : public QObject
{
    Q_OBJECT
signals:
    void sendText(const QString& text);
public slots:
    void receiveText(const QString&)
    {
        emit sendText(
            QStringLiteral("{\"cmd_type\":\"Message\",\"payload\":{\"name\":\"ErrorMsg\",\"params\":"
                           "{\"Msg\":\"Download_cfg_Fail\"},\"result\":\"Success\"}}"));
    }
};
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool channelMode = argc == 3 && !std::strcmp(argv[1], "channel");
    if (argc != 3 || (!channelMode && std::strcmp(argv[1], "echo"))) {
        std::fprintf(stderr, "usage: bench_web_echo echo|channel PORT\n");
        return 2;
    }
    QWebSocketServer server("bench", QWebSocketServer::NonSecureMode);
    if (!server.listen(QHostAddress::LocalHost, quint16(std::atoi(argv[2])))) {
        std::fprintf(stderr, "bench_web_echo: cannot listen on port %s\n", argv[2]);
        return 1;
    }
    QWebChannel channel;
    Core core;
    if (channelMode)
        channel.registerObject("core", &core);
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
        while (QWebSocket* socket = server.nextPendingConnection()) {
            socket->setParent(&server);
            QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            if (channelMode) {
                channel.connectTo(new Transport(socket));
            } else {
                QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                                 [socket](const QString& text) { socket->sendTextMessage(text); });
            }
        }
    });
    return app.exec();
}

#include "bench_web_echo.moc"
