// The hardware-port tool's sysfs reader and the app's parser of its output,
// end to end. The input describes up to four interfaces (name, which sysfs
// files and folders exist, their contents); they are written as a fake
// /sys/class/net tree, read by the tool's reader and parsed back by the app.
// Properties: every interface the kernel could name comes back with its
// exact name (Latin-1 bytes included), a known port name and either "N/A"
// or its MAC; loopback never does. Byte sequences after the tree are also
// fed straight to the parser, which must not crash.

#include "fuzzcheck.h"

#include "host/hostadapters.h"
#include "host/hwports/sysfsports.h"

#include <QSet>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

fs::path root;

struct Reader {
    const uint8_t* p;
    size_t left;
    int byte() { return left ? (--left, *p++) : -1; }
    std::string bytes(size_t n)
    {
        n = std::min(n, left);
        std::string s(reinterpret_cast<const char*>(p), n);
        p += n;
        left -= n;
        return s;
    }
};

// The kernel's rule for interface names: 1..15 bytes, not "." or "..", no
// '/', ':', NUL or white space.
std::string deviceName(std::string name, int index)
{
    for (char& c : name)
        if (c == '/' || c == ':' || c == '\0' || std::isspace(static_cast<unsigned char>(c)))
            c = 'x';
    if (name.empty() || name == "." || name == "..")
        name = "eth" + std::to_string(index);
    return name;
}

void write(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

struct Written {
    std::string name;
    bool loopback;
    std::string mac; // kernel-formatted address written, empty otherwise
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // In memory where there is a tmpfs: the tree is rewritten for every input.
    std::string pattern =
        (fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") + std::string("/camlinq-fuzz-sysfs.XXXXXX");
    const char* dir = mkdtemp(pattern.data());
    if (!dir)
        std::abort();
    root = dir;
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(root, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root))
        fs::remove_all(entry.path(), ec);

    Reader in{data, size};
    std::vector<Written> written;
    const int count = in.byte();
    for (int i = 0; i < (count < 0 ? 0 : count % 5); ++i) {
        const int nameLength = in.byte();
        std::string name = deviceName(in.bytes(size_t(nameLength < 0 ? 0 : nameLength % 16)), i);
        bool taken = false;
        for (const Written& w : written)
            taken |= w.name == name;
        if (taken)
            name = "dup" + std::to_string(i);
        const fs::path dir = root / name;
        fs::create_directory(dir);
        const int files = std::max(in.byte(), 0);
        const int folders = std::max(in.byte(), 0);
        Written w{name, name == "lo", {}};
        static const char* const fileNames[] = {"type", "ifindex", "addr_len", "uevent", "tun_flags"};
        for (int f = 0; f < 5; ++f) {
            if (!(files & (1 << f)))
                continue;
            const int length = in.byte();
            const std::string text = in.bytes(size_t(length < 0 ? 0 : length % 64));
            write(dir / fileNames[f], text);
            if (f == 0) {
                // The type as the kernel's reader takes it: the first line, C number syntax.
                const std::string line = text.substr(0, text.find('\n'));
                char* end = nullptr;
                const long type = std::strtol(line.c_str(), &end, 0);
                w.loopback |= end != line.c_str() && type == 772;
            }
        }
        if (files & 0x20) {
            const std::string raw = in.bytes(6);
            char mac[18] = "00:00:00:00:00:00";
            for (size_t k = 0; k < raw.size(); ++k)
                std::snprintf(mac + 3 * k, 3, "%02x", static_cast<unsigned char>(raw[k]));
            mac[2] = mac[5] = mac[8] = mac[11] = mac[14] = ':';
            write(dir / "address", std::string(mac) + "\n");
            write(dir / "addr_len", "6\n");
            w.mac = mac;
        } else if (files & 0x40) {
            const int length = in.byte();
            write(dir / "address", in.bytes(size_t(length < 0 ? 0 : length % 32)));
        }
        static const char* const folderNames[] = {"wireless", "phy80211", "bridge", "bonding", "device"};
        for (int f = 0; f < 5; ++f)
            if (folders & (1 << f))
                fs::create_directory(dir / folderNames[f]);
        written.push_back(w);
    }

    std::string text;
    std::string error;
    FUZZ_CHECK(listHardwarePorts(root, false, text, error));
    const QVector<netCardHardwareInfo> ports =
        HostAdapters::parseHardwarePorts(QString::fromLatin1(text.data(), int(text.size())));

    static const QSet<QString> portNames = {"Wi-Fi",
                                            "Bridge",
                                            "Bond",
                                            "VLAN",
                                            "Mobile Broadband",
                                            "WireGuard",
                                            "TAP",
                                            "TUN",
                                            "USB Ethernet",
                                            "Ethernet",
                                            "Dummy",
                                            "IFB",
                                            "MACVLAN",
                                            "VXLAN",
                                            "Virtual Ethernet",
                                            "PPP",
                                            "Tunnel",
                                            "Network Interface"};
    int listed = 0;
    for (const Written& w : written) {
        const QString name = QString::fromLatin1(w.name.data(), int(w.name.size()));
        int found = 0;
        for (const netCardHardwareInfo& port : ports) {
            if (port.device != name)
                continue;
            ++found;
            FUZZ_CHECK(portNames.contains(port.portName));
            // A typed or ueventless address may be anything but a kernel-formatted one.
            if (!w.mac.empty() && w.mac != "00:00:00:00:00:00")
                FUZZ_CHECK(port.macAddress == QString::fromStdString(w.mac));
            else
                FUZZ_CHECK(port.macAddress == "N/A" || port.macAddress.size() <= 17);
        }
        FUZZ_CHECK(found == (w.loopback ? 0 : 1));
        listed += found;
    }
    FUZZ_CHECK(ports.size() == listed);

    // Whatever is left: straight to the parser, as if the tool had printed it.
    const std::string rest = in.bytes(in.left);
    const QVector<netCardHardwareInfo> junk =
        HostAdapters::parseHardwarePorts(QString::fromLatin1(rest.data(), int(rest.size())));
    FUZZ_CHECK(junk.size() <= QString::fromLatin1(rest.data(), int(rest.size())).count("Hardware Port:"));
    return 0;
}
