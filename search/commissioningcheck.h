#pragma once

#include "host/netcardinfo.h"
#include "search/searchinfo.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// What a search heard that will cost a commissioning hour: two cameras on one
// address, cameras no adapter of the host can reach, a gateway the camera
// cannot use, names that make a list ambiguous, DHCP that gave no address.
// Pure: the devices and the host's networks in, the problems out; the
// window marks its rows with them, `camlinq-cli check` prints them.
namespace CommissioningCheck
{

// In the order the problems are listed.
enum class Kind { DuplicateAddress, OtherNetwork, GatewayOutside, DuplicateName, NoAddress };

// "duplicate-address", "other-network", "gateway-outside", "duplicate-name", "no-address".
QString kindName(Kind kind);

// A network of the host: an adapter's address and mask, dotted.
struct Network {
    QString address;
    QString mask; // empty or unusable: 255.255.255.0, the /24 the search's reply filter assumes
};

// The adapters' networks, in list order.
QList<Network> networksOf(const netCardInfoList& adapters);

struct Problem {
    Kind kind = Kind::DuplicateAddress;
    searchInfoList devices; // the records as given, by address, then MAC
    QString text;           // what is wrong and what to do, one line
};

// The devices' problems. A device is of another network when its address lies
// in none of `networks` (the chosen adapter's, or every adapter's); with no
// network given, nothing is judged so. `hostNetworks` (may be empty) are all
// the host's networks: a device outside the chosen one but inside another is
// told to be searched from there. Kinds in enum order; within a kind by
// address (a duplicate name: by the name), then MAC; the same devices in any
// order give the same list. Settings (gateway, DHCP) are judged for cameras
// of the utility search only.
QList<Problem> check(const searchInfoList& devices, const QList<Network>& networks,
                     const QList<Network>& hostNetworks = {});

// What the window shows on a device's row.
struct Marks {
    QStringList texts; // each problem naming the device, in list order
    // The text of the problem that puts it outside the judged networks
    // (other-network, or no-address); empty when it is inside.
    QString outside;
};
QHash<const searchInfo*, Marks> marksByDevice(const QList<Problem>& problems);

} // namespace CommissioningCheck
