"""The standard 16-colour table and a writer of 4-bit uncompressed bottom-up
BMP files over it, shared by the scripts that draw the program's small
pictures (resources/about, resources/dialogs)."""
import struct

# The standard 16-colour table, in its fixed order, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (128, 128, 128),
    (192, 192, 192), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, GRAY, SILVER, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(16)


def encode_bmp4(px):
    """A square or rectangular grid of palette indices (rows top first) as
    the bytes of a 4-bit BMP file with a 40-byte header and 16 colours."""
    height, width = len(px), len(px[0])
    row_bytes = (width * 4 + 31) // 32 * 4
    pixels = bytearray()
    for y in reversed(range(height)):  # bottom-up
        row = bytearray()
        for x in range(0, width, 2):
            right = px[y][x + 1] if x + 1 < width else 0
            row.append(px[y][x] << 4 | right)
        row.extend(b"\0" * (row_bytes - len(row)))
        pixels.extend(row)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(pixels), 0, 0, 16, 0)
    offset = 14 + len(info) + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return header + info + table + bytes(pixels)
