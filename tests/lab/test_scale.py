#!/usr/bin/env python3
"""Many generated cameras (scale.json): every one answers from its own
address, spread over the configured window or all at once. Runs in the lab."""

import base64
import json
import os
import select
import socket
import sys
import time
import unittest

SO_RCVBUFFORCE = 33
# 250 replies of 253 bytes, each taking up to 4 KiB of buffer in the kernel.
BURST_BUFFER = 1 << 20


def request(magic):
    rec = bytearray(180)
    rec[0:6] = magic
    rec[6] = rec[25] = rec[32] = rec[41] = 0x02
    return base64.b64encode(bytes(rec))


class ManyCameras(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(os.environ["CAMLINQ_LAB_CAMERAS"]) as fh:
            cls.cams = {c["ip"]: c for c in json.load(fh)["cameras"]}
        cls.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        cls.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        cls.sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
        # A burst of 250 replies must fit the receive buffer at once. Beyond
        # net.core.rmem_max that takes SO_RCVBUFFORCE, which needs CAP_NET_ADMIN
        # of the machine (root; a user's own namespace does not grant it).
        cls.burst_skip = None
        try:
            cls.sock.setsockopt(socket.SOL_SOCKET, SO_RCVBUFFORCE, 16 << 20)
        except PermissionError:
            cls.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16 << 20)
            size = cls.sock.getsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF)
            if size < BURST_BUFFER:
                cls.burst_skip = ("SO_RCVBUFFORCE refused (needs root or CAP_NET_ADMIN) and the receive "
                                  "buffer stops at %d bytes (net.core.rmem_max): too small for a burst of 250"
                                  % size)
                if os.environ.get("CI") == "true":
                    raise AssertionError(cls.burst_skip + "; CI runs as root and skips nothing")
        cls.sock.bind(("0.0.0.0", 8000))

    @classmethod
    def tearDownClass(cls):
        cls.sock.close()

    def search(self, magic, expected, seconds):
        self.sock.sendto(request(magic), ("255.255.255.255", 8000))
        sent = time.monotonic()
        got = {}
        end = sent + seconds
        while len(got) < expected and time.monotonic() < end:
            if select.select([self.sock], [], [], max(0, end - time.monotonic()))[0]:
                data, src = self.sock.recvfrom(4096)
                if len(data) != 240:
                    self.assertNotIn(src[0], got, "two replies from %s" % src[0])
                    got[src[0]] = (time.monotonic() - sent, data)
        return got

    def check_replies(self, got, prefix, length):
        for ip, (_, data) in got.items():
            cam = self.cams[ip]
            self.assertEqual(len(data), length)
            self.assertEqual(socket.inet_ntoa(data[10:14]), ip)
            self.assertEqual(":".join("%02x" % b for b in data[14:20]), cam["mac"])
            self.assertEqual(data[73:105].split(b"\0")[0].decode(), cam["name"])
            self.assertTrue(cam["name"].startswith(prefix))

    def test_thousand_cameras_spread_over_the_window(self):
        got = self.search(b"PCEdit", 1000, 6)
        self.assertEqual(len(got), 1000)
        self.check_replies(got, "SPREAD-", 282)
        self.assertEqual(got["10.77.1.1"][1][258:263], b"S0001")
        times = sorted(t for t, _ in got.values())
        self.assertGreater(times[-1] - times[0], 0.8)
        self.assertLess(times[0], 0.3)
        # Seeded shuffle: reply order does not follow the address order.
        order = sorted(got, key=lambda ip: got[ip][0])
        self.assertNotEqual(order[:50], sorted(order[:50], key=socket.inet_aton))

    def test_burst_all_at_once(self):
        if self.burst_skip:
            self.skipTest(self.burst_skip)
        got = self.search(b"Qorxeb", 250, 3)
        self.assertEqual(len(got), 250)
        self.check_replies(got, "BURST-", 253)
        times = sorted(t for t, _ in got.values())
        self.assertLess(times[-1] - times[0], 0.5)
        self.assertEqual(self.cams["10.77.200.1"]["mac"], "02:4c:00:00:10:00")


if __name__ == "__main__":
    if not os.environ.get("CAMLINQ_LAB"):
        sys.exit("test_scale.py runs inside the network lab (tests/lab/lab.sh)")
    unittest.main(verbosity=2)
