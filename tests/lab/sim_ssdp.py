"""SSDP devices for the Camlinq camera simulator: wireless document cameras
and control boxes.

A document camera answers an M-SEARCH for its device type on 239.255.255.250
port 1900, announces itself with NOTIFY, and serves its device description
over HTTP. A control box answers the application's power-management
announcement (multicast to port 1988) with its own M-SEARCH request, and may
send that request on its own as well.

Loaded by camsim.py; every socket joins the simulator's selector and writes
to the same record. Standard library only.
"""

import ipaddress
import selectors
import socket
import struct
import threading
import time

SSDP_GROUP = "239.255.255.250"
SSDP_PORT = 1900
BOX_PORT = 1988
URN_DOMAIN = "schemas-orlu-example"
IP_PKTINFO = getattr(socket, "IP_PKTINFO", 8)
DESCRIPTION_PATH = "/Q51X-INFO.xml"
HTTP_LIMIT = 8192
# A flooding description: at most this much, for at most this long.
FLOOD_BYTES = 1 << 30
FLOOD_SECONDS = 60

DOCCAM_DEFAULTS = {
    "ip": None,
    "mac": None,
    "name": None,             # default: "DC-W1 <last octet>"
    "serial": "",
    "model": "DCW-100",
    "firmware": "1.0.0",
    "number": 1,              # model description field 4
    "desc_ip": None,          # field 5; default: the camera's address
    "text": "Room",           # field 6, written as hexadecimal UTF-8
    "bssid": "02:00:00:00:00:01",
    "extra": "",
    "isp_state": 0,
    "use_passcode": "0",
    "major": 1,               # null: no specVersion element
    "minor": 0,
    "http_port": 80,
    "answer": True,           # answers an M-SEARCH for its type
    "notify_ms": 0,           # period of its NOTIFY alive; 0: none
    "max_age": 1800,          # null: no CACHE-CONTROL header
    "location_header": "LOCATION",
    "flood": None,            # the description is a 1 GiB body: "endless" (no length) or "announced"
    "urn_domain": URN_DOMAIN,
    "adapter": None,
}

BOX_DEFAULTS = {
    "ip": None,
    "mac": None,
    "type": "Hub",            # null: no Type line
    "mac_line": None,         # sixth line; default "MAC:<mac>"
    "answer": True,           # answers the application's announcement
    "request_ms": 0,          # period of an unasked request; 0: none
    "urn_domain": URN_DOMAIN,
    "adapter": None,
}

# The application's uuencoder: classic 0x20..0x5F with seven substitutions.
SUBSTITUTIONS = {" ": "z", '"': "q", "&": "n", "'": "p", "<": "l", ">": "g", ":": "c"}
ALPHABET = "".join(SUBSTITUTIONS.get(chr(0x20 + v), chr(0x20 + v)) for v in range(64))


def uuencode(data):
    out = []
    for i in range(0, len(data) - len(data) % 3, 3):
        x, y, z = data[i:i + 3]
        out += [x >> 2, ((x & 3) << 4) | (y >> 4), ((y & 15) << 2) | (z >> 6), z & 63]
    rest = data[len(data) - len(data) % 3:]
    if len(rest) == 1:
        out += [rest[0] >> 2, (rest[0] & 3) << 4]
    elif len(rest) == 2:
        x, y = rest
        out += [x >> 2, ((x & 3) << 4) | (y >> 4), (y & 15) << 2]
    return "".join(ALPHABET[v] for v in out)


def encode_name(name):
    return uuencode(name.encode("utf-16-le"))


class ConfigError(Exception):
    pass


def _check(entry, defaults, where, adapters):
    unknown = set(entry) - set(defaults)
    if unknown:
        raise ConfigError("%s: unknown keys: %s" % (where, ", ".join(sorted(unknown))))
    dev = dict(defaults)
    dev.update(entry)
    if not dev["ip"] or not dev["mac"]:
        raise ConfigError("%s: 'ip' and 'mac' are required" % where)
    try:
        addr = ipaddress.IPv4Address(dev["ip"])
    except ValueError:
        raise ConfigError("%s: ip is not an IPv4 address: %r" % (where, dev["ip"])) from None
    parts = str(dev["mac"]).split(":")
    if len(parts) != 6 or not all(len(p) == 2 for p in parts):
        raise ConfigError("%s: bad MAC address %r" % (where, dev["mac"]))
    try:
        bytes.fromhex("".join(parts))
    except ValueError:
        raise ConfigError("%s: bad MAC address %r" % (where, dev["mac"])) from None
    if dev["adapter"] is None:
        dev["adapter"] = next((i for i, a in enumerate(adapters)
                               if addr in ipaddress.IPv4Interface(a).network), 0)
    if not isinstance(dev["adapter"], int) or not 0 <= dev["adapter"] < len(adapters):
        raise ConfigError("%s: adapter index %r out of range" % (where, dev["adapter"]))
    dev["prefix"] = ipaddress.IPv4Interface(adapters[dev["adapter"]]).network.prefixlen
    return dev


def resolve(config, adapters):
    """The SSDP devices of a simulator config: {"doccams": [...], "boxes": [...]}."""
    doccams, boxes = [], []
    for i, entry in enumerate(config.get("doccams", [])):
        cam = _check(entry, DOCCAM_DEFAULTS, "doccams[%d]" % i, adapters)
        if cam["name"] is None:
            cam["name"] = "DC-W1 %s" % cam["ip"].rsplit(".", 1)[1]
        if cam["desc_ip"] is None:
            cam["desc_ip"] = cam["ip"]
        if cam["flood"] not in (None, "endless", "announced"):
            raise ConfigError("doccams[%d]: flood is null, \"endless\" or \"announced\"" % i)
        if ":" in cam["serial"] or ":" in cam["model"]:
            raise ConfigError("doccams[%d]: serial and model may not contain ':'" % i)
        doccams.append(cam)
    for i, entry in enumerate(config.get("boxes", [])):
        boxes.append(_check(entry, BOX_DEFAULTS, "boxes[%d]" % i, adapters))
    return {"doccams": doccams, "boxes": boxes}


def doccam_type(cam):
    return "urn:%s:device:WirelessDocCam:1" % cam["urn_domain"]


def box_type(box):
    return "urn:%s:device:OrluPowerManagement:1" % box["urn_domain"]


def description(cam):
    dash = lambda mac: mac.replace(":", "-")
    fields = [encode_name(cam["name"]), cam["serial"], dash(cam["mac"]), cam["model"], str(cam["number"]),
              cam["desc_ip"], cam["text"].encode("utf-8").hex(), dash(cam["bssid"]), cam["extra"]]
    spec = ""
    if cam["major"] is not None:
        spec = "<specVersion><major>%s</major><minor>%s</minor></specVersion>\n" % (cam["major"], cam["minor"])
    uuid = "4d4f4f4e-0000-1000-8000-" + cam["mac"].replace(":", "")
    return ('<?xml version="1.0"?>\n<root xmlns="urn:schemas-upnp-org:device-1-0">\n%s'
            "<device>\n<deviceType>%s</deviceType>\n<friendlyName>%s</friendlyName>\n"
            "<modelDescription>%s</modelDescription>\n<UDN>uuid:%s</UDN>\n"
            "<fwversion>%s</fwversion>\n<ispState>%d</ispState>\n<usePasscode>%s</usePasscode>\n"
            "</device>\n</root>\n" % (spec, doccam_type(cam), cam["model"], ":".join(fields), uuid,
                                      cam["firmware"], cam["isp_state"], cam["use_passcode"])).encode("utf-8")


def ssdp_headers(cam, first_line, extra):
    lines = [first_line]
    if cam["max_age"] is not None:
        lines.append("CACHE-CONTROL: max-age=%s" % cam["max_age"])
    port = "" if cam["http_port"] == 80 else ":%d" % cam["http_port"]
    lines.append("%s: http://%s%s%s" % (cam["location_header"], cam["ip"], port, DESCRIPTION_PATH))
    lines += extra
    lines.append("USN: uuid:4d4f4f4e-0000-1000-8000-%s::%s" % (cam["mac"].replace(":", ""), doccam_type(cam)))
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")


def box_request(box):
    mac_line = box["mac_line"] if box["mac_line"] is not None else "MAC:" + box["mac"]
    lines = ["M-SEARCH * HTTP/1.1", "HOST: %s:%d" % (SSDP_GROUP, BOX_PORT), 'MAN: "ssdp:discover"', "MX: 1",
             "ST: " + box_type(box), mac_line]
    if box["type"] is not None:
        lines.append("Type: " + box["type"])
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")


def header(text, name):
    for line in text.split("\r\n")[1:]:
        key, _, value = line.partition(":")
        if key.strip().lower() == name:
            return value.strip()
    return None


class SsdpDevices:
    """The document cameras and boxes of one lab segment, inside the simulator."""

    def __init__(self, sim, devices, segment):
        self.sim = sim
        self.cams = [c for c in devices["doccams"] if c["adapter"] == segment]
        self.boxes = [b for b in devices["boxes"] if b["adapter"] == segment]
        self.own = {d["ip"] for d in self.cams + self.boxes}
        self.socks = {}
        self.http = {}

    def start(self):
        if not self.cams and not self.boxes:
            return
        self.sim.ip_batch(["address add %s/%d dev %s" % (d["ip"], d["prefix"], self.sim.iface)
                           for d in self.cams + self.boxes])
        ifindex = socket.if_nametoindex(self.sim.iface)
        if self.cams:
            self.socks[SSDP_PORT] = self.udp(SSDP_PORT, ifindex, self.on_ssdp)
            # Each camera's own address: the web pages of camsim_web use port 80 of theirs.
            for ip, port in sorted({(c["ip"], c["http_port"]) for c in self.cams}):
                s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                s.bind((ip, port))
                s.listen(64)
                s.setblocking(False)
                self.sim.sel.register(s, selectors.EVENT_READ, self.on_accept)
        if self.boxes:
            self.socks[BOX_PORT] = self.udp(BOX_PORT, ifindex, self.on_box_port)
        for cam in self.cams:
            if cam["notify_ms"]:
                self.sim.after(cam["notify_ms"], self.notify, cam)
        for box in self.boxes:
            if box["request_ms"]:
                self.sim.after(box["request_ms"], self.unasked_request, box)

    def udp(self, port, ifindex, handler):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.setsockopt(socket.IPPROTO_IP, IP_PKTINFO, 1)
        s.bind(("0.0.0.0", port))
        mreq = struct.pack("=4s4si", socket.inet_aton(SSDP_GROUP), b"\x00" * 4, ifindex)
        s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, mreq)
        s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF,
                     struct.pack("=4s4si", b"\x00" * 4, b"\x00" * 4, ifindex))
        s.setblocking(False)
        self.sim.sel.register(s, selectors.EVENT_READ, handler)
        return s

    def send(self, port, src_ip, dst, data, **fields):
        ancillary = [(socket.IPPROTO_IP, IP_PKTINFO, struct.pack("=i4s4s", 0, socket.inet_aton(src_ip), b"\x00" * 4))]
        line = dict(port=port, src="%s:%d" % (src_ip, port), dst="%s:%d" % dst, len=len(data), hex=data.hex())
        line.update(fields)
        try:
            self.socks[port].sendmsg([data], ancillary, 0, dst)
        except OSError as exc:
            line["error"] = exc.strerror or str(exc)
        self.sim.record("send", **line)

    def datagrams(self, sock):
        for _ in range(256):
            try:
                data, anc, _, src = sock.recvmsg(65536, socket.CMSG_SPACE(12))
            except (BlockingIOError, InterruptedError):
                return
            dst = None
            for level, kind, raw in anc:
                if level == socket.IPPROTO_IP and kind == IP_PKTINFO and len(raw) >= 12:
                    dst = socket.inet_ntoa(raw[8:12])
            if src[0] in self.own:
                continue    # our own multicast coming back
            yield data, src, dst

    # -- document cameras

    def on_ssdp(self, sock):
        for data, src, dst in self.datagrams(sock):
            text = data.decode("latin-1")
            base = dict(port=SSDP_PORT, src="%s:%d" % src, dst=dst, len=len(data), hex=data.hex())
            if not text.startswith("M-SEARCH * HTTP/1.1\r\n"):
                self.sim.record("recv", kind="ssdp", action="ignored", **base)
                continue
            st = header(text, "st")
            asked = [c for c in self.cams if c["answer"] and st in (doccam_type(c), "ssdp:all")]
            self.sim.record("recv", kind="ssdp-search", fields={"st": st},
                            action="answered" if asked else "no-camera", cameras=[c["mac"] for c in asked], **base)
            for cam in asked:
                answer = ssdp_headers(cam, "HTTP/1.1 200 OK", ["EXT:", "ST: " + doccam_type(cam)])
                self.send(SSDP_PORT, cam["ip"], src, answer, kind="ssdp-answer", camera=cam["mac"])

    def notify(self, cam):
        data = ssdp_headers(cam, "NOTIFY * HTTP/1.1", ["HOST: %s:%d" % (SSDP_GROUP, SSDP_PORT),
                                                        "NT: " + doccam_type(cam), "NTS: ssdp:alive"])
        self.send(SSDP_PORT, cam["ip"], (SSDP_GROUP, SSDP_PORT), data, kind="ssdp-notify", camera=cam["mac"])
        self.sim.after(cam["notify_ms"], self.notify, cam)

    def on_accept(self, listener):
        for _ in range(64):
            try:
                conn, peer = listener.accept()
            except (BlockingIOError, InterruptedError):
                return
            conn.setblocking(False)
            state = {"buf": b"", "peer": peer}
            self.sim.sel.register(conn, selectors.EVENT_READ, lambda s, st=state: self.on_http(s, st))

    def on_http(self, conn, state):
        try:
            chunk = conn.recv(4096)
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            chunk = b""
        state["buf"] += chunk
        if chunk and b"\r\n\r\n" not in state["buf"] and len(state["buf"]) < HTTP_LIMIT:
            return
        self.sim.sel.unregister(conn)
        local_ip, local_port = conn.getsockname()[:2]
        request = state["buf"].split(b"\r\n", 1)[0].decode("latin-1", "replace")
        parts = request.split()
        cam = next((c for c in self.cams if c["ip"] == local_ip and c["http_port"] == local_port), None)
        line = dict(port=local_port, src="%s:%d" % state["peer"][:2], dst=local_ip, request=request)
        if cam and cam["flood"] and len(parts) >= 2 and parts[0] == "GET":
            # Off the selector: the other devices go on answering meanwhile.
            threading.Thread(target=self.flood, args=(conn, cam, line), daemon=True).start()
            return
        if cam and len(parts) >= 2 and parts[0] == "GET" and parts[1] == DESCRIPTION_PATH:
            body, status = description(cam), "200 OK"
            self.sim.record("http", action="served", camera=cam["mac"], **line)
        else:
            body, status = b"not found\n", "404 Not Found"
            self.sim.record("http", action="not-found", **line)
        head = ("HTTP/1.1 %s\r\nContent-Type: text/xml\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
                % (status, len(body))).encode("latin-1")
        try:
            conn.setblocking(True)
            conn.settimeout(2)
            conn.sendall(head + body)
        except OSError as exc:
            self.sim.record("error", what="http", detail=str(exc))
        finally:
            conn.close()

    def flood(self, conn, cam, line):
        """A description of FLOOD_BYTES that never ends in time; recorded with what was sent."""
        length = "Content-Length: %d\r\n" % FLOOD_BYTES if cam["flood"] == "announced" else ""
        head = ("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n%sConnection: close\r\n\r\n" % length)
        chunk = b"<root>" + b"x" * 65530
        sent, deadline = 0, time.monotonic() + FLOOD_SECONDS
        try:
            conn.setblocking(True)
            conn.settimeout(5)
            conn.sendall(head.encode("latin-1"))
            while sent < FLOOD_BYTES and time.monotonic() < deadline:
                conn.sendall(chunk)
                sent += len(chunk)
        except OSError:
            pass    # the reader gave up: what the test wants
        finally:
            conn.close()
        self.sim.record("http", action="flooded", camera=cam["mac"], bytes=sent, **line)

    # -- control boxes

    def on_box_port(self, sock):
        for data, src, dst in self.datagrams(sock):
            text = data.decode("latin-1")
            base = dict(port=BOX_PORT, src="%s:%d" % src, dst=dst, len=len(data), hex=data.hex())
            asked = [b for b in self.boxes if b["answer"] and text.startswith("HTTP/1.1 200 OK\r\n")
                     and ("ST: " + box_type(b)) in text]
            self.sim.record("recv", kind="box-announce" if asked else "box-port", fields={"st": header(text, "st")},
                            action="answered" if asked else "ignored", cameras=[b["mac"] for b in asked], **base)
            for box in asked:
                self.send(BOX_PORT, box["ip"], src, box_request(box), kind="box-request", camera=box["mac"])

    def unasked_request(self, box):
        self.send(BOX_PORT, box["ip"], (SSDP_GROUP, BOX_PORT), box_request(box), kind="box-request",
                  camera=box["mac"])
        self.sim.after(box["request_ms"], self.unasked_request, box)
