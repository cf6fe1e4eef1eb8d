#!/usr/bin/env python3
"""camlinq-cli end to end, inside the network lab with simulated cameras.

Run by ctest through the lab: argv[1] is the camlinq-cli binary.
"""

import csv
import io
import json
import os
import signal
import subprocess
import sys
import time
import unittest

from clilab import CLI, LOG_DIR, cli_log_text, records, run

with open(os.environ["CAMLINQ_LAB_CAMERAS"], encoding="utf-8") as _f:
    ALL_CAMERAS = json.load(_f)["cameras"]
# The cameras a search finds (one of the power cameras does not answer it).
CAMERAS = [c for c in ALL_CAMERAS if c["offline_search"] or c["power"] != "offline"]
PASSWORD = "Cli-S3cret!"


def camera(ip):
    return next(c for c in ALL_CAMERAS if c["ip"] == ip)


def search_requests():
    return [e for e in records() if e["event"] == "recv" and e.get("kind") == "search"]


class CliLab(unittest.TestCase):
    # unittest runs tests in name order; the numbers keep the steps in order.

    def test_1_bad_usage_sends_nothing(self):
        mac = "00:1a:2b:3c:4d:5e"
        cases = [
            (["search", "--adapter", "10.77.0"], "--adapter"),
            (["search", "--adapter", "10.99.0.1"], "--adapter"),
            (["search", "--timeout", "abc"], "--timeout"),
            (["search", "--json", "--csv"], "--json"),
            (["set", "--mac", "00:1a:2b:3c:4d", "--dhcp", "--user", "admin"], "--mac"),
            # Judged before the password is asked and before any search.
            (["set", "--mac", mac, "--ip", "10.77.0.255", "--mask", "255.255.255.0", "--user", "admin"],
             "ip: 10.77.0.255 is the broadcast address of 10.77.0.0/255.255.255.0"),
            (["set", "--mac", mac, "--ip", "10.77.0.0", "--mask", "255.255.255.0", "--user", "admin"],
             "network address"),
            (["set", "--mac", mac, "--ip", "10.77.0.50", "--mask", "255.255.255.0", "--gateway", "192.77.0.1",
              "--user", "admin"], "gateway: 192.77.0.1 is outside the network 10.77.0.0/255.255.255.0"),
            (["power-on", "--ip", "10.77.0.10", "--search-timeout", "0"], "--search-timeout"),
            (["set", "--mac", mac, "--ip", "10.77.0.50", "--mask", "255.0.255.0", "--gateway", "10.77.0.1",
              "--dns1", "10.77.0.2", "--dns2", "8.8.8.8", "--user", "admin"], "--mask"),
            (["set", "--mac", mac, "--dhcp", "--ip", "10.77.0.50", "--user", "admin"], "--dhcp"),
            (["set", "--mac", mac, "--dhcp"], "--user"),
            (["set", "--mac", mac, "--dhcp", "--user", "admin"], "password"),
            (["power-on", "--ip", "10.77.0.300", "--mac", mac], "--ip"),
            (["power-on", "--ip", "10.77.0.10", "--mac", "zz:1a:2b:3c:4d:5e"], "--mac"),
            (["frobnicate"], "frobnicate"),
        ]
        for args, named in cases:
            with self.subTest(args=args):
                r = run(*args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertEqual(r.stderr.count("\n"), 1, r.stderr)
                self.assertIn(named, r.stderr)
        # A login the record would cut: apply sends nothing, not even its search.
        plan = os.path.join(os.environ["HOME"], "login-plan.csv")
        with open(plan, "w", encoding="utf-8") as f:
            f.write("mac,name,mode,ip,mask,gateway,dns1,dns2\n%s,Lobby,,,,,,\n" % mac)
        r = run("apply", plan, "--user", "u" * 34, password=PASSWORD)
        self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
        self.assertIn("The settings were not sent: The user ID is longer than the camera takes (33 characters at "
                      "most).", r.stderr)
        self.assertEqual([e for e in records() if e["event"] == "recv"], [])

    def test_2_help_and_adapters(self):
        for command in ("adapters", "search", "set", "apply", "power-on", "query", "enquire", "show", "quit"):
            r = run(command, "--help")
            self.assertEqual(r.returncode, 0)
            self.assertTrue(r.stdout.startswith("Usage: camlinq-cli %s [options]" % command), r.stdout)
        self.assertIn("--type <KINDS>", run("search", "--help").stdout)
        r = run("adapters", "--json")
        self.assertEqual(r.returncode, 0, r.stderr)
        ips = [a["ipAddress"] for a in json.loads(r.stdout)]
        self.assertEqual(ips, os.environ["CAMLINQ_LAB_HOST_IPS"].split())

    def test_3_search_json_and_csv(self):
        r = run("search", "--json", "--timeout", "2")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, "")  # no progress when stderr is not a terminal
        found = {d["macAddress"]: d for d in json.loads(r.stdout)}
        expected = [c for c in CAMERAS if c["ip"].startswith("10.77.0.")]
        self.assertEqual(sorted(found), sorted(c["mac"] for c in expected))
        for c in expected:
            d = found[c["mac"]]
            self.assertEqual(d["SearchType"], "0")
            self.assertEqual(d["Name"], c["name"])
            self.assertEqual(d["Model"], c["model"])
            self.assertEqual(d["ipAddress"], c["ip"])
            self.assertEqual(d["fwVersion"], c["firmware"])
            self.assertEqual(d["ipv6"], c["ipv6"])
            self.assertEqual(d["DHCP"], c["dhcp"])
            self.assertEqual(d["mask"], c["mask"])
            self.assertEqual(d["gateway"], c["gateway"])
            self.assertEqual(d["primaryDNS"], c["dns1"])
            self.assertEqual(d["secondaryDNS"], c["dns2"])
            self.assertEqual(d["SerialNo"], c["serial"])

        r = run("search", "--csv", "--any", "--timeout", "2")
        self.assertEqual(r.returncode, 0, r.stderr)
        rows = list(csv.DictReader(io.StringIO(r.stdout)))
        self.assertEqual(sorted(row["mac"] for row in rows), sorted(c["mac"] for c in CAMERAS))
        self.assertIn("Hall, east", [row["name"] for row in rows])

        r = run("search", "--adapter", "10.88.0.1", "--timeout", "2")
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        self.assertEqual(len(lines), 2, r.stdout)
        self.assertIn("10.88.0.20", lines[1])
        self.assertEqual(lines[1].index("10.88.0.20"), lines[0].index("IPv4 Address"))

    def test_4_settings_write(self):
        target = camera("10.77.0.10")
        static = ["--ip", "10.77.0.50", "--mask", "255.255.255.0", "--gateway", "10.77.0.1",
                  "--dns1", "10.77.0.3", "--dns2", "1.1.1.1"]
        r = run("set", "--mac", target["mac"], *static, "--user", "admin", "--timeout", "2",
                password="wrong-one")
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn("Unauthorized", r.stderr)

        r = run("set", "--mac", target["mac"].upper(), *static, "--name", "Lobby-2", "--user", "admin",
                "--timeout", "2", stdin=PASSWORD + "\n")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("10.77.0.50", r.stdout)
        self.assertIn("Lobby-2", r.stdout)
        applied = [e for e in records() if e["event"] == "recv" and e.get("action") == "applied"]
        # One copy per host socket reaches the camera; every copy carries the request.
        self.assertTrue(applied)
        for e in applied:
            self.assertEqual((e["fields"]["ip"], e["fields"]["dns2"], e["fields"]["device_name"]),
                             ("10.77.0.50", "1.1.1.1", "Lobby-2"))

    def test_3b_inventory_is_a_plan(self):
        """search --csv and --json print what apply --dry-run takes as it stands: every row unchanged."""
        for form, name in (("--csv", "inventory.csv"), ("--json", "inventory.json")):
            with self.subTest(form=form):
                r = run("search", form, "--any", "--timeout", "2")
                self.assertEqual(r.returncode, 0, r.stderr)
                path = os.path.join(os.environ["HOME"], name)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(r.stdout)
                r = run("apply", path, "--dry-run", "--json", "--any", "--timeout", "2")
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                report = json.loads(r.stdout)
                self.assertEqual(report["conflicts"], [])
                self.assertEqual(sorted(row["mac"] for row in report["rows"]), sorted(c["mac"] for c in CAMERAS))
                for row in report["rows"]:
                    self.assertEqual((row["status"], row["planned"]), ("unchanged", row["current"]), row)
                self.assertEqual(report["summary"], {"changed": 0, "unchanged": len(CAMERAS), "failed": 0})
        self.assertEqual([e for e in records() if e["event"] == "recv" and e.get("kind") == "settings"], [])

    def test_4c_set_keeps_what_is_left_out(self):
        target = camera("10.77.0.10")  # 10.77.0.50, "Lobby-2" since test_4
        r = run("set", "--mac", target["mac"], "--dns2", "9.9.9.9", "--user", "admin", "--timeout", "2",
                password=PASSWORD)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        last = [e for e in records() if e["event"] == "recv" and e.get("action") == "applied"][-1]["fields"]
        self.assertEqual((last["ip"], last["mask"], last["gateway"], last["dns1"], last["dns2"],
                          last["device_name"]),
                         ("10.77.0.50", "255.255.255.0", "10.77.0.1", "10.77.0.3", "9.9.9.9", "Lobby-2"))

        # With the camera's own mask, .255 is its broadcast address: refused, nothing sent.
        settings_before = len([e for e in records() if e["event"] == "recv" and e.get("kind") == "settings"])
        r = run("set", "--mac", target["mac"], "--ip", "10.77.0.255", "--user", "admin", "--timeout", "2",
                password=PASSWORD)
        self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
        self.assertIn("10.77.0.255 is the broadcast address of 10.77.0.0/255.255.255.0", r.stderr)
        self.assertEqual(len([e for e in records() if e["event"] == "recv" and e.get("kind") == "settings"]),
                         settings_before)

    def test_5c_power_on_finds_the_mac(self):
        r = run("power-on", "--ip", "10.77.0.11", "--search-timeout", "2")
        self.assertEqual((r.returncode, r.stdout), (0, "on\n"), r.stderr)
        # Nobody answers the search from this address: the MAC must be given.
        r = run("power-on", "--ip", "10.77.0.99", "--search-timeout", "2")
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertIn("No camera with the address 10.77.0.99 answered the search; give its --mac.", r.stderr)

    def test_5d_power_on_finds_the_mac_behind_the_second_adapter(self):
        # The search runs on the adapter whose network holds the camera, not the first one.
        r = run("power-on", "--ip", "10.88.0.20", "--search-timeout", "2")
        self.assertEqual((r.returncode, r.stdout), (0, "on\n"), r.stderr)

    def test_5e_error_answer_is_no_power_state(self):
        # It answers every inquiry with an error until woken: not "on", but the
        # no-answer path: the 10 s, Wake-on-LAN, then the camera answers on.
        erring = camera("10.77.0.13")
        started = time.monotonic()
        r = run("power-on", "--ip", erring["ip"], "--mac", erring["mac"], "--timeout", "40")
        self.assertEqual((r.returncode, r.stdout), (0, "woken by Wake-on-LAN\n"), r.stderr)
        self.assertGreaterEqual(time.monotonic() - started, 10)
        errors = [e for e in records() if e["event"] == "send" and e.get("kind") == "visca-error"
                  and e.get("camera") == erring["mac"]]
        self.assertTrue(errors)
        log = cli_log_text()
        self.assertIn("VISCA error answer from 10.77.0.13: no power state", log)
        self.assertIn("Send visca control timeout.", log)
        self.assertIn("Send wake on lan,mac=00:1a:2b:3c:4d:63", log)

    def test_5_power_on(self):
        standby = camera("10.77.0.11")
        r = run("power-on", "--ip", standby["ip"], "--mac", standby["mac"])
        self.assertEqual((r.returncode, r.stdout), (0, "switched on\n"), r.stderr)
        r = run("power-on", "--ip", standby["ip"], "--mac", standby["mac"])
        self.assertEqual((r.returncode, r.stdout), (0, "on\n"), r.stderr)

        offline = camera("10.77.0.12")
        r = run("power-on", "--ip", offline["ip"], "--mac", offline["mac"])
        self.assertEqual((r.returncode, r.stdout), (0, "woken by Wake-on-LAN\n"), r.stderr)
        wol = [e for e in records() if e["event"] == "recv" and e.get("kind") == "wol"
               and offline["mac"] in e.get("fields", {}).get("macs", [])]
        self.assertGreaterEqual(len(wol), 15)
        r = run("power-on", "--ip", offline["ip"], "--mac", offline["mac"])
        self.assertEqual((r.returncode, r.stdout), (0, "on\n"), r.stderr)

    def test_5b_power_on_reports_only_what_it_saw(self):
        # Nobody at this address: Wake-on-LAN goes out, but the camera never answers as on.
        r = run("power-on", "--ip", "10.77.0.99", "--mac", "00:1a:2b:3c:4d:99", "--timeout", "24")
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertEqual(r.stdout, "Wake-on-LAN sent, but the camera did not answer as on\n")

    def test_4b_names_and_login_texts(self):
        target = camera("10.88.0.20")  # reports "Salle-Été" in UTF-8

        def settings_written():
            return [e["fields"] for e in records() if e["event"] == "recv" and e.get("kind") == "settings"]

        # What the record would cut or alter is refused in words, before even a search.
        before, searches = len(settings_written()), len(search_requests())
        for options, reason in (
                (["--name", "Hörsaal 日本", "--user", "admin"],
                 "The device name holds a character the camera cannot take (only Latin-1 characters can be "
                 "sent)."),
                (["--user", "u" * 34], "The user ID is longer than the camera takes (33 characters at most)."),
                (["--user", "admin"], "The password holds a character the camera cannot take")):
            with self.subTest(options=options):
                password = "Cli-S3cret€" if options == ["--user", "admin"] else PASSWORD
                r = run("set", "--mac", target["mac"], "--dhcp", *options, "--any", "--timeout", "2",
                        password=password)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn("camlinq-cli: The settings were not sent: " + reason, r.stderr)
                self.assertNotIn(password, r.stderr)
        self.assertEqual((len(settings_written()), len(search_requests())), (before, searches))

        # A kept name goes back as the bytes the camera reported: UTF-8 stays UTF-8.
        r = run("set", "--mac", target["mac"], "--dhcp", "--user", "admin", "--any", "--timeout", "2",
                password=PASSWORD)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("Salle-Été", r.stdout)
        self.assertEqual(settings_written()[-1]["device_name_hex"], "Salle-Été".encode("utf-8").hex())

        # A typed name goes out in Latin-1; kept afterwards, those very bytes go back.
        for name in (["--name", "Hörsaal"], []):
            with self.subTest(name=name):
                r = run("set", "--mac", target["mac"], "--dhcp", *name, "--user", "admin", "--any",
                        "--timeout", "2", password=PASSWORD)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertEqual(settings_written()[-1]["device_name_hex"], "Hörsaal".encode("latin-1").hex())

    def test_7_log_files_and_the_apps_crash_record(self):
        folder = LOG_DIR
        os.makedirs(folder, exist_ok=True)
        crash = os.path.join(folder, "crash")
        old = os.path.join(folder, "OrluCamlinqCli-200101-001.log")
        recent = os.path.join(folder, "OrluCamlinqCli-200102-001.log")
        for path in (crash, old, recent):
            with open(path, "w", encoding="utf-8"):
                pass
        now = time.time()
        os.utime(old, (now - 40 * 86400, now - 40 * 86400))
        os.utime(recent, (now - 29 * 86400, now - 29 * 86400))
        r = run("adapters")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(os.path.exists(crash), "the tool removed the app's crash record")
        self.assertFalse(os.path.exists(old))
        self.assertTrue(os.path.exists(recent))
        os.remove(crash)

    def test_8_termination_signal_closes_the_log(self):
        folder = LOG_DIR
        before = set(os.listdir(folder))
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(sig=sig.name):
                searches = len(search_requests())
                p = subprocess.Popen([CLI, "search", "--timeout", "30"], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
                # Its search reached the cameras: the tool is past its start, handler installed.
                deadline = time.monotonic() + 30
                while len(search_requests()) == searches and time.monotonic() < deadline and p.poll() is None:
                    time.sleep(0.05)
                self.assertGreater(len(search_requests()), searches, "the tool's search never reached the lab")
                p.send_signal(sig)
                out, err = p.communicate(timeout=10)
                self.assertEqual(p.returncode, 128 + sig, err)
                self.assertEqual(out, b"")
        logs = sorted(set(os.listdir(folder)) - before)
        self.assertEqual(len(logs), 2, logs)
        for name, sig in zip(logs, (signal.SIGTERM, signal.SIGINT)):
            with open(os.path.join(folder, name), encoding="latin-1") as f:
                self.assertTrue(f.read().endswith("Quit on signal %d\n" % sig), name)

    def test_6_no_secret_in_logs(self):
        text = cli_log_text()
        self.assertIn("UtilitySearch send setting.", text)
        self.assertIn("Get VISCA: IP=[10.77.0.11], status=[DEVICE_STATUS_STANDBY]", text)
        self.assertNotIn(PASSWORD, text)
        self.assertNotIn("wrong-one", text)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
