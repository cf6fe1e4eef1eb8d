#pragma once

#include <QString>

// One camera that answered the network-setting enquiry: each field is the
// value after its key in the answer.
struct ViscaOipBrcSeriesCamerasInfo {
    QString mac;         // "MAC:"
    QString model;       // "MODEL:"
    QString softVersion; // "SOFTVERSION:"
    QString ipAdr;       // "IPADR:"
    QString mask;        // "MASK:"
    QString gateway;     // "GATEWAY:"
    QString name;        // "NAME:"
    QString write;       // "WRITE:"

    void init()
    {
        mac.clear();
        model.clear();
        softVersion.clear();
        ipAdr.clear();
        mask.clear();
        gateway.clear();
        name.clear();
        write.clear();
    }
};
