/*
 * Turns the text of a camera's device description into a record. parse insists on a UDN, a model
 * description of at least nine colon-separated fields and a device name holding one of the family
 * codes; without them it returns nothing. Fields beyond those fall back to defaults when absent or
 * unreadable. The other functions each decode one kind of field for parse and keep no state.
 */
#include "doccamdescription.h"

#include "encoding/uuencodemachine.h"
#include "log/camlinqlog.h"
#include "log/logtext.h"
#include "ssdptext.h"

#include <cstring>
#include <vector>

namespace
{
// Empty text, a sign such as "-1", letters or a value above 4294967295 all fail the conversion and
// give 0.
quint32 unsignedOrZero(const QString& text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    return ok ? value : 0;
}
} // namespace

QString DocCamDescription::decodeDeviceName(const QString& field, const UuencodeMachine& uuencoder)
{
    const QByteArray in = field.toLatin1();
    const int length = UuencodeMachine::countRequiredDecodeBufLen(in.size());
    if (length <= 0)
        return QString();
    std::vector<unsigned char> bytes(static_cast<size_t>(length));
    const int n = uuencoder.decode(in.constData(), bytes.data(), in.size());
    if (n <= 0)
        return QString();
    // A leading FE FF means big-endian and FF FE little-endian; without either mark the text is
    // read as little-endian from byte 0. The bytes FE FF 00 41 set bigEndian, start at 2 and give
    // the unit 0x0041, "A".
    bool bigEndian = false;
    int at = 0;
    if (n >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        bigEndian = true;
        at = 2;
    } else if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        at = 2;
    }
    // An odd last byte is half a code unit: left out.
    QString name;
    for (; at + 1 < n; at += 2) {
        const ushort unit =
            bigEndian ? ushort(bytes[at] << 8 | bytes[at + 1]) : ushort(bytes[at + 1] << 8 | bytes[at]);
        name.append(QChar(unit));
    }
    return name;
}

// The joined text is written before the count is checked, so it is filled even on failure:
// "00-1a-2b" sets "00:1A:2B", zeroes the six bytes and returns false.
bool DocCamDescription::parseMacGroups(const QString& field, unsigned char out[6], QString* joined)
{
    const QStringList groups = field.split('-');
    *joined = groups.join(':').toUpper();
    std::memset(out, 0, 6);
    if (groups.size() != 6)
        return false;
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        // A group that is not hexadecimal becomes 0 without failing the call, and of a larger
        // value the low byte is kept: "1FF" is stored as 0xFF.
        const uint value = groups.at(i).toUInt(&ok, 16);
        out[i] = ok ? static_cast<unsigned char>(value & 0xFF) : 0;
    }
    return true;
}

QString DocCamDescription::decodeHexText(const QString& field)
{
    if (field.size() % 2 != 0)
        return field;
    // Checked by hand because QByteArray::fromHex skips characters it does not know, which would
    // mangle plain text instead of leaving it alone. "4142" passes and becomes "AB"; "41G2" comes
    // back unchanged.
    for (const QChar c : field)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return field;
    return QString::fromUtf8(QByteArray::fromHex(field.toLatin1()));
}

std::optional<DocCamUpnpData> DocCamDescription::parse(const QString& text, const QString& host,
                                                       const Config& config)
{
    const QByteArray hostText = LogText::escaped(host);
    const std::optional<QString> udnValue = SsdpText::element(text, "<UDN>", "</UDN>");
    if (!udnValue) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Can not get uuid form ip:%s", hostText.constData());
        return std::nullopt;
    }
    // A UDN without "uuid:" gives an empty uuid; the description still counts.
    const QString uuid = SsdpText::after(*udnValue, "uuid:", QString()).value_or(QString());

    const std::optional<QString> description =
        SsdpText::element(text, "<modelDescription>", "</modelDescription>");
    if (!description) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "Cannot get modelDescription form ip:%s",
                         hostText.constData());
        return std::nullopt;
    }
    const QStringList parts = description->split(':');
    // split keeps empty fields, so the positions hold even when a value is blank. Index 8 is the
    // highest one read below, hence nine.
    if (parts.size() < 9) {
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "modelDescription parsing error form ip:%s",
                         hostText.constData());
        return std::nullopt;
    }
    QString name = config.uuencoder ? decodeDeviceName(parts.at(0), *config.uuencoder) : QString();
    if (name.isEmpty())
        name = config.defaultDeviceName;

    bool family = false;
    // The default name goes through the same test, so a camera whose name cannot be decoded is
    // listed only if the default holds a code. With no codes configured, no camera passes.
    for (const QString& code : config.familyCodes) {
        if (name.contains(code)) {
            family = true;
            break;
        }
    }
    if (!family)
        return std::nullopt;

    DocCamUpnpData record;
    record.serialNo = parts.at(1).isEmpty() ? QStringLiteral("Unknown") : parts.at(1);
    record.modelName = parts.at(3);
    record.descNumber = unsignedOrZero(parts.at(4));
    record.descIPv4 = SsdpText::ipv4(parts.at(5)).value_or(0);
    record.descText = decodeHexText(parts.at(6));
    record.descExtra = parts.at(8);
    // A wrong group count is logged but does not reject the camera: the record goes on with zeroed
    // bytes and the joined text.
    if (!parseMacGroups(parts.at(2), record.macBytes, &record.macAddress))
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "mac address parsing error form ip:%s", hostText.constData());
    QString bssidText;
    if (!parseMacGroups(parts.at(7), record.bssid, &bssidText))
        _CamlinqLog::log(LogSystem::MAJOR_MSG, "bssid parsing error form ip:%s", hostText.constData());

    record.usePasscode = SsdpText::element(text, "<usePasscode>", "</usePasscode>").value_or(QString());
    const std::optional<QString> major = SsdpText::element(text, "<major>", "</major>");
    // A missing version reads as 1.0, while one that is present but not a number reads as 0.
    record.major = major ? unsignedOrZero(*major) : 1;
    const std::optional<QString> minor = SsdpText::element(text, "<minor>", "</minor>");
    record.minor = minor ? unsignedOrZero(*minor) : 0;
    record.fwVersion = SsdpText::element(text, "<fwversion>", "</fwversion>").value_or(QString());
    const std::optional<QString> isp = SsdpText::element(text, "<ispState>", "</ispState>");
    record.ispState = isp && unsignedOrZero(*isp) != 0;

    record.ipAddress = host;
    record.ipv4 = SsdpText::ipv4(host).value_or(0);
    // The host is appended to the uuid, so two devices that report the same uuid from different
    // hosts still get different values.
    record.udn = uuid + host;
    record.deviceName = name;
    record.ageCount = 1;
    return record;
}
