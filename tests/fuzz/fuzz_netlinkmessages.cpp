// The kernel's address and link messages as the interface monitor reads
// them. Properties: the parser stays inside the datagram; it reports no more
// events than the datagram has room for; address events carry no address or
// one of the message's family; reading the same bytes twice gives the same.

#include "fuzzcheck.h"

#include "host/netlinkmessages.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* raw, size_t size)
{
    const QByteArray datagram(reinterpret_cast<const char*>(raw), int(size));
    const NetlinkMessages::Parsed parsed = NetlinkMessages::parse(datagram);
    // Every event needs a 16-byte header and a body of at least 8 bytes.
    FUZZ_CHECK(parsed.events.size() <= datagram.size() / 24);
    for (const NetlinkEvent& event : parsed.events) {
        const bool address =
            event.type == NetlinkEvent::AddressAdded || event.type == NetlinkEvent::AddressRemoved;
        if (address) {
            FUZZ_CHECK(event.flags == 0 && event.change == 0);
            FUZZ_CHECK(event.address.isNull() || event.address.protocol() == QAbstractSocket::IPv4Protocol ||
                       event.address.protocol() == QAbstractSocket::IPv6Protocol);
            if (NetlinkMessages::affectsAddresses(event))
                FUZZ_CHECK(event.address.protocol() == QAbstractSocket::IPv4Protocol);
        } else {
            FUZZ_CHECK(event.address.isNull());
        }
    }
    const NetlinkMessages::Parsed again = NetlinkMessages::parse(datagram);
    FUZZ_CHECK(again.events == parsed.events && again.malformed == parsed.malformed);
    return 0;
}
