#!/usr/bin/env python3
"""camlinq-cli against peers that answer with a 1 GiB body, inside the
network lab (ssdp_flood_lab.json): the document-camera search lists the sound
camera only, the web query fails in words, and the tool's peak memory stays
under 150 MB.

Run by ctest through the lab: argv[1] is the camlinq-cli binary.
"""

import json
import os
import resource
import subprocess
import sys
import unittest

CLI = sys.argv[1] if len(sys.argv) > 1 else "camlinq-cli"
PEAK_LIMIT_KIB = 150 * 1024


def run(*args, env=None):
    """(exit status, stdout, stderr, peak resident KiB of the largest tool run so far)."""
    done = subprocess.run([CLI, *args], capture_output=True, text=True, timeout=90, env=env)
    # The kernel's account of the reaped children: only camlinq-cli runs here.
    return done.returncode, done.stdout, done.stderr, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss


class CliFloodLab(unittest.TestCase):
    def test_doccam_search_skips_the_floods(self):
        code, out, err, peak = run("search", "--type", "doccam", "--any", "--json", "--timeout", "4")
        self.assertEqual(code, 0, err)
        self.assertEqual([d["Name"] for d in json.loads(out)], ["DC-W1 Sound"])
        self.assertGreater(peak, 0)
        self.assertLess(peak, PEAK_LIMIT_KIB)

    def test_query_of_a_flooding_page_fails(self):
        env = dict(os.environ, CAMLINQ_PASSWORD="admin")
        code, out, err, peak = run("query", "--ip", "10.77.0.25", "--user", "admin", "--timeout", "20", env=env)
        self.assertEqual(code, 1, err)
        self.assertEqual(out, "")
        self.assertIn("no camera identified at 10.77.0.25: its web page answered with more than 65536 bytes", err)
        self.assertGreater(peak, 0)
        self.assertLess(peak, PEAK_LIMIT_KIB)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
