#!/usr/bin/env python3
"""camlinq-cli query and enquire end to end, inside the network lab.

Run by ctest through the lab: argv[1] is the camlinq-cli binary.
"""

import base64
import glob
import json
import os
import sys
import unittest

import clilab
from clilab import records

PASSWORD = "Qu3ry-S3cret"


def run(*args, password=None, stdin="", timeout=60):
    return clilab.run(*args, password=password, stdin=stdin, timeout=timeout)


def events(kind):
    return [e for e in records() if e["event"] == kind or e.get("kind") == kind]


class CliQueryLab(unittest.TestCase):
    # unittest runs tests in name order; the numbers keep the steps in order.

    def test_1_bad_usage_sends_nothing(self):
        cases = [
            (["query", "--user", "admin"], "--ip"),
            (["query", "--ip", "10.77.0.400", "--user", "admin"], "--ip"),
            (["query", "--ip", "10.77.0.40/x", "--user", "admin"], "--ip"),
            (["query", "--ip", "10.77.0.40"], "--user"),
            (["query", "--ip", "10.77.0.40", "--user", "admin", "--timeout", "abc"], "--timeout"),
            (["query", "--ip", "10.77.0.40", "--user", "admin"], "password"),
            (["enquire", "--timeout", "0"], "--timeout"),
            (["enquire", "extra"], "extra"),
        ]
        for args, named in cases:
            with self.subTest(args=args):
                r = run(*args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertEqual(r.stderr.count("\n"), 1, r.stderr)
                self.assertIn(named, r.stderr)
        self.assertEqual(events("http"), [])
        self.assertEqual(events("enquiry"), [])

    def test_2_help(self):
        for command in ("query", "enquire"):
            r = run(command, "--help")
            self.assertEqual(r.returncode, 0)
            self.assertIn("camlinq-cli " + command, r.stdout)
        r = run("--help")
        self.assertIn("  query ", r.stdout)
        self.assertIn("  enquire ", r.stdout)

    def test_3_query_each_family(self):
        cases = [
            ("10.77.0.40", "admin", {"Model": "CL-P30", "ipAddress": "10.77.0.40", "macAddress": "00:1a:2b:3c:4d:40",
                                     "fwVersion": "4.0.2", "cameraType": 2}),
            ("10.77.0.41", "admin", {"Model": "Tracking Camera", "ipAddress": "10.77.0.41",
                                     "macAddress": "00:1a:2b:3c:4d:41", "fwVersion": "5.1.0", "cameraType": 3}),
            ("10.77.0.42", "operator", {"Model": "CL-N20X", "ipAddress": "10.77.0.42",
                                        "macAddress": "00:1a:2b:3c:4d:42", "fwVersion": "6.2.1", "cameraType": 4}),
        ]
        for ip, user, expected in cases:
            with self.subTest(ip=ip):
                r = run("query", "--ip", ip, "--user", user, "--json", password=PASSWORD)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(json.loads(r.stdout), [expected])
        # The password on standard input, the table output.
        r = run("query", "--ip", "10.77.0.40", "--user", "admin", stdin=PASSWORD + "\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines()[0].split(), ["Model", "Name", "IPv4", "Address", "MAC", "Address",
                                                             "FW", "version", "Type"])
        self.assertEqual(r.stdout.splitlines()[1].split(), ["CL-P30", "10.77.0.40", "00:1a:2b:3c:4d:40", "4.0.2", "2"])

    def test_4_wrong_password_or_no_web_page_fails(self):
        for ip in ("10.77.0.40", "10.77.0.43"):
            with self.subTest(ip=ip):
                r = run("query", "--ip", ip, "--user", "admin", password="Wrong-Pass", timeout=30)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertEqual(r.stdout, "")
                self.assertIn("no camera identified at " + ip, r.stderr)
        wrong = [e for e in events("http") if e["dst"].startswith("10.77.0.40:") and e["auth"] == "wrong"]
        self.assertEqual(len(wrong), 3)

    def test_5_enquire(self):
        r = run("enquire", "--json", "--timeout", "2")
        self.assertEqual(r.returncode, 0, r.stderr)
        found = sorted(json.loads(r.stdout), key=lambda c: c["mac"])
        self.assertEqual([c["mac"] for c in found], ["00-1A-2B-3C-4D-40", "00-1A-2B-3C-4D-41", "00-1A-2B-3C-4D-42"])
        self.assertEqual(found[0], {"mac": "00-1A-2B-3C-4D-40", "model": "CL-P30", "softVersion": "4.0.2",
                                    "ipAdr": "10.77.0.40", "mask": "255.255.255.0", "gateway": "0.0.0.0",
                                    "name": "Lobby", "write": "on"})
        self.assertTrue(events("enquiry-junk"))     # the noisy camera answered, and was ignored
        r = run("enquire", "--timeout", "1")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(len(r.stdout.splitlines()), 4)
        self.assertTrue(r.stdout.startswith("MAC Address"))

    def test_6_no_secret_in_the_log(self):
        logs = glob.glob(os.path.join(os.environ["HOME"], "Documents/Orlu/Log/Camlinq/*.log"))
        self.assertTrue(logs)
        text = "".join(open(p, encoding="utf-8", errors="replace").read() for p in logs)
        self.assertIn("UtilitySearch CGI request 10.77.0.41", text)
        for secret in (PASSWORD, "Wrong-Pass", "Authorization", "Authenticate=",
                       base64.b64encode(("admin:" + PASSWORD).encode()).decode(),
                       base64.b64encode(("operator:" + PASSWORD).encode()).decode()):
            self.assertNotIn(secret, text)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
