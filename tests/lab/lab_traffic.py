#!/usr/bin/env python3
"""Sends one of every kind of datagram the application sends, inside the lab.

Used by test_isolation.py while it captures on this machine's own interfaces:
search requests (limited and directed broadcast, from every adapter), a
settings write, VISCA, Wake-on-LAN, an SSDP search, a control box
announcement and a description fetch. Exits 0 only when the
simulated cameras answered on every adapter, so the capture really ran while
traffic flowed. Writes the lab's environment to the file named as argument.
"""

import base64
import json
import os
import select
import socket
import struct
import sys
import time


def sock(bind="0.0.0.0", port=0):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    s.bind((bind, port))
    return s


def drain(socks, seconds):
    got = []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for s in select.select(socks, [], [], max(0, end - time.monotonic()))[0]:
            got.append(s.recvfrom(4096))
    return got


def main():
    info = {k: v for k, v in os.environ.items() if k.startswith("CAMLINQ_LAB")}
    info["netns"] = os.readlink("/proc/self/ns/net")
    with open(sys.argv[1], "w") as fh:
        json.dump(info, fh)

    hosts = os.environ["CAMLINQ_LAB_HOST_IPS"].split()
    cidrs = os.environ["CAMLINQ_LAB_ADAPTERS"].split()
    rec = bytearray(180)
    rec[0:6] = b"PCEdit"
    rec[6] = rec[25] = rec[32] = rec[41] = 2
    search = base64.b64encode(bytes(rec))
    rec[6] = rec[25] = rec[32] = rec[41] = 1
    rec[15:21] = bytes.fromhex("001a2b3c4d63")
    rec[114:119] = b"admin"
    settings = base64.b64encode(bytes(rec))     # empty password: refused

    any8000 = sock(port=8000)
    bound = [sock(h, 8000) for h in hosts]
    for s in [any8000] + bound:
        s.sendto(search, ("255.255.255.255", 8000))
    for cidr in cidrs:
        addr, bits = cidr.split("/")
        value = struct.unpack(">I", socket.inet_aton(addr))[0] | ((1 << (32 - int(bits))) - 1)
        directed = socket.inet_ntoa(struct.pack(">I", value))
        any8000.sendto(search, (directed, 8000))
        any8000.sendto(b"\xff" * 6 + bytes.fromhex("001a2b3c4d62") * 16, (directed, 33333))
    any8000.sendto(settings, ("255.255.255.255", 8000))
    replies = [r for r in drain([any8000] + bound, 0.6) if len(r[0]) != 240]

    other = sock()
    other.sendto(b"\xff" * 6 + bytes.fromhex("001a2b3c4d62") * 16, ("255.255.255.255", 33333))
    other.sendto(b"\x81\x0b\x01\xff", ("255.255.255.255", 52380))
    other.sendto(bytes.fromhex("011000050000000081090400ff"), ("255.255.255.255", 52381))
    visca = sock(hosts[0], 52381)
    visca.sendto(bytes.fromhex("011000050000000081090400ff"), ("10.77.0.12", 52381))
    ssdp, boxes = [], []
    for h in hosts:
        m = sock(h)
        m.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(h))
        m.sendto(b"M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n"
                 b"MAN: \"ssdp:discover\"\r\nMX: 1\r\nST: ssdp:all\r\n\r\n", ("239.255.255.250", 1900))
        ssdp.append(m)
        # The control box announcement, from both of the application's ports.
        for port in (1988, 1688):
            b = sock(port=port)
            b.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(h))
            b.sendto(b"HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=30\r\n"
                     b"ST: urn:schemas-orlu-example:device:OrluPowerManagement:1\r\n\r\n", ("239.255.255.250", 1988))
            boxes.append(b)
    visca_answers = drain([visca], 0.3)
    ssdp_answers = drain(ssdp, 0.3)
    box_requests = drain(boxes, 0.3)
    for s in ssdp + boxes:
        s.close()
    description = b""
    try:
        with socket.create_connection(("10.77.0.40", 80), timeout=2) as http:
            http.sendall(b"GET /Q51X-INFO.xml HTTP/1.1\r\nHost: 10.77.0.40\r\nConnection: close\r\n\r\n")
            while True:
                chunk = http.recv(4096)
                if not chunk:
                    break
                description += chunk
    except OSError as exc:
        description = str(exc).encode()

    sources = {src[0] for data, src in replies if len(data) in (253, 282)}
    problems = []
    for h in hosts:
        prefix = h.rsplit(".", 1)[0] + "."
        if not any(s.startswith(prefix) for s in sources):
            problems.append("no search reply behind %s" % h)
    if not any(b"Invalid ID" in data for data, _ in replies):
        problems.append("no refusal of the settings write")
    if [d[8:] for d, _ in visca_answers] != [b"\x90\x50\x03\xff"]:
        problems.append("VISCA answers %r" % visca_answers)
    if [src[0] for d, src in ssdp_answers if d.startswith(b"HTTP/1.1 200 OK")] != ["10.77.0.40"]:
        problems.append("SSDP answers %r" % ssdp_answers)
    if sorted(src[1] for d, src in box_requests if b"MAC:00:1a:2b:3c:4d:80" in d) != [1988, 1988]:
        problems.append("control box requests %r" % box_requests)
    if not description.startswith(b"HTTP/1.1 200 OK") or b"<modelDescription>" not in description:
        problems.append("description %r" % description[:200])
    for p in problems:
        print("lab_traffic:", p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
