// The capped WebSocket path: arbitrary bytes after an opening handshake,
// through the gate and the web bridge's socket limits, on a loopback server
// of a free port. Properties: no message over the cap reaches the transport;
// the server neither crashes nor holds the connection after the peer is done.

#include "fuzzcheck.h"

#include "web/webconnectiongate.h"
#include "web/weboriginpolicy.h"
#include "web/websocketclientwrapper.h"
#include "web/websockettransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace
{
QWebSocketServer* server = nullptr;
WebConnectionGate* gate = nullptr;
int largest = 0;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    qputenv("QT_LOGGING_RULES", "*.warning=false");
    server = new QWebSocketServer("fuzz", QWebSocketServer::NonSecureMode);
    // Every peer counts as this user: the kernel is not asked here.
    gate = new WebConnectionGate(server, nullptr, [](quint32, quint16, quint32, quint16) {
        return std::optional<quint32>(WebConnectionGate::ownUid());
    });
    FUZZ_CHECK(gate->listen(QHostAddress::LocalHost, 0));
    auto* wrapper = new WebSocketClientWrapper(server, WebOriginPolicy(), nullptr, gate);
    QObject::connect(wrapper, &WebSocketClientWrapper::clientConnected, [](WebSocketTransport* transport) {
        auto* socket = qobject_cast<QWebSocket*>(transport->parent());
        QObject::connect(socket, &QWebSocket::textMessageReceived,
                         [](const QString& text) { largest = qMax(largest, text.toUtf8().size()); });
        QObject::connect(socket, &QWebSocket::binaryMessageReceived,
                         [](const QByteArray& bytes) { largest = qMax(largest, bytes.size()); });
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, gate->serverPort());
    if (!client.waitForConnected(1000))
        return 0;
    const QByteArray host = "127.0.0.1:" + QByteArray::number(gate->serverPort());
    client.write("GET / HTTP/1.1\r\nHost: " + host +
                 "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    client.write(reinterpret_cast<const char*>(data), qint64(size));
    QElapsedTimer clock;
    clock.start();
    // Bounded: the server answers or closes within a few turns of the loop.
    while (clock.elapsed() < 200 && client.state() == QAbstractSocket::ConnectedState) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        client.readAll();
    }
    client.abort();
    for (int i = 0; i < 50 && gate->connectionCount() > 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    FUZZ_CHECK(largest <= WebSocketTransport::maxMessageBytes);
    FUZZ_CHECK(gate->connectionCount() == 0);
    return 0;
}
