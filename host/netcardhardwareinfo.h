#pragma once

#include <QString>

// One hardware port as the hardware-port tool reports it.
struct netCardHardwareInfo {
    QString portName;   // text after "Hardware Port:"
    QString device;     // text after "Device:", empty when that line is missing
    QString macAddress; // text after "Ethernet Address:", as printed
};
