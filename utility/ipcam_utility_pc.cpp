#include "ipcam_utility_pc.h"

#include "encoding/base64.h"

#include <QStringList>

#include <cstring>

IPCam_Utility_PC IPCam_Utility_PC::zeroed()
{
    IPCam_Utility_PC record;
    // The members have no initial values, so without this the fields no setter touches would carry
    // leftover memory to the peer.
    std::memset(&record, 0, sizeof record);
    return record;
}

IPCam_Utility_PC IPCam_Utility_PC::settingsWrite(bool dhcp)
{
    IPCam_Utility_PC record = zeroed();
    std::memcpy(record.magic, "PCEdit", sizeof record.magic);
    record.command = record.command2 = record.command3 = record.command4 = CommandWriteSettings;
    record.gatewayTag[0] = 'g';
    record.gatewayTag[1] = 'w';
    record.setAddressMode(dhcp);
    return record;
}

IPCam_Utility_PC IPCam_Utility_PC::settingsWrite(const Settings& settings)
{
    IPCam_Utility_PC record = settingsWrite(settings.dhcp);
    setAddress(record.ipAddress, settings.ip);
    record.setMacFromText(settings.mac);
    setAddress(record.subnetMask, settings.mask);
    setAddress(record.gateway, settings.gateway);
    setAddress(record.primaryDns, settings.primaryDns);
    setAddress(record.secondaryDns, settings.secondaryDns);
    if (settings.deviceNameBytes.isNull())
        record.setDeviceName(settings.deviceName);
    else
        setBytes(record.deviceName, sizeof record.deviceName, settings.deviceNameBytes);
    record.setUserId(settings.userId);
    record.setPassword(settings.password);
    return record;
}

namespace
{
// Why a text field of `width` bytes cannot carry `text` in Latin-1; empty when it can.
QString latin1Problem(const QString& what, const QString& text, int width)
{
    for (const QChar c : text)
        if (c.unicode() == 0 || c.unicode() > 0xff)
            return what + " holds a character the camera cannot take (only Latin-1 characters can be sent).";
    if (text.size() > width)
        return QStringLiteral("%1 is longer than the camera takes (%2 characters at most).")
            .arg(what)
            .arg(width);
    return {};
}
} // namespace

QStringList IPCam_Utility_PC::textProblems(const Settings& settings)
{
    QStringList problems;
    const int nameWidth = int(sizeof(IPCam_Utility_PC::deviceName));
    if (settings.deviceNameBytes.isNull()) {
        problems << latin1Problem(QStringLiteral("The device name"), settings.deviceName, nameWidth);
    } else if (settings.deviceNameBytes.size() > nameWidth) {
        problems << QStringLiteral("The device name is longer than the camera takes (%1 bytes at most).")
                        .arg(nameWidth);
    }
    problems << latin1Problem(QStringLiteral("The user ID"), settings.userId,
                              int(sizeof(IPCam_Utility_PC::userId)));
    problems << latin1Problem(QStringLiteral("The password"), settings.password,
                              int(sizeof(IPCam_Utility_PC::password)));
    problems.removeAll(QString());
    return problems;
}

std::array<unsigned char, 4> IPCam_Utility_PC::octetsFromText(const QString& dotted)
{
    const QStringList parts = dotted.split('.');
    // Starts as four zeros, so "10.1" gives 10, 1, 0, 0.
    std::array<unsigned char, 4> octets{};
    for (int i = 0; i < 4 && i < parts.size(); ++i)
        octets[size_t(i)] = static_cast<unsigned char>(parts[i].toInt());
    return octets;
}

IPCam_Utility_PC IPCam_Utility_PC::searchRequest(const char* magic6)
{
    IPCam_Utility_PC record = zeroed();
    // Copies six bytes whatever the text's length, so magic6 must point to at least six.
    std::memcpy(record.magic, magic6, sizeof record.magic);
    record.command = record.command2 = record.command3 = record.command4 = CommandSearch;
    return record;
}

void IPCam_Utility_PC::setAddressMode(bool dhcp)
{
    // Both words have exactly the field's four letters; the terminator is left out.
    std::memcpy(addressMode, dhcp ? "dhcp" : "eth0", sizeof addressMode);
}

void IPCam_Utility_PC::setMacFromText(const QString& macText)
{
    std::memset(macAddress, 0, sizeof macAddress);
    const QStringList parts = macText.split(QLatin1Char(':'));
    for (int i = 0; i < parts.size() && i < static_cast<int>(sizeof macAddress); ++i) {
        bool ok = false;
        const uint value = parts[i].toUInt(&ok, 16);
        // "1ff" is cut to ff, and "aa:bb" fills two bytes and leaves the other four zero.
        macAddress[i] = ok ? static_cast<unsigned char>(value & 0xFF) : 0;
    }
}

// Taking the field as an array of four makes the compiler refuse one of another size, such as the
// MAC.
void IPCam_Utility_PC::setAddress(unsigned char (&field)[4], const std::array<unsigned char, 4>& octets)
{
    std::memcpy(field, octets.data(), 4);
}

void IPCam_Utility_PC::setLatin1(char* field, std::size_t width, const QString& text)
{
    // Clearing the whole field first removes the rest of a longer earlier text.
    std::memset(field, 0, width);
    const QByteArray bytes = text.toLatin1();
    std::memcpy(field, bytes.constData(),
                std::min<std::size_t>(width, static_cast<std::size_t>(bytes.size())));
}

void IPCam_Utility_PC::setBytes(char* field, std::size_t width, const QByteArray& bytes)
{
    std::memset(field, 0, width);
    std::memcpy(field, bytes.constData(),
                std::min<std::size_t>(width, static_cast<std::size_t>(bytes.size())));
}

QByteArray IPCam_Utility_PC::toBytes() const
{
    return QByteArray(reinterpret_cast<const char*>(this), sizeof(IPCam_Utility_PC));
}

QByteArray IPCam_Utility_PC::toBase64Text() const
{
    // 180 bytes are 60 groups of three, hence 240 characters without padding.
    unsigned int length = 0;
    char* text = base64Encode(reinterpret_cast<const char*>(this), sizeof(IPCam_Utility_PC), &length);
    if (!text)
        return QByteArray();
    // Up to the first NUL, as the peer expects exactly the 240 characters.
    const QByteArray packet(text, static_cast<int>(qstrnlen(text, length)));
    // packet holds its own copy, so the encoder's buffer can go.
    delete[] text;
    return packet;
}
