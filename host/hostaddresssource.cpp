/*
 * Gives access to the addresses Qt reports for this machine through one shared, constant object.
 */
#include "host/hostaddresssource.h"

#include <QNetworkInterface>

namespace
{
class SystemAddresses final : public HostAddressSource
{
public:
    QList<QHostAddress> addresses() const override { return QNetworkInterface::allAddresses(); }
    bool kernelAnnouncesChanges() const override { return true; }
};
} // namespace

HostAddressSource::~HostAddressSource() = default;

const HostAddressSource& HostAddressSource::system()
{
    // Created on the first call; later calls return the same object.
    static const SystemAddresses source;
    return source;
}
