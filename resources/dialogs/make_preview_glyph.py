#!/usr/bin/env python3
"""Draws the picture dialog's preview glyph: a magnifying glass, its lens
over a small landscape, on a fuchsia background that the button shows as
transparent (the bottom-left pixel names the transparent colour). Writes a
16 x 16 4-bit uncompressed bottom-up BMP with the standard 16 colours.

Run: python3 resources/dialogs/make_preview_glyph.py resources/dialogs/preview_glyph.bmp
"""
import struct
import sys

PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (128, 128, 128),
    (192, 192, 192), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, GRAY, SILVER, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(16)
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
    row_bytes = (SIZE * 4 + 31) // 32 * 4
    pixels = bytearray()
    for y in reversed(range(SIZE)):
        row = bytearray()
        for x in range(0, SIZE, 2):
            row.append((px[y][x] << 4) | px[y][x + 1])
        row.extend(b"\0" * (row_bytes - len(row)))
        pixels.extend(row)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    offset = 14 + 40 + len(colours)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 4, 0, len(pixels), 0, 0, 16, 0)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    with open(path, "wb") as f:
        f.write(header + info + colours + pixels)


if __name__ == "__main__":
    write(sys.argv[1], draw())
