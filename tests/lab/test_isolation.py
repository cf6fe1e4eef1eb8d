#!/usr/bin/env python3
"""Checks the lab from outside: no packet of ours on this machine's own
interfaces, nothing left behind on any exit path, exit status passed on.

Runs in this machine's own network namespace and needs root (tcpdump, the
lab). Exit status 77 (skipped) without root, except under CI=true.
"""

import json
import os
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
LAB = os.path.join(HERE, "lab.sh")
CONFIG = os.path.join(HERE, "protocol.json")
PYTHON = os.environ.get("CAMLINQ_LAB_PYTHON", sys.executable)
CANARY_PORT = 47999
LAB_NETS = ("10.77.", "10.88.")
PORTS = (8000, 52380, 52381, 33333, 1900, 1988, 1688)


def root_links():
    out = subprocess.run(["ip", "-o", "link", "show"], capture_output=True, text=True, check=True).stdout
    return {line.split(":")[1].strip().split("@")[0] for line in out.splitlines()}


def lab_namespaces(prefix):
    out = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True).stdout
    return [line.split()[0] for line in out.splitlines() if line.startswith(prefix)]


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


def canary():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.sendto(b"canary", ("127.0.0.1", CANARY_PORT))
    s.close()


class Capture:
    """tcpdump on every interface of this machine's own namespace."""

    def __init__(self):
        ports = " or ".join("port %d" % p for p in PORTS)
        filt = ("(udp and dst host 127.0.0.1 and dst port %d) or "
                "(udp and (%s) and not (src net 127.0.0.0/8 and dst net 127.0.0.0/8)) or "
                "net 10.77.0.0/16 or net 10.88.0.0/16" % (CANARY_PORT, ports))
        self.proc = subprocess.Popen(["tcpdump", "-i", "any", "-n", "-l", "--immediate-mode", filt],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.lines = []
        for _ in range(50):          # the first canary tells the capture is live
            canary()
            if self.read_until(lambda: any(self.is_canary(l) for l in self.lines), 0.2):
                return
        self.stop()
        raise RuntimeError("tcpdump did not start capturing")

    @staticmethod
    def is_canary(line):
        return ("127.0.0.1.%d:" % CANARY_PORT) in line

    def read_until(self, done, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if select.select([self.proc.stdout], [], [], max(0, end - time.monotonic()))[0]:
                line = self.proc.stdout.readline()
                if not line:
                    break
                self.lines.append(line.rstrip("\n"))
                if done():
                    return True
        return done()

    def finish(self):
        """Lines that are ours, after a closing canary proved the capture still ran."""
        before = len(self.lines)
        for _ in range(25):
            canary()
            if self.read_until(lambda: any(self.is_canary(l) for l in self.lines[before:]), 0.2):
                break
        else:
            raise AssertionError("tcpdump stopped capturing")
        self.stop()
        ours, foreign = [], []
        for line in self.lines:
            if self.is_canary(line):
                continue
            fields = line.split()
            outbound = len(fields) > 2 and fields[2] == "Out"
            (ours if outbound or any(n in line for n in LAB_NETS) else foreign).append(line)
        for line in foreign:
            print("not ours (inbound from the real network):", line, file=sys.stderr)
        return ours

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()


class LabRun:
    """One lab.sh run with a command that writes the lab's environment to a file."""

    def __init__(self, tmp, command, *lab_args, env=None):
        self.info_file = os.path.join(tmp, "info.json")
        cmd = [LAB, *lab_args, "--config", CONFIG, "--", *[c.replace("@INFO@", self.info_file) for c in command]]
        self.started = time.monotonic()
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                     env=env or dict(os.environ, CAMLINQ_LAB_PYTHON=PYTHON))

    def wait_info(self, seconds=10):
        end = time.monotonic() + seconds
        while time.monotonic() < end and self.proc.poll() is None:
            if os.path.exists(self.info_file) and os.path.getsize(self.info_file):
                return self.info()
            time.sleep(0.05)
        raise AssertionError("the command did not start inside the lab")

    def info(self):
        with open(self.info_file) as fh:
            return json.load(fh)

    def finish(self, seconds=20):
        out, err = self.proc.communicate(timeout=seconds)
        self.elapsed = time.monotonic() - self.started
        self.stderr = err
        return self.proc.returncode


INFO_SH = 'env | grep "^CAMLINQ_LAB" | %s -c "import json,sys; json.dump(dict(l.rstrip(chr(10)).split(\'=\', 1) for l in sys.stdin), open(sys.argv[1], \'w\'))" @INFO@' % PYTHON


class Isolation(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="camlinq-labtest.")
        self.links = root_links()

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def assert_torn_down(self, info):
        prefix = "camlinq-lab-%s-" % info["CAMLINQ_LAB_ID"]
        self.assertEqual(lab_namespaces(prefix), [])
        for pid in info["CAMLINQ_LAB_SIM_PIDS"].split():
            self.assertFalse(alive(int(pid)), "simulator %s still running" % pid)
        self.assertFalse(os.path.exists(info["CAMLINQ_LAB_DIR"]))
        self.assertEqual(root_links(), self.links)

    def test_no_packet_reaches_this_machines_interfaces(self):
        capture = Capture()
        try:
            run = LabRun(self.tmp, [PYTHON, os.path.join(HERE, "lab_traffic.py"), "@INFO@"])
            status = run.finish()
        finally:
            ours = capture.finish()
        self.assertEqual(status, 0, run.stderr)
        info = run.info()
        self.assertNotEqual(info["netns"], os.readlink("/proc/self/ns/net"))
        self.assertEqual(ours, [])
        self.assert_torn_down(info)

    def test_exit_status_is_the_commands(self):
        run = LabRun(self.tmp, ["sh", "-c", INFO_SH + "; exit 7"])
        self.assertEqual(run.finish(), 7, run.stderr)
        self.assert_torn_down(run.info())

    def test_time_out_stops_the_command_and_its_children(self):
        run = LabRun(self.tmp, ["sh", "-c", INFO_SH + "; sleep 60 & sleep 60"], "--timeout", "1")
        self.assertEqual(run.finish(), 124, run.stderr)
        self.assertIn("time-out", run.stderr)
        self.assertLess(run.elapsed, 10)
        self.assert_torn_down(run.info())

    def test_interrupt_tears_down(self):
        for sig, status in ((signal.SIGINT, 130), (signal.SIGTERM, 143)):
            run = LabRun(self.tmp, ["sh", "-c", INFO_SH + "; sleep 60"])
            info = run.wait_info()
            run.proc.send_signal(sig)
            self.assertEqual(run.finish(), status, run.stderr)
            self.assert_torn_down(info)
            os.unlink(run.info_file)

    def test_failures_are_reported_and_leave_nothing(self):
        bad = os.path.join(self.tmp, "bad.json")
        with open(bad, "w") as fh:
            fh.write('{"cameras": [{"ip": "10.77.0.300", "mac": "00:11:22:33:44:55"}]}')
        run = subprocess.run([LAB, "--config", bad, "--", "true"], capture_output=True, text=True,
                             env=dict(os.environ, CAMLINQ_LAB_PYTHON=PYTHON))
        self.assertEqual(run.returncode, 1)
        self.assertIn("ip is not an IPv4 address", run.stderr)

        run = LabRun(self.tmp, ["/nonexistent/command"])
        self.assertNotEqual(run.finish(), 0)
        prefix = re.search(r"namespaces (camlinq-lab-[0-9a-f]+-)\*", run.stderr).group(1)
        self.assertEqual(lab_namespaces(prefix), [])
        self.assertEqual(root_links(), self.links)

    def test_unprivileged_user_namespace(self):
        nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        probe = "mount -t tmpfs probe /run && ip netns add probe"
        if subprocess.run(nobody + ["unshare", "--user", "--map-root-user", "--net", "--mount",
                                    "sh", "-c", probe], capture_output=True).returncode != 0:
            self.skipTest("this kernel refuses unprivileged user namespaces")
        python = shutil.which("python3", path="/usr/bin:/bin")
        # A folder the other user can reach whatever our TMPDIR is (a private
        # TMPDIR of mode 0700 is common): /tmp itself is open to every user.
        shared = tempfile.mkdtemp(prefix="camlinq-labtest-nobody.", dir="/tmp")
        self.addCleanup(shutil.rmtree, shared, ignore_errors=True)
        os.chmod(shared, 0o777)
        run = subprocess.run(nobody + [LAB, "--config", CONFIG, "--", python,
                                       os.path.join(HERE, "lab_traffic.py"),
                                       os.path.join(shared, "info.json")],
                             capture_output=True, text=True, timeout=60,
                             env=dict(os.environ, CAMLINQ_LAB_PYTHON=python, TMPDIR=shared))
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(os.path.join(shared, "info.json")) as fh:
            self.assertEqual(json.load(fh)["CAMLINQ_LAB_HOST_IP"], "10.77.0.1")
        self.assertEqual(root_links(), self.links)


if __name__ == "__main__":
    if os.geteuid() != 0:
        print("test_isolation.py needs root (tcpdump and the lab)", file=sys.stderr)
        sys.exit(1 if os.environ.get("CI") == "true" else 77)
    if not shutil.which("tcpdump"):
        sys.exit("tcpdump is missing (apt-get install tcpdump)")
    unittest.main(verbosity=2)
