#pragma once

#include <QString>

// What one camera web reply yields.
struct PTZDevice {
    QString modelName;
    QString ipAddress;
    QString macAddress;
    QString fwVersion;
    QString userId;
    QString password;
};
