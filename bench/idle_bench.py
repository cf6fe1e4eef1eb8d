#!/usr/bin/env python3
"""Idle cost of Camlinq against a bare Qt program, side by side: CPU time,
wake-ups (times scheduled onto a CPU) and resident memory, over a quiet
period after both have settled, summed over all threads.

  idle_bench.py --app <Camlinq> --bare <bench_bare_resident> [--seconds 30] [--settle 10] [--mode shown|hidden]

Runs Camlinq shown and hidden (-hide) against the bare window and the bare
tray icon; prints per-minute figures, ratios and the limits they must keep.
Expects DISPLAY (a private Xvfb with a tray host) and a private HOME.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time


def sample(pid):
    """(cpu ns, times scheduled) summed over the process's threads."""
    cpu = runs = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat", encoding="ascii") as f:
                on_cpu, _, slices = (int(x) for x in f.read().split())
        except (OSError, ValueError):
            continue  # a thread that ended meanwhile
        cpu += on_cpu
        runs += slices
    return cpu, runs


def memory_kib(pid):
    """(resident, of it anonymous: the process's own, not library pages)."""
    values = {}
    with open(f"/proc/{pid}/smaps_rollup", encoding="ascii") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[0] in ("Rss:", "Anonymous:"):
                values[parts[0]] = int(parts[1])
    return values.get("Rss:", 0), values.get("Anonymous:", 0)


def private_env(base):
    home = tempfile.mkdtemp(prefix="idle-bench.")
    os.makedirs(os.path.join(home, "run"), mode=0o700)
    os.makedirs(os.path.join(home, "Documents"))
    env = dict(base, HOME=home, XDG_CONFIG_HOME=f"{home}/.config", XDG_DATA_HOME=f"{home}/.local/share",
               XDG_CACHE_HOME=f"{home}/.cache", XDG_RUNTIME_DIR=f"{home}/run",
               XDG_DOCUMENTS_DIR=f"{home}/Documents", QT_QPA_PLATFORM="xcb")
    # Like for like: Camlinq leaves the OpenGL driver out by itself.
    env.setdefault("QT_XCB_GL_INTEGRATION", "none")
    return home, env


def measure(programs, settle, seconds):
    homes, procs = [], []

    def output(p):
        with open(os.path.join(homes[procs.index(p)], "output"), "rb") as f:
            return f.read().decode("utf-8", "replace")[-2000:]
    try:
        for args in programs:
            home, env = private_env(os.environ)
            homes.append(home)
            log = open(os.path.join(home, "output"), "wb")
            procs.append(subprocess.Popen(args, env=env, stdout=log, stderr=subprocess.STDOUT))
        time.sleep(settle)
        for p in procs:
            if p.poll() is not None:
                sys.exit(f"{p.args[0]} ended early ({p.returncode}): {output(p)}")
        before = [sample(p.pid) for p in procs]
        time.sleep(seconds)
        after = [sample(p.pid) for p in procs]
        for p in procs:
            if p.poll() is not None:
                sys.exit(f"{p.args[0]} ended during the measurement ({p.returncode}): {output(p)}")
        memory = [memory_kib(p.pid) for p in procs]
        per_minute = 60.0 / seconds
        return [((a[0] - b[0]) / 1e6 * per_minute, (a[1] - b[1]) * per_minute, m[0] / 1024.0, m[1] / 1024.0)
                for b, a, m in zip(before, after, memory)]
    finally:
        for p in procs:
            p.terminate()
        for p in procs:
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
        for home in homes:
            shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--settle", type=float, default=10)
    parser.add_argument("--mode", choices=["shown", "hidden"], action="append")
    options = parser.parse_args()
    status = 0
    for mode in options.mode or ["shown", "hidden"]:
        args = ["-hide"] if mode == "hidden" else []
        (app_cpu, app_wake, app_rss, app_anon), (bare_cpu, bare_wake, bare_rss, bare_anon) = measure(
            [[options.app, *args], [options.bare, *args]], options.settle, options.seconds)
        ratio = lambda a, b: a / b if b else float("inf")
        cpu_ok = app_cpu <= max(1.1 * bare_cpu, bare_cpu + 3.0)
        wake_ok = app_wake <= bare_wake + 10
        rss_ok = app_rss <= 1.3 * bare_rss
        print(f"{mode}, {options.seconds:.0f} s idle, per minute:")
        print(f"    CPU       app {app_cpu:8.2f} ms, bare {bare_cpu:8.2f} ms, ratio {ratio(app_cpu, bare_cpu):5.2f}"
              f"  (limit max(1.1x, bare + 3 ms): {'ok' if cpu_ok else 'OVER'})")
        print(f"    wake-ups  app {app_wake:8.1f},    bare {bare_wake:8.1f},    ratio {ratio(app_wake, bare_wake):5.2f}"
              f"  (limit bare + 10: {'ok' if wake_ok else 'OVER'})")
        print(f"    RSS       app {app_rss:8.1f} MB, bare {bare_rss:8.1f} MB, ratio {ratio(app_rss, bare_rss):5.2f}"
              f"  (limit 1.3x: {'ok' if rss_ok else 'OVER'})")
        print(f"    of it anonymous  app {app_anon:5.1f} MB, bare {bare_anon:5.1f} MB (the rest: library pages)")
        sys.stdout.flush()
        if not (cpu_ok and wake_ok and rss_ok):
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
