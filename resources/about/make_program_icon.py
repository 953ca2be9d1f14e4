#!/usr/bin/env python3
"""Draws the About window's program icon: a framed landscape (sky, sun,
mountains, a meadow) in the standard 16 colours, and writes it as a 32 x 32
4-bit uncompressed bottom-up BMP of exactly 630 bytes.

Run: python3 resources/about/make_program_icon.py resources/about/program_icon.bmp
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from sixteen_colours import *  # noqa: E402,F403  (the palette's colour names, encode_bmp4)

SIZE = 32


def draw():
    px = [[SILVER] * SIZE for _ in range(SIZE)]
    # Picture area inside a two-pixel frame with a dark outline.
    for y in range(SIZE):
        for x in range(SIZE):
            if x in (0, SIZE - 1) or y in (0, SIZE - 1):
                px[y][x] = NAVY
            elif 3 <= x <= SIZE - 4 and 3 <= y <= SIZE - 4:
                px[y][x] = AQUA if y < 14 else BLUE if y < 17 else LIME
    # Sun, upper right.
    cx, cy = 22, 8
    for y in range(3, 14):
        for x in range(15, 29):
            if (x - cx) ** 2 + (y - cy) ** 2 <= 10:
                px[y][x] = YELLOW
    # Two mountains, snow on the taller one.
    for peak_x, peak_y, base_y, colour in ((11, 7, 20, GRAY), (19, 11, 20, TEAL)):
        for y in range(peak_y, base_y):
            half = y - peak_y
            for x in range(max(3, peak_x - half), min(SIZE - 3, peak_x + half + 1)):
                px[y][x] = WHITE if colour == GRAY and y < peak_y + 3 else colour
    # Meadow with a darker band and a few flowers.
    for y in range(20, SIZE - 3):
        for x in range(3, SIZE - 3):
            px[y][x] = GREEN if (x + 2 * y) % 7 == 0 or y >= 25 else LIME
    for x, y in ((6, 23), (13, 26), (24, 22), (27, 27), (9, 27)):
        px[y][x] = RED if x % 2 else FUCHSIA
    # A shadow along the frame's lower and right edges gives it depth.
    for i in range(2, SIZE - 1):
        px[SIZE - 2][i] = GRAY
        px[i][SIZE - 2] = GRAY
    return px


def encode(px):
    data = encode_bmp4(px)
    assert len(data) == 630, len(data)
    return data


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "program_icon.bmp"
    with open(out, "wb") as f:
        f.write(encode(draw()))
