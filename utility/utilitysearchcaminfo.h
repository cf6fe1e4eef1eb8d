#pragma once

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
    bool isDhcp = false; // address mode is exactly "dhcp"
    QString primaryDns;
    QString secondaryDns;
    QString ipv6Address;
    QString serialNo; // extended replies only
    int aliveCount = 0;
};
