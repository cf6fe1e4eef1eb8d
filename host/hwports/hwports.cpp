// Lists the host's network ports as "Hardware Port:" / "Device:" /
// "Ethernet Address:" blocks, read from /sys/class/net. The loopback
// interface is never listed. CAMLINQ_SYSFS_NET points it at another tree.

#include "sysfsports.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc > 2 || (argc == 2 && std::strcmp(argv[1], "-listallhardwareports") != 0)) {
        std::fprintf(stderr, "usage: %s [-listallhardwareports]\n", argv[0]);
        return 2;
    }

    const char* override = std::getenv("CAMLINQ_SYSFS_NET");
    const bool fakeTree = override && *override;
    std::string text;
    std::string error;
    if (!listHardwarePorts(fakeTree ? override : "/sys/class/net", !fakeTree, text, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
