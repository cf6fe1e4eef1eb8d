/*
 * Builds the announcement sent to control boxes and turns a box's M-SEARCH datagram into a device
 * record. Both directions rest on the same vendor domain: the announcement names the device type
 * built from it, and a request counts only when its text holds that type. The functions keep no
 * state.
 */
#include "boxssdpmessage.h"

#include "ssdptext.h"

#include <QStringList>

QString BoxSsdpMessage::deviceType(const QString& vendorUrnDomain)
{
    return "urn:" + vendorUrnDomain + ":device:OrluPowerManagement:1";
}

QByteArray BoxSsdpMessage::announcement(const QString& vendorUrnDomain)
{
    const QByteArray domain = vendorUrnDomain.toLatin1();
    return "HTTP/1.1 200 OK\r\n"
           "CACHE-CONTROL: max-age=30\r\n"
           "ST: " +
           deviceType(vendorUrnDomain).toLatin1() +
           "\r\n"
           "USN: uuid:6e274c04-3d4d-11e3-8e7a-ce3f5508acd9\r\n"
           "OrluClass." +
           domain +
           ":\r\n"
           "\r\n";
}

std::optional<DocCamUpnpData>
BoxSsdpMessage::parseRequest(const QByteArray& packet, const QString& vendorUrnDomain, const QString& sender)
{
    const QString text = SsdpText::latin1UpToZero(packet);
    // The type is looked for without its ":1" ending, so a request naming another version still
    // matches.
    if (!text.contains("M-SEARCH") ||
        !text.contains("urn:" + vendorUrnDomain + ":device:OrluPowerManagement"))
        return std::nullopt;
    const QStringList lines = text.split("\r\n");
    // Without a sixth line holding "MAC:" the box cannot be told apart from
    // others: such a request is not a record.
    const std::optional<QString> mac =
        lines.size() > 5 ? SsdpText::after(lines.at(5), "MAC:", QString()) : std::nullopt;
    if (!mac || mac->isEmpty())
        return std::nullopt;
    QString type;
    if (text.contains("Type") && lines.size() > 6)
        type = SsdpText::after(lines.at(6), "Type: ", QString()).value_or(QString());
    if (type.isEmpty())
        type = QStringLiteral("Control Box");

    DocCamUpnpData record;
    record.deviceName = QStringLiteral("Box");
    record.modelName = type;
    record.ipAddress = sender;
    record.macAddress = *mac;
    // ageDevices tests the count before raising it: a record starting at 1 outlives two rounds and
    // is deleted in the third.
    record.ageCount = 1;
    return record;
}
