#pragma once

#include <QString>
#include <QStringList>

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

} // namespace AddressCheck
