#!/usr/bin/env python3
"""Writes small enhanced metafiles, each leaning on one family of records
(paths and transforms, text, bitmaps and blits, regions and clipping,
palettes): the hand-made part of the seed corpus of the enhanced-metafile
fuzz target."""
import struct
import sys
from pathlib import Path


class Emf:
    def __init__(self, frame=(0, 0, 5292, 2648), handles=16):  # 200 x 100 display pixels
        self.frame = frame
        self.handles = handles
        self.body = b''
        self.count = 0

    def rec(self, kind, data=b''):
        data += bytes(-len(data) % 4)
        self.body += struct.pack('<II', kind, 8 + len(data)) + data
        self.count += 1
        return self

    def ints(self, kind, *values):
        return self.rec(kind, struct.pack('<%di' % len(values), *values))

    def bytes(self, palette=()):
        end = struct.pack('<II', len(palette), 16 if palette else 0)
        end += b''.join(struct.pack('<BBBB', *e) for e in palette)
        end += struct.pack('<I', 8 + len(end) + 4)
        self.rec(14, end)
        header = struct.pack('<II4i4iIIIIHHIII2i2iIII2i', 1, 108, 0, 0, 199, 99, *self.frame,
                             0x464D4520, 0x10000, 0, self.count + 1, self.handles, 0, 0, 0, len(palette),
                             1920, 1080, 508, 286, 0, 0, 0, 508000, 286000)
        return header[:48] + struct.pack('<I', 108 + len(self.body)) + header[52:] + self.body


def dib(width, height, bits, pixel):
    """A bottom-up DIB with its info header; pixel(x, y) gives the stored
    value of a 24- or 32-bit pixel (y = 0 at the top)."""
    stride = (width * bits // 8 + 3) & ~3
    rows = b''
    for y in range(height - 1, -1, -1):
        row = b''.join(struct.pack('<I', pixel(x, y))[:bits // 8] for x in range(width))
        rows += row + bytes(stride - len(row))
    return struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, 0, len(rows), 0, 0, 0, 0), rows


def blit_tail(info, rows, fixed):
    """offBmi, cbBmi, offBits, cbBits for a record of `fixed` bytes (header
    included) followed by the info header and the bits."""
    return struct.pack('<IIII', fixed, len(info), fixed + len(info), len(rows))


def region(*rects):
    data = b''.join(struct.pack('<4i', *r) for r in rects)
    left = min(r[0] for r in rects)
    top = min(r[1] for r in rects)
    right = max(r[2] for r in rects)
    bottom = max(r[3] for r in rects)
    return struct.pack('<IIII4i', 32, 1, len(rects), len(data), left, top, right, bottom) + data


def pen_and_brush(e):
    e.rec(95, struct.pack('<IIIIIIIIIII', 1, 0, 0, 0, 0, 0x00012200, 6, 0, 0x00AA3311, 0, 0))  # geometric, round
    e.ints(37, 1)
    e.ints(39, 2, 0, 0x0033CC66, 0).ints(37, 2)
    return e


def shapes_and_paths():
    e = Emf()
    e.ints(17, 8).ints(10, 0, 0).ints(9, 400, 200).ints(11, 200, 100)
    pen_and_brush(e)
    e.ints(58, 10)  # miter limit
    e.ints(57, 2)  # clockwise arcs
    e.ints(42, 10, 10, 120, 90).ints(44, 130, 10, 250, 90, 30, 20)
    e.ints(45, 260, 10, 390, 90, 390, 50, 260, 50).ints(46, 10, 100, 120, 190, 120, 145, 10, 145)
    e.ints(47, 130, 100, 250, 190, 250, 100, 130, 190)
    e.rec(41, struct.pack('<iiIff', 320, 150, 40, 30.0, 200.0))  # angle arc
    e.ints(33)  # save
    e.rec(35, struct.pack('<6f', 0.9, 0.2, -0.2, 0.9, 40.0, 5.0))
    e.ints(59)  # begin path
    e.ints(27, 20, 20).ints(54, 100, 30)
    e.rec(88, struct.pack('<4iI6h', 0, 0, 0, 0, 3, 140, 60, 60, 140, 20, 100))
    e.ints(61)
    e.rec(92, struct.pack('<4iI6h3B', 0, 0, 0, 0, 3, 150, 150, 190, 150, 170, 190, 6, 2, 3))
    e.ints(60)
    e.ints(19, 2).ints(63, 0, 0, 400, 200)
    e.rec(36, struct.pack('<6fI', 1, 0, 0, 1, 0, 0, 1))
    e.ints(59).ints(43, 200, 20, 380, 180).ints(60).ints(67, 1)  # clip to a path
    e.rec(86, struct.pack('<4iI8h', 0, 0, 0, 0, 4, 200, 20, 380, 40, 300, 190, 210, 170))
    e.rec(91, struct.pack('<4iIIII10h', 0, 0, 0, 0, 2, 5, 3, 2, 210, 30, 260, 30, 230, 80, 300, 60, 350, 120))
    e.ints(34, -1)  # restore
    e.ints(20, 7).ints(43, 30, 30, 370, 170).ints(20, 13)  # R2_XORPEN
    e.ints(40, 1).ints(40, 2)
    return e.bytes()


def logfont(height, weight, italic, face, escapement=0):
    name = face.encode('utf-16-le')
    return struct.pack('<iiiiiBBBBBBBB', height, 0, escapement, escapement, weight, italic, 1, 0, 0, 0, 0, 0, 0) \
        + name + bytes(64 - len(name))


def text_out_w(x, y, text, options=0, rect=(0, 0, -1, -1), dx=None):
    chars = text.encode('utf-16-le')
    string = chars + bytes(-len(chars) % 4)
    off = 76
    data = struct.pack('<4iiff', 0, 0, 0, 0, 1, 0, 0) + struct.pack('<iiIII4iI', x, y, len(text), off, options,
                                                                    *rect, off + len(string) if dx else 0)
    data += string
    if dx:
        data += struct.pack('<%di' % len(dx), *dx)
    return data


def text():
    e = Emf()
    e.ints(17, 1)
    e.rec(82, struct.pack('<I', 1) + logfont(-24, 700, 0, 'Arial')).ints(37, 1)
    e.ints(24, 0x00202080).ints(25, 0x00E0E0FF).ints(22, 24)  # baseline
    e.rec(84, text_out_w(10, 40, 'Hello', 2, (5, 10, 120, 50), [14, 12, 8, 8, 12]))
    e.rec(84, text_out_w(0, 0, '', 2, (130, 10, 180, 50)))  # an opaque fill
    e.rec(82, struct.pack('<I', 2) + logfont(-18, 400, 1, 'Times New Roman', 450)).ints(37, 2)
    e.ints(18, 1).ints(22, 6)
    e.rec(83, text_out_w(60, 90, 'tilt')[:76 - 20] + b'')  # cut short: refused at playback
    e.rec(108, struct.pack('<iiIIiff', 20, 120, 5, 0x200 | 0x100, 1, 0, 0) + b'small\0\0\0')
    e.rec(108, struct.pack('<iiIIiff4i', 20, 150, 3, 0x4, 1, 0, 0, 0, 140, 60, 160) + 'abc'.encode('utf-16-le')
          + b'\0\0')
    e.rec(84, text_out_w(100, 160, 'glyphs', 0x10))
    return e.bytes()


def faces():
    """Text in each face metafiles commonly name (and one nobody has), each
    mapped to a different installed font file: drawing it opens them all."""
    e = Emf(frame=(0, 0, 7938, 5292))  # 300 x 200 display pixels
    e.ints(17, 1).ints(22, 24).ints(24, 0x00102040)
    rows = [('Arial', 400, 0), ('Arial', 700, 1), ('Times New Roman', 400, 0), ('Times New Roman', 700, 1),
            ('Courier New', 400, 0), ('Calibri', 400, 0), ('Cambria', 700, 0), ('DejaVu Sans', 400, 1),
            ('Wingdings', 400, 0), ('Nonesuch Grotesque', 400, 0)]
    for slot, (face, weight, italic) in enumerate(rows, 1):
        e.rec(82, struct.pack('<I', slot) + logfont(-17, weight, italic, face)).ints(37, slot)
        e.rec(84, text_out_w(8, 18 * slot, face + ' Quick 0123'))
    return e.bytes()


def bitmaps():
    e = Emf()
    e.ints(17, 1).ints(21, 3)
    info, rows = dib(4, 3, 24, lambda x, y: (0xFF0000 >> (8 * ((x + y) % 3))))
    fixed = 80
    e.rec(81, struct.pack('<4iiiiiii', 0, 0, 0, 0, 10, 10, 0, 0, 4, 3) + blit_tail(info, rows, fixed)
          + struct.pack('<IIii', 0, 0x00CC0020, 40, 30) + info + rows)
    info, rows = dib(3, 3, 32, lambda x, y: ((x * 80) << 24) | 0x00204080 if x else 0x80808080)
    e.rec(114, struct.pack('<4i4iBBBBii6fII', 0, 0, 0, 0, 60, 10, 30, 30, 0, 0, 200, 1, 0, 0, 1, 0, 0, 1, 0, 0,
                           0, 0) + blit_tail(info, rows, 108) + struct.pack('<ii', 3, 3) + info + rows)
    e.rec(76, struct.pack('<4i4iIii6fIIIIII', 0, 0, 0, 0, 100, 10, 30, 20, 0x00F00021, 0, 0, 1, 0, 0, 1, 0, 0,
                          0, 0, 0, 0, 0, 0))  # pattern blit
    info, rows = dib(4, 4, 24, lambda x, y: 0x00FF00 if (x + y) % 2 else 0xFFFFFF)
    e.rec(77, struct.pack('<4i4iIii6fII', 0, 0, 0, 0, 140, 10, 40, 40, 0x00CC0020, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0)
          + blit_tail(info, rows, 108) + struct.pack('<ii', 4, 4) + info + rows)
    e.rec(116, struct.pack('<4i4iIii6fII', 0, 0, 0, 0, 10, 60, 40, 40, 0xFFFFFF, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0)
          + blit_tail(info, rows, 108) + struct.pack('<ii', 4, 4) + info + rows)
    e.rec(80, struct.pack('<4iiiiiii', 0, 0, 0, 0, 60, 60, 0, 0, 4, 4) + blit_tail(info, rows[:24], 76)
          + struct.pack('<III', 0, 1, 2) + info + rows[12:36])  # a band of two rows
    mask_info = struct.pack('<IiiHHIIiiII', 40, 4, 4, 1, 1, 0, 16, 0, 0, 2, 0) + struct.pack('<II', 0, 0xFFFFFF)
    mask_rows = bytes([0x90, 0, 0, 0, 0x60, 0, 0, 0, 0x60, 0, 0, 0, 0x90, 0, 0, 0])
    src_at, mask_at = 128, 128 + len(info) + len(rows)
    e.rec(78, struct.pack('<4i4iIii6fII', 0, 0, 0, 0, 150, 60, 4, 4, 0xAACC0020, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0)
          + struct.pack('<IIII', src_at, len(info), src_at + len(info), len(rows))
          + struct.pack('<iiIIIII', 0, 0, 0, mask_at, len(mask_info), mask_at + len(mask_info), len(mask_rows))
          + info + rows + mask_info + mask_rows)  # mask blit
    src_at, mask_at = 140, 140 + len(info) + len(rows)
    e.rec(79, struct.pack('<4i6i4i6fII', 0, 0, 0, 0, 180, 60, 196, 70, 170, 76, 0, 0, 4, 4, 1, 0, 0, 1, 0, 0, 0, 0)
          + struct.pack('<IIII', src_at, len(info), src_at + len(info), len(rows))
          + struct.pack('<iiIIIII', 0, 0, 0, mask_at, len(mask_info), mask_at + len(mask_info), len(mask_rows))
          + info + rows + mask_info + mask_rows)  # parallelogram blit
    e.rec(94, struct.pack('<IIIIII', 3, 0, 32, len(info), 32 + len(info), len(rows)) + info + rows)
    e.ints(37, 3).ints(43, 110, 60, 160, 100)
    e.rec(118, struct.pack('<4iIII', 0, 0, 0, 0, 3, 1, 2)
          + struct.pack('<iiHHHH', 10, 110, 0xFF00, 0, 0, 0) + struct.pack('<iiHHHH', 60, 110, 0, 0xFF00, 0, 0)
          + struct.pack('<iiHHHH', 35, 150, 0, 0, 0xFF00, 0) + struct.pack('<III', 0, 1, 2))
    e.rec(118, struct.pack('<4iIII', 0, 0, 0, 0, 2, 1, 0)
          + struct.pack('<iiHHHH', 70, 110, 0xFF00, 0xFF00, 0, 0)
          + struct.pack('<iiHHHH', 120, 150, 0, 0, 0xFF00, 0) + struct.pack('<II', 0, 1))
    e.ints(15, 190, 90, 0x0000FF)
    return e.bytes()


def regions_and_palette():
    e = Emf()
    e.rec(49, struct.pack('<IHH', 1, 0x300, 3) + struct.pack('<12B', 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0))
    e.ints(48, 1).ints(52)
    e.ints(39, 2, 0, 0x000080FF, 0).ints(39, 3, 2, 0x00804000, 5)  # solid and hatched
    rgn = region((10, 10, 60, 40), (30, 40, 90, 80))
    e.rec(71, struct.pack('<4iII', 0, 0, 0, 0, len(rgn), 2) + rgn)
    e.rec(72, struct.pack('<4iIIii', 0, 0, 0, 0, len(rgn), 3, 3, 2) + rgn)
    e.rec(73, struct.pack('<4iI', 0, 0, 0, 0, len(rgn)) + rgn)
    e.ints(37, 3).rec(74, struct.pack('<4iI', 0, 0, 0, 0, len(rgn)) + rgn)
    clip = region((100, 0, 180, 60))
    e.rec(75, struct.pack('<II', len(clip), 5) + clip)
    e.ints(26, 5, 5).ints(30, 90, 0, 170, 90).ints(29, 120, 20, 140, 40).ints(28)
    e.ints(37, 2).ints(43, 0, 0, 200, 100)
    e.rec(75, struct.pack('<II', 0, 5))  # back to no clipping
    e.ints(13, 3, 1).ints(37, 3).ints(42, 20, 50, 100, 95)
    return e.bytes(palette=[(255, 0, 0, 0), (0, 128, 0, 0)])


def seeds():
    yield 'shapes_paths.emf', shapes_and_paths()
    yield 'text.emf', text()
    yield 'faces.emf', faces()
    yield 'bitmaps.emf', bitmaps()
    yield 'regions_palette.emf', regions_and_palette()


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name, data in seeds():
        (out / ('seed_' + name)).write_bytes(data)


if __name__ == '__main__':
    main()
