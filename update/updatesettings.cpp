#include "updatesettings.h"

#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

const char* const UpdateSettings::defaultServerUrl = "http://download.orlu.invalid/Camlinq/";
const char* const UpdateSettings::defaultPublicKey =
    "RWRXNltlGfaCaxSTL5gEQo1PuRiN/23bbjB1ayN+6QuTxeHHmNjhVFMJ";

namespace
{
QString setting(const char* environment, const char* key, const char* fallback)
{
    const QString fromEnvironment = qEnvironmentVariable(environment);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    QSettings ini(UpdateSettings::settingsFile(), QSettings::IniFormat);
    return ini.value(key, QString::fromLatin1(fallback)).toString().trimmed();
}
} // namespace

QString UpdateSettings::dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Camlinq/";
}

QString UpdateSettings::settingsFile()
{
    return dataFolder() + "setting.ini";
}

QString UpdateSettings::serverUrl()
{
    QString url = setting("CAMLINQ_UPDATE_SERVER", "Update/ServerUrl", defaultServerUrl);
    if (!url.isEmpty() && !url.endsWith('/'))
        url += '/';
    return url;
}

QString UpdateSettings::publicKey()
{
    return setting("CAMLINQ_UPDATE_PUBKEY", "Update/PublicKey", defaultPublicKey);
}

bool UpdateSettings::isServerSet(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || (parsed.scheme() != "http" && parsed.scheme() != "https"))
        return false;
    const QString host = parsed.host().toLower();
    return !host.isEmpty() && host != "invalid" && !host.endsWith(".invalid");
}
