#include "webbridgecontroller.h"

#include "log/asidework.h"
#include "log/camlinqlog.h"
#include "log/logtext.h"
#include "search/poweronflow.h"
#include "search/searchbackend.h"
#include "search/viscastatus.h"
#include "web/core.h"
#include "web/webanalytic.h"
#include "web/webbridgeconfig.h"
#include "web/webcodes.h"
#include "web/webconnectiongate.h"
#include "web/weboriginpolicy.h"
#include "web/websocketclientwrapper.h"
#include "web/websockettransport.h"

#include <QHostAddress>
#include <QTimer>
#include <QWebChannel>
#include <QWebSocketServer>

#include <optional>

namespace
{
const int webListDelayMs = 6000;
// Lists up to this many devices are written at once, bigger ones aside.
const int wholeListRows = 1000;

QList<WebDeviceRow> webRows(const searchInfoList& list)
{
    QList<WebDeviceRow> rows;
    for (const searchInfoPtr& info : list) {
        WebDeviceRow row;
        row.searchType = info->searchType;
        row.name = info->name;
        row.model = info->model;
        row.serialNo = info->serialNo;
        row.ip = info->ip;
        row.mac = info->mac;
        row.fwVersion = info->fwVersion;
        rows.append(row);
    }
    return rows;
}
} // namespace

WebBridgeController::~WebBridgeController() = default;

WebBridgeController::WebBridgeController(SearchBackend* backend, QObject* parent)
    : QObject(parent), backend(backend ? backend : new SearchManagerBackend(this))
{
    powerFlow = new PowerOnFlow(this->backend, this);
    connect(powerFlow, &PowerOnFlow::viscaStatus, this, &WebBridgeController::receiveViscaState);
    webAnalytic = new WebAnalytic(this);
    connect(webAnalytic, &WebAnalytic::UpdateDeviceList, this, &WebBridgeController::updateDeviceList);
    connect(webAnalytic, &WebAnalytic::setDevicePowerStatus, this, &WebBridgeController::setPowerStatus);
    connect(webAnalytic, &WebAnalytic::checkViscaStatus, this, &WebBridgeController::checkViscaStatus);
}

bool WebBridgeController::startServer()
{
    // The gate listens and hands the WebSocket server only this user's
    // connections; the server itself never listens.
    auto* server = new QWebSocketServer(WebBridgeConfig::serverName, QWebSocketServer::NonSecureMode, this);
    auto* gate = new WebConnectionGate(server, this);
    const quint16 port = WebBridgeConfig::port();
    if (!gate->listen(QHostAddress::LocalHost, port)) {
        // Another copy (or another user's program) holds the port: run on without the bridge.
        qCritical("Failed to open web socket server.");
        _CamlinqLog::log(LogSystem::CRITICAL, "Failed to open web socket server.");
        // A page cannot tell which program answers on the port: say who holds it.
        if (const std::optional<quint32> holder = WebConnectionGate::portHolderUid(port))
            _CamlinqLog::log(LogSystem::CRITICAL, "The web bridge port %d is held by user %u%s.", int(port),
                             *holder,
                             *holder == WebConnectionGate::ownUid() ? " (this user)" : " (another user)");
        else
            _CamlinqLog::log(LogSystem::CRITICAL,
                             "The web bridge port %d is held by a program of unknown user.", int(port));
        delete gate;
        delete server;
        return false;
    }
    webSocketServer = server;
    webGate = gate;
    clientWrapper = new WebSocketClientWrapper(
        webSocketServer, WebOriginPolicy(WebBridgeConfig::allowedOrigins()), this, webGate);
    webChannel = new QWebChannel(this);
    connect(clientWrapper, &WebSocketClientWrapper::clientConnected, webChannel, &QWebChannel::connectTo);
    core = new Core(webAnalytic, this);
    webChannel->registerObject(WebBridgeConfig::publishedObjectName, core);
    return true;
}

void WebBridgeController::updateDeviceList()
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Update device list from web.");
    backend->setCurNetInterface();
    backend->startSearch(QString());
    QTimer::singleShot(webListDelayMs, Qt::PreciseTimer, this, &WebBridgeController::sendDeviceList);
}

void WebBridgeController::sendDeviceList()
{
    // The page's list stays apart from the window's: the table, its order, the
    // selection and a running settings change all index the window's own list.
    const searchInfoList list = backend->querySearchList();
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Send device list to web.(%d)", int(list.size()));
    if (list.size() <= wholeListRows) {
        webAnalytic->sendDeviceList(webRows(list));
        return;
    }
    // Writing out thousands of devices would hold the GUI thread up: the
    // text is written on a thread of its own and sent when it is ready.
    if (!aside)
        aside = std::make_unique<AsideWork>();
    aside->run<QString>(
        this, [list] { return WebAnalytic::deviceListText(webRows(list)); },
        [this](QString text) { webAnalytic->sendDeviceListText(text); });
}

void WebBridgeController::setPowerStatus(QString ip, QString mac, int status)
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "set power status from web(ip=%s, mac=%s, status=%d)",
                     LogText::escaped(ip).constData(), LogText::escaped(mac).constData(), status);
    if (status == 0) {
        webAnalytic->sendFailCase(WebFailCase::NotSupportPowerOff);
        return;
    }
    // The answers reach the page as they come (receiveViscaState), whichever request they belong to.
    if (!powerFlow->start(ip, mac))
        webAnalytic->sendFailCase(WebFailCase::UdpSocketBindFail);
}

void WebBridgeController::checkViscaStatus()
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Check visca status from web.");
    if (backend->checkViscaStatus() != 0)
        webAnalytic->sendFailCase(WebFailCase::UdpSocketBindFail);
    else
        webAnalytic->sendStatus(WebStatus::ViscaBindSuccess);
}

void WebBridgeController::receiveViscaState(int status)
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Camlinq receive visca stats:%d", status);
    if (status == ViscaStatus::CommandCompleted)
        webAnalytic->sendStatus(WebStatus::ViscaSendCmdCompleted);
    else if (status == ViscaStatus::AlreadyOn)
        webAnalytic->sendFailCase(WebFailCase::WolPowerAlreadyOn);
}
