#!/usr/bin/env python3
"""camlinq-cli check against the lab's commissioning cameras (tests/lab/commissioning.json):
one camera or pair per kind, beside three clean ones. The problem cameras answer
2.5 s late, so a search of 1 s hears only the clean ones.

Run by ctest through the lab: argv[1] is the camlinq-cli binary.
"""

import json
import sys
import unittest

from clilab import records, run

LATE = "4"  # seconds: every camera answers within it
EXPECTED = [
    ("duplicate-address", ["00:1a:2b:00:03:01", "00:1a:2b:00:03:02"]),
    ("other-network", ["00:1a:2b:00:05:01"]),
    ("gateway-outside", ["00:1a:2b:00:04:01"]),
    ("duplicate-name", ["00:1a:2b:00:05:11", "00:1a:2b:00:05:12"]),
    ("no-address", ["00:1a:2b:00:06:02"]),
    ("no-address", ["00:1a:2b:00:06:01"]),
]


def search_requests():
    return [e for e in records() if e["event"] == "recv" and e.get("kind") == "search"]


def summary(problems):
    return [(p["kind"], [d["mac"] for d in p["devices"]]) for p in problems]


class CheckLab(unittest.TestCase):
    # unittest runs tests in name order; the numbers keep the steps in order.

    def test_1_bad_usage_sends_nothing(self):
        before = len(search_requests())
        for args, named in [
            (["--adapter", "10.99.0.1"], "no host adapter has the address 10.99.0.1"),
            (["--adapter", "10.77.0.1", "--any"], "--adapter and --any exclude each other"),
            (["--timeout", "0"], "--timeout"),
            (["--frobnicate"], "frobnicate"),
        ]:
            result = run("check", *args)
            self.assertEqual(result.returncode, 2, (args, result.stderr))
            self.assertIn(named, result.stderr)
            self.assertEqual(result.stdout, "")
        self.assertEqual(len(search_requests()), before)

    def test_2_clean_cameras_only(self):
        text = run("check", "--any", "--timeout", "1")
        self.assertEqual((text.returncode, text.stdout), (0, "No problems found among 3 device(s).\n"), text.stderr)
        js = run("check", "--any", "--timeout", "1", "--json")
        self.assertEqual(js.returncode, 0, js.stderr)
        self.assertEqual(json.loads(js.stdout), [])

    def test_3_every_kind(self):
        text = run("check", "--any", "--timeout", LATE)
        self.assertEqual(text.returncode, 1, text.stderr)
        lines = text.stdout.splitlines()
        self.assertEqual([(l.split("  ")[0]) for l in lines], [k for k, _ in EXPECTED])
        self.assertEqual(lines[0], '''duplicate-address  00:1a:2b:00:03:01 10.77.0.30 "Left" CL-200; \
00:1a:2b:00:03:02 10.77.0.30 "Right" CL-200  2 cameras answer with 10.77.0.30: give all but one another address.''')
        self.assertEqual(lines[1], '''other-network  00:1a:2b:00:05:01 192.168.10.50 "Stray" CL-200  Outside every \
network of the host's adapters (10.77.0.0/24, 10.88.0.0/24): give it an address in one of them (the settings write \
reaches it by its MAC).''')
        self.assertIn("Gateway 10.77.1.1 is outside the camera's network 10.77.0.0/24", lines[2])
        self.assertIn('"Podium" CL-200; 00:1a:2b:00:05:12 10.77.0.52 "Podium" CL-300X', lines[3])
        # The escape in the name reaches the terminal as "?".
        self.assertIn('00:1a:2b:00:06:02 0.0.0.0 "Foy?[7mer" CL-200  DHCP gave it no address (0.0.0.0)', lines[4])
        self.assertNotIn("\x1b", text.stdout)
        self.assertIn("169.254.20.7 is link-local", lines[5])

        js = run("check", "--any", "--timeout", LATE, "--json")
        self.assertEqual(js.returncode, 1, js.stderr)
        problems = json.loads(js.stdout)
        self.assertEqual(summary(problems), EXPECTED)
        self.assertEqual(problems[0]["devices"][0], {"mac": "00:1a:2b:00:03:01", "ip": "10.77.0.30",
                                                     "name": "Left", "model": "CL-200"})
        self.assertEqual(problems[4]["devices"][0]["name"], "Foy\x1b[7mer")  # JSON keeps it exact
        self.assertEqual([p["text"] for p in problems], [l.split("  ")[-1] for l in lines])

    def test_4_chosen_adapter(self):
        # From 10.88.0.1 the cameras of 10.77.0.0/24 are of another network, told where they are.
        result = run("check", "--adapter", "10.88.0.1", "--timeout", LATE, "--json")
        self.assertEqual(result.returncode, 1, result.stderr)
        other = {d["mac"]: p["text"] for p in json.loads(result.stdout) if p["kind"] == "other-network"
                 for d in p["devices"]}
        self.assertNotIn("00:1a:2b:00:00:31", other)  # Annex, behind 10.88.0.1
        self.assertEqual(other["00:1a:2b:00:00:21"], "Outside 10.88.0.0/24, in 10.77.0.0/24 of another adapter: "
                         "search from that adapter, or give it an address in 10.88.0.0/24.")
        self.assertEqual(other["00:1a:2b:00:05:01"], "Outside the adapter's network 10.88.0.0/24: give it an "
                         "address there (the settings write reaches it by its MAC).")

    def test_5_stranded_camera_given_an_address(self):
        # The settings write is a broadcast keyed by the MAC: it reaches the camera of another network.
        result = run("set", "--any", "--timeout", LATE, "--mac", "00:1a:2b:00:05:01", "--ip", "10.77.0.70",
                     "--mask", "255.255.255.0", "--gateway", "10.77.0.1", "--dns1", "10.77.0.1",
                     "--dns2", "0.0.0.0", "--user", "admin", password="admin", timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        after = run("check", "--any", "--timeout", LATE, "--json")
        self.assertEqual(summary(json.loads(after.stdout)), [e for e in EXPECTED if e[0] != "other-network"])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
