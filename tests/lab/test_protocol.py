#!/usr/bin/env python3
"""Checks the camera simulator over the wire, from the lab's host namespace.

Every request is built here byte by byte, independently of the simulator and
of the application, and the cameras of protocol.json are the expectations.
Run by ctest through lab.sh (camlinq_add_lab_test).
"""

import base64
import json
import os
import select
import socket
import struct
import sys
import time
import unittest

IP_PKTINFO = getattr(socket, "IP_PKTINFO", 8)
HOST = "10.77.0.1"
HOST2 = "10.88.0.1"
PASSWORD = "Pa55-word"

LOBBY = "00:1a:2b:3c:4d:5e"
HALL = "00:1a:2b:3c:4d:5f"
STAGE = "00:1a:2b:3c:4d:60"
DOOR = "00:1a:2b:3c:4d:61"
GATE = "00:1a:2b:3c:4d:63"
YARD = "00:1a:2b:3c:4d:62"


def mac_bytes(mac):
    return bytes(int(p, 16) for p in mac.split(":"))


def request(magic):
    rec = bytearray(180)
    rec[0:6] = magic
    rec[6] = rec[25] = rec[32] = rec[41] = 0x02
    return base64.b64encode(bytes(rec))


def settings_packet(mac, user, password, ip=None, mask="255.255.255.0", gateway="0.0.0.0",
                    dns1="0.0.0.0", dns2="0.0.0.0", name=""):
    rec = bytearray(180)
    rec[0:6] = b"PCEdit"
    rec[6] = rec[25] = rec[32] = rec[41] = 0x01
    rec[7:11] = b"dhcp" if ip is None else b"eth0"
    rec[11:15] = socket.inet_aton(ip or "0.0.0.0")
    rec[15:21] = mac_bytes(mac)
    rec[21:25] = socket.inet_aton(mask)
    rec[26:28] = b"gw"
    rec[28:32] = socket.inet_aton(gateway)
    rec[33:37] = socket.inet_aton(dns1)
    rec[37:41] = socket.inet_aton(dns2)
    rec[74:74 + len(name)] = name.encode("latin-1")
    rec[114:114 + len(user)] = user.encode("latin-1")
    rec[147:147 + len(password)] = password.encode("latin-1")
    packet = base64.b64encode(bytes(rec))
    assert len(packet) == 240
    return packet


def text_at(data, offset, width):
    return data[offset:offset + width].split(b"\x00")[0].decode()


def udp(bind, port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    s.setsockopt(socket.IPPROTO_IP, IP_PKTINFO, 1)
    s.bind((bind, port))
    return s


def collect(socks, seconds, until=None):
    """Datagrams as (time, data, source, destination, socket) for a bounded time."""
    got = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        ready, _, _ = select.select(socks, [], [], max(0, end - time.monotonic()))
        for s in ready:
            data, anc, _, src = s.recvmsg(4096, socket.CMSG_SPACE(12))
            dst = next((socket.inet_ntoa(raw[8:12]) for lvl, typ, raw in anc
                        if lvl == socket.IPPROTO_IP and typ == IP_PKTINFO), None)
            got.append((time.monotonic(), data, src, dst, s))
        if until and until(got):
            break
    return got


def records(since=0.0):
    with open(os.environ["CAMLINQ_LAB_RECORD"]) as fh:
        return [r for r in map(json.loads, fh) if r["t"] >= since]


class SearchReplies(unittest.TestCase):
    def setUp(self):
        self.t0 = time.time()
        self.any = udp("0.0.0.0", 8000)
        self.second = udp(HOST2, 8000)

    def tearDown(self):
        self.any.close()
        self.second.close()

    def search(self, sock, expected):
        """Replies until the expected count arrived (2 s at most), plus 0.2 s for extras."""
        sent = time.monotonic()
        sock.sendto(request(b"PCEdit"), ("255.255.255.255", 8000))
        sock.sendto(request(b"Qorxeb"), ("255.255.255.255", 8000))
        socks = [self.any, self.second]
        got = collect(socks, 2.0, until=lambda g: sum(len(x[1]) != 240 for x in g) >= expected)
        got += collect(socks, 0.2)
        return sent, [g for g in got if len(g[1]) != 240]

    def test_replies_have_the_configured_lengths_and_bytes(self):
        sent, got = self.search(self.any, 6)   # Gate answers twice too
        replies = {}
        for t, data, src, dst, _ in got:
            mac = ":".join("%02x" % b for b in data[14:20])
            if mac != GATE:     # the settings test's camera
                replies.setdefault(mac, []).append((t - sent, data, src, dst))
        # Lobby answers both requests, Hall only B, Stage only A, Door none;
        # Yard sits behind the other adapter.
        self.assertEqual(sorted((m, len(r)) for m, r in replies.items()),
                         [(LOBBY, 2), (HALL, 1), (STAGE, 1)])

        magics = sorted(r[1][0:6] for r in replies[LOBBY])
        self.assertEqual(magics, [b"PCEdit", b"Qorxeb"])
        for _, data, src, dst in replies[LOBBY]:
            self.assertEqual(len(data), 253)
            self.assertEqual((src, dst), (("10.77.0.10", 8000), HOST))
            self.assertEqual(data[6:10], b"eth0")
            self.assertEqual(data[10:14].hex(), "0a4d000a")
            self.assertEqual(data[14:20].hex(), "001a2b3c4d5e")
            self.assertEqual(data[20:24].hex(), "ffffff00")
            self.assertEqual(data[27:31].hex(), "0a4d0001")
            self.assertEqual(data[32:36].hex(), "0a4d0002")
            self.assertEqual(data[36:40].hex(), "08080404")
            self.assertEqual(text_at(data, 41, 32), "CL-200")
            self.assertEqual(text_at(data, 73, 32), "Lobby")
            self.assertEqual(text_at(data, 105, 102), "2.1.7")
            self.assertEqual(text_at(data, 207, 46), "fe80::21a:2bff:fe3c:4d5e")

        (delay, data, src, dst), = replies[HALL]
        self.assertEqual(len(data), 282)
        self.assertEqual((src, dst), (("10.77.0.11", 8000), "255.255.255.255"))
        self.assertEqual(data[0:6], b"Qorxeb")
        self.assertEqual(data[6:10], b"dhcp")
        self.assertEqual(data[20:24].hex(), "ffff0000")
        self.assertEqual(data[27:31].hex(), "0a4d00fe")
        self.assertEqual(text_at(data, 41, 32), "CL-300X")
        self.assertEqual(text_at(data, 105, 102), "3.0.0.12")
        self.assertEqual(text_at(data, 207, 51), "2001:db8::11")
        self.assertEqual(text_at(data, 258, 24), "SN-0011")
        self.assertGreaterEqual(delay, 0.3)

        (_, data, src, _), = replies[STAGE]
        self.assertEqual(data[0:6], b"PCEdit")
        self.assertEqual(data[6:10], b"DHCP")     # raw patch over the address mode
        self.assertEqual(src, ("10.77.0.12", 8000))

        recs = [r for r in records(self.t0) if r["event"] == "recv" and r["kind"] == "search"]
        self.assertEqual([(r["seg"], r["fields"]["request"], r["src"], r["dst"]) for r in recs],
                         [(0, "A", HOST + ":8000", "255.255.255.255"),
                          (0, "B", HOST + ":8000", "255.255.255.255")])
        sends = [r for r in records(self.t0) if r["event"] == "send" and r["camera"] == HALL]
        self.assertEqual([(r["kind"], r["src"], r["dst"], r["len"]) for r in sends],
                         [("search-reply", "10.77.0.11:8000", "255.255.255.255:8000", 282)])

    def test_second_adapter_reaches_only_its_own_network(self):
        _, got = self.search(self.second, 1)
        self.assertEqual([(len(d), src, dst, s is self.second) for _, d, src, dst, s in got],
                         [(253, ("10.88.0.20", 8000), HOST2, True)])
        self.assertEqual(text_at(got[0][1], 73, 32), "Yard")


class SettingsWrite(unittest.TestCase):
    def setUp(self):
        self.sock = udp("0.0.0.0", 8000)

    def tearDown(self):
        self.sock.close()

    def exchange(self, packet, expected=0):
        self.sock.sendto(packet, ("255.255.255.255", 8000))
        got = collect([self.sock], 2.0, until=lambda g: sum(len(x[1]) != 240 for x in g) >= expected)
        got += collect([self.sock], 0.3)
        return [g for g in got if len(g[1]) != 240]

    def gate_replies(self):
        self.sock.sendto(request(b"PCEdit"), ("255.255.255.255", 8000))
        ours = lambda g: [x for x in g if x[1][14:20] == mac_bytes(GATE)]
        got = collect([self.sock], 2.0, until=lambda g: ours(g))
        return ours(got + collect([self.sock], 0.2))

    def test_wrong_password_is_refused_and_right_one_applied(self):
        got = self.exchange(settings_packet(GATE, "admin", "wrong", ip="10.77.0.60", name="Moved"), 1)
        self.assertEqual([(d, src) for _, d, src, _, _ in got], [(b"Invalid ID", ("10.77.0.14", 8000))])
        self.assertEqual(self.exchange(settings_packet("00:1a:2b:3c:4d:99", "admin", PASSWORD,
                                                       ip="10.77.0.61")), [])

        got = self.exchange(settings_packet(GATE, "admin", PASSWORD, ip="10.77.0.60",
                                            gateway="10.77.0.254", dns1="1.1.1.1",
                                            dns2="9.9.9.9", name="Moved"))
        self.assertEqual(got, [])       # no acknowledgement on success

        got = self.gate_replies()
        self.assertEqual(len(got), 1)
        _, data, src, _, _ = got[0]
        self.assertEqual(src, ("10.77.0.60", 8000))
        self.assertEqual(data[6:10], b"eth0")
        self.assertEqual(data[10:14].hex(), "0a4d003c")
        self.assertEqual(data[27:31].hex(), "0a4d00fe")
        self.assertEqual(data[32:40].hex(), "0101010109090909")
        self.assertEqual(text_at(data, 73, 32), "Moved")

        # Back to DHCP: the address stays, the mode changes.
        self.exchange(settings_packet(GATE, "admin", PASSWORD, name="Gate"))
        got = self.gate_replies()
        self.assertEqual([(g[1][6:10], g[2][0], text_at(g[1], 73, 32)) for g in got],
                         [(b"dhcp", "10.77.0.60", "Gate")])

        recs = [r for r in records() if r["event"] == "recv" and r["kind"] == "settings"
                and r.get("camera") == GATE]
        self.assertEqual([(r["action"], r["auth"]) for r in recs],
                         [("refused", "wrong-password"), ("applied", "ok"), ("applied", "ok")])
        with open(os.environ["CAMLINQ_LAB_RECORD"]) as fh:
            self.assertNotIn(PASSWORD, fh.read())


class Visca(unittest.TestCase):
    def setUp(self):
        self.t0 = time.time()
        self.sock = udp(HOST, 52381)

    def tearDown(self):
        self.sock.close()

    def ask(self, ip, ptype, seq, payload, seconds=0.3, count=1):
        self.sock.sendto(struct.pack(">HHI", ptype, len(payload), seq) + payload, (ip, 52381))
        got = collect([self.sock], seconds, until=lambda g: len(g) >= count)
        return [(d[:8].hex(), d[8:].hex(), src) for _, d, src, _, _ in got]

    def test_power_inquiry_command_and_errors(self):
        cam = ("10.77.0.12", 52381)
        self.assertEqual(self.ask(cam[0], 0x0110, 7, bytes.fromhex("81090400ff")),
                         [("0111000400000007", "905003ff", cam)])
        self.assertEqual(self.ask(cam[0], 0x0100, 8, bytes.fromhex("8101040002ff"), count=2),
                         [("0111000300000008", "9041ff", cam), ("0111000300000008", "9051ff", cam)])
        self.assertEqual(self.ask(cam[0], 0x0110, 9, bytes.fromhex("81090400ff")),
                         [("0111000400000009", "905002ff", cam)])
        self.assertEqual(self.ask(cam[0], 0x0100, 10, bytes.fromhex("8101047700ff")),
                         [("011100040000000a", "906002ff", cam)])
        self.assertEqual(self.ask(cam[0], 0x0200, 11, bytes.fromhex("01")),
                         [("020100010000000b", "01", cam)])
        # A header announcing more bytes than it carries gets no answer.
        self.sock.sendto(bytes.fromhex("01100006000000ff81090400ff"), cam)
        self.assertEqual(collect([self.sock], 0.2), [])

    def test_magic_packet_wakes_an_offline_camera(self):
        cam = "10.88.0.20"
        inquiry = bytes.fromhex("81090400ff")
        self.assertEqual(self.ask(cam, 0x0110, 1, inquiry, 0.3), [])
        wol = udp("0.0.0.0", 0)
        try:
            other = b"\xff" * 6 + mac_bytes("00:1a:2b:3c:4d:99") * 16
            wol.sendto(other, ("10.88.0.255", 33333))
            self.assertEqual(self.ask(cam, 0x0110, 2, inquiry, 0.3), [])
            woken = time.monotonic()
            wol.sendto(b"\xff" * 6 + mac_bytes(YARD) * 16, ("10.88.0.255", 33333))
        finally:
            wol.close()
        answer = []
        for seq in range(3, 40):
            answer = self.ask(cam, 0x0110, seq, inquiry, 0.1)
            if answer:
                break
        self.assertEqual(answer, [("01110004%08x" % seq, "905002ff", (cam, 52381))])
        self.assertGreaterEqual(time.monotonic() - woken, 0.4)

        wols = [r for r in records(self.t0) if r["event"] == "recv" and r["kind"] == "wol"]
        self.assertEqual([(r["action"], r["dst"]) for r in wols],
                         [("no-camera", "10.88.0.255"), ("waking", "10.88.0.255")])
        self.assertEqual(wols[1]["cameras"], [YARD])


if __name__ == "__main__":
    if not os.environ.get("CAMLINQ_LAB"):
        sys.exit("test_protocol.py runs inside the network lab (tests/lab/lab.sh)")
    unittest.main(verbosity=2)
