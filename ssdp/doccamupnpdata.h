#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// One device found by SSDP: a wireless document camera (from its device
// description) or a control box (from its request). Plain value record.
struct DocCamUpnpData {
    QString deviceName;
    QString serialNo;
    unsigned char macBytes[6] = {0, 0, 0, 0, 0, 0};
    QString macAddress;
    QString modelName;
    quint32 descNumber = 0;
    quint32 descIPv4 = 0;
    QString descText;
    unsigned char bssid[6] = {0, 0, 0, 0, 0, 0};
    QString descExtra;
    quint32 ipv4 = 0;
    QString ipAddress;
    QString udn;
    bool ispState = false;
    QString usePasscode;
    quint32 major = 0;
    quint32 minor = 0;
    QString fwVersion;
    qint32 ageCount = 0;
};

Q_DECLARE_METATYPE(DocCamUpnpData)

// One status round of a device list: every record ages by one, and one that
// was already older than two rounds goes.
inline void ageDevices(QList<DocCamUpnpData*>& records)
{
    const QList<DocCamUpnpData*> copy = records;
    for (DocCamUpnpData* record : copy) {
        if (record->ageCount++ > 2) {
            records.removeOne(record);
            delete record;
        }
    }
}
