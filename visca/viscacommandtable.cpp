/*
 * Builds VISCA messages from text templates and decodes values from replies, keeping no state
 * between calls. A public builder puts its arguments into Fields, encode picks the row for the
 * action and checks the position, and fill turns the template into bytes. An unknown action or
 * out-of-range position yields no message instead of a partial one.
 */
#include "visca/viscacommandtable.h"

#include <cstring>

namespace
{

// One action of a command group. maxPosition is the highest position accepted, checked even where
// the template has no position digits, so such rows use AnyPosition.
struct Row {
    int action;
    const char* tmpl;
    unsigned int maxPosition;
};

// The largest 16-bit value, so no unsigned short position can exceed it.
constexpr unsigned int AnyPosition = 0xFFFF;

const Row powerRows[] = {
    {0, "81 01 04 00 02 FF", AnyPosition}, // on
    {1, "81 01 04 00 03 FF", AnyPosition}, // standby
};

const Row zoomRows[] = {
    {0, "81 01 04 07 02 FF", AnyPosition},     // tele, standard speed
    {1, "81 01 04 07 03 FF", AnyPosition},     // wide, standard speed
    {2, "81 01 04 07 2v FF", AnyPosition},     // tele, variable
    {3, "81 01 04 07 3v FF", AnyPosition},     // wide, variable
    {4, "81 01 04 07 00 FF", AnyPosition},     // stop
    {5, "81 01 04 47 0p 0q 0r 0s FF", 0x7000}, // direct
};

const Row focusRows[] = {
    {0, "81 01 04 38 02 FF", AnyPosition},     // auto
    {1, "81 01 04 38 03 FF", AnyPosition},     // manual
    {2, "81 01 04 08 2v FF", AnyPosition},     // far, variable
    {3, "81 01 04 08 3v FF", AnyPosition},     // near, variable
    {4, "81 01 04 08 02 FF", AnyPosition},     // far, standard speed
    {5, "81 01 04 08 03 FF", AnyPosition},     // near, standard speed
    {6, "81 01 04 08 00 FF", AnyPosition},     // stop
    {7, "81 01 04 48 0p 0q 0r 0s FF", 0xF000}, // direct
};

// Action 2 is the sole row; any other action gives nullopt.
const Row presetRows[] = {
    {2, "81 01 04 3F 02 nn FF", AnyPosition}, // recall
};

const Row zoomInquiryRows[] = {
    {0, "81 09 04 47 FF", AnyPosition},
};

const Row focusInquiryRows[] = {
    {0, "81 09 04 38 FF", AnyPosition},
    {1, "81 09 04 48 FF", AnyPosition},
};

const char* const panTiltTemplate = "81 01 06 01 VV WW XX YY FF";
const char* const panTiltHomeTemplate = "81 01 06 04 FF";
// One past the last index of directions, so it needs its own branch in panTiltDrive.
constexpr int PanTiltHome = 9;

struct Direction {
    unsigned char x;
    unsigned char y;
};
// The index is the direction number callers pass, so the order must not change. In x, 1 is left
// and 2 right; in y, 1 is up and 2 down; 3 means no movement on that axis.
const Direction directions[] = {
    {0x03, 0x01}, // up
    {0x03, 0x02}, // down
    {0x01, 0x03}, // left
    {0x02, 0x03}, // right
    {0x01, 0x01}, // up-left
    {0x02, 0x01}, // up-right
    {0x01, 0x02}, // down-left
    {0x02, 0x02}, // down-right
    {0x03, 0x03}, // stop
};

// The first row with the action decides. Zoom action 5 at 0x7000 gives 81 01 04 47 07 00 00 00 FF,
// while 0x7001 gives nullopt. fill signals a bad template by an empty array, which becomes nullopt
// too.
template <size_t N>
std::optional<QByteArray> encode(const Row (&rows)[N], int action, const ViscaCommandTable::Fields& fields)
{
    for (const Row& row : rows) {
        if (row.action != action)
            continue;
        if (fields.position > row.maxPosition)
            return std::nullopt;
        const QByteArray message = ViscaCommandTable::fill(row.tmpl, fields);
        if (message.isEmpty())
            return std::nullopt;
        return message;
    }
    return std::nullopt;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Value of a one-character nibble field, or -1.
int nibbleField(char c, const ViscaCommandTable::Fields& f)
{
    switch (c) {
    case 'v':
        return f.speed & 0x0F;
    case 'p':
        return (f.position >> 12) & 0x0F;
    case 'q':
        return (f.position >> 8) & 0x0F;
    case 'r':
        return (f.position >> 4) & 0x0F;
    case 's':
        return f.position & 0x0F;
    default:
        return -1;
    }
}

// Value of a two-character byte field, or -1.
int byteField(char c, const ViscaCommandTable::Fields& f)
{
    switch (c) {
    case 'V':
        return f.panSpeed;
    case 'W':
        return f.tiltSpeed;
    case 'X':
        return f.dirX;
    case 'Y':
        return f.dirY;
    case 'n':
        return f.preset;
    default:
        return -1;
    }
}

// 0..7 is used as given; anything faster falls back to the camera's middle speed.
unsigned char speedNibble(unsigned char speed)
{
    // With speed 5 the template byte "2v" becomes 0x25; with 8 it becomes 0x23.
    return speed <= 7 ? speed : 3;
}

unsigned char panTiltSpeed(int speed)
{
    // Values outside 1 to 24 are not clamped to the nearest limit: 0 and 25 both become 3.
    return (speed >= 0x01 && speed <= 0x18) ? static_cast<unsigned char>(speed) : 3;
}

} // namespace

// Reads the template two characters at a time, blanks between bytes being optional. Field letters
// are case-sensitive and none is a hex digit, so the two cannot be confused. A null or malformed
// template gives an empty array.
QByteArray ViscaCommandTable::fill(const char* tmpl, const Fields& fields)
{
    QByteArray out;
    const size_t length = tmpl ? std::strlen(tmpl) : 0;
    size_t i = 0;
    while (i < length) {
        if (tmpl[i] == ' ') {
            ++i;
            continue;
        }
        // A byte needs two adjacent characters; a lone one before a blank or the end rejects the
        // whole template.
        if (i + 1 >= length || tmpl[i + 1] == ' ')
            return QByteArray();
        const char hi = tmpl[i];
        const char lo = tmpl[i + 1];
        int value = -1;
        // A doubled letter such as "VV" stands for a whole byte. "FF" is doubled as well, but F is
        // no byte field, so it falls through to the hex digits.
        if (hi == lo && byteField(hi, fields) >= 0) {
            value = byteField(hi, fields);
        } else {
            const int h = hexDigit(hi) >= 0 ? hexDigit(hi) : nibbleField(hi, fields);
            const int l = hexDigit(lo) >= 0 ? hexDigit(lo) : nibbleField(lo, fields);
            if (h >= 0 && l >= 0)
                value = (h << 4) | l;
        }
        if (value < 0)
            return QByteArray();
        out.append(static_cast<char>(value));
        i += 2;
    }
    return out;
}

std::optional<QByteArray> ViscaCommandTable::power(int mode)
{
    return encode(powerRows, mode, Fields());
}

// Speed and position are both filled in whatever the action; the chosen template takes what it
// names and ignores the rest.
std::optional<QByteArray> ViscaCommandTable::zoom(int action, unsigned short position, unsigned char speed)
{
    Fields fields;
    fields.speed = speedNibble(speed);
    fields.position = position;
    return encode(zoomRows, action, fields);
}

std::optional<QByteArray> ViscaCommandTable::focus(int action, unsigned short position, unsigned char speed)
{
    Fields fields;
    fields.speed = speedNibble(speed);
    fields.position = position;
    return encode(focusRows, action, fields);
}

std::optional<QByteArray> ViscaCommandTable::preset(int action, unsigned char preset)
{
    Fields fields;
    fields.preset = preset;
    return encode(presetRows, action, fields);
}

std::optional<QByteArray> ViscaCommandTable::panTiltDrive(int direction, int panSpeed, int tiltSpeed)
{
    // Tested before the range check, which would otherwise reject 9. Direction 0 with speeds 5 and
    // 30 gives 81 01 06 01 05 03 03 01 FF.
    if (direction == PanTiltHome)
        return fill(panTiltHomeTemplate, Fields());
    if (direction < 0 || direction >= static_cast<int>(sizeof(directions) / sizeof(directions[0])))
        return std::nullopt;
    Fields fields;
    fields.panSpeed = panTiltSpeed(panSpeed);
    fields.tiltSpeed = panTiltSpeed(tiltSpeed);
    fields.dirX = directions[direction].x;
    fields.dirY = directions[direction].y;
    return fill(panTiltTemplate, fields);
}

QByteArray ViscaCommandTable::inquiryPowerStatus()
{
    return fill("81 09 04 00 FF", Fields());
}

std::optional<QByteArray> ViscaCommandTable::inquiryZoom(int kind)
{
    return encode(zoomInquiryRows, kind, Fields());
}

std::optional<QByteArray> ViscaCommandTable::inquiryFocus(int kind)
{
    return encode(focusInquiryRows, kind, Fields());
}

// Joins the low nibbles of bytes 2 to 5, highest first: 90 50 01 02 03 04 FF gives 0x1234. The
// caller must pass at least six bytes, since no length is checked.
unsigned short ViscaCommandTable::decodePosition(const char* payload)
{
    unsigned short position = 0;
    for (int i = 2; i <= 5; ++i)
        position =
            static_cast<unsigned short>((position << 4) | (static_cast<unsigned char>(payload[i]) & 0x0F));
    return position;
}

// Returns 0 for a value that is neither of the two known modes.
int ViscaCommandTable::decodeFocusMode(unsigned char value)
{
    if (value == 0x03)
        return 3;
    if (value == 0x02)
        return 2;
    return 0;
}

int ViscaCommandTable::decodePowerState(unsigned char value)
{
    // Anything other than 0x03 counts as on, unknown values included.
    return value == 0x03 ? PowerStandby : PowerOn;
}
