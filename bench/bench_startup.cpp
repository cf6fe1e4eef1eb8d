// Start-up time: exec -> first top-level window of the started process mapped
// on the X display, for the application and for a bare Qt window, in
// alternating pairs; prints every pair and the median ratio.
//
//   bench_startup [--pairs N] [--timeout-ms MS] [--label TEXT] --bare PROGRAM --app PROGRAM
//
// Needs $DISPLAY (bench/run_startup_bench.sh starts Xvfb and isolates the
// runs). One uncounted pair warms the caches first. Each program is ended
// by its PID (SIGTERM, then SIGKILL) once its window is mapped.

#include "benchspawn.h"

namespace
{
using namespace BenchSpawn;

// Milliseconds from spawning program to the map of a window it owns; -1 on failure.
double timeToMap(xcb_connection_t* c, xcb_atom_t netWmPid, const std::string& program, int timeoutMs)
{
    drain(c);
    const double start = nowMs();
    const pid_t child = spawn(program);
    if (!child)
        return -1;
    const double mapped = waitForMap(c, netWmPid, child, start, timeoutMs);
    if (mapped < 0)
        std::fprintf(stderr, "%s showed no window\n", program.c_str());
    stop(child);
    return mapped;
}
} // namespace

int main(int argc, char** argv)
{
    int pairs = 10, timeoutMs = 20000;
    std::string bare, app, label = "exec -> window mapped";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--pairs"))
            pairs = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--timeout-ms"))
            timeoutMs = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--bare"))
            bare = argv[i + 1];
        else if (!std::strcmp(argv[i], "--app"))
            app = argv[i + 1];
        else if (!std::strcmp(argv[i], "--label"))
            label = argv[i + 1];
    }
    if (bare.empty() || app.empty() || pairs <= 0) {
        std::fprintf(stderr,
                     "usage: bench_startup [--pairs N] [--timeout-ms MS] --bare PROGRAM --app PROGRAM\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "bench_startup: cannot open the X display (DISPLAY=%s)\n",
                     getenv("DISPLAY") ? getenv("DISPLAY") : "");
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    const xcb_atom_t netWmPid = atom(c, "_NET_WM_PID");

    std::vector<double> bareMs, appMs, ratios;
    int status = 0;
    for (int pair = 0; pair <= pairs; ++pair) {
        const double b = timeToMap(c, netWmPid, bare, timeoutMs);
        usleep(200000);
        const double a = timeToMap(c, netWmPid, app, timeoutMs);
        usleep(200000);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "pair %d: no window mapped\n", pair);
            status = 1;
            continue;
        }
        if (pair == 0)
            continue; // warm-up
        bareMs.push_back(b);
        appMs.push_back(a);
        ratios.push_back(a / b);
        std::printf("  pair %2d: bare %7.1f ms, app %7.1f ms, ratio %.3f\n", pair, b, a, a / b);
    }
    if (ratios.empty())
        return 1;
    std::printf("%s, median of %zu pairs: bare %.1f ms, app %.1f ms, ratio %.3f\n", label.c_str(),
                ratios.size(), median(bareMs), median(appMs), median(ratios));
    xcb_disconnect(c);
    return status;
}
