#!/usr/bin/env python3
"""Draws the About window's program icon: a framed landscape (sky, sun,
mountains, a meadow) in the standard 16 colours, and writes it as a 32 x 32
4-bit uncompressed bottom-up BMP of exactly 630 bytes.

Run: python3 resources/about/make_program_icon.py resources/about/program_icon.bmp
"""
import struct
import sys

# The standard 16-colour table, in its fixed order, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (128, 128, 128),
    (192, 192, 192), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, GRAY, SILVER, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(16)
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
    row_bytes = SIZE // 2  # 4 bits per pixel, already a multiple of 4
    pixels = bytearray()
    for y in reversed(range(SIZE)):  # bottom-up
        for x in range(0, SIZE, 2):
            pixels.append(px[y][x] << 4 | px[y][x + 1])
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 4, 0, len(pixels), 0, 0, 16, 0)
    offset = 14 + len(info) + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    data = header + info + table + bytes(pixels)
    assert len(pixels) == SIZE * row_bytes and len(data) == 630, len(data)
    return data


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "program_icon.bmp"
    with open(out, "wb") as f:
        f.write(encode(draw()))
