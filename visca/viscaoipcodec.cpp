/*
 * Turns VISCA messages into UDP packets with an eight-byte header and turns received bytes back
 * into a checked record plus a decision on what to report. On the way out, frame() formats the
 * header numbers as hex text and pack() converts the texts to bytes. On the way in,
 * parseDatagram() has to succeed first, since the reply and control checks index into the buffer
 * it fills. decodeReply() then needs the kind and text of the original message, because a reply
 * does not say what it answers. No state is kept between calls.
 */
#include "visca/viscaoipcodec.h"

#include "host/plainipv4.h"
#include "visca/viscacommandtable.h"

#include <cstring>

namespace
{

uint16_t readBe16(const QByteArray& data, int offset)
{
    // The casts to unsigned char stop a byte of 0x80 or more from being sign-extended where char
    // is signed. Bytes 01 11 give 0x0111.
    return static_cast<uint16_t>((static_cast<unsigned char>(data.at(offset)) << 8) |
                                 static_cast<unsigned char>(data.at(offset + 1)));
}

uint32_t readBe32(const QByteArray& data, int offset)
{
    return (static_cast<uint32_t>(readBe16(data, offset)) << 16) | readBe16(data, offset + 2);
}

unsigned char byteAt(const char* payload, int index)
{
    return static_cast<unsigned char>(payload[index]);
}

} // namespace

int ViscaOipCodec::pack(const QString& payloadType, const QString& payloadLength, const QString& seqNum,
                        const QString& viscaCmd, QByteArray& packet)
{
    if (payloadType.isEmpty() || payloadLength.isEmpty() || seqNum.isEmpty() || viscaCmd.isEmpty())
        return -1;
    packet = QByteArray::fromHex(payloadType.toLatin1()) + QByteArray::fromHex(payloadLength.toLatin1()) +
             QByteArray::fromHex(seqNum.toLatin1()) + QByteArray::fromHex(viscaCmd.toLatin1());
    return 0;
}

QByteArray ViscaOipCodec::frame(uint16_t payloadType, unsigned int seqNum, const QByteArray& message)
{
    QByteArray packet;
    const QString type = QString::asprintf("%04x", payloadType);
    const QString length = QString::asprintf("%04x", static_cast<unsigned int>(message.size()));
    const QString seq = QString::asprintf("%08x", seqNum);
    if (pack(type, length, seq, QString::fromLatin1(message.toHex()), packet) != 0)
        return QByteArray();
    return packet;
}

bool ViscaOipCodec::parseDatagram(const QByteArray& data, Datagram& out)
{
    // An exact eight bytes is refused too, so a datagram without payload never gets further. The
    // check also keeps the header reads below inside the data.
    if (data.size() <= HeaderSize)
        return false;
    const uint16_t payloadLength = readBe16(data, 2);
    // A 12-byte datagram must announce 4. The upper limit protects the fixed-size buffer that
    // memcpy fills.
    if (data.size() - HeaderSize != payloadLength || payloadLength > MaxPayload)
        return false;
    out.header.payloadType = readBe16(data, 0);
    out.header.payloadLength = payloadLength;
    out.header.seqNum = readBe32(data, 4);
    std::memset(out.payload, 0, sizeof(out.payload));
    std::memcpy(out.payload, data.constData() + HeaderSize, payloadLength);
    return true;
}

QString ViscaOipCodec::senderText(const QHostAddress& sender)
{
    return plainIPv4(sender).toString();
}

bool ViscaOipCodec::isWellFormedReply(const char* payload, uint16_t payloadLength)
{
    if (payloadLength == 0 || payloadLength > MaxPayload)
        return false;
    // One byte cannot be both 0x90 and 0xFF, so a well-formed reply has at least two bytes.
    return byteAt(payload, 0) == 0x90 && byteAt(payload, payloadLength - 1) == 0xFF;
}

ViscaOipCodec::ReplyAction ViscaOipCodec::decodeReply(const char* payload, unsigned char cmdType,
                                                      const QString& viscaCmd)
{
    ReplyAction action;
    // Only the high half of the byte tells the kind of reply: 0x51 and 0x52 are both completions.
    switch (byteAt(payload, 1) & 0xF0) {
    case 0x50: // completion
        if (cmdType == CmdTypeCommand) {
            action.signal = ReplySignal::CmdCompleted;
        } else if (cmdType == CmdTypeInquiry) {
            if (viscaCmd == QLatin1String(ViscaCommandTable::InquiryFocusMode)) {
                const int mode = ViscaCommandTable::decodeFocusMode(byteAt(payload, 2));
                // Mode 0 leaves the signal at None, so nothing is reported for it.
                if (mode != 0) {
                    action.signal = ReplySignal::FocusMode;
                    action.value = mode;
                }
            } else if (viscaCmd == QLatin1String(ViscaCommandTable::InquiryFocusPosition)) {
                action.signal = ReplySignal::FocusPosition;
                action.value = ViscaCommandTable::decodePosition(payload);
            } else if (viscaCmd == QLatin1String(ViscaCommandTable::InquiryZoomPosition)) {
                action.signal = ReplySignal::ZoomPosition;
                action.value = ViscaCommandTable::decodePosition(payload);
            } else if (viscaCmd == QLatin1String(ViscaCommandTable::InquiryPowerStatus)) {
                action.signal = ReplySignal::PowerStatus;
                action.value = ViscaCommandTable::decodePowerState(byteAt(payload, 2));
            }
        }
        break;
    case 0x60: // error: the message failed (syntax, not executable, ...); no state to read
        if (cmdType == CmdTypeInquiry || cmdType == CmdTypeCommand) {
            action.signal = ReplySignal::Error;
            action.value = byteAt(payload, 2);
        }
        break;
    default: // acknowledge and anything else
        break;
    }
    return action;
}

bool ViscaOipCodec::isControlAcknowledge(const char* payload, uint16_t payloadLength)
{
    if (payloadLength == 0 || payloadLength > MaxPayload)
        return false;
    const bool reset = byteAt(payload, 1) == 0x0F && byteAt(payload, 2) == 0x01;
    if (!reset)
        return false;
    // With three bytes the last one is the 0x01 just checked, so there is no terminator to ask
    // for; longer payloads need the full 0x90 to 0xFF envelope.
    return (byteAt(payload, 0) == 0x90 && byteAt(payload, payloadLength - 1) == 0xFF) || payloadLength == 3;
}
