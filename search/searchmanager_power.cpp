// The socket-level steps of a power request: VISCA sockets, the power inquiry
// and command, the Wake-on-LAN repeats. PowerOnFlow runs the request itself.
#include "search/searchmanager.h"

#include "log/camlinqlog.h"
#include "log/logtext.h"
#include "search/viscastatus.h"
#include "visca/viscaoipcontrol.h"
#include "visca/wakeonlansender.h"

#include <QUdpSocket>

// The answers pass through unchanged.
static_assert(int(ViscaAnswer::Error) == ViscaOipControl::AnswerError &&
                  int(ViscaAnswer::PowerOn) == ViscaOipControl::AnswerPowerOn &&
                  int(ViscaAnswer::Standby) == ViscaOipControl::AnswerStandby &&
                  int(ViscaAnswer::Completed) == ViscaOipControl::AnswerCompleted,
              "one set of answer values");

int SearchManager::checkViscaStatus()
{
    // Rebinding would drop the answers of requests in flight; a vanished or
    // new address rebinds (ensureBound reads today's list).
    return viscaControl->ensureBound() == 0 ? 0 : -1;
}

int SearchManager::inquirePowerStatus(const QString& ip, unsigned int* seq)
{
    return viscaControl->viscaOipControlInquiryCmdPowerStatus(ip, seq);
}

int SearchManager::sendPowerOn(const QString& ip, unsigned int* seq)
{
    return viscaControl->viscaOipControlCmdPowerSend(ip, 0, seq);
}

int SearchManager::controlWOL(QString mac)
{
    const QString normalized = WakeOnLanSender::normalizedMac(mac);
    if (normalized.isEmpty()) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Refused wake on lan: not a MAC address (%s)",
                         LogText::escaped(mac.left(64)).constData());
        return -2;
    }
    const QString key = normalized.toLower();
    if (wakeRuns.contains(key)) {
        // Its run already sends the 15 packets; a page repeating the request
        // must not multiply the broadcasts.
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Wake on lan already running,mac=%s",
                         key.toLatin1().constData());
        return 0;
    }
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "Send wake on lan,mac=%s", normalized.toLatin1().constData());
    if (!wolSocket)
        wolSocket = new QUdpSocket(this);
    // Timer driven rather than sleeping: the window and the web page stay
    // served during the ~10 s of repeats.
    auto* sender = new WakeOnLanSender(normalized, this, {}, wolSocket);
    wakeRuns.insert(key, sender);
    connect(sender, &WakeOnLanSender::finished, this, [this, key] {
        wakeRuns.remove(key);
        emit wakeOnLanSent(key);
    });
    connect(sender, &WakeOnLanSender::finished, sender, &QObject::deleteLater);
    sender->start();
    return 0;
}
