#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>

// One device row. Several lists (manager, window, web answer) may hold the
// same record at once, so records travel as shared pointers.
struct searchInfo {
    int searchType = 0; // 0 utility-search camera, 1 wireless document camera, 2 control box
    QString name;
    QByteArray nameBytes; // name as the camera sent it (utility search); empty when unknown
    QString model;
    QString serialNo;
    QString ip;
    QString mac;
    QString fwVersion;
    bool isDHCP = false;
    QString mask;
    QString gateway;
    QString primaryDNS;
    QString secondaryDNS;
    QString ipv6;
};

using searchInfoPtr = QSharedPointer<searchInfo>;
using searchInfoList = QList<searchInfoPtr>;

Q_DECLARE_METATYPE(searchInfoPtr)

// A device's text fit to show or log: a control character (a tab, a line
// break, an escape) becomes a visible symbol instead of acting on the table
// cell or the log line. Records and the web page keep the text as received.
QString shownText(const QString& text);

// The device name as a settings write that keeps it sends it back: the bytes
// the camera sent, or, where they are unknown, the name in UTF-8 (how the
// search reads a name that is not ASCII).
QByteArray reportedNameBytes(const searchInfo& device);

// Less-than predicates for the device table: plain QString order
// (case-sensitive, by UTF-16 code unit, no numeric reading).
bool compareModelUp(const searchInfo* a, const searchInfo* b);
bool compareModelDown(const searchInfo* a, const searchInfo* b);
bool compareNameUp(const searchInfo* a, const searchInfo* b);
bool compareNameDown(const searchInfo* a, const searchInfo* b);
bool compareVersionUp(const searchInfo* a, const searchInfo* b);
bool compareVersionDown(const searchInfo* a, const searchInfo* b);
bool compareIpv4Up(const searchInfo* a, const searchInfo* b);
bool compareIpv4Down(const searchInfo* a, const searchInfo* b);
bool compareMacUp(const searchInfo* a, const searchInfo* b);
bool compareMacDown(const searchInfo* a, const searchInfo* b);
bool compareIpv6Up(const searchInfo* a, const searchInfo* b);
bool compareIpv6Down(const searchInfo* a, const searchInfo* b);
