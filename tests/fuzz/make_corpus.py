#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz harnesses from the lab's fixtures:
the camera simulator's replies for the protocol lab's cameras, the VISCA
answers it gives, and the texts the other parsers see. Run it after a
format change and commit what it writes (corpus/<harness>/)."""
import base64
import json
import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "lab"))
import camsim  # noqa: E402


def put(harness, name, data):
    folder = os.path.join(here, "corpus", harness)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def utility():
    config = json.load(open(os.path.join(here, "..", "lab", "protocol.json")))
    cams = camsim.resolve_cameras(config, config["adapters"])
    for i, cfg in enumerate(cams):
        cam = camsim.Camera(cfg)
        for kind in ("basic", "extended"):
            cfg["reply"] = kind
            # Selector 1 sends from 10.77.0.10, the cameras' own network.
            put("utilityreply", "%s-%d" % (kind, i), bytes([1]) + cam.search_reply(camsim.MAGIC_A))
    record = bytearray(camsim.RECORD_LEN)
    record[0:6] = camsim.MAGIC_A
    record[6] = 0x02
    put("utilityreply", "request", bytes([0]) + base64.b64encode(bytes(record)))
    put("utilityreply", "refusal", bytes([0]) + b"Invalid ID\0trailing")
    put("utilityreply", "short", bytes([2]) + b"PCEdit")


def visca():
    def dgram(ptype, seq, payload):
        return camsim.visca_header(ptype, seq, payload)
    answers = {
        "ack": bytes.fromhex("9041ff"),
        "done": bytes.fromhex("9051ff"),
        "focusmode": bytes.fromhex("905002ff"),
        "position": bytes([0x90, 0x50]) + camsim.position_nibbles(0x4321) + b"\xff",
        "power-on": bytes.fromhex("905002ff"),
        "power-standby": bytes.fromhex("905003ff"),
        "error": bytes.fromhex("906002ff"),
    }
    for n, (name, payload) in enumerate(answers.items()):
        for asked in range(6):
            put("viscareply", "%s-%d" % (name, asked), bytes([0x80 | asked]) + dgram(0x0111, n, payload))
    put("viscareply", "control-ack", bytes([0x81]) + dgram(0x0200, 0, bytes.fromhex("0f01")))
    put("viscareply", "command", bytes([0]) + dgram(0x0100, 7, bytes.fromhex("8101040002ff")))
    put("viscareply", "too-long", bytes([0x82]) + struct.pack(">HHI", 0x0111, 17, 1) + b"\x90" * 17)


def base64_seeds():
    record = bytearray(camsim.RECORD_LEN)
    record[0:6] = camsim.MAGIC_B
    record[6] = 0x02
    for sel in range(4):
        put("base64", "record-%d" % sel, bytes([sel]) + bytes(record))
        put("base64", "text-%d" % sel, bytes([sel]) + base64.b64encode(b"Camlinq camera"))
    put("base64", "ssdp-chars", bytes([2]) + b" \"&'<>\\ uuid:0123")
    put("base64", "empty", bytes([0]))


def hwports():
    def device(name, files=(), mac=None, folders=0):
        out = bytes([len(name)]) + name
        mask = 0
        body = b""
        names = ("type", "ifindex", "addr_len", "uevent", "tun_flags")
        given = dict(files)
        for bit, fname in enumerate(names):
            if fname in given:
                mask |= 1 << bit
                body += bytes([len(given[fname])]) + given[fname]
        if mac is not None:
            mask |= 0x20
            body += mac
        return out + bytes([mask, folders]) + body
    seeds = {
        "ethernet-wifi": [device(b"enp3s0", [("type", b"1\n"), ("ifindex", b"2\n")], bytes.fromhex("001a2b3c4d5e"), 0x10),
                          device(b"wlan0", [("type", b"1\n"), ("ifindex", b"3\n"), ("uevent", b"DEVTYPE=wlan\n")],
                                 bytes.fromhex("a0b1c2d3e4f5"), 0x01)],
        "loopback-bridge": [device(b"lo", [("type", b"772\n"), ("ifindex", b"1\n")]),
                            device(b"br0", [("type", b"1\n"), ("ifindex", b"4\n")], bytes.fromhex("020000000001"), 0x04)],
        "latin1-names": [device(b"\x85cam\xa0", [("type", b"1\n")], bytes.fromhex("020000000002")),
                         device(b"tun0", [("type", b"65534\n"), ("tun_flags", b"0x1001\n")])],
        "vlan-ppp": [device(b"eth0.5", [("type", b"1\n"), ("uevent", b"DEVTYPE=vlan\n")], bytes.fromhex("020000000003")),
                     device(b"ppp0", [("type", b"512\n")])],
    }
    for name, devs in seeds.items():
        put("hwports", name, bytes([len(devs)]) + b"".join(devs))
    put("hwports", "tool-output", bytes([0]) + b"\nHardware Port: Ethernet\nDevice: eth0\n"
        b"Ethernet Address: 00:1a:2b:3c:4d:5e\n\nHardware Port: Wi-Fi\nDevice: wlan0\n")


def cliargs():
    for i, text in enumerate([b"192.168.1.10", b" 10.0.0.1 ", b"255.255.255.0", b"255.0.255.0", b"256.1.1.1",
                              b"01.2.3.4", b"00-1A-2B-3C-4D-5E", b"00:1a:2b:3c:4d:5e", b"00:1a-2b:3c:4d:5",
                              "１.２.３.４".encode()]):
        put("cliargs", "arg-%d" % i, text)


utility()
visca()
base64_seeds()
hwports()
cliargs()
