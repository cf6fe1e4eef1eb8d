// Reads a /sys/class/net tree into the "Hardware Port:" blocks the tool prints.

#include "sysfsports.h"

#include "interfacedriver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Values compared with an interface's "type" file.
constexpr int ArphrdEther = 1;
constexpr int ArphrdPpp = 512;
constexpr int ArphrdLoopback = 772;
constexpr int ArphrdNone = 0xFFFE;
constexpr unsigned TunTapFlag = 0x0002; // IFF_TAP in tun_flags

struct Port {
    long ifindex = 0;
    std::string device;
    std::string portName;
    std::string address;
};

std::string readLine(const fs::path& file)
{
    // A file that is missing or cannot be read yields an empty string, not an error.
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

long readNumber(const fs::path& file, long fallback)
{
    const std::string text = readLine(file);
    if (text.empty())
        return fallback;
    char* end = nullptr;
    // Base 0 accepts decimal and "0x" notation: "0x1002" gives 4098. Text without a leading number
    // gives the fallback.
    const long value = std::strtol(text.c_str(), &end, 0);
    return end == text.c_str() ? fallback : value;
}

std::string ueventValue(const fs::path& dir, const std::string& key)
{
    std::ifstream in(dir / "uevent");
    std::string line;
    // The "=" keeps a key from matching a longer one that begins the same way.
    const std::string prefix = key + "=";
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return line.substr(prefix.size());
    }
    return {};
}

bool present(const fs::path& p)
{
    // With an error code exists() does not throw; a failed check counts as absent.
    std::error_code ec;
    return fs::exists(p, ec);
}

std::string portNameOf(const fs::path& dir, const std::string& device, int type, bool probeDriver)
{
    // The first match wins, so the order matters: the specific markers come before the type,
    // because bridges, Wi-Fi and TAP devices can carry the Ethernet type as well.
    const std::string devtype = ueventValue(dir, "DEVTYPE");
    if (present(dir / "wireless") || present(dir / "phy80211") || devtype == "wlan")
        return "Wi-Fi";
    if (present(dir / "bridge"))
        return "Bridge";
    if (present(dir / "bonding"))
        return "Bond";
    if (devtype == "vlan")
        return "VLAN";
    if (devtype == "wwan")
        return "Mobile Broadband";
    if (devtype == "wireguard")
        return "WireGuard";
    // 0x1002 & 0x0002 is 2, so "TAP"; 0x1001 & 0x0002 is 0, so "TUN". An unreadable file counts as
    // 0 and gives "TUN".
    if (present(dir / "tun_flags"))
        return (static_cast<unsigned long>(readNumber(dir / "tun_flags", 0)) & TunTapFlag) ? "TAP" : "TUN";

    if (type == ArphrdEther) {
        std::error_code ec;
        if (present(dir / "device")) {
            // The link is resolved because the real path shows the bus the device hangs on. If
            // that fails, the path is empty and the result is "Ethernet".
            const std::string target = fs::canonical(dir / "device", ec).string();
            return target.find("/usb") != std::string::npos ? "USB Ethernet" : "Ethernet";
        }
        // The driver lookup asks the running kernel by name, not the tree being read. With
        // probeDriver false it is skipped, and the port becomes "Virtual Ethernet".
        const std::string driver = probeDriver ? interfaceDriverName(device) : std::string();
        if (driver == "dummy")
            return "Dummy";
        if (driver == "ifb")
            return "IFB";
        if (driver == "macvlan")
            return "MACVLAN";
        if (driver == "vxlan")
            return "VXLAN";
        return "Virtual Ethernet";
    }
    if (type == ArphrdPpp)
        return "PPP";
    if (type == ArphrdNone)
        return "Tunnel";
    return "Network Interface";
}

// The interface's MAC, or "N/A" for interfaces without an Ethernet-style address.
std::string addressOf(const fs::path& dir)
{
    if (readNumber(dir / "addr_len", 0) != 6)
        return "N/A";
    const std::string address = readLine(dir / "address");
    // Six bytes of two digits with five colons make 6 * 2 + 5 = 17 characters. An all-zero address
    // counts as none.
    if (address.size() != 17 || address == "00:00:00:00:00:00")
        return "N/A";
    return address;
}

} // namespace

bool listHardwarePorts(const fs::path& root, bool probeDriver, std::string& text, std::string& error)
{
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    // An unreadable root is reported through error, and text keeps its old content.
    if (ec) {
        error = "cannot read " + root.string() + ": " + ec.message();
        return false;
    }

    std::vector<Port> ports;
    for (const fs::directory_entry& entry : it) {
        const fs::path dir = entry.path();
        const std::string device = dir.filename().string();
        // A missing type becomes -1, which matches no constant, so the port is still listed. The
        // name test below catches "lo" even then.
        const int type = static_cast<int>(readNumber(dir / "type", -1));
        if (device == "lo" || type == ArphrdLoopback)
            continue;
        Port port;
        port.ifindex = readNumber(dir / "ifindex", 0);
        port.device = device;
        port.portName = portNameOf(dir, device, type, probeDriver);
        port.address = addressOf(dir);
        ports.push_back(port);
    }
    // The kernel's interface order, as the rest of the system lists them.
    std::sort(ports.begin(), ports.end(), [](const Port& a, const Port& b) {
        // Directory order is unspecified. Ports without a readable ifindex all hold 0, and the
        // device name settles such ties.
        return a.ifindex != b.ifindex ? a.ifindex < b.ifindex : a.device < b.device;
    });

    // A field ends at a NUL byte, as C strings do: a stray NUL in a sysfs file
    // must not swallow the blocks after it.
    auto field = [](const std::string& value) { return value.substr(0, value.find('\0')); };
    // The output opens with a blank line and each block ends with one.
    // HostAdapters::parseHardwarePorts needs the three lines of a block directly below each other,
    // in this order.
    text = "\n";
    for (const Port& port : ports)
        text += "Hardware Port: " + field(port.portName) + "\nDevice: " + field(port.device) +
                "\nEthernet Address: " + field(port.address) + "\n\n";
    return true;
}
