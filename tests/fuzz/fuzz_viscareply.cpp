// The VISCA-over-IP codec and reply handler on arbitrary bytes.
// Byte 0 picks the message the camera is answering (none, a command or one
// of the four inquiries) and whether the datagram carries its sequence
// number; the rest is the datagram. Properties: the receiver's length rules
// hold exactly; framing what it parsed gives the same bytes back; one
// datagram raises at most one signal, and only for a well-formed reply to a
// message of the matching kind; an error answer is never a power state, and
// the answer with camera and sequence number comes with the signal it reports.

#include "fuzzcheck.h"

#include "visca/viscacommandtable.h"
#include "visca/viscaoipcodec.h"
#include "visca/viscaoipcontrol.h"

#include <QCoreApplication>
#include <QHostAddress>

namespace
{

struct Asked {
    unsigned char cmdType;
    const char* viscaCmd;
};
const Asked asked[] = {
    {0, ""},
    {ViscaOipCodec::CmdTypeCommand, "8101040002ff"},
    {ViscaOipCodec::CmdTypeInquiry, ViscaCommandTable::InquiryFocusMode},
    {ViscaOipCodec::CmdTypeInquiry, ViscaCommandTable::InquiryFocusPosition},
    {ViscaOipCodec::CmdTypeInquiry, ViscaCommandTable::InquiryZoomPosition},
    {ViscaOipCodec::CmdTypeInquiry, ViscaCommandTable::InquiryPowerStatus},
};

ViscaOipControl* control = nullptr;
int raised = 0;
int answers = 0;
int lastAnswer = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    control = ViscaOipControl::acquireViscaOipControl();
    auto count = [] { ++raised; };
    QObject::connect(control, &ViscaOipControl::viscaOipControlInquiryCmdFocusModeReply, count);
    QObject::connect(control, &ViscaOipControl::viscaOipControlInquiryCmdFocusPositionReply, count);
    QObject::connect(control, &ViscaOipControl::viscaOipControlInquiryCmdZoomPositionReply, count);
    QObject::connect(control, &ViscaOipControl::viscaOipControlInquiryPowerStatusReply, count);
    QObject::connect(control, &ViscaOipControl::viscaCmdCompleted, count);
    QObject::connect(control, &ViscaOipControl::viscaOipControlAnswer,
                     [](const QString&, unsigned int, int a) {
                         ++answers;
                         lastAnswer = a;
                     });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    QByteArray datagram(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    const Asked& question = asked[data[0] % 6];
    const bool matchSeq = data[0] & 0x80;

    const QString ip("10.77.0.10");
    control->ctrlCamerasCmdHistoryListClearAll();
    unsigned int seq = 0;
    if (question.cmdType != 0) {
        control->ctrlCamerasCmdHistoryListGetCmdSeqForSend(ip, QString::fromLatin1(question.viscaCmd),
                                                           question.cmdType, &seq);
        if (matchSeq && datagram.size() >= 8)
            for (int i = 0; i < 4; ++i)
                datagram[4 + i] = char(seq >> (24 - 8 * i));
    }

    ViscaOipCodec::Datagram parsed;
    const bool ok = ViscaOipCodec::parseDatagram(datagram, parsed);
    const int declared = datagram.size() >= 4 ? (uchar(datagram[2]) << 8) | uchar(datagram[3]) : -1;
    FUZZ_CHECK(ok == (datagram.size() > 8 && declared == datagram.size() - 8 && declared <= 16));
    if (ok) {
        const QByteArray payload = datagram.mid(8);
        FUZZ_CHECK(ViscaOipCodec::frame(parsed.header.payloadType, parsed.header.seqNum, payload) ==
                   datagram);
        for (int i = payload.size(); i < ViscaOipCodec::MaxPayload; ++i)
            FUZZ_CHECK(parsed.payload[i] == 0);
    }

    raised = 0;
    answers = 0;
    control->viscaOipCtrlHandleDatagram(datagram, QHostAddress("::ffff:" + ip));
    FUZZ_CHECK(raised <= 1);
    FUZZ_CHECK(answers <= 1);
    const bool error = ok && (uchar(parsed.payload[1]) & 0xF0) == 0x60;
    if (error)
        FUZZ_CHECK(raised == 0 && (answers == 0 || lastAnswer == ViscaOipControl::AnswerError));
    if (answers == 1 && lastAnswer != ViscaOipControl::AnswerError)
        FUZZ_CHECK(raised == 1);
    if (answers == 1)
        FUZZ_CHECK(question.cmdType != 0 && parsed.header.seqNum == seq);
    if (raised == 1) {
        FUZZ_CHECK(ok && parsed.header.payloadType == ViscaOipCodec::PayloadTypeReply);
        FUZZ_CHECK(ViscaOipCodec::isWellFormedReply(parsed.payload, parsed.header.payloadLength));
        FUZZ_CHECK(question.cmdType != 0 && parsed.header.seqNum == seq);
        const ViscaOipCodec::ReplyAction action = ViscaOipCodec::decodeReply(
            parsed.payload, question.cmdType, QString::fromLatin1(question.viscaCmd));
        FUZZ_CHECK(action.signal != ViscaOipCodec::ReplySignal::None);
        if (action.signal == ViscaOipCodec::ReplySignal::FocusPosition ||
            action.signal == ViscaOipCodec::ReplySignal::ZoomPosition)
            FUZZ_CHECK(action.value == ViscaCommandTable::decodePosition(parsed.payload));
    }
    return 0;
}
