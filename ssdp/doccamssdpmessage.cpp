/*
 * Builds the M-SEARCH request for cameras and sorts incoming datagrams. handle narrows its verdict
 * step by step: the action is Dropped until the first line and device type match, Rejected until
 * location and subtype hold up, and only then ByeBye or Fetch. The caller is left to act on the
 * verdict.
 */
#include "doccamssdpmessage.h"

#include "log/camlinqlog.h"
#include "log/logtext.h"
#include "ssdptext.h"

#include <QUrl>

QString DocCamSsdpMessage::deviceType(const QString& vendorUrnDomain)
{
    return "urn:" + vendorUrnDomain + ":device:WirelessDocCam:1";
}

QByteArray DocCamSsdpMessage::mSearchRequest(const QString& vendorUrnDomain)
{
    return "M-SEARCH * HTTP/1.1\r\n"
           "Host: 239.255.255.250:1900\r\n"
           "ST: " +
           deviceType(vendorUrnDomain).toLatin1() +
           "\r\n"
           "Man: \"ssdp:discover\"\r\n"
           "MX: 3\r\n"
           "\r\n";
}

DocCamSsdpMessage::Result DocCamSsdpMessage::handle(const QByteArray& packet, const QString& deviceType)
{
    Result result;
    const QString text = SsdpText::latin1UpToZero(packet);
    const int lineEnd = text.indexOf("\r\n");
    // A datagram without CR LF is compared as a whole. The exact comparison also drops M-SEARCH
    // requests, whose first line differs.
    const QString firstLine = lineEnd < 0 ? text : text.left(lineEnd);
    if (firstLine != "NOTIFY * HTTP/1.1" && firstLine != "HTTP/1.1 200 OK")
        return result;
    if (!text.contains(deviceType))
        return result;

    // Set ahead of the checks so that each early return below reports Rejected, with whatever
    // fields were filled by then.
    result.action = Rejected;
    result.location = SsdpText::after(text, "LOCATION: ", "\r\n", Qt::CaseInsensitive).value_or(QString());
    if (result.location.isEmpty()) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "SSDP data but no field LOCATION!");
        return result;
    }
    const QUrl url(result.location, QUrl::TolerantMode);
    result.host = url.host(QUrl::FullyDecoded);
    // Only a description over HTTP is fetched: a file: or other URL from the
    // network must not make us open a local resource.
    const QString scheme = url.scheme().toLower();
    if (result.host.isEmpty() || (scheme != "http" && scheme != "https")) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Can not parse LOCATION's url from location:%s",
                         LogText::escaped(result.location).constData());
        return result;
    }
    const QByteArray host = LogText::escaped(result.host);

    // An answer to an M-SEARCH carries no NTS line.
    result.subType = SsdpText::after(text, "NTS: ssdp:", "\r\n", Qt::CaseInsensitive).value_or("alive");
    if (result.subType != "alive" && result.subType != "update" && result.subType != "byebye") {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "notify sub type error form ip:%s", host.constData());
        return result;
    }

    // The expiry is examined for the log alone. A missing, unreadable or zero max-age does not
    // change the action, and the value is not kept; records age by rounds instead.
    const std::optional<QString> maxAge =
        SsdpText::after(text, "CACHE-CONTROL: max-age=", "\r\n", Qt::CaseInsensitive);
    if (!maxAge) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "no CACHE-CONTROL fileld form ip:%s", host.constData());
    } else {
        bool ok = false;
        const qulonglong seconds = maxAge->toULongLong(&ok, 10);
        if (!ok || seconds == 0)
            _CamlinqLog::log(LogSystem::MAJOR_MSG, "aCACHE-CONTROL expire time = 0?? form ip:%s",
                             host.constData());
    }

    // A byebye has passed the same checks as the others, so one without a usable LOCATION has
    // already returned as Rejected.
    result.action = result.subType == "byebye" ? ByeBye : Fetch;
    return result;
}
