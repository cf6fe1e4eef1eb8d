#pragma once

#include <QByteArray>
#include <QString>

// One camera found by the utility search. Owned by UtilitySearch.
struct UtilitySearchCamInfo {
    QString macAddress; // "%02x:..." lower case
    QString modelName;
    QString fwVersion;
    QString ipAddress; // dotted decimal
    QString subnetMask;
    QString gateway;
    QString deviceName;
    QByteArray deviceNameBytes; // the name as the camera sent it, up to its first NUL
    bool isDhcp = false;        // address mode is exactly "dhcp"
    QString primaryDns;
    QString secondaryDns;
    QString ipv6Address;
    QString serialNo; // extended replies only
    int aliveCount = 0;
};
