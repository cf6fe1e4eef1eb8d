#!/usr/bin/env python3
"""The lab demo as a user runs it, without a desktop: a command among the demo
cameras, and the program started hidden with the built binary and quit again.

argv: demo.sh, the build's bin folder (Camlinq and camlinq-cli).
"""

import glob
import os
import subprocess
import sys
import tempfile
import time
import unittest

DEMO, BIN = sys.argv[1], sys.argv[2]
CLI = os.path.join(BIN, "camlinq-cli")
SCRATCH = tempfile.mkdtemp(prefix="demo-test.")


def env(**extra):
    e = dict(os.environ, TMPDIR=SCRATCH, CAMLINQ_BUILD_DIR=os.path.dirname(BIN), QT_QPA_PLATFORM="offscreen")
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SUDO_USER"):
        e.pop(name, None)
    e.update(extra)
    return e


class Demo(unittest.TestCase):
    def tearDown(self):
        # Nothing of a run stays behind in the temporary folder.
        self.assertEqual(glob.glob(os.path.join(SCRATCH, "camlinq-demo.*")), [])

    def test_command_sees_the_demo_cameras(self):
        keep = os.path.join(SCRATCH, "record.jsonl")
        r = subprocess.run(["bash", DEMO, "--record", keep, "--command", CLI, "search", "--any", "--timeout", "3"],
                           env=env(), capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        for name in ("Lobby", "Hall", "Gate", "Annex", "Row-12"):
            self.assertIn(name, r.stdout)
        self.assertIn("kept: " + keep, r.stderr)
        self.assertGreater(os.path.getsize(keep), 0)
        os.remove(keep)

    def test_hidden_start_with_the_built_binary(self):
        demo = subprocess.Popen(["bash", DEMO, "--", "-hide"], env=env(), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        try:
            # Up once the running copy takes "quit" (the command fails when none does).
            deadline = time.monotonic() + 60
            quit_ok = False
            while time.monotonic() < deadline and demo.poll() is None and not quit_ok:
                quit_ok = subprocess.run([CLI, "quit"], env=env(), capture_output=True,
                                         timeout=20).returncode == 0
                if not quit_ok:
                    time.sleep(0.5)
            out, err = demo.communicate(timeout=60)
        finally:
            if demo.poll() is None:
                demo.kill()
                demo.wait()
        self.assertTrue(quit_ok, err)
        # It ran inside the lab, and ended through the command channel.
        self.assertIn("lab:", err)
        self.assertEqual(demo.returncode, 0, err)
        self.assertNotIn("no Camlinq binary", err)
        self.assertIn('"Virtual Ethernet: eth0" (10.77.0.1/24) or "Virtual Ethernet: eth1" (10.88.0.1/24)', err)

    def test_usage_errors(self):
        r = subprocess.run(["bash", DEMO, os.path.join(SCRATCH, "no-such-binary")], env=env(), capture_output=True,
                           text=True, timeout=30)
        self.assertEqual(r.returncode, 2)
        self.assertIn("no Camlinq binary at", r.stderr)
        r = subprocess.run(["bash", DEMO, "--help"], env=env(), capture_output=True, text=True, timeout=30)
        self.assertEqual(r.returncode, 0)
        self.assertNotIn("sudo $0", r.stdout)


if __name__ == "__main__":
    if os.geteuid() != 0:
        print("test_demo: the demo needs root; skipped")
        sys.exit(77)
    ok = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result.wasSuccessful()
    os.rmdir(SCRATCH)
    sys.exit(0 if ok else 1)
