// Start-up time: exec -> first top-level window of the started process mapped
// on the X display, for the application and for a bare Qt window, in
// alternating pairs; prints every pair and the median ratio.
//
//   bench_startup [--pairs N] [--timeout-ms MS] [--label TEXT] --bare PROGRAM --app PROGRAM
//
// Needs $DISPLAY (bench/run_startup_bench.sh starts Xvfb and isolates the
// runs). One uncounted pair warms the caches first. Each program is ended
// by its PID (SIGTERM, then SIGKILL) once its window is mapped.

#include "benchclock.h"

#include <xcb/xcb.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <vector>

extern char** environ;

namespace
{
xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

// The _NET_WM_PID of a window, 0 when it has none.
pid_t windowPid(xcb_connection_t* c, xcb_window_t w, xcb_atom_t netWmPid)
{
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, netWmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    pid_t pid = 0;
    if (r && xcb_get_property_value_length(r) >= 4)
        pid = pid_t(*static_cast<uint32_t*>(xcb_get_property_value(r)));
    free(r);
    return pid;
}

void stop(pid_t child)
{
    kill(child, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(child, nullptr, WNOHANG) == child)
            return;
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// Milliseconds from spawning program to the map of a window it owns; -1 on failure.
double timeToMap(xcb_connection_t* c, xcb_atom_t netWmPid, const std::string& program, int timeoutMs)
{
    // Forget events of earlier runs.
    while (xcb_generic_event_t* e = xcb_poll_for_event(c))
        free(e);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t child = 0;
    const double start = nowMs();
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    double mapped = -1;
    pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
    while (mapped < 0) {
        const double left = start + timeoutMs - nowMs();
        if (left <= 0)
            break;
        if (waitpid(child, nullptr, WNOHANG) == child) {
            std::fprintf(stderr, "%s ended before showing a window\n", program.c_str());
            return -1;
        }
        poll(&p, 1, std::min(50, int(left) + 1));
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const double at = nowMs();
                auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
                if (!m->override_redirect && windowPid(c, m->window, netWmPid) == child && mapped < 0)
                    mapped = at - start;
            }
            free(e);
        }
    }
    stop(child);
    return mapped;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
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
