#!/usr/bin/env python3
"""Draws the application icon (a framed landscape: sky, sun, two hills) at
each size the icon resource carries and writes mainicon_<size>.png beside
this script, the file the desktop installs, and mainicon_<size>.rgba, the
same pixels as plain rows of red, green, blue and alpha bytes (top row first),
which the program embeds so that it has nothing to decode at start-up. Pure
standard library so it runs anywhere; 4x4 supersampling gives the edges
their anti-aliasing."""
import math
import os
import struct
import zlib

SIZES = [256, 128, 64, 48, 32, 24, 16]
SS = 4


def shade(u, v):
    """Colour (r, g, b, a) at the point (u, v) of the unit square."""
    margin, radius = 0.06, 0.16
    # Rounded-square tile.
    dx = max(abs(u - 0.5) - (0.5 - margin - radius), 0)
    dy = max(abs(v - 0.5) - (0.5 - margin - radius), 0)
    if math.hypot(dx, dy) > radius:
        return (0, 0, 0, 0)
    edge = radius - math.hypot(dx, dy)
    if edge < 0.035:
        return (38, 62, 110, 255)  # frame
    # Sky gradient.
    r, g, b = 90 + int(80 * v), 150 + int(60 * v), 230
    # Sun.
    if math.hypot(u - 0.68, v - 0.32) < 0.11:
        r, g, b = 255, 205, 60
    # Back hill, then front hill.
    if v > 0.62 - 0.18 * math.exp(-((u - 0.3) / 0.22) ** 2):
        r, g, b = 60, 140, 70
    if v > 0.80 - 0.16 * math.exp(-((u - 0.72) / 0.25) ** 2):
        r, g, b = 40, 105, 50
    return (r, g, b, 255)


def render(size):
    rows = []
    n = size * SS
    for y in range(size):
        row = bytearray([0])  # filter type: none
        for x in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SS):
                for sx in range(SS):
                    c = shade((x * SS + sx + 0.5) / n, (y * SS + sy + 0.5) / n)
                    acc[0] += c[0] * c[3]
                    acc[1] += c[1] * c[3]
                    acc[2] += c[2] * c[3]
                    acc[3] += c[3]
            a = acc[3]
            if a == 0:
                row += bytes(4)
            else:
                row += bytes([acc[0] // a, acc[1] // a, acc[2] // a, a // (SS * SS)])
        rows.append(bytes(row))
    return b"".join(rows)


def rgba(size, pixels):
    """The rows without the filter byte each PNG row starts with."""
    stride = 1 + size * 4
    return b"".join(pixels[y * stride + 1:(y + 1) * stride] for y in range(size))


def png(size, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9))
            + chunk(b"IEND", b""))


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for s in SIZES:
        pixels = render(s)
        with open(os.path.join(here, f"mainicon_{s}.png"), "wb") as f:
            f.write(png(s, pixels))
        with open(os.path.join(here, f"mainicon_{s}.rgba"), "wb") as f:
            f.write(rgba(s, pixels))
