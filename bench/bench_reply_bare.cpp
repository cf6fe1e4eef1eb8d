// Bare baseline for the per-reply cost of the search's receive path: the same
// sockets (port 8000 on the any address and on every IPv4 address of the
// host, same receive buffer), the same two requests, then a poll() +
// recvfrom() + memcpy() loop and nothing else. No Qt. Run inside the network
// lab only (bench/run_reply_bench.sh); it broadcasts.
//
//   bench_reply_bare --label TEXT [--quiet-ms MS] [--max-ms MS] [--stall-ms MS]
//
// Prints one line: datagrams received, CPU time from the requests to the last
// datagram read, the thread CPU time inside the receive loop alone, and the
// receive-buffer drops the kernel counted meanwhile.

#include "benchclock.h"
#include "udpdrops.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int Port = 8000;
constexpr int ReceiveBufferSize = 4 * 1024 * 1024; // what the search asks for
constexpr int RecordLength = 180;
constexpr int MaxRecords = 65536;

std::string base64(const unsigned char* data, size_t n)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < n; i += 3) {
        const unsigned v =
            (data[i] << 16) | (i + 1 < n ? data[i + 1] << 8 : 0) | (i + 2 < n ? data[i + 2] : 0);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < n ? alphabet[(v >> 6) & 63] : '=';
        out += i + 2 < n ? alphabet[v & 63] : '=';
    }
    return out;
}

std::string request(const char* magic)
{
    unsigned char record[RecordLength] = {};
    std::memcpy(record, magic, 6);
    record[6] = 0x02;
    record[25] = 0x02;
    record[32] = 0x02;
    record[41] = 0x02;
    return base64(record, sizeof record);
}

int bindSocket(in_addr_t address)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    const int size = ReceiveBufferSize;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(Port);
    local.sin_addr.s_addr = address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

struct Stored {
    unsigned char bytes[288];
    int size;
    sockaddr_storage from;
};
Stored* records = nullptr;
long received = 0;
} // namespace

// The measured loop; kept out of line so callgrind can count it on its own.
__attribute__((noinline)) int bareReceive(int fd)
{
    static unsigned char buffer[65536];
    int n = 0;
    for (;;) {
        sockaddr_storage from;
        socklen_t fromLength = sizeof from;
        const ssize_t size = recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT,
                                      reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (size < 0) {
            if (errno == EINTR)
                continue;
            return n;
        }
        Stored& slot = records[received++ % MaxRecords];
        slot.size = static_cast<int>(size);
        std::memcpy(slot.bytes, buffer,
                    static_cast<size_t>(size) < sizeof slot.bytes ? size_t(size) : sizeof slot.bytes);
        std::memcpy(&slot.from, &from, fromLength);
        ++n;
    }
}

int main(int argc, char** argv)
{
    std::string label = "bare";
    double quietMs = 1500, maxMs = 10000, stallMs = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--label"))
            label = argv[i + 1];
        else if (!std::strcmp(argv[i], "--quiet-ms"))
            quietMs = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--max-ms"))
            maxMs = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--stall-ms"))
            stallMs = std::atof(argv[i + 1]);
    }
    const char* lab = std::getenv("CAMLINQ_LAB");
    if (!lab || std::strcmp(lab, "1") != 0) {
        std::fprintf(stderr,
                     "bench_reply_bare broadcasts: run it inside the network lab (tests/lab/lab.sh)\n");
        return 2;
    }
    records = new Stored[MaxRecords];

    // The any address first, then every non-loopback IPv4 address, as the search binds.
    std::vector<int> sockets;
    if (const int fd = bindSocket(htonl(INADDR_ANY)); fd >= 0)
        sockets.push_back(fd);
    ifaddrs* list = nullptr;
    getifaddrs(&list);
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        if (const int fd = bindSocket(reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr); fd >= 0)
            sockets.push_back(fd);
    }
    freeifaddrs(list);

    const std::string requestA = request("PCEdit"), requestB = request("Qorxeb");
    sockaddr_in broadcast{};
    broadcast.sin_family = AF_INET;
    broadcast.sin_port = htons(Port);
    broadcast.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    const long dropsBefore = udpRcvbufErrors();
    for (const int fd : sockets) {
        sendto(fd, requestA.data(), requestA.size(), 0, reinterpret_cast<sockaddr*>(&broadcast),
               sizeof broadcast);
        sendto(fd, requestB.data(), requestB.size(), 0, reinterpret_cast<sockaddr*>(&broadcast),
               sizeof broadcast);
    }

    const double start = nowMs(), cpuStart = cpuMs();
    double last = start, cpuAtLast = cpuStart, receivePathMs = 0;
    // As bench_utilitysearch --stall-ms: the whole burst waits in the socket buffers.
    if (stallMs > 0) {
        const timespec stall{static_cast<time_t>(stallMs / 1000),
                             static_cast<long>(std::fmod(stallMs, 1000) * 1e6)};
        nanosleep(&stall, nullptr);
        last = nowMs();
    }
    std::vector<pollfd> fds;
    for (const int fd : sockets)
        fds.push_back({fd, POLLIN, 0});
    for (;;) {
        const double now = nowMs();
        const double wait = std::min(start + maxMs, last + quietMs) - now;
        if (wait <= 0)
            break;
        if (poll(fds.data(), fds.size(), static_cast<int>(wait) + 1) <= 0)
            continue;
        int got = 0;
        for (pollfd& p : fds) {
            if (p.revents & POLLIN) {
                const double before = threadCpuMs();
                got += bareReceive(p.fd);
                receivePathMs += threadCpuMs() - before;
            }
        }
        if (got > 0) {
            last = nowMs();
            cpuAtLast = cpuMs();
        }
    }
    const long dropsAfter = udpRcvbufErrors();
    std::printf(
        "%-38s received %5ld datagrams | CPU %7.2f ms | receive path CPU %7.2f ms | buffer drops %ld\n",
        label.c_str(), received, cpuAtLast - cpuStart, receivePathMs, dropsAfter - dropsBefore);
    for (const int fd : sockets)
        close(fd);
    delete[] records;
    return 0;
}
