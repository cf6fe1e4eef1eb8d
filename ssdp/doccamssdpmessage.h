#pragma once

#include <QByteArray>
#include <QString>

// The document camera's side of SSDP: the M-SEARCH we multicast and the
// handling of the answers and announcements that come back. Pure; the
// discoverer does the sockets and the fetch.
class DocCamSsdpMessage
{
public:
    enum Action {
        Dropped,  // not a document camera message: no line
        Rejected, // logged and dropped
        ByeBye,   // a camera leaving: nothing to do
        Fetch,    // fetch the description at `location`
    };

    struct Result {
        Action action = Dropped;
        QString location;
        QString host;
        QString subType;
    };

    // "urn:" + domain + ":device:WirelessDocCam:1"
    static QString deviceType(const QString& vendorUrnDomain);
    // The six CR LF lines, without a terminating zero.
    static QByteArray mSearchRequest(const QString& vendorUrnDomain);

    // One datagram (read as zero-terminated text); writes the failure lines.
    static Result handle(const QByteArray& packet, const QString& deviceType);
};
