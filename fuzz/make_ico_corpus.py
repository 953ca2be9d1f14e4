#!/usr/bin/env python3
"""Writes the seed corpus of the icon fuzz target: small icon files of every
depth, several sizes in one directory, a resampled entry, the stock icon, a
PNG entry, a truncated one, headers without rows, a short colour table and a
requested size."""
import struct
import sys
from pathlib import Path


def stride(w, bpp):
    return (w * bpp + 31) // 32 * 4


def image(w, h, bpp, fn=lambda x, y: (x * 7 + y * 3) & 0xFF):
    head = struct.pack('<IiiHHIIiiII', 40, w, h * 2, 1, bpp, 0, 0, 0, 0, 0, 0)
    table = b''
    if bpp <= 8:
        n = 1 << bpp
        table = b''.join(struct.pack('<BBBB', i * 255 // (n - 1), 0, 255 - i * 255 // (n - 1), 0) for i in range(n))
    color = b''.join(bytes(fn(x, y) for x in range(stride(w, bpp))) for y in range(h))
    mask = b''.join(bytes((0x81 if y == 0 else 0) for _ in range(stride(w, 1))) for y in range(h))
    return head + table + color + mask


def ico(entries, kind=1):
    """entries: (directory width, directory height, colors, data)."""
    out = struct.pack('<HHH', 0, kind, len(entries))
    offset = 6 + 16 * len(entries)
    for w, h, colors, data in entries:
        out += struct.pack('<BBHHHii', w & 0xFF, h & 0xFF, colors, 1, 0, len(data), offset)
        offset += len(data)
    return out + b''.join(e[3] for e in entries)


def seeds():
    for bpp in (1, 4, 8, 24, 32):
        yield f'bits{bpp}', ico([(4, 4, (1 << bpp) if bpp <= 8 else 0, image(4, 4, bpp))])
    yield 'sizes', ico([(2, 2, 0, image(2, 2, 32)), (8, 8, 16, image(8, 8, 4)), (4, 4, 0, image(4, 4, 24))])
    yield 'resampled', ico([(6, 3, 0, image(3, 6, 24))])
    yield 'alpha', ico([(3, 3, 0, image(3, 3, 32, lambda x, y: 0x80 if x % 4 == 3 else 0x40))])
    yield 'stock', bytes(6)
    png = b'\x89PNG\r\n\x1a\n' + bytes(32)
    yield 'png', ico([(0, 0, 0, png), (2, 2, 0, image(2, 2, 8))])
    yield 'truncated', ico([(4, 4, 0, image(4, 4, 24))])[:-5]
    # Headers the platform refuses whose colour table is still read: no rows,
    # no width, each cut inside its table.
    for bpp, w, h in ((1, 4, 1), (4, 4, 0), (8, 0, 8)):
        data = struct.pack('<IiiHHIIiiII', 40, w, h, 1, bpp, 0, 0, 0, 0, 0, 0) + bytes(4 * (1 << bpp) - 2)
        yield f'norows{bpp}', ico([(4, 4, 0, data)])
    # A table shorter than the depth's, as the header declares it.
    short = image(4, 4, 8)
    short = short[:32] + struct.pack('<I', 3) + short[36:40] + short[40:40 + 12] + short[40 + 1024:]
    yield 'short_table', ico([(4, 4, 0, short)])
    # The last byte asks the target for a requested size.
    yield 'requested', ico([(2, 2, 0, image(2, 2, 24)), (8, 8, 0, image(8, 8, 32))]) + b'\x89'


def main():
    corpus = Path(sys.argv[1])
    corpus.mkdir(parents=True, exist_ok=True)
    for name, data in seeds():
        (corpus / f'seed_{name}.ico').write_bytes(data)


if __name__ == '__main__':
    main()
