#!/usr/bin/env python3
"""Draws the application's icons (Python 3 standard library only).

Run from anywhere; writes into app/resources/ and packaging/ and is deterministic,
so re-running it on an unchanged script leaves the committed files unchanged.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))

BLUE = (0x49, 0x52, 0xB8)
BLUE_DARK = (0x30, 0x36, 0x8C)
WHITE = (0xFF, 0xFF, 0xFF)
GLASS = (0x22, 0x27, 0x6A)


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        dx = max(x0 + r - x, 0.0, x - (x1 - r))
        dy = max(y0 + r - y, 0.0, y - (y1 - r))
        return x0 <= x <= x1 and y0 <= y <= y1 and dx * dx + dy * dy <= r * r
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def camera_layers():
    """Layers drawn bottom to top in unit coordinates: (shape, colour function)."""
    def background(x, y):
        t = min(max(y, 0.0), 1.0)
        return tuple(round(a + (b - a) * t) for a, b in zip(BLUE, BLUE_DARK))
    return [
        (rounded_rect(0.03, 0.03, 0.97, 0.97, 0.21), background),
        (rounded_rect(0.36, 0.23, 0.62, 0.40, 0.045), lambda x, y: WHITE),  # viewfinder housing
        (rounded_rect(0.14, 0.32, 0.86, 0.78, 0.09), lambda x, y: WHITE),   # body
        (circle(0.50, 0.55, 0.185), lambda x, y: BLUE),                    # lens barrel
        (circle(0.50, 0.55, 0.140), lambda x, y: WHITE),
        (circle(0.50, 0.55, 0.110), lambda x, y: GLASS),                   # glass
        (circle(0.455, 0.505, 0.035), lambda x, y: WHITE),                 # reflection
        (circle(0.75, 0.41, 0.032), lambda x, y: BLUE),                    # status light
    ]


def info_layers():
    return [
        (circle(0.5, 0.5, 0.48), lambda x, y: BLUE),
        (circle(0.5, 0.28, 0.085), lambda x, y: WHITE),
        (rounded_rect(0.415, 0.42, 0.585, 0.79, 0.05), lambda x, y: WHITE),
    ]


def render(size, layers, samples=4):
    """Returns rows of straight-alpha RGBA bytes, antialiased by supersampling."""
    rows = []
    n = samples * samples
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / size
                    y = (py + (sy + 0.5) / samples) / size
                    colour = None
                    for shape, paint in reversed(layers):
                        if shape(x, y):
                            colour = paint(x, y)
                            break
                    if colour:
                        acc[0] += colour[0]
                        acc[1] += colour[1]
                        acc[2] += colour[2]
                        acc[3] += 1
            if acc[3]:
                row += bytes((round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]),
                              round(255 * acc[3] / n)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib(size, rows):
    """32-bit BMP image of an icon directory entry: BGRA bottom-up, then the AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for r in reversed(rows):
        for i in range(0, len(r), 4):
            pixels += bytes((r[i + 2], r[i + 1], r[i], r[i + 3]))
    stride = (size + 31) // 32 * 4
    mask = bytearray()
    for r in reversed(rows):
        line = bytearray(stride)
        for px in range(size):
            if r[px * 4 + 3] == 0:
                line[px // 8] |= 0x80 >> (px % 8)
        mask += line
    return header + bytes(pixels) + bytes(mask)


def ico(images):
    """images: list of (size, data) with data a PNG (256 px) or a DIB."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images:
        edge = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", edge, edge, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        body += data
    return out + body


def write(path, data):
    os.makedirs(os.path.dirname(os.path.join(ROOT, path)), exist_ok=True)
    path = os.path.join(ROOT, path)
    with open(path, "wb") as f:
        f.write(data)
    print(path, len(data), "bytes")


def main():
    camera = camera_layers()
    big = render(256, camera)
    # The desktop's icon theme sizes; the menu and the software centre pick from these.
    for size in (16, 24, 32, 48, 64, 128, 256):
        rows = big if size == 256 else render(size, camera, samples=8)
        write("packaging/icons/hicolor/%dx%d/apps/camlinq.png" % (size, size), png(size, rows))
    write("app/resources/sys_tray.png", png(128, render(128, camera)))
    write("app/resources/info_icon.png", png(26, render(26, info_layers(), samples=8)))
    images = [(256, png(256, big))]
    for size in (64, 48, 32, 24, 16):
        images.append((size, dib(size, render(size, camera, samples=8))))
    write("app/resources/Camlinq.ico", ico(images))


if __name__ == "__main__":
    main()
