#!/usr/bin/env python3
"""camlinq-cli export --prometheus against the lab's cameras (export_lab.json)
and the parts a site runs: promtool checks the file, a real node_exporter
(textfile collector only, on the lab's loopback, ended by its PID) serves it.

Run by ctest through the lab: argv[1] is the camlinq-cli binary.
"""

import collections
import json
import os
import re
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

from clilab import CLI, env_with, records, run

NODE_EXPORTER = "prometheus-node-exporter"
PORT = 9100  # fixed: the lab's own loopback
TIMEOUT = "2"
LOBBY, STAGE, YARD = "00:1a:2b:00:00:21", "00:1a:2b:00:00:22", "00:1a:2b:00:00:23"
LEFT, RIGHT, ROOF, ODD = "00:1a:2b:00:03:01", "00:1a:2b:00:03:02", "00:1a:2b:00:04:01", "00:1a:2b:00:06:02"
ANNEX = "00:1a:2b:00:00:31"  # behind the second adapter, whose simulator the test stops
ALL = {LOBBY, STAGE, YARD, LEFT, RIGHT, ROOF, ODD, ANNEX}
KINDS = ["duplicate-address", "other-network", "gateway-outside", "duplicate-name", "no-address"]

SAMPLE = re.compile(r'^([a-zA-Z_:][a-zA-Z0-9_:]*)(?:\{(.*)\})? (\S+)$')
LABEL = re.compile(r'([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)",?')


def unescape(value):
    return re.sub(r'\\(.)', lambda m: {"n": "\n"}.get(m.group(1), m.group(1)), value)


def samples(text):
    """{metric: [(labels, value)]} of an exposition text; comments checked on the way."""
    out = collections.defaultdict(list)
    for line in text.splitlines():
        if line.startswith("#"):
            continue
        m = SAMPLE.match(line)
        assert m, "not a sample line: %r" % line
        labels = {k: unescape(v) for k, v in LABEL.findall(m.group(2) or "")}
        out[m.group(1)].append((labels, float(m.group(3))))
    return out


def by_mac(found, metric):
    return {labels["mac"]: value for labels, value in found[metric]}


def search_requests():
    return [e for e in records() if e["event"] == "recv" and e.get("kind") == "search"]


def export(*args, umask=0o077):
    # A strict umask: the file is readable by node_exporter all the same.
    return subprocess.run([CLI, "export", *args], capture_output=True, text=True, env=env_with(None),
                          timeout=90, preexec_fn=lambda: os.umask(umask))


class ExportLab(unittest.TestCase):
    # unittest runs tests in name order; the numbers keep the steps in order.

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="textfile.")
        cls.file = os.path.join(cls.dir, "camlinq.prom")
        cls.state_dir = os.path.expanduser("~/.local/state/camlinq")
        cls.sims = os.environ["CAMLINQ_LAB_SIM_PIDS"].split()
        cls.exporter = None

    @classmethod
    def tearDownClass(cls):
        os.kill(int(cls.sims[1]), signal.SIGCONT)
        if cls.exporter:
            cls.exporter.terminate()
            cls.exporter.wait(10)
        shutil.rmtree(cls.dir, ignore_errors=True)

    def read(self):
        with open(self.file, encoding="utf-8") as f:
            return f.read()

    def scrape(self):
        with urllib.request.urlopen("http://127.0.0.1:%d/metrics" % PORT, timeout=5) as r:
            return r.read().decode("utf-8")

    def test_1_bad_usage_sends_nothing(self):
        before = len(search_requests())
        for args, named in [
            ([], "--prometheus: the file to write is required"),
            (["--prometheus", "/no/such/folder/camlinq.prom"], "no folder /no/such/folder"),
            (["--prometheus", self.dir], "is a folder"),
            (["--prometheus", self.file, "--adapter", "10.99.0.1"], "no host adapter has the address 10.99.0.1"),
            (["--prometheus", self.file, "--adapter", "10.77.0.1", "--any"], "--adapter and --any exclude each other"),
            (["--prometheus", self.file, "--forget-after", "0"], "--forget-after"),
            (["--prometheus", self.file, "--type", "cameras"], "--type"),
            (["--prometheus", self.file, "--timeout", "nan"], "--timeout"),
        ]:
            result = export(*args)
            self.assertEqual(result.returncode, 2, (args, result.stderr))
            self.assertIn(named, result.stderr)
            self.assertEqual(result.stdout, "")
        self.assertEqual(len(search_requests()), before)
        self.assertEqual(os.listdir(self.dir), [])
        self.assertFalse(os.path.exists(self.state_dir))

    def test_2_file_checked_by_promtool(self):
        result = export("--prometheus", self.file, "--power", "--timeout", TIMEOUT)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(os.listdir(self.dir), ["camlinq.prom"])  # no temporary file left
        self.assertEqual(stat.S_IMODE(os.stat(self.file).st_mode), 0o644)
        self.assertEqual(stat.S_IMODE(os.stat(self.state_dir).st_mode), 0o700)
        states = os.listdir(self.state_dir)
        self.assertEqual(len(states), 1, states)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(self.state_dir, states[0])).st_mode), 0o600)

        text = self.read()
        lint = subprocess.run(["promtool", "check", "metrics"], input=text, capture_output=True, text=True)
        print("promtool check metrics: exit %d %s" % (lint.returncode, (lint.stdout + lint.stderr).strip()))
        self.assertEqual((lint.returncode, lint.stdout + lint.stderr), (0, ""))

        found = samples(text)
        info = {labels["mac"]: labels for labels, _ in found["camlinq_camera_info"]}
        self.assertEqual(set(info), ALL)
        self.assertEqual(info[ODD]["name"], 'Q"uo\\te\nX?[7m')  # escaped, the escape character as "?"
        self.assertEqual(info[ODD]["firmware"], '2.0 "beta"')
        self.assertEqual(info[ANNEX], {"mac": ANNEX, "ip": "10.88.0.31", "model": "CL-100", "name": "Annex",
                                       "firmware": "1.0.0", "type": "utility"})
        self.assertEqual(by_mac(found, "camlinq_camera_up"), {m: 1 for m in ALL})
        # Offline: no answer; Left and Right share an address, so neither answer is theirs.
        self.assertEqual(by_mac(found, "camlinq_camera_power_on"),
                         {LOBBY: 1, STAGE: 0, ROOF: 1, ODD: 1, ANNEX: 1})
        self.assertEqual(found["camlinq_cameras"], [({"type": "utility"}, 8)])
        # Inquiries only: no VISCA command reached a camera, none changed its power.
        visca = [e for e in records() if e["event"] == "recv" and e.get("kind") == "visca"]
        self.assertTrue(visca)
        self.assertEqual({e["fields"]["type"] for e in visca}, {"0110"})
        self.assertFalse([e for e in records() if e["event"] == "state" and e.get("what") == "power"])

        check = run("check", "--timeout", TIMEOUT, "--json")
        self.assertEqual(check.returncode, 1, check.stderr)
        counts = collections.Counter(p["kind"] for p in json.loads(check.stdout))
        self.assertEqual({l["kind"]: v for l, v in found["camlinq_problems"]}, {k: counts[k] for k in KINDS})
        self.assertEqual(counts["other-network"], 1)  # Annex, seen from the first adapter

    def test_3_node_exporter_serves_the_file_and_a_gone_camera(self):
        self.__class__.exporter = subprocess.Popen(
            [NODE_EXPORTER, "--collector.disable-defaults", "--collector.textfile",
             "--collector.textfile.directory=" + self.dir, "--web.listen-address=127.0.0.1:%d" % PORT],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 20
        while True:
            try:
                served = self.scrape()
                break
            except OSError:
                self.assertIsNone(self.exporter.poll(), "node_exporter ended")
                self.assertLess(time.monotonic(), deadline, "node_exporter does not answer")
                time.sleep(0.1)
        for line in served.splitlines():
            if line.startswith(("camlinq_camera_up", "camlinq_problems", "node_textfile_scrape_error")) or \
                    (line.startswith("camlinq_camera_info") and ODD in line):
                print("node_exporter: " + line)
        found = samples(served)
        self.assertEqual(found["node_textfile_scrape_error"], [({}, 0)])
        self.assertEqual(by_mac(found, "camlinq_camera_up"), {m: 1 for m in ALL})
        served_info = {labels["mac"]: labels for labels, _ in found["camlinq_camera_info"]}
        self.assertEqual(served_info[ODD]["name"], 'Q"uo\\te\nX?[7m')
        last_seen = by_mac(samples(self.read()), "camlinq_camera_last_seen_timestamp_seconds")[ANNEX]

        # Annex stops answering: down on the next export, with its last labels and time.
        os.kill(int(self.sims[1]), signal.SIGSTOP)
        result = export("--prometheus", self.file, "--timeout", TIMEOUT)
        self.assertEqual(result.returncode, 0, result.stderr)
        found = samples(self.read())
        up = by_mac(found, "camlinq_camera_up")
        self.assertEqual(up, {**{m: 1 for m in ALL}, ANNEX: 0})
        info = {labels["mac"]: labels for labels, _ in found["camlinq_camera_info"]}
        self.assertEqual((info[ANNEX]["name"], info[ANNEX]["ip"]), ("Annex", "10.88.0.31"))
        self.assertEqual(by_mac(found, "camlinq_camera_last_seen_timestamp_seconds")[ANNEX], last_seen)
        self.assertEqual(found["camlinq_cameras"], [({"type": "utility"}, 7)])
        self.assertNotIn("camlinq_camera_power_on", found)  # not asked
        served = samples(self.scrape())
        self.assertEqual(by_mac(served, "camlinq_camera_up")[ANNEX], 0)
        print("node_exporter after Annex stopped: camlinq_camera_up{mac=\"%s\"} %g" %
              (ANNEX, by_mac(served, "camlinq_camera_up")[ANNEX]))

        # Forgotten once it has been gone longer than --forget-after (0.0001 days: 8.64 s).
        time.sleep(max(0, last_seen + 9 - time.time()))
        result = export("--prometheus", self.file, "--timeout", TIMEOUT, "--forget-after", "0.0001")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(set(by_mac(samples(self.read()), "camlinq_camera_up")), ALL - {ANNEX})
        os.kill(int(self.sims[1]), signal.SIGCONT)

    def test_4_search_that_cannot_run_leaves_the_file(self):
        before = (self.read(), os.stat(self.file).st_mtime_ns)
        requests = len(search_requests())
        holder = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)  # no address or port sharing
        holder.bind(("0.0.0.0", 8000))
        try:
            result = export("--prometheus", self.file, "--timeout", TIMEOUT)
        finally:
            holder.close()
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("UDP port 8000 is held by another program", result.stderr)
        self.assertEqual((self.read(), os.stat(self.file).st_mtime_ns), before)
        self.assertEqual(os.listdir(self.dir), ["camlinq.prom"])
        self.assertEqual(len(search_requests()), requests)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
