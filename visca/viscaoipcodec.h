#pragma once

#include "visca/visca_oip_hdr_s.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

// VISCA-over-IP framing and answer classification. Pure functions over bytes
// and records; the socket plumbing lives in ViscaOipControl.
class ViscaOipCodec
{
public:
    static constexpr quint16 ViscaPort = 52381;
    static constexpr int HeaderSize = 8;
    static constexpr int MaxPayload = 16;

    static constexpr uint16_t PayloadTypeCommand = 0x0100;
    static constexpr uint16_t PayloadTypeInquiry = 0x0110;
    static constexpr uint16_t PayloadTypeReply = 0x0111;
    static constexpr uint16_t PayloadTypeControl = 0x0200;

    static constexpr unsigned char CmdTypeCommand = 1;
    static constexpr unsigned char CmdTypeInquiry = 9;

    // A received datagram that passed the length checks.
    struct Datagram {
        VISCA_OIP_HDR_S header;
        char payload[MaxPayload]; // zero-filled past payloadLength
    };

    // What a well-formed reply asks the client to report.
    enum class ReplySignal {
        None,
        FocusMode,
        FocusPosition,
        ZoomPosition,
        PowerStatus,
        CmdCompleted,
        // An error answer (90 6y ..) to a message of the history: it tells
        // nothing about the camera's state, only that the message failed.
        Error,
    };
    struct ReplyAction {
        ReplySignal signal = ReplySignal::None;
        int value = 0;
    };

    // The four hex texts concatenated as bytes; -1 (packet untouched) when one is empty.
    static int pack(const QString& payloadType, const QString& payloadLength, const QString& seqNum,
                    const QString& viscaCmd, QByteArray& packet);

    // Header texts ("%04x", "%04x", "%08x") and the message's lower-case hex text,
    // packed. Empty for an empty message.
    static QByteArray frame(uint16_t payloadType, unsigned int seqNum, const QByteArray& message);

    // Length checks of the receiver: more than 8 bytes, length - 8 equal to the
    // header's payloadLength, which is at most 16.
    static bool parseDatagram(const QByteArray& data, Datagram& out);

    // Sender text as the history keys it: IPv4-mapped IPv6 as dotted IPv4.
    static QString senderText(const QHostAddress& sender);

    // First byte 0x90 and last byte (at payloadLength - 1) 0xFF.
    static bool isWellFormedReply(const char* payload, uint16_t payloadLength);

    // Decides the signal for a well-formed reply, given the kind and text of
    // the message it answers (0 and empty when no history entry matched).
    // An error answer is Error, never a power state.
    static ReplyAction decodeReply(const char* payload, unsigned char cmdType, const QString& viscaCmd);

    // A control message that acknowledges the message with its sequence number.
    // Payload arguments point at the 16-byte, zero-filled Datagram buffer.
    static bool isControlAcknowledge(const char* payload, uint16_t payloadLength);
};
