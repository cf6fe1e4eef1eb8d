/*
 * Judges found devices against the host's networks and returns the problems as finished texts. The
 * check parses each address once, sorts the devices and walks them a single time: address and
 * gateway problems are added on the spot, while two maps gather the devices by address and by name
 * for judging after the walk. Problems go into one bucket per kind, and joining the buckets sets
 * the final order. A second step turns that list round, from problems to the devices they name.
 * Nothing is kept between calls.
 */
#include "commissioningcheck.h"

#include "utility/addresscheck.h"

#include <QMap>
#include <QSet>

#include <algorithm>
#include <optional>
#include <vector>

namespace CommissioningCheck
{

namespace
{
constexpr quint32 DefaultMask = 0xFFFFFF00u;
constexpr quint32 LinkLocal = 0xA9FE0000u; // 169.254.0.0/16
constexpr quint32 LinkLocalMask = 0xFFFF0000u;

struct Net {
    quint32 address = 0;
    quint32 mask = DefaultMask;
};

std::optional<Net> netOf(const Network& n)
{
    const std::optional<quint32> address = AddressCheck::parse(n.address);
    if (!address)
        return std::nullopt;
    Net net;
    net.address = *address;
    const std::optional<quint32> mask = AddressCheck::parse(n.mask);
    if (mask && AddressCheck::isContiguousMask(*mask))
        net.mask = *mask;
    return net;
}

QList<Net> netsOf(const QList<Network>& networks)
{
    QList<Net> nets;
    for (const Network& n : networks)
        if (const std::optional<Net> net = netOf(n))
            nets << *net;
    return nets;
}

QString netText(const Net& n)
{
    return AddressCheck::networkText(n.address, n.mask);
}

// Two adapters on one network give the same text, which is listed once, at its first place.
QString netsText(const QList<Net>& nets)
{
    QStringList texts;
    for (const Net& n : nets)
        if (!texts.contains(netText(n)))
            texts << netText(n);
    return texts.join(", ");
}

// The first match in list order wins. The result points into the list, so the list must outlive it
// and stay unchanged meanwhile.
const Net* containing(const QList<Net>& nets, quint32 address)
{
    for (const Net& n : nets)
        if (AddressCheck::sameNetwork(n.address, address, n.mask))
            return &n;
    return nullptr;
}

// A device with what the check reads of it, parsed once: sorting compares
// keys thousands of times, and the checks below read the address again.
struct Keyed {
    // 64 bits wide because the value for unreadable addresses, 1 << 32 = 4294967296, must lie
    // above the highest address, 4294967295.
    qint64 order = 0; // the address; unreadable ones last
    QString mac;      // lower case
    std::optional<quint32> ip;
    searchInfoPtr device;
};

// Device order: address (unreadable last), MAC, model, name.
bool keyedLess(const Keyed& a, const Keyed& b)
{
    if (a.order != b.order)
        return a.order < b.order;
    if (a.mac != b.mac)
        return a.mac < b.mac;
    if (a.device->model != b.device->model)
        return a.device->model < b.device->model;
    return a.device->name < b.device->name;
}

// Counts MACs, not records, so a camera heard twice is no duplicate of itself. Case is ignored,
// and records with an empty MAC count together as one.
int distinctMacs(const searchInfoList& devices)
{
    QSet<QString> macs;
    for (const searchInfoPtr& d : devices)
        macs.insert(d->mac.toLower());
    return int(macs.size());
}

// A DHCP camera that reports no usable address: what it reports, else nothing.
std::optional<QString> missingAddress(const searchInfo& d, const std::optional<quint32>& ip)
{
    if (d.searchType != 0 || !d.isDHCP)
        return std::nullopt;
    if (!ip || *ip == 0)
        return QString("DHCP gave it no address (%1): check the DHCP server of its network, or give it a "
                       "static address.")
            .arg(d.ip.isEmpty() ? QString("none")
                 : ip           ? QString("0.0.0.0")
                                : QString("unreadable"));
    if ((*ip & LinkLocalMask) == LinkLocal)
        return QString("DHCP gave it no address (%1 is link-local): check the DHCP server of its network, or "
                       "give it a static address.")
            .arg(d.ip);
    return std::nullopt;
}
} // namespace

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::DuplicateAddress:
        return "duplicate-address";
    case Kind::OtherNetwork:
        return "other-network";
    case Kind::GatewayOutside:
        return "gateway-outside";
    case Kind::DuplicateName:
        return "duplicate-name";
    // Leaves the switch for the return below it, which also gives a value outside the enumeration
    // a defined result.
    case Kind::NoAddress:
        break;
    }
    return "no-address";
}

QList<Network> networksOf(const netCardInfoList& adapters)
{
    QList<Network> networks;
    for (const netCardInfoPtr& a : adapters)
        networks << Network{a->ipAddress, a->netmask};
    return networks;
}

QList<Problem> check(const searchInfoList& input, const QList<Network>& networks,
                     const QList<Network>& hostNetworks)
{
    std::vector<Keyed> devices;
    devices.reserve(size_t(input.size()));
    for (const searchInfoPtr& d : input) {
        Keyed k;
        k.ip = AddressCheck::parse(d->ip);
        k.order = k.ip ? qint64(*k.ip) : qint64(1) << 32;
        k.mac = d->mac.toLower();
        k.device = d;
        devices.push_back(std::move(k));
    }
    // Must come before the walk: the buckets and the maps' lists are filled by appending, so they
    // take over this order. Records equal in every key keep their input order.
    std::stable_sort(devices.begin(), devices.end(), keyedLess);
    // Networks with an unreadable address are gone from here on; if none is left, no device is
    // judged to be of another network.
    const QList<Net> chosen = netsOf(networks);
    const QList<Net> host = netsOf(hostNetworks);
    // The same for every camera outside: written once.
    const QString chosenText = netsText(chosen);

    // Indexed by the numeric value of Kind, whose last is NoAddress = 4, so a new kind needs a
    // larger array.
    QList<Problem> byKind[5];
    auto add = [&byKind](Kind kind, searchInfoList devices, const QString& text) {
        byKind[int(kind)] << Problem{kind, std::move(devices), text};
    };

    // Sorted maps, not hashes: walking them by key keeps the order of the duplicate problems the
    // same from run to run.
    QMap<quint32, searchInfoList> byAddress;
    QMap<QString, searchInfoList> byName;
    for (const Keyed& k : devices) {
        const searchInfoPtr& d = k.device;
        const std::optional<quint32>& ip = k.ip;
        const std::optional<QString> noAddress = missingAddress(*d, ip);
        if (ip && *ip != 0)
            byAddress[*ip] << d;
        // Trimmed and case-folded, " Cam1" and "cam1" are one name; blank names are not compared.
        const QString name = d->name.trimmed().toCaseFolded();
        if (!name.isEmpty())
            byName[name] << d;

        if (noAddress) {
            // The more telling of the two: it is outside every network because it has no address.
            add(Kind::NoAddress, {d}, *noAddress);
        } else if (!chosen.isEmpty() && !(ip && containing(chosen, *ip))) {
            // A device with an unreadable address counts as outside too; it has no other network
            // and gets one of the general texts.
            const Net* other = ip ? containing(host, *ip) : nullptr;
            QString text;
            if (other)
                text =
                    QString("Outside %1, in %2 of another adapter: search from that adapter, or give it an "
                            "address in %1.")
                        .arg(chosenText, netText(*other));
            else if (chosen.size() == 1)
                text = QString("Outside the adapter's network %1: give it an address there (the settings "
                               "write reaches it by its MAC).")
                           .arg(chosenText);
            else
                text = QString("Outside every network of the host's adapters (%1): give it an address in one "
                               "of them (the settings write reaches it by its MAC).")
                           .arg(chosenText);
            add(Kind::OtherNetwork, {d}, text);
        }

        if (d->searchType == 0 && !d->isDHCP && ip) {
            const std::optional<quint32> mask = AddressCheck::parse(d->mask);
            const std::optional<quint32> gateway = AddressCheck::parse(d->gateway);
            if (mask && gateway && *gateway != 0 && AddressCheck::isContiguousMask(*mask) &&
                !AddressCheck::sameNetwork(*ip, *gateway, *mask))
                add(Kind::GatewayOutside, {d},
                    QString("Gateway %1 is outside the camera's network %2: set a gateway inside it, or "
                            "0.0.0.0 for none.")
                        .arg(d->gateway, AddressCheck::networkText(*ip, *mask)));
        }
    }
    for (auto it = byAddress.cbegin(); it != byAddress.cend(); ++it) {
        // The text counts MACs while the problem carries every record: three records with two MACs
        // read "2 cameras" but name three devices.
        const int macs = distinctMacs(*it);
        if (macs > 1)
            add(Kind::DuplicateAddress, *it,
                QString("%1 cameras answer with %2: give all but one another address.")
                    .arg(macs)
                    .arg(it->first()->ip));
    }
    for (auto it = byName.cbegin(); it != byName.cend(); ++it) {
        const int macs = distinctMacs(*it);
        if (macs > 1)
            add(Kind::DuplicateName, *it,
                QString("%1 cameras carry one name: give each a name of its own, so that lists can tell "
                        "them apart.")
                    .arg(macs));
    }

    QList<Problem> problems;
    for (const QList<Problem>& list : byKind)
        problems << list;
    return problems;
}

QHash<const searchInfo*, Marks> marksByDevice(const QList<Problem>& problems)
{
    QHash<const searchInfo*, Marks> marks;
    for (const Problem& p : problems)
        for (const searchInfoPtr& d : p.devices) {
            // Creates an empty entry at a device's first problem. The key is the record's bare
            // address, which does not keep the record alive, so look up with the same objects
            // while they exist.
            Marks& m = marks[d.data()];
            m.texts << p.text;
            if (p.kind == Kind::OtherNetwork || p.kind == Kind::NoAddress)
                m.outside = p.text;
        }
    return marks;
}

} // namespace CommissioningCheck
