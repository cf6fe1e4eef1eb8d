// Resident footprint and idle cost: the application against a bare Qt
// program, in alternating pairs; prints every pair and the median ratios.
//
//   bench_resident [--pairs N] [--settle-ms MS] [--idle-ms MS] [--hidden] [--label TEXT]
//                  --bare PROGRAM --app PROGRAM
//
// Shown (default): each program is started, its first window waited for,
// then left alone for --settle-ms. Hidden (--hidden): both get "-hide" and
// are left alone for --settle-ms after the start. Then its resident set
// (VmRSS) and proportional set (Pss, shared pages split among their users)
// are read from /proc, and its CPU time over --idle-ms of idling. Needs
// $DISPLAY (bench/run_resident_bench.sh starts Xvfb and isolates the runs).
// Each program is ended by its PID.

#include "benchspawn.h"

#include <fstream>
#include <sstream>

namespace
{
using namespace BenchSpawn;

struct Sample {
    double rssKb = -1;
    double pssKb = -1;
    double idleCpuMs = -1;
};

// A "Key:   N kB" line of a /proc file, -1 when missing.
double procKb(pid_t pid, const char* file, const char* key)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::atof(line.c_str() + prefix.size());
    }
    return -1;
}

// User + system CPU time of the process, in milliseconds.
double cpuTimeMs(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return (utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

Sample measure(xcb_connection_t* c, xcb_atom_t netWmPid, const std::string& program, bool hidden,
               int settleMs, int idleMs, int timeoutMs)
{
    Sample s;
    drain(c);
    const double start = nowMs();
    const pid_t child =
        spawn(program, hidden ? std::vector<std::string>{"-hide"} : std::vector<std::string>{});
    if (!child)
        return s;
    if (!hidden && waitForMap(c, netWmPid, child, start, timeoutMs) < 0) {
        std::fprintf(stderr, "%s showed no window\n", program.c_str());
        stop(child);
        return s;
    }
    usleep(useconds_t(settleMs) * 1000);
    if (waitpid(child, nullptr, WNOHANG) == child) {
        std::fprintf(stderr, "%s ended by itself\n", program.c_str());
        return s;
    }
    s.rssKb = procKb(child, "status", "VmRSS");
    s.pssKb = procKb(child, "smaps_rollup", "Pss");
    const double before = cpuTimeMs(child);
    usleep(useconds_t(idleMs) * 1000);
    s.idleCpuMs = cpuTimeMs(child) - before;
    stop(child);
    return s;
}
} // namespace

int main(int argc, char** argv)
{
    int pairs = 5, settleMs = 2000, idleMs = 5000, timeoutMs = 20000;
    bool hidden = false;
    std::string bare, app, label = "resident";
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--hidden"))
            hidden = true;
        else if (hasValue && !std::strcmp(argv[i], "--pairs"))
            pairs = std::atoi(argv[++i]);
        else if (hasValue && !std::strcmp(argv[i], "--settle-ms"))
            settleMs = std::atoi(argv[++i]);
        else if (hasValue && !std::strcmp(argv[i], "--idle-ms"))
            idleMs = std::atoi(argv[++i]);
        else if (hasValue && !std::strcmp(argv[i], "--bare"))
            bare = argv[++i];
        else if (hasValue && !std::strcmp(argv[i], "--app"))
            app = argv[++i];
        else if (hasValue && !std::strcmp(argv[i], "--label"))
            label = argv[++i];
    }
    if (bare.empty() || app.empty() || pairs <= 0) {
        std::fprintf(stderr, "usage: bench_resident [--pairs N] [--settle-ms MS] [--idle-ms MS] [--hidden] "
                             "[--label TEXT] --bare PROGRAM --app PROGRAM\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "bench_resident: cannot open the X display\n");
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    const xcb_atom_t netWmPid = atom(c, "_NET_WM_PID");

    std::vector<double> bareRss, appRss, rssRatios, barePss, appPss, pssRatios, bareCpu, appCpu;
    int status = 0;
    for (int pair = 1; pair <= pairs; ++pair) {
        const Sample b = measure(c, netWmPid, bare, hidden, settleMs, idleMs, timeoutMs);
        const Sample a = measure(c, netWmPid, app, hidden, settleMs, idleMs, timeoutMs);
        if (b.rssKb <= 0 || a.rssKb <= 0 || b.pssKb <= 0 || a.pssKb <= 0) {
            std::fprintf(stderr, "pair %d: no reading\n", pair);
            status = 1;
            continue;
        }
        bareRss.push_back(b.rssKb);
        appRss.push_back(a.rssKb);
        rssRatios.push_back(a.rssKb / b.rssKb);
        barePss.push_back(b.pssKb);
        appPss.push_back(a.pssKb);
        pssRatios.push_back(a.pssKb / b.pssKb);
        bareCpu.push_back(b.idleCpuMs);
        appCpu.push_back(a.idleCpuMs);
        std::printf("  pair %d: RSS bare %.1f MB, app %.1f MB (%.2f); PSS bare %.1f MB, app %.1f MB (%.2f); "
                    "idle CPU bare %.0f ms, app %.0f ms\n",
                    pair, b.rssKb / 1024, a.rssKb / 1024, a.rssKb / b.rssKb, b.pssKb / 1024, a.pssKb / 1024,
                    a.pssKb / b.pssKb, b.idleCpuMs, a.idleCpuMs);
    }
    xcb_disconnect(c);
    if (rssRatios.empty())
        return 1;
    std::printf(
        "%s, median of %zu pairs: RSS bare %.1f MB, app %.1f MB, ratio %.2f; PSS bare %.1f MB, app %.1f "
        "MB, ratio %.2f; idle CPU over %.1f s bare %.0f ms, app %.0f ms\n",
        label.c_str(), rssRatios.size(), median(bareRss) / 1024, median(appRss) / 1024, median(rssRatios),
        median(barePss) / 1024, median(appPss) / 1024, median(pssRatios), idleMs / 1000.0, median(bareCpu),
        median(appCpu));
    return status;
}
