#pragma once
// What the start-up and resident benchmarks share: spawning a program and
// waiting for the map of its first window on the X display, and ending it by
// its PID.

#include "benchclock.h"

#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace BenchSpawn
{
inline xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

// The _NET_WM_PID of a window, 0 when it has none.
inline pid_t windowPid(xcb_connection_t* c, xcb_window_t w, xcb_atom_t netWmPid)
{
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, netWmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    pid_t pid = 0;
    if (r && xcb_get_property_value_length(r) >= 4)
        pid = pid_t(*static_cast<uint32_t*>(xcb_get_property_value(r)));
    free(r);
    return pid;
}

inline void stop(pid_t child)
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

// Spawns program with args; 0 on failure.
inline pid_t spawn(const std::string& program, const std::vector<std::string>& args = {})
{
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return 0;
    return child;
}

// Milliseconds from start until child maps a window it owns; -1 when it ends
// first or timeoutMs pass. The root window's substructure events must be selected.
inline double waitForMap(xcb_connection_t* c, xcb_atom_t netWmPid, pid_t child, double start, int timeoutMs)
{
    pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
    while (true) {
        const double left = start + timeoutMs - nowMs();
        if (left <= 0)
            return -1;
        if (waitpid(child, nullptr, WNOHANG) == child)
            return -1;
        poll(&p, 1, std::min(50, int(left) + 1));
        double mapped = -1;
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const double at = nowMs();
                auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
                if (!m->override_redirect && windowPid(c, m->window, netWmPid) == child && mapped < 0)
                    mapped = at - start;
            }
            free(e);
        }
        if (mapped >= 0)
            return mapped;
    }
}

// Forgets the events of earlier runs.
inline void drain(xcb_connection_t* c)
{
    while (xcb_generic_event_t* e = xcb_poll_for_event(c))
        free(e);
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
} // namespace BenchSpawn
