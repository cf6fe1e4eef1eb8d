#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>

// What the settings form (or the command-line tool) asks for one camera.
// Declared outside the packed region: its QString members need their alignment.
struct IPCam_Utility_PC_Settings {
    bool dhcp = false;
    std::array<unsigned char, 4> ip{}, mask{}, gateway{}, primaryDns{}, secondaryDns{};
    QString mac; // "aa:bb:cc:dd:ee:ff"
    QString deviceName, userId, password;
    // Set (not null) for a name the user kept: the bytes the camera reported,
    // sent as they are in place of deviceName.
    QByteArray deviceNameBytes;
};

// The network-settings record; also the layout of the search request.
// Byte-aligned, 180 bytes, sent as its base64 text. Addresses are four
// octets, most significant first; texts are Latin-1, zero-filled, and a text
// as long as its field has no terminator.
#pragma pack(push, 1)
struct IPCam_Utility_PC {
    char magic[6];         // "PCEdit" (no terminator)
    unsigned char command; // 0x01 write settings, 0x02 search
    char addressMode[4];   // "dhcp" or "eth0" (no terminator)
    unsigned char ipAddress[4];
    unsigned char macAddress[6];
    unsigned char subnetMask[4];
    unsigned char command2; // repeats command
    char gatewayTag[2];     // "gw" in a settings write
    unsigned char gateway[4];
    unsigned char command3; // repeats command
    unsigned char primaryDns[4];
    unsigned char secondaryDns[4];
    unsigned char command4; // repeats command
    char modelName[32];
    char deviceName[32];
    char reserved[8];
    char userId[33];
    char password[33];

    static constexpr unsigned char CommandWriteSettings = 0x01;
    static constexpr unsigned char CommandSearch = 0x02;

    // All zero.
    static IPCam_Utility_PC zeroed();
    // A settings write: magic "PCEdit", the four command bytes 0x01, the "gw"
    // tag and the address mode; every other field zero.
    static IPCam_Utility_PC settingsWrite(bool dhcp);
    // What the settings form (or the command-line tool) asks for one camera.
    using Settings = IPCam_Utility_PC_Settings;
    // The settings write carrying them. Texts the record cannot carry are cut
    // or altered: check textProblems() first.
    static IPCam_Utility_PC settingsWrite(const Settings& settings);
    // Why the record cannot carry the settings' name, user ID or password as
    // they are (longer than their field, or a character outside Latin-1 or a
    // NUL), one sentence each; empty when it can. Never quotes the password.
    static QStringList textProblems(const Settings& settings);
    // A search request with the given 6-letter magic: the command bytes 0x02,
    // all else zero.
    static IPCam_Utility_PC searchRequest(const char* magic6);

    // "dhcp" when dhcp, else "eth0".
    void setAddressMode(bool dhcp);
    // Six MAC bytes from "aa:bb:..." text: each part read as hex and cut to a
    // byte; a part that is not hex and a missing part give 0. Extra parts are ignored.
    void setMacFromText(const QString& macText);
    void setDeviceName(const QString& text) { setLatin1(deviceName, sizeof deviceName, text); }
    void setUserId(const QString& text) { setLatin1(userId, sizeof userId, text); }
    void setPassword(const QString& text) { setLatin1(password, sizeof password, text); }

    static void setAddress(unsigned char (&field)[4], const std::array<unsigned char, 4>& octets);
    // "a.b.c.d" as four octets, each part read as a decimal number; missing parts give 0.
    static std::array<unsigned char, 4> octetsFromText(const QString& dotted);
    // Latin-1 of text, cut to width bytes, rest zero-filled.
    static void setLatin1(char* field, std::size_t width, const QString& text);
    // bytes as they are, cut to width, rest zero-filled.
    static void setBytes(char* field, std::size_t width, const QByteArray& bytes);

    // The record's 180 bytes.
    QByteArray toBytes() const;
    // Its wire form: base64 text, 240 characters.
    QByteArray toBase64Text() const;
};
#pragma pack(pop)

static_assert(sizeof(IPCam_Utility_PC) == 180, "the settings record is 180 bytes");
static_assert(offsetof(IPCam_Utility_PC, command) == 6, "record layout");
static_assert(offsetof(IPCam_Utility_PC, addressMode) == 7, "record layout");
static_assert(offsetof(IPCam_Utility_PC, ipAddress) == 11, "record layout");
static_assert(offsetof(IPCam_Utility_PC, macAddress) == 15, "record layout");
static_assert(offsetof(IPCam_Utility_PC, subnetMask) == 21, "record layout");
static_assert(offsetof(IPCam_Utility_PC, command2) == 25, "record layout");
static_assert(offsetof(IPCam_Utility_PC, gatewayTag) == 26, "record layout");
static_assert(offsetof(IPCam_Utility_PC, gateway) == 28, "record layout");
static_assert(offsetof(IPCam_Utility_PC, command3) == 32, "record layout");
static_assert(offsetof(IPCam_Utility_PC, primaryDns) == 33, "record layout");
static_assert(offsetof(IPCam_Utility_PC, secondaryDns) == 37, "record layout");
static_assert(offsetof(IPCam_Utility_PC, command4) == 41, "record layout");
static_assert(offsetof(IPCam_Utility_PC, modelName) == 42, "record layout");
static_assert(offsetof(IPCam_Utility_PC, deviceName) == 74, "record layout");
static_assert(offsetof(IPCam_Utility_PC, reserved) == 106, "record layout");
static_assert(offsetof(IPCam_Utility_PC, userId) == 114, "record layout");
static_assert(offsetof(IPCam_Utility_PC, password) == 147, "record layout");
