#!/usr/bin/env python3
"""camlinq-cli search --type against the simulator's document cameras and
control boxes, inside the network lab (ssdp_lab.json).

Run by ctest through the lab: argv[1] is the camlinq-cli binary.
"""

import csv
import io
import json
import os
import subprocess
import sys
import unittest

CLI = sys.argv[1] if len(sys.argv) > 1 else "camlinq-cli"


def run(*args):
    return subprocess.run([CLI, *args], capture_output=True, text=True, timeout=60)


def rows(devices):
    return sorted((str(d["SearchType"]), d["Name"], d["Model"], d["SerialNo"], d["ipAddress"], d["macAddress"],
                   d["fwVersion"]) for d in devices)


LOBBY = ("0", "Lobby", "CL-200", "", "10.77.0.10", "00:1a:2b:3c:4d:5e", "2.1.7")
LAB = ("1", "DC-W1 Lab", "DCW-100", "SN-W1-40", "10.77.0.40", "00:1a:2b:3c:4d:70", "W1.2.3")
TWIN = ("1", "DC-W2 Twin", "DCW-200", "Unknown", "10.77.0.41", "00:1a:2b:3c:4d:5e", "1.0.0")
HUB = ("2", "Box", "Hub", "", "10.77.0.50", "00:1a:2b:3c:4d:80", "")
PLAIN_BOX = ("2", "Box", "Control Box", "", "10.77.0.51", "00:1a:2b:3c:4d:81", "")
DOCK = ("2", "Box", "Dock", "", "10.88.0.52", "00:1a:2b:3c:4d:82", "")


class CliSsdpLab(unittest.TestCase):
    def test_all_kinds_on_the_first_adapter(self):
        r = run("search", "--type", "all", "--json", "--timeout", "3")
        self.assertEqual(r.returncode, 0, r.stderr)
        devices = json.loads(r.stdout)
        # The twin camera shares the utility camera's MAC: listed once, as the utility camera.
        self.assertEqual(rows(devices), sorted([LOBBY, LAB, HUB, PLAIN_BOX]))
        self.assertEqual([d["SearchType"] for d in devices], ["0", "1", "2", "2"])

    def test_ssdp_kinds_on_every_adapter(self):
        r = run("search", "--type", "doccam,box", "--any", "--csv", "--timeout", "3")
        self.assertEqual(r.returncode, 0, r.stderr)
        plan_keys = {"name": "Name", "ip": "ipAddress", "mac": "macAddress"}
        found = [{plan_keys.get(k, k): v for k, v in row.items()} for row in csv.DictReader(io.StringIO(r.stdout))]
        self.assertEqual(rows(found), sorted([LAB, TWIN, HUB, PLAIN_BOX, DOCK]))

    def test_default_is_the_utility_search(self):
        r = run("search", "--json", "--timeout", "2")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(rows(json.loads(r.stdout)), [LOBBY])

    def test_unknown_kind_is_bad_usage(self):
        r = run("search", "--type", "utility,printer")
        self.assertEqual(r.returncode, 2)
        self.assertIn("--type", r.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
