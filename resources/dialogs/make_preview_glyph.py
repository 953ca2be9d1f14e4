#!/usr/bin/env python3
"""Draws the picture dialog's preview glyph: a magnifying glass, its lens
over a small landscape, on a fuchsia background that the button shows as
transparent (the bottom-left pixel names the transparent colour). Writes a
16 x 16 4-bit uncompressed bottom-up BMP with the standard 16 colours.

Run: python3 resources/dialogs/make_preview_glyph.py resources/dialogs/preview_glyph.bmp
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from sixteen_colours import *  # noqa: E402,F403  (the palette's colour names, encode_bmp4)

SIZE = 16


def draw():
    px = [[FUCHSIA] * SIZE for _ in range(SIZE)]
    cx, cy = 6.0, 6.0
    for y in range(SIZE):
        for x in range(SIZE):
            d2 = (x - cx) ** 2 + (y - cy) ** 2
            if d2 <= 3.6 ** 2:
                # What the lens shows: sky above, a green hill below.
                px[y][x] = AQUA if y < 7 else GREEN
            elif d2 <= 5.3 ** 2:
                px[y][x] = BLACK
    # A glint on the glass.
    for x, y in ((4, 4), (5, 3), (4, 5), (3, 5)):
        px[y][x] = WHITE
    # The handle, two pixels thick, from the rim to the corner.
    for i in range(10, 15):
        px[i][i] = MAROON
        px[i][i + 1 if i < 15 else i] = MAROON
        px[i + 1 if i < 15 else i][i] = MAROON
    return px


def write(path, px):
    with open(path, "wb") as f:
        f.write(encode_bmp4(px))


if __name__ == "__main__":
    write(sys.argv[1], draw())
