#!/usr/bin/env python3
"""camlinq-cli apply end to end, inside the network lab with a dozen simulated cameras.

Run by ctest through the lab: argv[1] is the camlinq-cli binary.
"""

import json
import os
import pty
import subprocess
import sys
import threading
import unittest

import clilab
from clilab import CLI, RECORD, cli_log_text, env_with, records

SCRATCH = os.environ.get("CAMLINQ_LAB_DIR", "/tmp")
with open(os.environ["CAMLINQ_LAB_CAMERAS"], encoding="utf-8") as _f:
    CAMERAS = json.load(_f)["cameras"]
PASSWORD = "Apply-S3cret!"
HEADER = "mac,name,mode,ip,mask,gateway,dns1,dns2\n"
FACTORY = sorted((c for c in CAMERAS if c["name"].startswith("Factory-")), key=lambda c: int(c["name"][8:]))
OUTSIDER = next(c for c in CAMERAS if c["name"] == "Outsider")
LOCKED = next(c for c in CAMERAS if c["name"] == "Locked")
STUBBORN = next(c for c in CAMERAS if c["name"] == "Stubborn")  # its replies always carry this name
OUTPUTS = []  # everything the tool printed, checked for the password at the end


def plan_file(text, name="plan.csv"):
    path = os.path.join(SCRATCH, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def run(*args, password=PASSWORD, stdin="", timeout=200):
    r = clilab.run(*args, password=password, stdin=stdin, timeout=timeout)
    OUTPUTS.append(r.stdout + r.stderr)
    return r


def run_on_terminal(*args, stdin=""):
    """Runs with standard error on a pseudo-terminal; returns (result, terminal text)."""
    master, slave = pty.openpty()
    seen = []

    def drain():
        while True:
            try:
                data = os.read(master, 4096)
            except OSError:
                break
            if not data:
                break
            seen.append(data)

    reader = threading.Thread(target=drain)
    reader.start()
    p = subprocess.Popen([CLI, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=slave, text=True,
                         env=env_with(None))
    os.close(slave)
    out, _ = p.communicate(stdin, timeout=200)
    reader.join(10)
    os.close(master)
    terminal = b"".join(seen).decode("utf-8", "replace")
    OUTPUTS.append(out + terminal)
    return subprocess.CompletedProcess(p.args, p.returncode, out, ""), terminal


def received(kind=None):
    return [e for e in records() if e["event"] == "recv" and (kind is None or e.get("kind") == kind)]


def search_any():
    r = run("search", "--json", "--any", "--timeout", "2")
    assert r.returncode == 0, r.stderr
    return {d["macAddress"]: d for d in json.loads(r.stdout)}


# The commissioning plan of the hall: every factory camera gets an address, a name and the hall's servers.
def hall_row(n, cam):
    mask, gateway = ("255.255.0.0", "10.77.1.1") if n == 12 else ("255.255.255.0", "10.77.0.254")
    return dict(mac=cam["mac"], name="Hall-%02d" % n, mode="static", ip="10.77.0.%d" % (150 + n), mask=mask,
                gateway=gateway, dns1="10.77.0.2", dns2="10.77.0.3")


HALL = [hall_row(n, cam) for n, cam in enumerate(FACTORY, start=1)]


def csv_of(rows, comment="# lecture hall, east wing\n"):
    cols = HEADER.strip().split(",")
    return comment + HEADER + "".join(",".join(r[c] for c in cols) + "\n" for r in rows)


class ApplyLab(unittest.TestCase):
    # unittest runs tests in name order; the numbers keep the steps in order.

    def test_0_config(self):
        self.assertEqual(len(FACTORY), 12)

    def test_1_plan_errors_send_nothing(self):
        a, b = FACTORY[0]["mac"], FACTORY[1]["mac"]
        cases = [
            (HEADER + a + ",X,static,10.77.0.300,255.255.255.0,,,\n",
             ['2: ip: not an IPv4 address: "10.77.0.300"']),
            (HEADER + a + ",X,,,,,,\n" + a.upper() + ",Y,,,,,,\n", ["3: mac: %s is also on line 2" % a]),
            (HEADER + a + ",,static,10.77.0.60,,,,\n# spare\n" + b + ",,static,10.77.0.60,,,,\n",
             ["4: ip: 10.77.0.60 is also planned on line 2"]),
            (HEADER + a + ",,static,10.77.0.0,255.255.255.0,,,\n" + b + ",,static,10.77.0.255,255.255.255.0,,,\n",
             ["2: ip: 10.77.0.0 is the network address of 10.77.0.0/255.255.255.0",
              "3: ip: 10.77.0.255 is the broadcast address of 10.77.0.0/255.255.255.0"]),
            (HEADER + a + ",,static,10.77.0.60,255.255.255.0,10.78.0.1,,\n",
             ["2: gateway: 10.78.0.1 is outside the network 10.77.0.0/255.255.255.0"]),
            # Every error of the file at once, each with its line.
            (HEADER + "zz:1a,X,fixed,,,,,\n" + b + ',"open\n',
             ['2: mac: not a MAC address: "zz:1a"', '2: mode: static or dhcp expected: "fixed"',
              "3: a quoted field is not closed"]),
        ]
        for text, expected in cases:
            with self.subTest(plan=text):
                path = plan_file(text)
                r = run("apply", path, "--user", "admin")
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertEqual(r.stdout, "")
                self.assertEqual(r.stderr.splitlines(), ["%s:%s" % (path, e) for e in expected])
                r = run("apply", path, "--json", "--user", "admin")
                self.assertEqual(r.returncode, 2)
                errors = json.loads(r.stdout)["errors"]
                self.assertEqual(["%d: %s" % (e["line"], e["message"]) for e in errors], expected)

        good = plan_file(csv_of(HALL[:1]))
        usage = [
            (["apply"], "plan file"),
            (["apply", good, good], "unexpected argument"),
            (["apply", os.path.join(SCRATCH, "missing.csv"), "--user", "admin"], "cannot read the plan"),
            (["apply", good], "--user"),
            (["apply", good, "--user", "admin", "--timeout", "0"], "--timeout"),
        ]
        for args, named in usage:
            with self.subTest(args=args):
                r = run(*args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(named, r.stderr)
        r = run("apply", "--help")
        self.assertEqual(r.returncode, 0)
        self.assertIn("camlinq-cli apply", r.stdout)
        self.assertIn("PLAN.csv", r.stdout)
        r = run("apply", good, "--user", "admin", password=None)  # empty standard input
        self.assertEqual(r.returncode, 2)
        self.assertIn("password", r.stderr)
        # Not even a search went out.
        self.assertEqual(received(), [])

    def test_2_conflict_with_camera_outside_the_plan(self):
        rows = [dict(HALL[0], ip=OUTSIDER["ip"]), HALL[1]]
        r = run("apply", plan_file(csv_of(rows)), "--user", "admin", "--timeout", "2")
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertEqual(r.stderr, "")
        lines = r.stdout.splitlines()
        self.assertEqual(lines[0], "Conflicts, nothing was sent:")
        self.assertEqual(lines[1], '  line 3: ip: %s is used by the camera %s "Outsider", which is not in the plan'
                         % (OUTSIDER["ip"], OUTSIDER["mac"]))
        self.assertIn("2 rows: 2 not sent\nchanged 0, unchanged 0, failed 2\n", r.stdout)
        self.assertEqual(received("settings"), [])

    def test_3_dry_run_sends_no_settings(self):
        stranger = "00:1a:2b:00:09:99"
        rows = HALL + [dict(HALL[0], mac=stranger, name="Spare", ip="10.77.0.190")]
        r = run("apply", plan_file(csv_of(rows)), "--dry-run", "--json", "--timeout", "2", password=None)
        self.assertEqual(r.returncode, 1, r.stderr)  # the spare did not answer
        self.assertEqual(r.stderr, "")
        report = json.loads(r.stdout)
        self.assertEqual(report["conflicts"], [])
        self.assertFalse(report["ok"])
        by_mac = {row["mac"]: row for row in report["rows"]}
        self.assertEqual(by_mac[stranger]["status"], "not found")
        for cam, planned in zip(FACTORY, HALL):
            row = by_mac[cam["mac"]]
            self.assertEqual(row["status"], "planned")
            self.assertEqual(row["current"]["ip"], cam["ip"])
            self.assertEqual(row["planned"]["ip"], planned["ip"])
            self.assertEqual(row["planned"]["name"], planned["name"])
            self.assertIn("ip: %s -> %s" % (cam["ip"], planned["ip"]), row["detail"])

        r = run("apply", plan_file(csv_of(HALL)), "--dry-run", "--timeout", "2", password=None)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn('name: "Factory-1" -> "Hall-01"; ip: %s -> 10.77.0.151' % FACTORY[0]["ip"], r.stdout)
        self.assertIn("12 rows: 12 planned\nchanged 12, unchanged 0, failed 0\n", r.stdout)
        self.assertEqual(received("settings"), [])

    def test_4_wrong_password_for_some(self):
        rows = [dict(mac=LOCKED["mac"], name="", mode="", ip="10.77.0.170", mask="", gateway="", dns1="", dns2=""),
                HALL[10], HALL[11],
                dict(mac=STUBBORN["mac"], name="Renamed", mode="", ip="", mask="", gateway="", dns1="", dns2="")]
        expected = [(LOCKED["mac"], "refused"), (FACTORY[10]["mac"], "applied"), (FACTORY[11]["mac"], "applied"),
                    (STUBBORN["mac"], "not verified")]
        r, terminal = run_on_terminal("apply", plan_file(csv_of(rows)), "--json", "--user", "admin",
                                      "--timeout", "2", stdin=PASSWORD + "\n")
        self.assertEqual(r.returncode, 1, r.stdout + terminal)
        report = json.loads(r.stdout)  # nothing but the report on standard output
        self.assertEqual([(row["mac"], row["status"]) for row in report["rows"]], expected)
        self.assertEqual(report["rows"][0]["detail"], "Unauthorized")
        self.assertEqual(report["rows"][2]["after"]["mask"], "255.255.0.0")
        self.assertEqual(report["rows"][3]["detail"],
                         'answers with other settings (now -> planned): name: "Stubborn" -> "Renamed"')
        # One progress line per camera on the terminal.
        for n, (mac, status) in enumerate(expected, start=1):
            self.assertIn("[%d/4] %s: %s" % (n, mac, status), terminal)
        refused = [e for e in received("settings") if e.get("action") == "refused"]
        self.assertTrue(refused)
        self.assertEqual({e["fields"]["mac"] for e in refused}, {LOCKED["mac"]})
        found = search_any()
        self.assertEqual(found[LOCKED["mac"]]["ipAddress"], LOCKED["ip"])
        self.assertEqual(found[FACTORY[11]["mac"]]["ipAddress"], "10.77.0.162")

    def test_5_readdress_the_whole_hall(self):
        before = len(received("settings"))
        r = run("apply", plan_file(csv_of(HALL)), "--user", "admin", "--timeout", "2")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(r.stderr, "")  # no progress when standard error is not a terminal
        # The last two got their settings in the run before: they are not written again.
        self.assertIn("12 rows: 10 applied, 2 unchanged\nchanged 10, unchanged 2, failed 0\n", r.stdout)
        for cam in FACTORY[10:]:
            self.assertRegex(r.stdout, cam["mac"] + r" +Hall-1\d +unchanged +already has the planned settings")
        sent = received("settings")[before:]
        self.assertEqual({e["fields"]["mac"] for e in sent}, {c["mac"] for c in FACTORY[:10]})
        applied = [e for e in sent if e.get("action") == "applied"]
        self.assertEqual({e["fields"]["mac"] for e in applied}, {c["mac"] for c in FACTORY[:10]})

        found = search_any()
        for planned in HALL:
            d = found[planned["mac"]]
            self.assertEqual((d["Name"], d["ipAddress"], d["mask"], d["gateway"], d["primaryDNS"], d["secondaryDNS"],
                              d["DHCP"]),
                             (planned["name"], planned["ip"], planned["mask"], planned["gateway"], planned["dns1"],
                              planned["dns2"], False))
        self.assertEqual(found[OUTSIDER["mac"]]["ipAddress"], OUTSIDER["ip"])
        self.assertEqual(found[LOCKED["mac"]]["ipAddress"], LOCKED["ip"])

    def test_6_the_same_plan_again_writes_nothing(self):
        before = len(received("settings"))
        plan = plan_file(csv_of(HALL))
        for extra in ([], ["--dry-run"]):
            with self.subTest(args=extra):
                r = run("apply", plan, "--json", "--user", "admin", "--timeout", "2", *extra)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                report = json.loads(r.stdout)
                self.assertEqual(report["summary"], {"changed": 0, "unchanged": 12, "failed": 0})
                self.assertEqual({row["status"] for row in report["rows"]}, {"unchanged"})
        self.assertEqual(received("settings")[before:], [])
        # --force writes a row all the same (and the dry run says it would).
        one = plan_file(csv_of(HALL[:1]), name="one.csv")
        r = run("apply", one, "--force", "--dry-run", "--timeout", "2", password=None)
        self.assertIn("1 rows: 1 planned\nchanged 1, unchanged 0, failed 0\n", r.stdout)
        r = run("apply", one, "--force", "--user", "admin", "--timeout", "2")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("1 rows: 1 applied\nchanged 1, unchanged 0, failed 0\n", r.stdout)
        self.assertEqual({e["fields"]["mac"] for e in received("settings")[before:]}, {FACTORY[0]["mac"]})

    def test_7_no_password_anywhere(self):
        text = cli_log_text()
        self.assertIn("UtilitySearch send setting.", text)
        self.assertIn("apply line 3 mac %s: refused" % LOCKED["mac"], text)
        self.assertNotIn(PASSWORD, text)
        with open(RECORD, encoding="utf-8") as f:
            self.assertNotIn(PASSWORD, f.read())
        for out in OUTPUTS:
            self.assertNotIn(PASSWORD, out)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
