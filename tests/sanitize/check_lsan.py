#!/usr/bin/env python3
"""The leak suppressions against two leaks: one from a frame of ours must
still fail the program, one kept by a driver-like module (*_dri.so) must not.
Runs with the sanitizer options ctest sets for the sanitizer build.
argv[1] is the leaking program, argv[2] the driver-like module."""

import os
import subprocess
import sys
import unittest

PROGRAM, MODULE = sys.argv[1], sys.argv[2]


def run(*args):
    return subprocess.run([PROGRAM, *args], capture_output=True, text=True, timeout=60)


class Suppressions(unittest.TestCase):
    def test_options_name_the_suppression_file(self):
        self.assertIn("suppressions=", os.environ.get("LSAN_OPTIONS", ""))

    def test_a_leak_of_ours_fails(self):
        done = run("ours")
        self.assertNotEqual(done.returncode, 0, done.stderr)
        self.assertIn("LeakSanitizer: detected memory leaks", done.stderr)
        self.assertIn("leakFromOurFrame", done.stderr)

    def test_a_drivers_leak_is_suppressed(self):
        done = run("driver", MODULE)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertNotIn("LeakSanitizer", done.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
