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
    # Every 6-bit value once, so both alphabets are written whole.
    every = int("".join("{:06b}".format(v) for v in range(64)), 2).to_bytes(48, "big")
    for sel in (0, 2):
        put("base64", "every-value-%d" % sel, bytes([sel]) + every)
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


def promlabel():
    names = [b"Lobby", b'Q"uo\\te\nX\x1b[7m', b"a\\n\\", b"tab\tcr\r", "Salle-\u00c9t\u00e9".encode(),
             b"\xc2\x85\x7f\x00", b"\xff\xfe broken", "line\u2028sep".encode()]
    for i, name in enumerate(names):
        put("promlabel", "name-%d" % i, name)


DOCCAM_TYPE = b"urn:schemas-orlu-example:device:WirelessDocCam:1"
# "DC-W1 Lab" as UTF-16LE through the SSDP alphabet (the unit tests' fixture).
LAB_NAME = b"1z!#zqTz5PzQzqzz3z!Azn(z"


def crlf(lines):
    return b"\r\n".join(lines) + b"\r\n\r\n"


def doccam():
    loc = b"LOCATION: http://10.77.0.40:8080/Q51X-INFO.xml"
    st = b"ST: " + DOCCAM_TYPE
    put("doccamssdp", "answer", crlf([b"HTTP/1.1 200 OK", b"CACHE-CONTROL: max-age=1800", loc, st]))
    put("doccamssdp", "byebye", crlf([b"NOTIFY * HTTP/1.1", b"CACHE-CONTROL: max-age=1800", loc,
                                      b"NT: " + DOCCAM_TYPE, b"NTS: ssdp:byebye"]))
    put("doccamssdp", "update-no-max-age", crlf([b"NOTIFY * HTTP/1.1", loc, b"NT: " + DOCCAM_TYPE, b"nts: SSDP:update"]))
    put("doccamssdp", "file-location", crlf([b"HTTP/1.1 200 OK", b"LOCATION: file://10.77.0.40/etc/passwd", st]))
    put("doccamssdp", "cut-at-zero", b"HTTP/1.1 200 OK\r\n" + loc + b"\r\n\0" + st + b"\r\n\r\n")
    md = LAB_NAME + b":SN-W1-40:00-1a-2b-3c-4d-70:DCW-100:7:10.77.0.40:4f66666963652031:02-00-00-00-00-01:spare"
    put("doccamssdp", "description",
        b"<?xml version=\"1.0\"?><root><specVersion><major>2</major><minor>3</minor></specVersion><device>"
        b"<modelDescription>" + md + b"</modelDescription><UDN>uuid:4d4f-0001</UDN><fwversion>W1.2.3</fwversion>"
        b"<ispState>1</ispState><usePasscode>1</usePasscode></device></root>")
    put("doccamssdp", "description-8-parts", b"<root><UDN>uuid:1</UDN><modelDescription>" + LAB_NAME +
        b":SN:00-1a-2b-3c-4d-70:DCW-100:7:10.77.0.40:aa:02-00-00-00-00-01</modelDescription></root>")
    put("doccamssdp", "fields", b"Lab\x01SN-W1-40\x01DCW-100\x01Office 1\x01spare\x01\x00\x1a\x2b\x3c\x4d\x70")


def box():
    head = [b"M-SEARCH * HTTP/1.1", b"HOST: 239.255.255.250:1988", b"MAN: \"ssdp:discover\"", b"MX: 3",
            b"ST: urn:schemas-orlu-example:device:OrluPowerManagement:1"]
    put("boxssdp", "mac-and-type", crlf(head + [b"MAC:00:11:22:33:44:55", b"Type: Hub"]))
    put("boxssdp", "no-type", crlf(head + [b"MAC:00:11:22:33:44:55"]))
    put("boxssdp", "second-mac", crlf(head + [b"MAC:00:11:22:33:44:55MAC:ff", b"Type: HubType: Two"]))
    put("boxssdp", "empty-mac", crlf(head + [b"MAC:", b"Type: Hub"]))
    put("boxssdp", "fields", b"00:11:22:33:44:55\x01Dock")


def webanalytic():
    requests = [
        b'{"cmd_type":"Control","payload":{"name":"UpdateDeviceList"}}',
        b'{"cmd_type":"Control","payload":{"name":"SetPower","params":{"Ip":"10.77.0.10","Mac":"00:1a:2b:3c:4d:5e",'
        b'"Status":"1"}}}',
        b'{"cmd_type":"Control","payload":{"name":"SetPower","params":{"Status":1}}}',
        b'{"cmd_type":"Control","payload":{"name":"CheckVersion"}}',
        b'{"cmd_type":"Message","payload":{"name":"Status"}}',
        b'{"cmd_type":"Control","payload":{"name":"UpdateDeviceList"}}\0garbage',
        b'[{"cmd_type":"Control","payload":{"name":"UpdateDeviceList"}}]',
    ]
    for i, text in enumerate(requests):
        put("webanalytic", "request-%d" % i, bytes([i * 37 % 256]) + text)
    row = "Kamera \"Süd\"\\1\x01DCW-100\x01SN-1\x0110.77.0.10\x0100:1a:2b:3c:4d:5e\x01W1.2\x011.2.0.0"
    put("webanalytic", "row", bytes([0x85]) + row.encode("utf-16-le"))
    # A zero and a lone surrogate in the texts: the JSON writer escapes both.
    put("webanalytic", "row-with-zero", bytes([0]) + "Cam\0era\x01M".encode("utf-16-le") + b"\x00\xd8")
    # Qt's JSON reader drops U+FEFF inside strings.
    put("webanalytic", "row-with-bom", bytes([0x80]) + "\ufeffCam\x01\x01\x01\x01\x01\x01\ufeff1.2".encode("utf-16-le"))


def weborigin():
    origins = [b"", b"http://127.0.0.1:8000", b"http://localhost:5173", b"https://pages.example",
               b"https://pages.example:443/", b"http://tools.example:8080", b"null", b"http://127.0.0.1.evil.example",
               b"HTTPS://Pages.Example", b"127.0.0.1:15248", b" LocalHost:15248 ", b"localhost:80"]
    for i, text in enumerate(origins):
        put("weborigin", "text-%d" % i, bytes([0x80 | (i % 4) if i % 2 else i % 4]) + text)
    # Numeric forms the URL parser reads as the loopback address, an empty port and user.
    for i, text in enumerate([b"http://127.0.00.1:800", b"http://0177.0.0.1", b"http://0x7f.1", b"http://2130706433",
                              b"https://pages.example:", b"http://+127.0.+0.1:0",
                              b"HTTPS://@Pages.Example", b"http://tools.example:0008080"]):
        put("weborigin", "numeric-%d" % i, bytes([0x81]) + text)


MINISIGN_PREHASHED = (b"untrusted comment: signature from minisign secret key\n"
                      b"RUT43wU2yOKG8PSnGxFctU/DXqmJbX5Wpq9htd38iEhDcaWOPviN0iKtenSl8Dc8QPqi6EhoanfphcLtfGa7an8PgMNqzB4BMAg=\n"
                      b"trusted comment: camlinq 1.2\n"
                      b"J1tdhr0coxoN2tvRZZN47nlWFhQ4aJJQMH6cN04/sTHhA4jd5Kgb3AbJ/dj5H9NIwCHzpfCTdUdCctfzQbpLDA==\n")
MINISIGN_LEGACY = (b"untrusted comment: signature from minisign secret key\n"
                   b"RWT43wU2yOKG8J5g17f1GjM1BM0MJd9Q6tmJa7vZi5+rh/bEbopqQBW0c2Cqea0icpECx0mdaiY3k7/iCiSDQEqzIgh7FPS3qgk=\n"
                   b"trusted comment: timestamp:1797613960\tfile:f\n"
                   b"/hRt6gWrWLlsfbkSr+Nde+zPSuk0WYHpvGqDpRY4rAvbNVnvNlafKCDfxtkKb+0BvJ5+ecfZX7ibVmiIW18hAA==\n")
MINISIGN_KEY = (b"untrusted comment: minisign public key F086E2C83605DFF8\n"
                b"RWT43wU2yOKG8HaT3JEjOu+IFKJJHprQt7v9nn10YQbbUsHmM/20e/nB\n")


def minisign():
    message = b"hello\n"
    for key in range(3):
        put("minisign", "prehashed-%d" % key, bytes([key, len(message)]) + message + MINISIGN_PREHASHED)
        put("minisign", "legacy-%d" % key, bytes([key, len(message)]) + message + MINISIGN_LEGACY)
    put("minisign", "other-data", bytes([0, 6]) + b"hellO\n" + MINISIGN_PREHASHED)
    put("minisign", "crlf", bytes([1, 6]) + message + MINISIGN_LEGACY.replace(b"\n", b"\r\n"))
    put("minisign", "key-text", bytes([3, 6]) + message + MINISIGN_KEY + b"\n" + MINISIGN_PREHASHED)
    put("minisign", "key-garbage", bytes([3, 0]) + b"RWT43wU2\n\n" + MINISIGN_LEGACY)


def zip_of(entries):
    """The unit tests' zip writer: empty stored files, a central directory
    entry per file (made on Unix, with its mode) and the end record."""
    data, directory = b"", b""
    for name, mode, extra in entries:
        offset = len(data)
        data += struct.pack("<IHHHHHIIIHH", 0x04034b50, 10, 0, 0, 0, 0, 0, 0, 0, len(name), 0) + name
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, (3 << 8) | 30, 10, 0, 0, 0, 0, 0, 0, 0,
                                 len(name), len(extra), 0, 0, 0, mode << 16, offset) + name + extra
    start = len(data)
    return data + directory + struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, len(entries), len(entries),
                                          len(directory), start, 0)


def archive():
    def unicode_path(name):
        return struct.pack("<HHBI", 0x7075, 5 + len(name), 1, 0) + name
    put("archive", "release", zip_of([(b"install.sh", 0o100644, b""), (b"Camlinq/", 0o40755, b""),
                                      (b"Camlinq/bin/Camlinq", 0o100755, b"")]))
    put("archive", "dots-inside", zip_of([(b"a/..b/c..", 0o100644, b"")]))
    put("archive", "empty", zip_of([]))
    put("archive", "parent", zip_of([(b"install.sh", 0o100644, b""), (b"a\\..\\..\\evil", 0o100644, b"")]))
    put("archive", "symlink", zip_of([(b"link", 0o120777, b"")]))
    put("archive", "unicode-path", zip_of([(b"safe.txt", 0o100644, unicode_path(b"../evil"))]))
    put("archive", "unicode-path-safe", zip_of([(b"safe.txt", 0o100644, unicode_path(b"Camlinq/safe.txt"))]))
    put("archive", "cut-off", zip_of([(b"install.sh", 0o100644, b"")])[:-30])



def updateversion():
    for i, text in enumerate([b"1.1.1010.0\x011.1.1011.0\x011.1.999.0", b"10.0\x019.99.99.99\x011.1.1010",
                              b"1.01.1010.0\x011.1.x.0\x01abc", b" 1.2 \x011.2.0.0.1\x0118446744073709551616"]):
        put("updateversion", "versions-%d" % i, text)


LOOPBACK = struct.pack(">I", 0x7F000001)


def diag_match(sport, dport, dst=LOOPBACK, seq=1):
    return LOOPBACK + struct.pack(">H", sport) + dst + struct.pack(">H", dport) + bytes([seq])


def diag_message(msg_type, seq, body):
    return struct.pack("=IHHII", 16 + len(body), msg_type, 0, seq, 0) + body


def diag_answer(family, sport, dport, src, dst, uid, seq=1):
    sockid = struct.pack(">HH", sport, dport) + src + bytes(12) + dst + bytes(12) + struct.pack("=III", 0, 0, 0)
    body = bytes([family, 1, 0, 0]) + sockid + struct.pack("=IIIII", 0, 0, 0, uid, 12345)
    return diag_message(20, seq, body)


def sockdiag():
    # The connection the web bridge asks about: peer 127.0.0.1:40000 -> 127.0.0.1:15248.
    match = diag_match(40000, 15248)
    put("sockdiag", "peer-of-user-1000", match + diag_answer(2, 40000, 15248, LOOPBACK, LOOPBACK, 1000))
    mapped = bytes(10) + b"\xff\xff" + LOOPBACK
    put("sockdiag", "ipv4-mapped", match + diag_answer(10, 40000, 15248, mapped, mapped, 1001))
    put("sockdiag", "not-found", match + diag_message(2, 1, struct.pack("=i", -2) + bytes(16)))
    put("sockdiag", "other-sequence", match + diag_answer(2, 40000, 15248, LOOPBACK, LOOPBACK, 7, seq=9))
    listeners = diag_match(15248, 0, dst=bytes(4))
    put("sockdiag", "listener-dump", listeners + diag_answer(2, 80, 0, bytes(4), bytes(4), 0) +
        diag_answer(2, 15248, 0, LOOPBACK, bytes(4), 61001) + diag_message(3, 1, struct.pack("=i", 0)))
    put("sockdiag", "truncated", match + diag_answer(2, 40000, 15248, LOOPBACK, LOOPBACK, 5)[:40])


def proctcp():
    head = b"  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    peer = b"   1: 0100007F:9C40 0100007F:3B90 01 00000000:00000000 00:00000000 00000000  1000        0 4711 1\n"
    ours = b"   0: 0100007F:3B90 0100007F:9C40 01 00000000:00000000 00:00000000 00000000     0        0 4712 1\n"
    listen = b"   2: 0100007F:3B90 00000000:0000 0A 00000000:00000000 00:00000000 00000000 61001        0 9 1\n"
    put("proctcp", "peer", diag_match(40000, 15248)[:12] + head + ours + peer)
    put("proctcp", "listener", diag_match(15248, 0, dst=bytes(4))[:12] + head + listen)
    six = (b"   0: 0000000000000000FFFF00000100007F:9C40 0000000000000000FFFF00000100007F:3B90 01 "
           b"00000000:00000000 00:00000000 00000000  1002        0 1 1\n")
    put("proctcp", "tcp6-mapped", diag_match(40000, 15248)[:12] + head + six)
    put("proctcp", "garbage", diag_match(40000, 15248)[:12] + b"   0: zz:zz 0100007F:3B90 01 x x x 12\n")


def ws_frame(opcode, payload, fin=True, announced=None):
    length = len(payload) if announced is None else announced
    head = bytes([(0x80 if fin else 0) | opcode])
    if length < 126:
        head += bytes([0x80 | length])
    elif length <= 0xFFFF:
        head += bytes([0x80 | 126]) + struct.pack(">H", length)
    else:
        head += bytes([0x80 | 127]) + struct.pack(">Q", length)
    mask = b"\x11\x22\x33\x44"
    return head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload))


def websocketcap():
    put("websocketcap", "init", ws_frame(1, b'{"type":3,"id":0}'))
    put("websocketcap", "fragments", ws_frame(1, b'{"type":', fin=False) + ws_frame(0, b'3,"id":0}'))
    put("websocketcap", "over-the-cap", ws_frame(1, b"a" * 1000, fin=False) + ws_frame(0, b"b" * 65000, fin=False)
        + ws_frame(0, b"c"))
    put("websocketcap", "announces-1-gib", ws_frame(1, b"", announced=1 << 30))
    put("websocketcap", "ping-close", ws_frame(9, b"hi") + ws_frame(8, struct.pack(">H", 1000)))
    put("websocketcap", "binary", ws_frame(2, bytes(range(256))))


utility()
visca()
base64_seeds()
hwports()
cliargs()
promlabel()
doccam()
box()
webanalytic()
weborigin()
minisign()
archive()
updateversion()
sockdiag()
proctcp()
websocketcap()
