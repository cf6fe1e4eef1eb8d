"""VISCA network-setting enquiry of the camera simulator (UDP 52380).

Every camera of the segment answers "ENQ:network" with its settings as
key + value + 0xFF fields between STX and ETX, from its own address to the
sender. A camera with "enquiry": "junk" answers with malformed datagrams a
client must ignore; "none" stays silent.
"""

import socket
import threading

ENQUIRY_PORT = 52380
ENQUIRY = b"\x02ENQ:network\xff\x03"
STX, ETX, END = b"\x02", b"\x03", b"\xff"

CAMERA_DEFAULTS = {"enquiry": "answer"}
ENUMS = {"enquiry": ("answer", "junk", "none")}


def answer(cam):
    fields = [
        (b"MAC:", cam.mac_str.replace(":", "-").upper()),
        (b"MODEL:", cam.cfg["model"]),
        (b"SOFTVERSION:", cam.cfg["firmware"]),
        (b"IPADR:", cam.ip),
        (b"MASK:", cam.mask),
        (b"GATEWAY:", cam.gateway),
        (b"NAME:", cam.name),
        (b"WRITE:", "on"),
    ]
    return STX + b"".join(key + value.encode("utf-8") + END for key, value in fields) + ETX


def junk(cam):
    good = answer(cam)
    return [
        good[1:],                      # no STX
        good[:-1],                     # no ETX
        STX + b"ENQ:network" + good[1:],  # looks like an enquiry
        STX + ETX,                     # framing only
    ]


def start(sim):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    s.setsockopt(socket.IPPROTO_IP, getattr(socket, "IP_PKTINFO", 8), 1)
    s.bind(("0.0.0.0", ENQUIRY_PORT))
    sim.socks[ENQUIRY_PORT] = s   # send_from sends through it
    threading.Thread(target=serve, args=(sim, s), daemon=True, name="enquiry").start()


def serve(sim, s):
    while True:
        try:
            data, src = s.recvfrom(65536)
        except OSError:
            return
        if src[0] in sim.by_ip:
            continue    # our own answers coming back
        is_enquiry = data == ENQUIRY
        sim.record("recv", port=ENQUIRY_PORT, src="%s:%d" % src, len=len(data), kind="enquiry",
                   action="answered" if is_enquiry else "unknown", hex=data.hex())
        if not is_enquiry:
            continue
        for cam in list(sim.cams):
            mode = cam.cfg["enquiry"]
            if mode == "answer":
                sim.send_from(ENQUIRY_PORT, cam.ip, src, answer(cam), kind="enquiry-reply",
                              camera=cam.mac_str)
            elif mode == "junk":
                for datagram in junk(cam):
                    sim.send_from(ENQUIRY_PORT, cam.ip, src, datagram, kind="enquiry-junk",
                                  camera=cam.mac_str)
