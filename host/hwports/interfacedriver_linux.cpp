/*
 * Asks the kernel for an interface's driver name with an ethtool ioctl; any failure gives an empty
 * string.
 */
#include "interfacedriver.h"

#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

std::string interfaceDriverName(const std::string& device)
{
    // The name must leave room for its NUL in ifr_name, which the zeroed request supplies.
    if (device.size() >= IFNAMSIZ)
        return {};
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    ethtool_drvinfo info{};
    info.cmd = ETHTOOL_GDRVINFO;
    ifreq request{};
    std::memcpy(request.ifr_name, device.c_str(), device.size());
    request.ifr_data = reinterpret_cast<char*>(&info);
    std::string driver;
    if (ioctl(fd, SIOCETHTOOL, &request) == 0)
        driver.assign(info.driver, strnlen(info.driver, sizeof(info.driver)));
    close(fd);
    return driver;
}
