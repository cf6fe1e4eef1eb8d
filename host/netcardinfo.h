#pragma once

#include <QList>
#include <QSharedPointer>
#include <QString>

// One entry of the adapter list offered to the user.
struct netCardInfo {
    QString displayName;  // "<port name>: <device>", empty when no hardware port matches
    QString ipAddress;    // dotted-decimal IPv4
    QString netmask = {}; // dotted-decimal; empty when the system did not report one
};

// The search manager and the window hold the same entries.
using netCardInfoPtr = QSharedPointer<netCardInfo>;
using netCardInfoList = QList<netCardInfoPtr>;
