#pragma once

#include <QByteArray>

#include <optional>

// VISCA command and inquiry messages as byte templates plus fields, and the
// decoders of the inquiry answers. Pure: no sockets, no state.
//
// Template syntax: one two-character token per byte, separated by spaces.
// Hex digits are literal; "v" is the speed nibble; "p q r s" are the four
// nibbles of a 16-bit position, most significant first; a pair of equal
// capitals or "nn" is a whole byte field (VV pan speed, WW tilt speed,
// XX YY direction, nn preset).
class ViscaCommandTable
{
public:
    struct Fields {
        unsigned char speed = 0;
        unsigned short position = 0;
        unsigned char panSpeed = 0;
        unsigned char tiltSpeed = 0;
        unsigned char dirX = 0;
        unsigned char dirY = 0;
        unsigned char preset = 0;
    };

    // Fills a template; empty when the template is malformed.
    static QByteArray fill(const char* tmpl, const Fields& fields);

    // Each returns the message, or nothing when an argument is out of range.
    static std::optional<QByteArray> power(int mode);
    static std::optional<QByteArray> zoom(int action, unsigned short position, unsigned char speed);
    static std::optional<QByteArray> focus(int action, unsigned short position, unsigned char speed);
    static std::optional<QByteArray> preset(int action, unsigned char preset);
    static std::optional<QByteArray> panTiltDrive(int direction, int panSpeed, int tiltSpeed);
    static QByteArray inquiryPowerStatus();
    static std::optional<QByteArray> inquiryZoom(int kind);
    static std::optional<QByteArray> inquiryFocus(int kind);

    // Stored message texts that tell which inquiry an answer belongs to.
    static constexpr const char* InquiryFocusMode = "81090438ff";
    static constexpr const char* InquiryFocusPosition = "81090448ff";
    static constexpr const char* InquiryZoomPosition = "81090447ff";
    static constexpr const char* InquiryPowerStatus = "81090400ff";

    // Answer decoders; payload points at a buffer of at least 6 bytes.
    static unsigned short decodePosition(const char* payload);
    // 3 manual, 2 auto, 0 for any other value (nothing to report).
    static int decodeFocusMode(unsigned char value);
    // 3 standby, 2 on.
    static int decodePowerState(unsigned char value);

    static constexpr int PowerOn = 2;
    static constexpr int PowerStandby = 3;
};
