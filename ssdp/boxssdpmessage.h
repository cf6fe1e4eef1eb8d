#pragma once

#include "doccamupnpdata.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The control box exchange: the announcement we multicast and the box's
// M-SEARCH request that makes it known. Pure.
class BoxSsdpMessage
{
public:
    // "urn:" + domain + ":device:OrluPowerManagement:1"
    static QString deviceType(const QString& vendorUrnDomain);
    // The six CR LF lines, without a terminating zero.
    static QByteArray announcement(const QString& vendorUrnDomain);

    // The record of a box request from `sender`, or nothing for any other
    // datagram and for a request that carries no MAC text.
    static std::optional<DocCamUpnpData> parseRequest(const QByteArray& packet,
                                                      const QString& vendorUrnDomain, const QString& sender);
};
