// The utility search's reply parser and datagram handler on arbitrary bytes.
// Byte 0 picks the sender and an adapter address for the sender filter; the
// rest is the datagram. Properties: a parsed reply carries well-formed
// address texts, a MAC of six parts and a model name within its field; the
// camera list grows by at most one camera per datagram, and only for a
// datagram of a reply's length.

#include "fuzzcheck.h"

#include "utility/utilitysearch.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QRegularExpression>

namespace
{

bool dottedQuad(const QString& text)
{
    static const QRegularExpression form("^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$");
    return form.match(text).hasMatch();
}

void checkParsed(const QByteArray& reply, bool extended)
{
    UtilitySearchCamInfo info;
    info.serialNo = "untouched";
    const bool taken = UtilitySearch::parseReply(reply, extended, info);
    if (!taken) {
        FUZZ_CHECK(info.serialNo == "untouched");
        return;
    }
    FUZZ_CHECK(reply.size() >=
               (extended ? UtilitySearch::ExtendedReplyLength : UtilitySearch::BasicReplyLength));
    static const QRegularExpression macForm("^[0-9a-f]{2}(:[0-9a-f]{2}){5}$");
    FUZZ_CHECK(macForm.match(info.macAddress).hasMatch());
    for (const QString* address :
         {&info.ipAddress, &info.subnetMask, &info.gateway, &info.primaryDns, &info.secondaryDns})
        FUZZ_CHECK(dottedQuad(*address));
    // Text up to the field's first NUL: never longer than its 32 bytes.
    FUZZ_CHECK(!info.modelName.contains(QChar(0)) && info.modelName.size() <= 32);
    FUZZ_CHECK(extended || info.serialNo.isEmpty());
    FUZZ_CHECK(info.aliveCount == 1);
}

UtilitySearch* search = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    search = UtilitySearch::acquireUtilitySearch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray datagram(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    checkParsed(datagram, false);
    checkParsed(datagram, true);

    static const QHostAddress senders[] = {QHostAddress("192.168.1.77"), QHostAddress("10.77.0.10"),
                                           QHostAddress("::ffff:192.168.1.9"), QHostAddress("fe80::1"),
                                           QHostAddress()};
    static const char* const binds[] = {"192.168.1.10", "10.77.0.1", "", "not an address"};
    const QHostAddress& sender = senders[data[0] % 5];
    const QString bind = QString::fromLatin1(binds[(data[0] / 5) % 4]);
    const bool sameNet = UtilitySearch::isContainBroadcastBindIpAddress(sender, bind);
    FUZZ_CHECK(!bind.isEmpty() || sameNet);

    // Never a search here: that would bind and send. The handler runs
    // without a bound adapter, which takes every sender. A fresh instance
    // now and then keeps the camera list small.
    if (search->getUtilitySearchCamList().size() > 256) {
        UtilitySearch::release();
        search = UtilitySearch::acquireUtilitySearch();
    }
    const int before = search->getUtilitySearchCamList().size();
    search->handleDatagram(datagram, sender);
    const int after = search->getUtilitySearchCamList().size();
    const bool replyLength = datagram.size() == UtilitySearch::BasicReplyLength ||
                             datagram.size() == UtilitySearch::ExtendedReplyLength;
    FUZZ_CHECK(after == before || (replyLength && after == before + 1));
    return 0;
}
