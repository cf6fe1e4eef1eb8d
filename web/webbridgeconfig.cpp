#include "webbridgeconfig.h"

#include "log/settingsfile.h"

#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace WebBridgeConfig
{

quint16 port()
{
    bool ok = false;
    const uint value = qEnvironmentVariable("CAMLINQ_WEB_PORT").toUInt(&ok);
    // An unset, non-numeric or too large value such as 70000 falls back to the default, while 0 is
    // kept.
    return ok && value <= 65535 ? quint16(value) : defaultPort;
}

QString settingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Camlinq/setting.ini";
}

QStringList defaultAllowedOrigins()
{
    return {"https://camlinq.orlu.example"};
}

QStringList allowedOrigins()
{
    const QRegularExpression separators("[,\\s]+");
    if (qEnvironmentVariableIsSet("CAMLINQ_WEB_ORIGINS"))
        return qEnvironmentVariable("CAMLINQ_WEB_ORIGINS").split(separators, Qt::SkipEmptyParts);
    // A file that is no regular file of ours is not read: its origins are not ours.
    if (!SettingsFile::readable(settingsPath()))
        return defaultAllowedOrigins();
    const QSettings settings(settingsPath(), QSettings::IniFormat);
    if (!settings.contains("Web/AllowedOrigins"))
        return defaultAllowedOrigins();
    // One origin is read as a string, several (comma-separated) as a list.
    const QVariant value = settings.value("Web/AllowedOrigins");
    QStringList origins;
    for (const QString& entry : value.toStringList())
        origins += entry.split(separators, Qt::SkipEmptyParts);
    return origins;
}

} // namespace WebBridgeConfig
