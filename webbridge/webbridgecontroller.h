#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class Core;
class PagePowerRequests;
class QWebChannel;
class QWebSocketServer;
class SearchBackend;
class WebAnalytic;
class WebConnectionGate;
class WebSocketClientWrapper;
class WebSocketTransport;

// The local web bridge's side of the program: it opens the bridge's port,
// publishes the page's object and carries out the page's requests (device
// list, power-on, VISCA readiness) on the search backend, translating the
// outcomes into the page's status texts. The page's device list is its own:
// the window's table never sees it. Holds no widgets.
class WebBridgeController : public QObject
{
    Q_OBJECT
public:
    // `backend` (not owned, outlives the controller): null for the search manager's.
    explicit WebBridgeController(SearchBackend* backend, QObject* parent = nullptr);

    // Opens the bridge on its port; false (logged, with who holds the port)
    // when another program holds it: the program runs on without the bridge.
    bool startServer();

    // The page protocol, for the answers the window gives (version check).
    WebAnalytic* pageProtocol() const { return webAnalytic; }
    // The server; null when its port could not be bound.
    QWebSocketServer* bridgeServer() const { return webSocketServer; }
    // What listens on the bridge's address and port.
    WebConnectionGate* bridgeListener() const { return webGate; }
    // The page's power requests, running and waiting.
    PagePowerRequests* pagePowerRequests() const { return powerRequests; }

private slots:
    void updateDeviceList();
    void sendDeviceList();
    void setPowerStatus(QString ip, QString mac, int status);
    void checkViscaStatus();

private:
    // One web channel per page, so an answer can go to the page that asked.
    void servePage(WebSocketTransport* transport);
    // Sends a reply text to `page`, or to every page when the request came
    // from none (a page that has gone gets nothing).
    void replyTo(const QPointer<Core>& page, bool fromPage, const QString& text);

    SearchBackend* backend;
    PagePowerRequests* powerRequests = nullptr;
    // The page whose message is being handled: set before the channel reads it.
    QPointer<Core> requestingPage;
    WebAnalytic* webAnalytic = nullptr;
    QWebSocketServer* webSocketServer = nullptr;
    WebConnectionGate* webGate = nullptr;
    WebSocketClientWrapper* clientWrapper = nullptr;
};
