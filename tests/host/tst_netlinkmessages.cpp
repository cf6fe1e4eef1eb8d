// The kernel's address and link messages as the interface monitor reads them.
#include "host/netlinkmessages.h"

#include <QtTest>

// Test data columns travel through QMetaType, so NetlinkEvent has to be declared before
// QList<NetlinkEvent> can be a column in parse_data and be fetched again in parse.
Q_DECLARE_METATYPE(NetlinkEvent)

namespace
{
// Little-endian netlink header for a message of `bodyHex` (length computed).
QByteArray message(quint16 type, const QByteArray& bodyHex)
{
    const QByteArray body = QByteArray::fromHex(bodyHex);
    // Only length and type are filled in below; the flags, sequence number and port id in bytes 6
    // to 15 stay zero.
    QByteArray header(16, '\0');
    // The length counts the header as well: kAddr4 is 16 bytes, so its message says 32. No padding
    // is added after the body, so a caller that puts another message behind an odd-sized one must
    // pad it to 4 bytes itself.
    qToLittleEndian<quint32>(quint32(16 + body.size()), header.data());
    qToLittleEndian<quint16>(type, header.data() + 4);
    return header + body;
}

const quint16 kNewLink = 16, kDelLink = 17, kNewAddr = 20, kDelAddr = 21, kNewRoute = 24, kDone = 3;
// ifaddrmsg: AF_INET, /24, index 5; IFA_LOCAL 10.99.0.1.
const QByteArray kAddr4 = "0218000005000000"
                          "080002000a630001";
// Point-to-point: IFA_ADDRESS (the peer) 10.0.0.2 before IFA_LOCAL 10.0.0.1.
const QByteArray kAddr4Peer = "0220000007000000"
                              "080001000a000002"
                              "080002000a000001";
// AF_INET6, /64, index 5; IFA_ADDRESS fe80::1.
const QByteArray kAddr6 = "0a40000005000000"
                          "14000100fe800000000000000000000000000001";
// ifinfomsg: index 5, flags UP|RUNNING|LOWER_UP (0x10041), change UP.
const QByteArray kLinkUp = "0000010005000000"
                           "41000100"
                           "01000000";
// The same link, a wireless or statistics message: no flag changed.
const QByteArray kLinkQuiet = "0000010005000000"
                              "41000100"
                              "00000000";

NetlinkEvent ev(NetlinkEvent::Type type, int index, const QString& address = QString(), unsigned flags = 0,
                unsigned change = 0)
{
    NetlinkEvent e;
    e.type = type;
    e.interfaceIndex = index;
    // An empty text gives a null address, which is what rows expect for link events and for
    // address messages whose attribute could not be used.
    e.address = address.isEmpty() ? QHostAddress() : QHostAddress(address);
    e.flags = flags;
    e.change = change;
    return e;
}
} // namespace

class TestNetlinkMessages : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QList<NetlinkEvent>>("events");
        // One entry per expected event, at the same index; parse() reads both lists with one
        // counter, so they need equal lengths.
        QTest::addColumn<QList<bool>>("affects");
        // True only in the rows where a length breaks the message framing or the fixed body
        // header. A bad attribute inside a well-framed message leaves it false.
        QTest::addColumn<bool>("malformed");
        QTest::newRow("new IPv4 address")
            << message(kNewAddr, kAddr4)
            << QList<NetlinkEvent>{ev(NetlinkEvent::AddressAdded, 5, "10.99.0.1")} << QList<bool>{true}
            << false;
        QTest::newRow("removed IPv4 address")
            << message(kDelAddr, kAddr4)
            << QList<NetlinkEvent>{ev(NetlinkEvent::AddressRemoved, 5, "10.99.0.1")} << QList<bool>{true}
            << false;
        QTest::newRow("point-to-point: the local address")
            << message(kNewAddr, kAddr4Peer)
            << QList<NetlinkEvent>{ev(NetlinkEvent::AddressAdded, 7, "10.0.0.1")} << QList<bool>{true}
            << false;
        // The event is still reported, with the address taken from IFA_ADDRESS because the message
        // has no IFA_LOCAL; only affectsAddresses() turns it down.
        QTest::newRow("IPv6 address: never usable")
            << message(kNewAddr, kAddr6) << QList<NetlinkEvent>{ev(NetlinkEvent::AddressAdded, 5, "fe80::1")}
            << QList<bool>{false} << false;
        QTest::newRow("link up") << message(kNewLink, kLinkUp)
                                 << QList<NetlinkEvent>{ev(NetlinkEvent::LinkChanged, 5, {}, 0x10041, 1)}
                                 << QList<bool>{true} << false;
        // Same flags as the row above, but a change mask of 0 instead of 1, and that alone makes
        // the event irrelevant.
        QTest::newRow("link message changing no flag")
            << message(kNewLink, kLinkQuiet)
            << QList<NetlinkEvent>{ev(NetlinkEvent::LinkChanged, 5, {}, 0x10041, 0)} << QList<bool>{false}
            << false;
        // The change mask is 0 here too, yet a removed link counts: the event type decides, not
        // the mask.
        QTest::newRow("link removed") << message(kDelLink, kLinkQuiet)
                                      << QList<NetlinkEvent>{ev(NetlinkEvent::LinkRemoved, 5, {}, 0x10041, 0)}
                                      << QList<bool>{true} << false;
        // Two messages in one datagram, the first with a label "eth9" (an
        // attribute of 10 bytes) and padded to 4 bytes after its length; a
        // route and the end of a dump in between are skipped.
        QTest::newRow("several in one datagram")
            << message(kNewAddr, kAddr4 + "0a000300657468390000") + QByteArray(2, '\0') +
                   message(kNewRoute, "00000000") + message(kDone, "") + message(kDelAddr, kAddr4)
            << QList<NetlinkEvent>{ev(NetlinkEvent::AddressAdded, 5, "10.99.0.1"),
                                   ev(NetlinkEvent::AddressRemoved, 5, "10.99.0.1")}
            << QList<bool>{true, true} << false;
        // The attribute length 7 is 4 bytes of attribute header plus 3 of address, one short of
        // IPv4. The event survives without an address and so affects nothing.
        QTest::newRow("address attribute of the wrong size")
            << message(kNewAddr, "0218000005000000"
                                 "070002000a6300")
            << QList<NetlinkEvent>{ev(NetlinkEvent::AddressAdded, 5)} << QList<bool>{false} << false;
        // The attribute claims 12 bytes where 8 are left, so it must not be read; the message
        // around it still gives its event.
        QTest::newRow("attribute longer than the message")
            << message(kNewAddr, "0218000005000000"
                                 "0c0002000a630001")
            << QList<NetlinkEvent>{ev(NetlinkEvent::AddressAdded, 5)} << QList<bool>{false} << false;
        // The header promises 32 bytes and 20 arrive.
        QTest::newRow("length beyond the datagram")
            << message(kNewAddr, kAddr4).left(20) << QList<NetlinkEvent>{} << QList<bool>{} << true;
        // The length of 20 agrees with the datagram, so only a check of the 4-byte body against
        // the 16-byte ifinfomsg can catch this.
        QTest::newRow("body shorter than its header")
            << message(kNewLink, "00000100") << QList<NetlinkEvent>{} << QList<bool>{} << true;
        // Eight bytes in all, with 8 in the length field: less than the 16 bytes of the netlink
        // header itself.
        QTest::newRow("length below a header")
            << QByteArray::fromHex("0800000014000000") << QList<NetlinkEvent>{} << QList<bool>{} << true;
        QTest::newRow("empty") << QByteArray() << QList<NetlinkEvent>{} << QList<bool>{} << false;
    }

    void parse()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QList<NetlinkEvent>, events);
        QFETCH(QList<bool>, affects);
        QFETCH(bool, malformed);
        const NetlinkMessages::Parsed parsed = NetlinkMessages::parse(datagram);
        // QCOMPARE leaves the test on a mismatch, which keeps the indexing in the loop within
        // parsed.events.
        QCOMPARE(parsed.events.size(), events.size());
        for (int i = 0; i < events.size(); ++i) {
            QCOMPARE(parsed.events[i].type, events[i].type);
            QCOMPARE(parsed.events[i].interfaceIndex, events[i].interfaceIndex);
            QCOMPARE(parsed.events[i].address, events[i].address);
            QCOMPARE(parsed.events[i].flags, events[i].flags);
            QCOMPARE(parsed.events[i].change, events[i].change);
            QCOMPARE(NetlinkMessages::affectsAddresses(parsed.events[i]), affects[i]);
        }
        QCOMPARE(parsed.malformed, malformed);
    }
};

QTEST_GUILESS_MAIN(TestNetlinkMessages)
#include "tst_netlinkmessages.moc"
