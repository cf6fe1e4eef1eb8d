#pragma once

#include "webrequesttable.h"

#include <QObject>
#include <QPointer>
#include <QString>

class Core;
class PagePowerRequests;
class QWebSocketServer;
class SearchBackend;
class UpdateFlow;
class WebAnalytic;
class WebConnectionGate;
class WebSocketClientWrapper;
class WebSocketTransport;

// The local web bridge, a peer of the window: it opens the bridge's port,
// publishes the page's object and hands each of the page's requests to its
// row of the request table (device list, power-on, VISCA readiness, version
// check), which carries it out on the search backend or the update flow and
// answers the page. The page's device list is its own: the window's table
// never sees it. Holds no widgets.
class WebBridgeController : public QObject
{
    Q_OBJECT
public:
    // `backend` (not owned, outlives the controller): null for the search
    // manager's; `update` (not owned, outlives it): null for an own flow.
    explicit WebBridgeController(SearchBackend* backend, UpdateFlow* update = nullptr,
                                 QObject* parent = nullptr);

    // Opens the bridge on its port; false (logged, with who holds the port)
    // when another program holds it: the program runs on without the bridge.
    bool startServer();

    // What the published object does with a text of the page; the answers
    // go to every page.
    void handlePageText(const QString& text);
    const WebRequestTable& requestTable() const { return requests; }

    // The page protocol's codec.
    WebAnalytic* pageProtocol() const { return webAnalytic; }
    UpdateFlow* updateFlow() const { return update; }
    // The server; null when its port could not be bound.
    QWebSocketServer* bridgeServer() const { return webSocketServer; }
    // What listens on the bridge's address and port.
    WebConnectionGate* bridgeListener() const { return webGate; }
    // The page's power requests, running and waiting.
    PagePowerRequests* pagePowerRequests() const { return powerRequests; }

private:
    // One web channel per page, so an answer can go to the page that asked.
    void servePage(WebSocketTransport* transport);
    // Sends a reply text to `page` alone (a page that has gone gets nothing).
    static void replyTo(const QPointer<Core>& page, const QString& text);
    // Who holds the port, by process, when this user may see it.
    static void logHolderProcesses(quint16 port, bool ipv6);

    SearchBackend* backend;
    UpdateFlow* update;
    PagePowerRequests* powerRequests = nullptr;
    WebAnalytic* webAnalytic = nullptr;
    WebRequestTable requests;
    QWebSocketServer* webSocketServer = nullptr;
    WebConnectionGate* webGate = nullptr;
    WebSocketClientWrapper* clientWrapper = nullptr;
};
