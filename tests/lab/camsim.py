#!/usr/bin/env python3
"""Camera simulator for the Camlinq network lab.

Plays any number of network cameras inside one network namespace (one lab
segment): utility search on UDP 8000, settings write on the same port, VISCA
over IP on UDP 52381 and Wake-on-LAN on UDP 33333. Every datagram received and
every datagram sent is written to a JSON-lines record file.

One socket per port serves all cameras of the segment: the destination
address of a request (IP_PKTINFO) says which camera was asked, and replies
leave with that camera's own source address (IP_PKTINFO on send), so a
thousand cameras cost three sockets.

Standard library only; run by tests/lab/lab.sh, see tests/lab/README.md.
"""

import argparse
import base64
import heapq
import ipaddress
import json
import os
import random
import selectors
import signal
import socket
import struct
import subprocess
import sys
import time

import camsim_enquiry
import camsim_web
import sim_ssdp  # document cameras and control boxes (SSDP)

SEARCH_PORT = 8000
VISCA_PORT = 52381
WOL_PORT = 33333
PORTS = (SEARCH_PORT, VISCA_PORT, WOL_PORT)

MAGIC_A = b"PCEdit"
MAGIC_B = b"Qorxeb"
REQUEST_LEN = 240          # base64 text of a 180-byte record
RECORD_LEN = 180
BASIC_LEN = 253
EXTENDED_LEN = 282

IP_PKTINFO = getattr(socket, "IP_PKTINFO", 8)
DEFAULT_ADAPTER = "10.77.0.1/24"

CAMERA_DEFAULTS = {
    "ip": None,
    "mac": None,
    "model": "CL-100",
    "name": None,             # default: "CAM-<ip>"
    "firmware": "1.0.0",
    "ipv6": None,             # default: link-local address made from the MAC
    "serial": "",
    "reply": None,            # "basic" | "extended"; default: extended when a serial is set
    "dhcp": False,
    "mask": "255.255.255.0",
    "gateway": "0.0.0.0",
    "dns1": "0.0.0.0",
    "dns2": "0.0.0.0",
    "user": "admin",
    "password": "admin",
    "answer": "both",         # which search request is answered: "both" | "A" | "B" | "none"
    "send": "unicast",        # search replies and refusals: "unicast" to the sender or "broadcast"
    "delay_ms": 0,            # delay of a search reply
    "power": "on",            # "on" | "standby" | "offline"
    "boot_ms": 1000,          # offline camera: time from Wake-on-LAN to its first VISCA answer
    "wake_to": "on",          # power state after booting: "on" | "standby"
    "offline_search": True,   # an offline camera still answers the utility search
    "offline_reply": None,    # hex VISCA error payload an offline camera answers every message with
    "completion_ms": 0,       # VISCA command: time from acknowledge to completion
    "dhcp_ip": None,          # address taken when switched to DHCP (default: keep the current one)
    "refusal": "Invalid ID",  # text of the answer to a wrong user ID or password
    "refusal_delay_ms": 0,    # time from a refused settings record to the refusal
    "zoom": 0,
    "focus": 0,
    "focus_mode": "auto",     # "auto" | "manual"
    "patch": {},              # {"<offset>": "<hex>"}: raw bytes written over the search reply
    "adapter": None,          # segment index; default: the adapter whose network holds the ip
}

GENERATOR_KEYS = {"count", "first_ip", "first_mac", "spread_ms", "seed"}
ENUMS = {
    "reply": ("basic", "extended"),
    "answer": ("both", "A", "B", "none"),
    "send": ("unicast", "broadcast"),
    "power": ("on", "standby", "offline"),
    "wake_to": ("on", "standby"),
    "focus_mode": ("auto", "manual"),
}
# The network-setting enquiry and the web pages live in modules of their own.
EXTENSIONS = (camsim_enquiry, camsim_web)
for _ext in EXTENSIONS:
    CAMERA_DEFAULTS.update(_ext.CAMERA_DEFAULTS)
    ENUMS.update(_ext.ENUMS)
GENERATED_TEMPLATES = ("name", "serial", "model", "firmware")
MAX_CAMERAS = 8000


class ConfigError(Exception):
    pass


# ---------------------------------------------------------------- helpers

def ip_bytes(text):
    return ipaddress.IPv4Address(text).packed


def ip_text(raw):
    return str(ipaddress.IPv4Address(bytes(raw)))


def parse_mac(text):
    parts = str(text).split(":")
    if len(parts) != 6:
        raise ConfigError("bad MAC address %r" % text)
    try:
        raw = bytes(int(p, 16) for p in parts)
    except ValueError:
        raise ConfigError("bad MAC address %r" % text) from None
    return raw


def mac_text(raw):
    return ":".join("%02x" % b for b in raw)


def mask_prefix(mask):
    """Prefix length of a contiguous mask, 32 for anything else."""
    value = int(ipaddress.IPv4Address(mask))
    inverted = (~value) & 0xFFFFFFFF
    if inverted & (inverted + 1):
        return 32
    return 32 - inverted.bit_length()


def link_local_from_mac(mac):
    b = bytearray(mac)
    b[0] ^= 0x02
    eui = bytes(b[:3]) + b"\xff\xfe" + bytes(b[3:])
    return str(ipaddress.IPv6Address(b"\xfe\x80" + b"\x00" * 6 + eui))


def put_text(buf, offset, width, text):
    # Leave room for the terminator a camera writes. A name written to the
    # camera keeps its bytes (held as surrogate escapes), whatever they are.
    raw = text.encode("utf-8", "surrogateescape")
    if len(raw) > width - 1:
        raw = raw[: width - 1].decode("utf-8", "ignore").encode("utf-8")
    buf[offset:offset + len(raw)] = raw


def c_text(raw, encoding="latin-1"):
    end = raw.find(b"\x00")
    if end >= 0:
        raw = raw[:end]
    return raw.decode(encoding, "replace")


# ---------------------------------------------------------------- config

def load_config(path):
    if not path:
        return {}
    try:
        with open(path, "r", encoding="utf-8") as fh:
            data = json.load(fh)
    except OSError as exc:
        raise ConfigError("cannot read %s: %s" % (path, exc.strerror)) from None
    except json.JSONDecodeError as exc:
        raise ConfigError("%s is not valid JSON: %s" % (path, exc)) from None
    if not isinstance(data, dict):
        raise ConfigError("%s: the top level must be an object" % path)
    unknown = set(data) - {"adapters", "defaults", "cameras", "generate", "comment", "doccams", "boxes"}
    if unknown:
        raise ConfigError("unknown top-level keys: %s" % ", ".join(sorted(unknown)))
    return data


def config_adapters(config):
    adapters = config.get("adapters") or [DEFAULT_ADAPTER]
    for cidr in adapters:
        try:
            ipaddress.IPv4Interface(cidr)
        except ValueError:
            raise ConfigError("bad adapter %r (want e.g. 10.77.0.1/24)" % cidr) from None
    return list(adapters)


def check_camera(cam, where):
    unknown = set(cam) - set(CAMERA_DEFAULTS)
    if unknown:
        raise ConfigError("%s: unknown keys: %s" % (where, ", ".join(sorted(unknown))))
    if not cam.get("ip") or not cam.get("mac"):
        raise ConfigError("%s: 'ip' and 'mac' are required" % where)
    for key in ("ip", "mask", "gateway", "dns1", "dns2") + (("dhcp_ip",) if cam.get("dhcp_ip") else ()):
        try:
            ipaddress.IPv4Address(cam[key])
        except (ValueError, TypeError):
            raise ConfigError("%s: %s is not an IPv4 address: %r" % (where, key, cam[key])) from None
    parse_mac(cam["mac"])
    if cam["reply"] is None:
        cam["reply"] = "extended" if cam["serial"] else "basic"
    for key, allowed in ENUMS.items():
        if cam[key] not in allowed:
            raise ConfigError("%s: %s must be one of %s" % (where, key, ", ".join(allowed)))
    for key in ("delay_ms", "refusal_delay_ms", "boot_ms", "completion_ms", "zoom", "focus"):
        if not isinstance(cam[key], int) or cam[key] < 0:
            raise ConfigError("%s: %s must be a non-negative integer" % (where, key))
    if cam["offline_reply"] is not None:
        try:
            raw = bytes.fromhex(cam["offline_reply"])
        except (ValueError, TypeError):
            raw = b""
        if len(raw) < 3 or raw[0] != 0x90 or raw[-1] != 0xFF:
            raise ConfigError("%s: offline_reply must be a VISCA answer like 906002ff" % where)
    length = EXTENDED_LEN if cam["reply"] == "extended" else BASIC_LEN
    for off, hexbytes in cam["patch"].items():
        try:
            start, raw = int(off), bytes.fromhex(hexbytes)
        except (ValueError, TypeError):
            raise ConfigError("%s: bad patch %r: %r" % (where, off, hexbytes)) from None
        if start < 0 or start + len(raw) > length:
            raise ConfigError("%s: patch at %s runs past the %d-byte reply" % (where, off, length))


def finish_camera(cam, adapters):
    if cam["name"] is None:
        cam["name"] = "CAM-%s" % cam["ip"]
    if cam["ipv6"] is None:
        cam["ipv6"] = link_local_from_mac(parse_mac(cam["mac"]))
    cam["mac"] = mac_text(parse_mac(cam["mac"]))
    if cam["adapter"] is None:
        addr = ipaddress.IPv4Address(cam["ip"])
        cam["adapter"] = next((i for i, a in enumerate(adapters)
                               if addr in ipaddress.IPv4Interface(a).network), 0)
    if not isinstance(cam["adapter"], int) or not 0 <= cam["adapter"] < len(adapters):
        raise ConfigError("camera %s: adapter index %r out of range" % (cam["ip"], cam["adapter"]))


def generate(spec, defaults, taken, where):
    spec = dict(spec)
    gen = {k: spec.pop(k) for k in list(spec) if k in GENERATOR_KEYS}
    count = gen.get("count")
    if not isinstance(count, int) or not 0 < count <= MAX_CAMERAS:
        raise ConfigError("%s: count must be 1..%d" % (where, MAX_CAMERAS))
    try:
        addr = int(ipaddress.IPv4Address(gen.get("first_ip", "")))
    except ValueError:
        raise ConfigError("%s: first_ip is required (an IPv4 address)" % where) from None
    first_mac = int.from_bytes(parse_mac(gen["first_mac"]), "big") if "first_mac" in gen else None
    spread = gen.get("spread_ms", 0)
    if not isinstance(spread, int) or spread < 0:
        raise ConfigError("%s: spread_ms must be a non-negative integer" % where)
    delays = [spread * i // count for i in range(count)]
    if "seed" in gen:
        random.Random(gen["seed"]).shuffle(delays)
    out = []
    n = 0
    while len(out) < count:
        if addr > 0xFFFFFFFE:
            raise ConfigError("%s: ran out of addresses" % where)
        ip = ipaddress.IPv4Address(addr)
        addr += 1
        if ip.packed[3] in (0, 255) or str(ip) in taken:
            continue
        n += 1
        cam = dict(CAMERA_DEFAULTS)
        cam.update(defaults)
        cam.update(spec)
        cam["ip"] = str(ip)
        if first_mac is not None:
            cam["mac"] = mac_text((first_mac + n - 1).to_bytes(6, "big"))
        else:
            cam["mac"] = mac_text(b"\x02\x00" + ip.packed)
        cam["delay_ms"] = spec.get("delay_ms", defaults.get("delay_ms", 0)) + delays[n - 1]
        for key in GENERATED_TEMPLATES:
            if isinstance(cam.get(key), str):
                cam[key] = cam[key].format(n=n, ip=str(ip))
        taken.add(str(ip))
        out.append(cam)
    return out


def resolve_cameras(config, adapters):
    """Expands defaults and generators into one list of complete cameras."""
    defaults = config.get("defaults", {})
    unknown = set(defaults) - set(CAMERA_DEFAULTS)
    if unknown:
        raise ConfigError("defaults: unknown keys: %s" % ", ".join(sorted(unknown)))
    cams = []
    taken = {str(ipaddress.IPv4Interface(a).ip) for a in adapters}
    for i, entry in enumerate(config.get("cameras", [])):
        cam = dict(CAMERA_DEFAULTS)
        cam.update(defaults)
        cam.update(entry)
        check_camera(cam, "cameras[%d]" % i)
        taken.add(cam["ip"])
        cams.append(cam)
    for i, spec in enumerate(config.get("generate", [])):
        where = "generate[%d]" % i
        for cam in generate(spec, defaults, taken, where):
            check_camera(cam, where)
            cams.append(cam)
    if len(cams) > MAX_CAMERAS:
        raise ConfigError("more than %d cameras" % MAX_CAMERAS)
    for cam in cams:
        finish_camera(cam, adapters)
    return cams


# ---------------------------------------------------------------- camera

class Camera:
    def __init__(self, cfg):
        self.cfg = cfg
        self.mac = parse_mac(cfg["mac"])
        self.ip = cfg["ip"]
        self.mask = cfg["mask"]
        self.gateway = cfg["gateway"]
        self.dns1 = cfg["dns1"]
        self.dns2 = cfg["dns2"]
        self.dhcp = bool(cfg["dhcp"])
        self.name = cfg["name"]
        self.power = cfg["power"]      # on | standby | offline | booting
        self.zoom = cfg["zoom"]
        self.focus = cfg["focus"]
        self.focus_mode = cfg["focus_mode"]
        self.patch = [(int(k), bytes.fromhex(v)) for k, v in cfg["patch"].items()]

    @property
    def mac_str(self):
        return mac_text(self.mac)

    def answers(self, request):
        return self.cfg["answer"] in ("both", request)

    def search_reply(self, magic):
        ext = self.cfg["reply"] == "extended"
        buf = bytearray(EXTENDED_LEN if ext else BASIC_LEN)
        buf[0:6] = magic
        buf[6:10] = b"dhcp" if self.dhcp else b"eth0"
        buf[10:14] = ip_bytes(self.ip)
        buf[14:20] = self.mac
        buf[20:24] = ip_bytes(self.mask)
        buf[24:27] = b"\x02gw"
        buf[27:31] = ip_bytes(self.gateway)
        buf[31] = 0x02
        buf[32:36] = ip_bytes(self.dns1)
        buf[36:40] = ip_bytes(self.dns2)
        buf[40] = 0x02
        put_text(buf, 41, 32, self.cfg["model"])
        put_text(buf, 73, 32, self.name)
        put_text(buf, 105, 102, self.cfg["firmware"])
        put_text(buf, 207, 51 if ext else 46, self.cfg["ipv6"])
        if ext:
            put_text(buf, 258, 24, self.cfg["serial"])
        for off, raw in self.patch:
            buf[off:off + len(raw)] = raw
        return bytes(buf)

    def settings(self):
        return {"ip": self.ip, "mask": self.mask, "gateway": self.gateway, "dns1": self.dns1,
                "dns2": self.dns2, "dhcp": self.dhcp, "name": self.name}


# ---------------------------------------------------------------- protocol decoding

def decode_request(data):
    """Returns (kind, record) for a 240-character base64 record, else (None, None)."""
    if len(data) != REQUEST_LEN:
        return None, None
    try:
        rec = base64.b64decode(data, validate=True)
    except ValueError:
        return None, None
    if len(rec) != RECORD_LEN:
        return None, None
    if rec[6] == 0x02 and rec[0:6] in (MAGIC_A, MAGIC_B):
        return "search", rec
    if rec[6] == 0x01 and rec[0:6] == MAGIC_A:
        return "settings", rec
    return "record", rec


def decode_settings(rec):
    return {
        "magic": rec[0:6].decode("latin-1"),
        "command": rec[6],
        "address_mode": rec[7:11].decode("latin-1", "replace"),
        "dhcp": rec[7:11] == b"dhcp",
        "ip": ip_text(rec[11:15]),
        "mac": mac_text(rec[15:21]),
        "mask": ip_text(rec[21:25]),
        "command2": rec[25],
        "gateway_tag": rec[26:28].decode("latin-1", "replace"),
        "gateway": ip_text(rec[28:32]),
        "command3": rec[32],
        "dns1": ip_text(rec[33:37]),
        "dns2": ip_text(rec[37:41]),
        "command4": rec[41],
        "device_name": c_text(rec[74:106]),
        "device_name_hex": rec[74:106].split(b"\x00", 1)[0].hex(),
    }


def visca_header(payload_type, seq, payload):
    return struct.pack(">HHI", payload_type, len(payload), seq) + payload


def position_nibbles(value):
    return bytes(((value >> s) & 0x0F) for s in (12, 8, 4, 0))


def nibble_value(raw):
    v = 0
    for b in raw:
        v = (v << 4) | (b & 0x0F)
    return v


def classify_command(p):
    """Name of a VISCA command payload, or None when the camera does not know it."""
    if len(p) < 3 or p[0] != 0x81 or p[-1] != 0xFF or p[1] != 0x01:
        return None
    body = p[2:-1]
    if body in (b"\x04\x00\x02",):
        return "power-on"
    if body in (b"\x04\x00\x03",):
        return "standby"
    if len(body) == 3 and body[:2] == b"\x04\x07" and (body[2] in (0, 2, 3) or body[2] >> 4 in (2, 3)):
        return "zoom"
    if len(body) == 6 and body[:2] == b"\x04\x47" and all(b < 16 for b in body[2:]):
        return "zoom-direct"
    if len(body) == 3 and body[:2] == b"\x04\x38" and body[2] in (2, 3):
        return "focus-mode"
    if len(body) == 3 and body[:2] == b"\x04\x08" and (body[2] in (0, 2, 3) or body[2] >> 4 in (2, 3)):
        return "focus"
    if len(body) == 6 and body[:2] == b"\x04\x48" and all(b < 16 for b in body[2:]):
        return "focus-direct"
    if len(body) == 4 and body[:2] == b"\x04\x3f" and body[2] in (0, 1, 2):
        return "preset"
    if len(body) == 6 and body[:2] == b"\x06\x01":
        return "pan-tilt"
    if body == b"\x06\x04":
        return "pan-tilt-home"
    return None


INQUIRIES = {
    b"\x81\x09\x04\x00\xff": "power-inquiry",
    b"\x81\x09\x04\x47\xff": "zoom-inquiry",
    b"\x81\x09\x04\x38\xff": "focus-mode-inquiry",
    b"\x81\x09\x04\x48\xff": "focus-inquiry",
}


def find_magic_macs(data):
    """MAC addresses named by Wake-on-LAN magic sequences in a datagram."""
    macs = []
    sync = b"\xff" * 6
    i = data.find(sync)
    while 0 <= i <= len(data) - 102:
        mac = data[i + 6:i + 12]
        if data[i + 6:i + 102] == mac * 16 and mac not in macs:
            macs.append(mac)
        i = data.find(sync, i + 1)
    return macs


# ---------------------------------------------------------------- simulator

class Stop(Exception):
    pass


class Simulator:
    def __init__(self, cameras, segment, iface, record_path):
        self.segment = segment
        self.iface = iface
        self.cams = [Camera(c) for c in cameras]
        self.by_mac = {}
        for cam in self.cams:
            self.by_mac.setdefault(cam.mac, []).append(cam)
        self.reindex()
        self.timers = []
        self.timer_seq = 0
        self.record_fd = os.open(record_path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
        self.sel = selectors.DefaultSelector()
        self.socks = {}

    # -- record

    def record(self, event, **fields):
        line = {"t": round(time.time(), 6), "seg": self.segment, "event": event}
        line.update(fields)
        os.write(self.record_fd, (json.dumps(line, separators=(",", ":")) + "\n").encode())

    # -- addresses

    def reindex(self):
        self.by_ip = {}
        for cam in self.cams:
            self.by_ip.setdefault(cam.ip, cam)

    def ip_batch(self, lines):
        if not lines:
            return
        proc = subprocess.run(["ip", "-force", "-batch", "-"], input="\n".join(lines) + "\n",
                              text=True, capture_output=True)
        errors = [l for l in proc.stderr.splitlines() if l and "File exists" not in l
                  and "Cannot assign" not in l and "Command failed" not in l]
        if errors:
            self.record("error", what="ip", detail=errors[:5])

    def add_addresses(self):
        seen = set()
        lines = []
        for cam in self.cams:
            if cam.ip not in seen:
                seen.add(cam.ip)
                lines.append("address add %s/%d dev %s" % (cam.ip, mask_prefix(cam.mask), self.iface))
        self.ip_batch(lines)

    def move_address(self, cam, old_ip, old_mask):
        new = "%s/%d" % (cam.ip, mask_prefix(cam.mask))
        old = "%s/%d" % (old_ip, mask_prefix(old_mask))
        if new == old:
            return
        lines = ["address add %s dev %s" % (new, self.iface)]
        if not any(c is not cam and c.ip == old_ip for c in self.cams):
            lines.append("address del %s dev %s" % (old, self.iface))
        self.ip_batch(lines)

    # -- sockets

    def open_sockets(self):
        for port in PORTS:
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
            s.setsockopt(socket.IPPROTO_IP, IP_PKTINFO, 1)
            for opt, force in ((socket.SO_RCVBUF, 33), (socket.SO_SNDBUF, 32)):
                try:
                    s.setsockopt(socket.SOL_SOCKET, force, 4 << 20)  # *BUFFORCE, needs root
                except OSError:
                    s.setsockopt(socket.SOL_SOCKET, opt, 4 << 20)
            s.bind(("0.0.0.0", port))
            s.setblocking(False)
            self.socks[port] = s
            self.sel.register(s, selectors.EVENT_READ, port)

    def send_from(self, port, src_ip, dst, data, **fields):
        ancillary = [(socket.IPPROTO_IP, IP_PKTINFO,
                      struct.pack("=i4s4s", 0, ip_bytes(src_ip), b"\x00" * 4))]
        line = dict(port=port, src="%s:%d" % (src_ip, port), dst="%s:%d" % dst,
                    len=len(data), hex=data.hex())
        line.update(fields)
        try:
            self.socks[port].sendmsg([data], ancillary, 0, dst)
        except OSError as exc:
            line["error"] = exc.strerror or str(exc)
        self.record("send", **line)

    # -- timers

    def after(self, ms, fn, *args):
        self.timer_seq += 1
        heapq.heappush(self.timers, (time.monotonic() + ms / 1000.0, self.timer_seq, fn, args))

    def run_timers(self):
        now = time.monotonic()
        while self.timers and self.timers[0][0] <= now:
            _, _, fn, args = heapq.heappop(self.timers)
            fn(*args)

    # -- main loop

    def loop(self):
        while True:
            timeout = None
            if self.timers:
                timeout = max(0.0, self.timers[0][0] - time.monotonic())
            for key, _ in self.sel.select(timeout):
                if callable(key.data):      # SSDP devices bring their own handlers
                    key.data(key.fileobj)
                else:
                    self.drain(key.fileobj, key.data)
            self.run_timers()

    def drain(self, sock, port):
        for _ in range(512):
            try:
                data, anc, _, src = sock.recvmsg(65536, socket.CMSG_SPACE(12))
            except (BlockingIOError, InterruptedError):
                return
            dst = None
            for level, kind, raw in anc:
                if level == socket.IPPROTO_IP and kind == IP_PKTINFO and len(raw) >= 12:
                    dst = ip_text(raw[8:12])
            self.handle(port, data, src, dst)

    def handle(self, port, data, src, dst):
        if src[0] in self.by_ip:
            return      # our own broadcasts coming back
        base = dict(port=port, src="%s:%d" % src, dst=dst, len=len(data))
        if port == SEARCH_PORT:
            self.on_search_port(data, src, dst, base)
        elif port == VISCA_PORT:
            self.on_visca(data, src, dst, base)
        else:
            self.on_wol(data, base)

    # -- utility search and settings

    def on_search_port(self, data, src, dst, base):
        kind, rec = decode_request(data)
        if kind == "search":
            request = "A" if rec[0:6] == MAGIC_A else "B"
            fields = {"magic": rec[0:6].decode(), "request": request, "command": rec[6]}
            answering = [c for c in self.cams if c.answers(request)
                         and (c.power not in ("offline", "booting") or c.cfg["offline_search"])]
            self.record("recv", kind="search", fields=fields, hex=data.hex(),
                        action="answered" if answering else "no-camera",
                        cameras=[c.mac_str for c in answering], **base)
            for cam in answering:
                self.after(cam.cfg["delay_ms"], self.send_search_reply, cam, rec[0:6], src, request)
        elif kind == "settings":
            self.on_settings(rec, src, base)
        else:
            self.record("recv", kind="record" if kind else "unknown", hex=data.hex(),
                        action="ignored", **base)
            return

    def reply_target(self, cam, src):
        return (src[0] if cam.cfg["send"] == "unicast" else "255.255.255.255", SEARCH_PORT)

    def send_search_reply(self, cam, magic, src, request):
        data = cam.search_reply(magic)
        self.send_from(SEARCH_PORT, cam.ip, self.reply_target(cam, src), data,
                       kind="search-reply", camera=cam.mac_str, request=request)

    def send_refusal(self, cam, src):
        self.send_from(SEARCH_PORT, cam.ip, self.reply_target(cam, src),
                       cam.cfg["refusal"].encode("latin-1"), kind="refusal", camera=cam.mac_str)

    def on_settings(self, rec, src, base):
        fields = decode_settings(rec)
        targets = self.by_mac.get(rec[15:21], [])
        if not targets:
            # The settings record carries credentials: no raw bytes in the record.
            self.record("recv", kind="settings", fields=fields, action="no-camera", **base)
            return
        user, password = c_text(rec[114:147]), c_text(rec[147:180])
        for cam in targets:
            wrong = [w for w, ok in (("user", user == cam.cfg["user"]),
                                     ("password", password == cam.cfg["password"])) if not ok]
            auth = "ok" if not wrong else "wrong-" + "-and-".join(wrong)
            if wrong:
                self.record("recv", kind="settings", fields=fields, auth=auth, action="refused",
                            camera=cam.mac_str, **base)
                self.after(cam.cfg["refusal_delay_ms"], self.send_refusal, cam, src)
                continue
            error = self.apply_settings(cam, fields)
            self.record("recv", kind="settings", fields=fields, auth=auth,
                        action="rejected" if error else "applied", camera=cam.mac_str,
                        **(dict(error=error) if error else {}), **base)

    def apply_settings(self, cam, f):
        old = cam.settings()
        if f["dhcp"]:
            new_ip = cam.cfg["dhcp_ip"] or cam.ip
            mask, gateway, dns1, dns2 = cam.mask, cam.gateway, cam.dns1, cam.dns2
        else:
            new_ip, mask, gateway, dns1, dns2 = f["ip"], f["mask"], f["gateway"], f["dns1"], f["dns2"]
            addr = ipaddress.IPv4Address(new_ip)
            if (addr.is_unspecified or addr.is_multicast or addr.is_loopback
                    or new_ip == "255.255.255.255" or mask_prefix(mask) == 0):
                return "unusable address %s/%s" % (new_ip, mask)
        cam.dhcp = f["dhcp"]
        cam.ip, cam.mask, cam.gateway, cam.dns1, cam.dns2 = new_ip, mask, gateway, dns1, dns2
        # A camera keeps the name's bytes as written.
        cam.name = bytes.fromhex(f["device_name_hex"]).decode("utf-8", "surrogateescape")
        self.move_address(cam, old["ip"], old["mask"])
        self.reindex()
        self.record("state", camera=cam.mac_str, what="settings", old=old, new=cam.settings())
        return None

    # -- VISCA over IP

    def on_visca(self, data, src, dst, base):
        cam = self.by_ip.get(dst)
        if len(data) < 8:
            self.record("recv", kind="visca", hex=data.hex(), action="malformed", **base)
            return
        ptype, plen, seq = struct.unpack(">HHI", data[:8])
        payload = data[8:]
        fields = {"type": "%04x" % ptype, "length": plen, "seq": seq, "payload": payload.hex()}
        line = dict(kind="visca", fields=fields, hex=data.hex(), **base)
        if cam is None:
            self.record("recv", action="no-camera", **line)
            return
        line["camera"] = cam.mac_str
        if plen != len(payload) or plen == 0:
            self.record("recv", action="malformed", **line)
            return
        reply = lambda kind, raw, t=0x0111: self.send_from(
            VISCA_PORT, cam.ip, src, visca_header(t, seq, raw), kind=kind, camera=cam.mac_str, seq=seq)
        if cam.power in ("offline", "booting"):
            if cam.cfg["offline_reply"] and ptype in (0x0100, 0x0110):
                fields["name"] = INQUIRIES.get(payload) if ptype == 0x0110 else classify_command(payload)
                self.record("recv", action="error-" + cam.power, **line)
                reply("visca-error", bytes.fromhex(cam.cfg["offline_reply"]))
                return
            self.record("recv", action="ignored-" + cam.power, **line)
            return
        if ptype == 0x0200:
            if payload == b"\x01":
                self.record("recv", action="reset", **line)
                reply("control-reply", b"\x01", 0x0201)
            else:
                self.record("recv", action="ignored", **line)
            return
        if ptype == 0x0110:
            name = INQUIRIES.get(payload)
            fields["name"] = name
            if name is None:
                self.record("recv", action="unknown", **line)
                reply("visca-error", b"\x90\x60\x02\xff")
                return
            self.record("recv", action="answered", **line)
            if name == "power-inquiry":
                answer = b"\x02" if cam.power == "on" else b"\x03"
            elif name == "focus-mode-inquiry":
                answer = b"\x02" if cam.focus_mode == "auto" else b"\x03"
            else:
                answer = position_nibbles(cam.zoom if name == "zoom-inquiry" else cam.focus)
            reply("visca-reply", b"\x90\x50" + answer + b"\xff")
            return
        if ptype == 0x0100:
            name = classify_command(payload)
            fields["name"] = name
            if name is None:
                self.record("recv", action="unknown", **line)
                reply("visca-error", b"\x90\x60\x02\xff")
                return
            if cam.power == "standby" and name not in ("power-on", "standby"):
                self.record("recv", action="not-executable", **line)
                reply("visca-error", b"\x90\x60\x41\xff")
                return
            self.record("recv", action="acknowledged", **line)
            reply("visca-ack", b"\x90\x41\xff")
            self.after(cam.cfg["completion_ms"], self.complete_command, cam, name, payload, reply)
            return
        self.record("recv", action="ignored", **line)

    def complete_command(self, cam, name, payload, reply):
        if name in ("power-on", "standby"):
            new = "on" if name == "power-on" else "standby"
            if cam.power != new:
                self.record("state", camera=cam.mac_str, what="power", old=cam.power, new=new)
                cam.power = new
        elif name == "zoom-direct":
            cam.zoom = nibble_value(payload[4:8])
        elif name == "focus-direct":
            cam.focus = nibble_value(payload[4:8])
        elif name == "focus-mode":
            cam.focus_mode = "auto" if payload[4] == 2 else "manual"
        reply("visca-completion", b"\x90\x51\xff")

    # -- Wake-on-LAN

    def on_wol(self, data, base):
        macs = find_magic_macs(data)
        line = dict(kind="wol", fields={"macs": [mac_text(m) for m in macs]}, hex=data.hex(), **base)
        if not macs:
            self.record("recv", action="not-magic", **line)
            return
        cams = [c for m in macs for c in self.by_mac.get(m, [])]
        if not cams:
            self.record("recv", action="no-camera", **line)
            return
        waking = [c for c in cams if c.power == "offline"]
        self.record("recv", action="waking" if waking else "awake-already",
                    cameras=[c.mac_str for c in cams], **line)
        for cam in waking:
            cam.power = "booting"
            self.record("state", camera=cam.mac_str, what="power", old="offline", new="booting")
            self.after(cam.cfg["boot_ms"], self.booted, cam)

    def booted(self, cam):
        cam.power = cam.cfg["wake_to"]
        self.record("state", camera=cam.mac_str, what="power", old="booting", new=cam.power)


# ---------------------------------------------------------------- command line

def cmd_run(args):
    config = load_config(args.config)
    adapters = config_adapters({"adapters": args.adapters.split(",")} if args.adapters else config)
    cams = [c for c in resolve_cameras(config, adapters) if c["adapter"] == args.segment]
    sim = Simulator(cams, args.segment, args.iface, args.record)

    def stop(signum, _frame):
        raise Stop()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    sim.add_addresses()
    sim.open_sockets()
    for ext in EXTENSIONS:
        ext.start(sim)
    sim_ssdp.SsdpDevices(sim, sim_ssdp.resolve(config, adapters), args.segment).start()
    sim.record("start", pid=os.getpid(), cameras=[c.mac_str for c in sim.cams])
    if args.ready:
        with open(args.ready + ".tmp", "w") as fh:
            fh.write("%d\n" % os.getpid())
        os.rename(args.ready + ".tmp", args.ready)
    try:
        sim.loop()
    except Stop:
        pass
    sim.record("stop", pid=os.getpid())
    return 0


def cmd_resolve(args):
    config = load_config(args.config)
    adapters = config_adapters({"adapters": args.adapters.split(",")} if args.adapters else config)
    resolved = {"adapters": adapters, "cameras": resolve_cameras(config, adapters)}
    resolved.update(sim_ssdp.resolve(config, adapters))
    json.dump(resolved, sys.stdout, indent=1)
    sys.stdout.write("\n")
    return 0


def cmd_adapters(args):
    for cidr in config_adapters(load_config(args.config)):
        print(cidr)
    return 0


def main(argv):
    parser = argparse.ArgumentParser(description="Camlinq camera simulator")
    sub = parser.add_subparsers(dest="cmd", required=True)
    run = sub.add_parser("run", help="play the cameras of one lab segment")
    run.add_argument("--config")
    run.add_argument("--adapters", help="comma-separated host adapters (CIDR)")
    run.add_argument("--segment", type=int, default=0)
    run.add_argument("--iface", default="eth0")
    run.add_argument("--record", required=True)
    run.add_argument("--ready", help="file written once the sockets are bound")
    res = sub.add_parser("resolve", help="print the complete camera list as JSON")
    res.add_argument("--config")
    res.add_argument("--adapters")
    ada = sub.add_parser("adapters", help="print the host adapters of a config")
    ada.add_argument("--config")
    args = parser.parse_args(argv)
    try:
        return {"run": cmd_run, "resolve": cmd_resolve, "adapters": cmd_adapters}[args.cmd](args)
    except (ConfigError, sim_ssdp.ConfigError) as exc:
        sys.stderr.write("camsim: config error: %s\n" % exc)
        return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
