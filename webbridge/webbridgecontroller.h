#pragma once

#include <QObject>
#include <QString>

#include <memory>

class AsideWork;
class Core;
class PowerOnFlow;
class QWebChannel;
class QWebSocketServer;
class SearchBackend;
class WebAnalytic;
class WebConnectionGate;
class WebSocketClientWrapper;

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
    ~WebBridgeController() override;

    // Opens the bridge on its port; false (logged, with who holds the port)
    // when another program holds it: the program runs on without the bridge.
    bool startServer();

    // The page protocol, for the answers the window gives (version check).
    WebAnalytic* pageProtocol() const { return webAnalytic; }
    // The server; null when its port could not be bound.
    QWebSocketServer* bridgeServer() const { return webSocketServer; }
    // What listens on the bridge's address and port.
    WebConnectionGate* bridgeListener() const { return webGate; }

private slots:
    void updateDeviceList();
    void sendDeviceList();
    void setPowerStatus(QString ip, QString mac, int status);
    void checkViscaStatus();
    void receiveViscaState(int status);

private:
    SearchBackend* backend;
    PowerOnFlow* powerFlow = nullptr;
    WebAnalytic* webAnalytic = nullptr;
    QWebSocketServer* webSocketServer = nullptr;
    WebConnectionGate* webGate = nullptr;
    WebSocketClientWrapper* clientWrapper = nullptr;
    QWebChannel* webChannel = nullptr;
    Core* core = nullptr;
    // Writes a big device list off the GUI thread; made for the first one.
    std::unique_ptr<AsideWork> aside;
};
