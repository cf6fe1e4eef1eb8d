/*
 * Resolves the SSDP texts from a fixed order of sources, with value() as the one place that
 * applies it, and keeps no result between calls.
 */
#include "ssdpsettings.h"

#include "log/settingsfile.h"

#include <QSettings>
#include <QStandardPaths>

namespace SsdpSettings
{

QString settingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Camlinq/setting.ini";
}

QString value(const char* environmentVariable, const QString& key, const QString& defaultValue)
{
    const QString fromEnv = qEnvironmentVariable(environmentVariable);
    // A variable set to an empty text counts as unset, so the file and the default still get their
    // turn.
    if (!fromEnv.isEmpty())
        return fromEnv;
    if (!SettingsFile::readable(settingsFilePath()))
        return defaultValue;
    QSettings file(settingsFilePath(), QSettings::IniFormat);
    return file.value(key, defaultValue).toString();
}

QString vendorUrnDomain()
{
    return value("CAMLINQ_SSDP_URN_DOMAIN", "SSDP/VendorUrnDomain", "schemas-orlu-example");
}

QString familyCodes()
{
    return value("CAMLINQ_SSDP_FAMILY_CODES", "SSDP/FamilyCodes", "DC-W1, DC-W2");
}

QString defaultDeviceName()
{
    return value("CAMLINQ_SSDP_DEFAULT_NAME", "SSDP/DefaultDeviceName", "Orlu Wireless DocCam");
}

QStringList splitFamilyCodes(const QString& text)
{
    // The space belongs to the separator: "DC-W1,DC-W2" stays one code.
    return text.split(", ", Qt::SkipEmptyParts);
}

} // namespace SsdpSettings
