#!/usr/bin/env python3
"""Writes the seed corpus of the BMP fuzz target: one small file per variant
that writers produce (depths, tables, masks, headers, RLE, top-down, gaps,
OS/2 forms, 2-bit pixels, embedded PNG and JPEG streams)."""
import struct
import sys
import zlib
from pathlib import Path

JPEG_FIXTURE = Path(__file__).resolve().parent.parent / 'tests' / 'fixtures' / 'jpeg' / 'one_row.jpg'


def info_header(size, w, h, bits, comp=0, clr_used=0, size_image=0, masks=()):
    head = struct.pack('<IiiHHIIiiII', size, w, h, 1, bits, comp, size_image, 0, 0, clr_used, 0)
    extra = b''.join(struct.pack('<I', m) for m in masks)
    if size > 40:
        head += (extra + bytes(size - 40))[: size - 40]
        extra = b''
    return head + extra


def bmp(dib, pixels, gap=b''):
    off = 14 + len(dib) + len(gap)
    return struct.pack('<HIHHI', 0x4D42, off + len(pixels), 0, 0, off) + dib + gap + pixels


def rows(w, h, bpp, fn):
    stride = (w * bpp + 31) // 32 * 4
    out = bytearray()
    for y in range(h):
        row = bytearray(fn(x, y) for x in range((w * bpp + 7) // 8))
        out += row + bytes(stride - len(row))
    return bytes(out)


def table(n, size=4):
    return b''.join(bytes([i * 7 % 256, i * 13 % 256, i * 29 % 256] + ([0] if size == 4 else [])) for i in range(n))


def png_chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))


def png_rgb(w, h, fn):
    raw = b''.join(b'\0' + bytes(fn(x, y) for x in range(w * 3)) for y in range(h))
    return (b'\x89PNG\r\n\x1a\n' + png_chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
            + png_chunk(b'IDAT', zlib.compress(raw)) + png_chunk(b'IEND', b''))


def seeds():
    pat = lambda x, y: (x * 37 + y * 11) % 256
    yield 'bits1', bmp(info_header(40, 9, 3, 1) + table(2), rows(9, 3, 1, pat))
    yield 'bits4', bmp(info_header(40, 5, 3, 4) + table(16), rows(5, 3, 4, pat))
    yield 'bits4_short_table', bmp(info_header(40, 5, 3, 4, clr_used=5) + table(5), rows(5, 3, 4, lambda x, y: 0x12))
    yield 'bits8', bmp(info_header(40, 3, 3, 8) + table(256), rows(3, 3, 8, pat))
    yield 'bits8_overlong_table', bmp(info_header(40, 3, 2, 8, clr_used=300) + table(300), rows(3, 2, 8, pat))
    yield 'bits16_555', bmp(info_header(40, 3, 2, 16), rows(3, 2, 16, pat))
    yield 'bits16_565', bmp(info_header(40, 3, 2, 16, 3, masks=(0xF800, 0x7E0, 0x1F)), rows(3, 2, 16, pat))
    yield 'bits16_v5', bmp(info_header(124, 3, 2, 16, 3, masks=(0xF800, 0x7E0, 0x1F)), rows(3, 2, 16, pat))
    yield 'bits24', bmp(info_header(40, 3, 3, 24), rows(3, 3, 24, pat))
    yield 'bits24_topdown', bmp(info_header(40, 3, -3, 24), rows(3, 3, 24, pat))
    yield 'bits24_gap', bmp(info_header(40, 2, 2, 24), rows(2, 2, 24, pat), gap=b'\xAA' * 6)
    yield 'bits24_hint', bmp(info_header(40, 2, 2, 24, clr_used=3) + table(3), rows(2, 2, 24, pat))
    yield 'bits32', bmp(info_header(40, 2, 2, 32), rows(2, 2, 32, pat))
    yield 'bits32_fields', bmp(info_header(40, 2, 2, 32, 3, masks=(0xFF0000, 0xFF00, 0xFF)), rows(2, 2, 32, pat))
    yield 'bits32_v4', bmp(info_header(108, 2, 2, 32, 3, masks=(0xFF0000, 0xFF00, 0xFF)), rows(2, 2, 32, pat))
    core = struct.pack('<IHHHH', 12, 4, 2, 1, 4) + table(16, 3)
    yield 'core4', bmp(core, rows(4, 2, 4, pat))
    core24 = struct.pack('<IHHHH', 12, 2, 2, 1, 24)
    yield 'core24', bmp(core24, rows(2, 2, 24, pat))
    rle8 = bytes([3, 5, 0, 0, 0, 2, 1, 0, 2, 7, 0, 3, 1, 2, 3, 0, 0, 1])
    yield 'rle8_delta', bmp(info_header(40, 6, 3, 8, 1, clr_used=8, size_image=len(rle8)) + table(8), rle8)
    rle4 = bytes([5, 0x12, 0, 0, 0, 4, 0x34, 0x56, 0, 1])
    yield 'rle4', bmp(info_header(40, 6, 2, 4, 2, size_image=len(rle4)) + table(16), rle4)
    yield 'truncated24', bmp(info_header(40, 4, 4, 24), rows(4, 4, 24, pat))[:-20]
    yield 'os2v2_16', bmp(info_header(16, 5, 3, 8)[:16] + table(256), rows(5, 3, 8, pat))
    yield 'os2v2_64', bmp(info_header(64, 5, 3, 4) + table(16), rows(5, 3, 4, pat))
    rle24 = bytes([3, 1, 2, 3, 0, 0, 0, 3, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 2, 1, 1, 1, 7, 7, 7, 0, 1])
    yield 'os2v2_rle24', bmp(info_header(64, 4, 3, 24, 4, size_image=len(rle24)), rle24)
    yield 'bits2', bmp(info_header(40, 7, 3, 2) + table(4), rows(7, 3, 2, pat))
    yield 'core2', bmp(struct.pack('<IHHHH', 12, 7, 3, 1, 2) + table(4, 3), rows(7, 3, 2, pat))
    yield 'core8_short_table', bmp(struct.pack('<IHHHH', 12, 3, 2, 1, 8) + table(5, 3), rows(3, 2, 8, lambda x, y: x))
    yield 'bits32_alpha_fields', bmp(info_header(40, 2, 2, 32, 6, masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000)),
                                     rows(2, 2, 32, pat))
    png = png_rgb(3, 2, lambda x, y: (x * 50 + y) % 256)
    yield 'png', bmp(info_header(40, 3, 2, 0, 5, size_image=len(png)), png)
    jpeg = JPEG_FIXTURE.read_bytes()
    yield 'jpeg', bmp(info_header(40, 1, 1, 0, 4, size_image=len(jpeg)), jpeg)


def main():
    corpus = Path(sys.argv[1])
    corpus.mkdir(parents=True, exist_ok=True)
    for name, data in seeds():
        (corpus / f'seed_{name}.bmp').write_bytes(data)


if __name__ == '__main__':
    main()
