// The power-control flow of the search manager: VISCA power inquiry, power-on
// of a camera in standby, Wake-on-LAN when the camera does not answer.
#include "search/searchmanager.h"

#include "log/camlinqlog.h"
#include "log/logtext.h"
#include "search/viscastatus.h"
#include "visca/viscaoipcontrol.h"
#include "visca/wakeonlansender.h"

int SearchManager::setWakeOnLen(QString ip, QString mac)
{
    if (!WakeOnLanSender::isMacAddress(mac)) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Refused power request: not a MAC address (%s)",
                         LogText::escaped(mac.left(64)).constData());
        return -2;
    }
    if (ip.isEmpty()) {
        controlWOL(mac);
        return 0;
    }
    wolMacAddress = mac;
    if (checkViscaStatus() != 0)
        return -1;
    viscaControl->viscaOipControlInquiryCmdPowerStatus(ip);
    viscaTimer.start();
    return 0;
}

void SearchManager::inquirePowerStatus(const QString& ip)
{
    viscaControl->viscaOipControlInquiryCmdPowerStatus(ip);
}

int SearchManager::checkViscaStatus()
{
    // A vanished address would fail the bind for good; take today's list.
    viscaControl->setCurNetInterface();
    return viscaControl->startBroadcast("") == 0 ? 0 : -1;
}

int SearchManager::controlWOL(QString mac)
{
    if (!WakeOnLanSender::isMacAddress(mac)) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Refused wake on lan: not a MAC address (%s)",
                         LogText::escaped(mac.left(64)).constData());
        return -2;
    }
    const QString key = mac.toLower();
    if (wakeRuns.contains(key)) {
        // Its run already sends the 15 packets; a page repeating the request
        // must not multiply the broadcasts.
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Wake on lan already running,mac=%s",
                         key.toLatin1().constData());
        return 0;
    }
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Send wake on lan,mac=%s", LogText::escaped(mac).constData());
    // Timer driven rather than sleeping: the window and the web page stay
    // served during the ~10 s of repeats.
    auto* sender = new WakeOnLanSender(mac, this);
    wakeRuns.insert(key, sender);
    connect(sender, &WakeOnLanSender::finished, this, [this, key] { wakeRuns.remove(key); });
    connect(sender, &WakeOnLanSender::finished, this, &SearchManager::wakeOnLanSent);
    connect(sender, &WakeOnLanSender::finished, sender, &QObject::deleteLater);
    sender->start();
    return 0;
}

void SearchManager::receiveViscaOnlineState(QString strIp, int mode)
{
    viscaTimer.stop();
    QString status;
    if (mode == 3) {
        status = "DEVICE_STATUS_STANDBY";
        viscaControl->viscaOipControlCmdPowerSend(strIp, 0);
    } else if (mode == 2) {
        status = "DEVICE_STATUS_ON";
        emit emitViscaStatus(ViscaStatus::AlreadyOn);
    }
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "%s",
                     QString("Get VISCA: IP=[%1], status=[%2]").arg(strIp, status).toUtf8().constData());
}

void SearchManager::receiveViscaCmdCompleted()
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Recive visca cmd completed.");
    emit emitViscaStatus(ViscaStatus::CommandCompleted);
}

void SearchManager::viscaControlTimeout()
{
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Send visca control timeout.");
    controlWOL(wolMacAddress);
}
