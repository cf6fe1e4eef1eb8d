// UtilitySearch, camera web queries: a camera is identified through its CGI
// pages with Basic authorization and joins the found list.

#include "utilitysearch.h"

#include "host/boundedreplybody.h"
#include "log/camlinqlog.h"
#include "log/logtext.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace
{
const char* const PtzStatusPage = "/storks/?cmd=get_sys_stat";
// The names requested here include the keys that the second page shape in parseDeviceInfoMsg looks
// for, so the two must change together.
const char* const WebuiInfoPage =
    "/webui?GetString=sys_cam_name,3,1&sys_serial,3,1&sys_fw_version,3,1&net_mac,3,1&";
// Requests the keys of the third shape. real_ipv4 is tested for presence there, but its value is
// not read: the record gets the address the request went to.
const char* const CgiInfoPage = "/cgi-bin?GetString=sys_name&real_ipv4&net_mac&sys_fw_version&ndi_camera_id&";
const char* const PassAuthenticationText = ">>> Pass Authentication";
// Used as the model name of a second-shape page, whatever name the page gives. It equals the first
// entry of WebuiTypeModels, so checkListIsContain finds it in webuiTypeList.
const char* const TrackingCameraModel = "Tracking Camera";

// Model-name lists of the maker's range.
const char* const TypeFourModels =
    "CL-N10, CL-N12, CL-N20, CL-N20X, CL-N30, CL-N30X, CL-N40, CL-N40X, CL-N50, CL-N60, "
    "CL-NU10, CL-NU20, CL-NU30, CL-NU40, CL-NH10, CL-NH20, CL-NH30, CL-NH40, CL-NP10, CL-NP20, "
    "CL-NP30, CL-NP40, CL-NS10, CL-NS20, CL-NS30, CL-NS40, CL-NV10, CL-NV20, CL-NV30, CL-NV40";
// Entries are separated by a comma and one blank, exactly what splitList cuts at; a bare comma
// would join two models into one entry.
const char* const PtzTypeModels = "CL-P10, CL-P20, CL-P30, CL-P40, CL-P50, CL-P60, CL-P70, CL-P80";
const char* const WebuiTypeModels =
    "Tracking Camera, CL-T10, CL-T20, CL-T30, CL-T40, CL-T50, CL-T60, CL-T70, CL-T80, CL-T90, CL-T100";
// A product page of the web installer, served by some cameras in place of their status.
const char* const RejectedReplyMarker = "CL-T100 Download";

// Status text holds no CGI values after this much.
constexpr int TransferTimeoutMs = 10000;

// Properties of a reply: which request it answers.
const char* const ReplyIp = "camlinqCgiIp";
// sendCgiCommand writes these properties and replyFinished reads them back. Requests overlap, so
// the auth members alone cannot tell which credentials belong to a reply.
const char* const ReplyUser = "camlinqCgiUser";
const char* const ReplyPassword = "camlinqCgiPassword";

// Skipping empty parts matters to checkListIsContain: every name contains an empty string, so one
// empty entry would match all models.
QStringList splitList(const QString& text)
{
    return text.split(QStringLiteral(", "), Qt::SkipEmptyParts);
}

// Value after the key's first occurrence, up to `end` (the rest of the text without it).
QString valueUntil(const QString& text, const QString& key, const QString& end)
{
    // With "model_name=CL-P20;ipaddr=" the key is at 0, the value starts at 11 and the semicolon
    // is at 17, so six characters, "CL-P20", are returned. A missing key gives a null string.
    const int at = text.indexOf(key);
    if (at < 0)
        return QString();
    const int from = at + key.size();
    const int stop = text.indexOf(end, from);
    return stop < 0 ? text.mid(from) : text.mid(from, stop - from);
}

// Text between the first two double quotes after the key's first occurrence.
QString quotedValue(const QString& text, const QString& key)
{
    // The search for the opening quote starts behind the key, so sys_name="CL-N20" yields CL-N20
    // without the quotes. A missing key or either missing quote gives a null string, and an empty
    // pair of quotes gives an empty one.
    const int at = text.indexOf(key);
    if (at < 0)
        return QString();
    const int open = text.indexOf(QLatin1Char('"'), at + key.size());
    if (open < 0)
        return QString();
    const int close = text.indexOf(QLatin1Char('"'), open + 1);
    if (close < 0)
        return QString();
    return text.mid(open + 1, close - open - 1);
}

// Tests presence alone; the keys may stand in any order and their values may be empty.
bool containsAll(const QString& text, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        if (!text.contains(QLatin1String(key)))
            return false;
    return true;
}

// The page without its query: the query of the authenticate request carries the password.
QByteArray pageForLog(const QString& path)
{
    // Without a question mark indexOf gives -1, and left(-1) returns the whole path, so a page
    // with no query is logged in full.
    return path.left(path.indexOf(QLatin1Char('?'))).toLatin1();
}
} // namespace

// Must run before the first request, since sendCgiCommand refuses to work without the manager. A
// repeated call returns early, which keeps finished connected once; a second connection would
// process each reply twice.
void UtilitySearch::initNetworkManager()
{
    if (cgiNetworkManager)
        return;
    // A manager takes the system's default network configuration itself.
    cgiNetworkManager = new QNetworkAccessManager(this);
    connect(cgiNetworkManager, &QNetworkAccessManager::finished, this, &UtilitySearch::replyFinished);
    initCameraTypeList();
}

void UtilitySearch::releaseNetWorkManager()
{
    if (!cgiNetworkManager)
        return;
    disconnect(cgiNetworkManager, nullptr, this, nullptr);
    cgiNetworkManager->deleteLater();
    cgiNetworkManager = nullptr;
    cgiPending = 0;
    cgiOversized = 0;
}

void UtilitySearch::initCameraTypeList()
{
    ptzTypeList = splitList(QLatin1String(PtzTypeModels));
    webuiTypeList = splitList(QLatin1String(WebuiTypeModels));
}

// The entry is searched inside the name, not the other way round, and case counts: "CL-N20X"
// already matches the entry "CL-N20", while "cl-n20" matches nothing. An empty list gives false.
bool UtilitySearch::checkListIsContain(QString name, QStringList list) const
{
    for (const QString& entry : qAsConst(list))
        if (name.contains(entry))
            return true;
    return false;
}

QByteArray UtilitySearch::basicAuthorization(const QString& user, const QString& password)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the user name is not
    // replaced by the password. For "admin" and "1234" the result is "Basic YWRtaW46MTIzNA==".
    return "Basic " + QStringLiteral("%1:%2").arg(user, password).toLocal8Bit().toBase64();
}

// Sends up to three requests without waiting and returns 0 once all are under way; what the camera
// answers arrives later through replyFinished. The first refused request ends the loop with -1,
// and requests sent before it stay pending.
int UtilitySearch::authCamera(QString ip, QString user, QString password)
{
    // Whichever page the camera serves answers.
    for (const char* page : {PtzStatusPage, WebuiInfoPage, CgiInfoPage})
        if (sendCgiCommand(ip, user, password, QLatin1String(page)) != 0)
            return -1;
    return 0;
}

int UtilitySearch::sendCgiCommand(QString ip, QString user, QString password, QString path)
{
    if (!cgiNetworkManager) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "UtilitySearch CGI request without network manager");
        return -1;
    }
    // The address names the camera only: no path, query, user part or blanks that would
    // send the request (and its authorization) somewhere else.
    static const QString forbidden = QStringLiteral("/?#@\\ \t\r\n");
    bool clean = !ip.isEmpty();
    for (const QChar c : ip)
        clean = clean && !forbidden.contains(c);
    const QUrl url(QStringLiteral("http://") + ip + path, QUrl::TolerantMode);
    if (!clean || !url.isValid() || url.host().isEmpty()) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "UtilitySearch CGI request refused, bad camera address %s",
                         LogText::escaped(ip).constData());
        return -1;
    }

    authUserId = user;
    authPassword = password;
    authIpAddress = ip;
    if (cgiReplyCount > 100) {
        cgiNetworkManager->clearAccessCache();
        cgiReplyCount = 0;
    }

    QNetworkRequest request(url);
    request.setRawHeader("Authorization", basicAuthorization(user, password));
    request.setTransferTimeout(TransferTimeoutMs);
    _CamlinqLog::log(LogSystem::MAJOR_MSG, "UtilitySearch CGI request %s %s",
                     LogText::escaped(ip).constData(), pageForLog(path).constData());
    QNetworkReply* reply = cgiNetworkManager->get(request);
    BoundedReplyBody::limit(reply, MaxCgiReplyBytes);
    reply->setProperty(ReplyIp, ip);
    reply->setProperty(ReplyUser, user);
    reply->setProperty(ReplyPassword, password);
    ++cgiPending;
    return 0;
}

void UtilitySearch::replyFinished(QNetworkReply* reply)
{
    if (!reply)
        return;
    if (cgiPending > 0)
        --cgiPending;
    // The reply answers its own request, not whichever was sent last.
    authIpAddress = reply->property(ReplyIp).toString();
    authUserId = reply->property(ReplyUser).toString();
    authPassword = reply->property(ReplyPassword).toString();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    BoundedReplyBody::Body bounded = BoundedReplyBody::take(reply, MaxCgiReplyBytes);
    if (bounded.tooLarge) {
        // Aborted past the limit: this request failed, its part of a body is not read.
        ++cgiOversized;
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "UtilitySearch CGI reply from %s over %d bytes, discarded",
                         LogText::escaped(authIpAddress).constData(), int(MaxCgiReplyBytes));
    } else if (status.isValid() && status.toInt() == 200 && contentType.contains(QLatin1String("text/"))) {
        QByteArray body = std::move(bounded.bytes);
        const int nul = body.indexOf('\0');
        if (nul >= 0)
            body.truncate(nul);
        const QString text = QString::fromUtf8(body);
        PTZDevice device;
        if (!parseDeviceInfoMsg(text, device)) {
            if (text.contains(QLatin1String(PassAuthenticationText))) {
                _CamlinqLog::log(LogSystem::MAJOR_MSG, "UtilitySearch CGI authentication passed %s",
                                 LogText::escaped(reply->property(ReplyIp).toString()).constData());
                emit authSuccess();
            }
        } else {
            _CamlinqLog::log(LogSystem::MAJOR_MSG, "UtilitySearch CGI camera %s type %d at %s",
                             LogText::escaped(device.modelName).constData(), cameraType,
                             LogText::escaped(device.ipAddress).constData());
            addWebCamera(device);
            if (cameraType == 3) {
                const QString password = reply->property(ReplyPassword).toString();
                // Percent-encoded, so a "&" or "#" in the password stays inside its value.
                sendCgiCommand(
                    reply->property(ReplyIp).toString(), reply->property(ReplyUser).toString(), password,
                    QStringLiteral("/webui?Authenticate=") +
                        QString::fromLatin1(QUrl::toPercentEncoding(password)) + QStringLiteral("&"));
            } else {
                emit authSuccess();
            }
        }
    } else {
        // Not the error text: it names the URL, and an authenticate URL holds the password.
        _CamlinqLog::log(LogSystem::MAJOR_MSG,
                         "UtilitySearch CGI reply from %s discarded, status %d, error %d",
                         reply->property(ReplyIp).toString().toUtf8().constData(),
                         status.isValid() ? status.toInt() : -1, int(reply->error()));
    }
    ++cgiReplyCount;
    reply->close();
    reply->deleteLater();
}

// The address decides whether a camera is already known: a second reply from the same one changes
// nothing in the stored record, even if its model or firmware differs. A new record belongs to
// camInfoList.
void UtilitySearch::addWebCamera(const PTZDevice& device)
{
    for (const UtilitySearchCamInfo* known : qAsConst(camInfoList))
        if (known->ipAddress == device.ipAddress)
            return;
    auto* info = new UtilitySearchCamInfo;
    info->modelName = device.modelName;
    info->ipAddress = device.ipAddress;
    info->macAddress = device.macAddress;
    info->fwVersion = device.fwVersion;
    info->aliveCount = 1;
    // A later search reply of the same camera merges into this record.
    indexCamera(info);
    camInfoList.append(info);
}

// Tries three page shapes in turn and sets cameraType on a match: 2, 3, or 4 and 5. On false,
// cameraType keeps its earlier value, but device may already hold the credentials, so callers
// should use it only after true.
bool UtilitySearch::parseDeviceInfoMsg(QString text, PTZDevice& device)
{
    if (text.contains(QLatin1String(RejectedReplyMarker)))
        return false;
    device.userId = authUserId;
    device.password = authPassword;

    if (containsAll(text, {"osd_disp=", "model_name=", "ipaddr=", "mac=", "fw_ver="})) {
        const QString semicolon = QStringLiteral(";");
        device.modelName = valueUntil(text, QStringLiteral("model_name="), semicolon);
        device.ipAddress = valueUntil(text, QStringLiteral("ipaddr="), semicolon);
        // The MAC ends at a line feed followed by a semicolon, so "mac=AA\r\n;" first gives "AA"
        // plus the carriage return, which is then chopped.
        device.macAddress = valueUntil(text, QStringLiteral("mac="), QStringLiteral("\n;"));
        if (device.macAddress.endsWith(QLatin1Char('\r')))
            device.macAddress.chop(1);
        device.fwVersion = valueUntil(text, QStringLiteral("fw_ver="), semicolon);
        cameraType = 2;
        return true;
    }
    if (containsAll(text, {"<title>", "sys_cam_name=", "net_mac=", "sys_fw_version="})) {
        device.modelName = QLatin1String(TrackingCameraModel);
        device.ipAddress = authIpAddress;
        device.macAddress = quotedValue(text, QStringLiteral("net_mac="));
        device.fwVersion = quotedValue(text, QStringLiteral("sys_fw_version="));
        cameraType = 3;
        return true;
    }
    if (containsAll(text, {"sys_name=", "real_ipv4=", "net_mac=", "sys_fw_version="})) {
        device.modelName = quotedValue(text, QStringLiteral("sys_name="));
        device.ipAddress = authIpAddress;
        device.macAddress = quotedValue(text, QStringLiteral("net_mac="));
        device.fwVersion = quotedValue(text, QStringLiteral("sys_fw_version="));
        static const QStringList typeFour = splitList(QLatin1String(TypeFourModels));
        // Built once and kept, the list splits the third shape: "CL-N30X" contains "CL-N30" and
        // gives 4, a name containing no entry gives 5.
        cameraType = checkListIsContain(device.modelName, typeFour) ? 4 : 5;
        return true;
    }
    authUserId.clear();
    authPassword.clear();
    return false;
}

// Offline check: its manager is never created, so nothing is sent.
void UtilitySearch::searchOfflineCam()
{
    if (!cgiCheckNetworkManager)
        return;
    for (const UtilitySearchCamInfo* camera : qAsConst(camInfoList))
        sendCgiCheckCmd(camera->ipAddress);
}

void UtilitySearch::sendCgiCheckCmd(QString ip)
{
    if (!cgiCheckNetworkManager)
        return;
    Q_UNUSED(ip)
}

// The receiving slot disposes of the reply, deferred because the reply may still be emitting; null
// is ignored.
void UtilitySearch::receiveCgiOnlineState(QNetworkReply* reply)
{
    if (reply)
        reply->deleteLater();
}
