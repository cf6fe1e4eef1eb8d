#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What a static network setting must pass before it goes to a camera; the
// window, `camlinq-cli set` and `camlinq-cli apply` judge with the same rules.
namespace AddressCheck
{

// Problems of one static setting (dotted IPv4 texts): the mask must be
// contiguous, the address a usable host address of its network, the gateway
// inside that network (empty or 0.0.0.0 = no gateway). Each text names its
// field ("ip: ...", "mask: ...", "gateway: ..."); empty when it may be sent.
QStringList errors(const QString& ip, const QString& mask, const QString& gateway);

// True when the mask's one bits are all on the left.
bool isContiguousMask(quint32 mask);

// The value of a dotted IPv4 text; nothing unless it is four decimal octets 0..255.
std::optional<quint32> parse(const QString& dotted);
// True when both addresses lie in one network of the mask.
inline bool sameNetwork(quint32 a, quint32 b, quint32 mask)
{
    return (a & mask) == (b & mask);
}
// "10.77.0.0/24": the network of address and mask, with the mask's one bits
// counted (a mask that is not contiguous is written out: "10.77.0.0/255.0.255.0").
QString networkText(quint32 address, quint32 mask);

} // namespace AddressCheck
