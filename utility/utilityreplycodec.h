#pragma once

#include "utility/utilitysearchcaminfo.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The utility search's reply records, their texts and the sender filter: pure
// functions over bytes, apart from the log line of a refused sender.
namespace UtilityReplyCodec
{
constexpr int BasicReplyLength = 253;
constexpr int ExtendedReplyLength = 282;

// Reply offsets.
constexpr int AddressModeAt = 6;
constexpr int IpAt = 10;
constexpr int MacAt = 14;
constexpr int MaskAt = 20;
constexpr int GatewayAt = 27;
constexpr int PrimaryDnsAt = 32;
constexpr int SecondaryDnsAt = 36;
constexpr int ModelAt = 41, ModelWidth = 32;
constexpr int DeviceNameAt = 73, DeviceNameWidth = 32;
constexpr int FwVersionAt = 105, FwVersionWidth = 102;
constexpr int Ipv6At = 207, Ipv6BasicWidth = 46, Ipv6ExtendedWidth = 51;
constexpr int SerialAt = 258, SerialWidth = 24;

// Replies arrive by the thousand: addresses are printed by hand into small
// buffers rather than through a printf-style formatter.
constexpr int DottedMax = 15; // "255.255.255.255"
constexpr int MacTextLength = 17;

struct Field {
    const char* data;
    int size;
};

int formatDotted(const uchar* p, char* out);
void formatMac(const uchar* p, char* out);
quint64 macValue(const uchar* p);
bool macValue(const QString& text, quint64* value);
Field field(const char* reply, int replySize, int at, int width);
bool isAscii(const char* p, int n);
bool isAscii(const QString& text);
void assignText(QString& target, Field f);
// The name as text and as the bytes the camera sent, which a write that keeps it sends back.
void assignName(UtilitySearchCamInfo& out, Field f);
void assignDotted(QString& target, const uchar* p);
bool repeatsMergedReply(const QByteArray& lastReply, const char* reply, int size, bool extended);
bool sameModel(const QString& known, Field model);
bool sameModel(const QString& known, const QString& model);

// "Invalid ID" in the datagram's text (its bytes up to the first NUL).
bool isRefusal(const QByteArray& datagram);

// The adapter's /24 as the sender filter compares it, worked out once per
// search rather than for every reply.
struct BindFilter {
    bool acceptAll = true;  // empty adapter address
    bool matchable = false; // its first three parts are dotted octets a sender can show
    quint32 prefix = 0;     // those three octets
};
BindFilter compileBindFilter(const QString& bindIp);
bool senderAccepted(const BindFilter& filter, quint32 senderIPv4);

// Fills out from a reply; extended also reads the serial number. False
// (out untouched) when the reply is shorter than its kind.
bool parseReply(const QByteArray& reply, bool extended, UtilitySearchCamInfo& out);
// Fills out from a reply whose length and model were checked; a text
// equal to what out holds is kept (and so stays shared).
void fillRecord(UtilitySearchCamInfo& out, const char* reply, int size, bool extended);
} // namespace UtilityReplyCodec
