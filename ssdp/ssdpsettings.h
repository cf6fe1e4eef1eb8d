#pragma once

#include <QString>
#include <QStringList>

// The values of the SSDP discoverers that name the maker or its products.
// Each comes from an environment variable, else from the [SSDP] group of the
// settings file, else from a compiled-in default that names no real domain.
//
//   CAMLINQ_SSDP_URN_DOMAIN     [SSDP] VendorUrnDomain    schemas-orlu-example
//   CAMLINQ_SSDP_FAMILY_CODES   [SSDP] FamilyCodes        DC-W1, DC-W2
//   CAMLINQ_SSDP_DEFAULT_NAME   [SSDP] DefaultDeviceName  Orlu Wireless DocCam
namespace SsdpSettings
{

// The data folder's "setting.ini" (INI), the program's one settings file.
QString settingsFilePath();
// One value: the environment variable, else the file's key, else the default.
QString value(const char* environmentVariable, const QString& key, const QString& defaultValue);

QString vendorUrnDomain();
// The model family codes as one text, items separated by ", ".
QString familyCodes();
QString defaultDeviceName();

// Splits a family-code text at ", ", skipping empty items.
QStringList splitFamilyCodes(const QString& text);

} // namespace SsdpSettings
