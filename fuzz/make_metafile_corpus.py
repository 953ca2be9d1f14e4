#!/usr/bin/env python3
"""Writes placeable Windows metafiles and small enhanced metafiles: the seed
corpus of the metafile fuzz target, and (with --samples) the realistic
drawings kept as test fixtures: a bar chart with text and a clip-art picture
of polygons with an embedded DIB."""
import math
import struct
import sys
from pathlib import Path

from make_emf_corpus import dib  # a bottom-up DIB and its rows


class Wmf:
    """Windows-format records, parameters given in reading order where the
    format reverses them."""

    def __init__(self):
        self.records = b''
        self.max_words = 3
        self.objects = 0

    def record(self, function, params=b''):
        if len(params) % 2:
            params += b'\0'
        words = 3 + len(params) // 2
        self.max_words = max(self.max_words, words)
        self.records += struct.pack('<IH', words, function) + params
        return self

    def words(self, function, *values):
        return self.record(function, struct.pack('<%dh' % len(values), *values))

    def window(self, x, y, cx, cy):
        return self.words(0x020B, y, x).words(0x020C, cy, cx)

    def map_mode(self, mode):
        return self.words(0x0103, mode)

    def pen(self, style, width, color):
        self.objects += 1
        return self.record(0x02FA, struct.pack('<hhhI', style, width, 0, color))

    def brush(self, style, color, hatch=0):
        self.objects += 1
        return self.record(0x02FC, struct.pack('<HIh', style, color, hatch))

    def font(self, height, weight, face, italic=0, escapement=0):
        self.objects += 1
        return self.record(0x02FB, struct.pack('<hhhhhBBBBBBBB', height, 0, escapement, escapement, weight,
                                               italic, 0, 0, 0, 0, 0, 0, 0) + face.encode('latin-1') + b'\0')

    def select(self, slot):
        return self.words(0x012D, slot)

    def delete(self, slot):
        return self.words(0x01F0, slot)

    def rectangle(self, l, t, r, b):
        return self.words(0x041B, b, r, t, l)

    def ellipse(self, l, t, r, b):
        return self.words(0x0418, b, r, t, l)

    def round_rect(self, l, t, r, b, w, h):
        return self.words(0x061C, h, w, b, r, t, l)

    def pie(self, l, t, r, b, x1, y1, x2, y2):
        return self.words(0x081A, y2, x2, y1, x1, b, r, t, l)

    def move_to(self, x, y):
        return self.words(0x0214, y, x)

    def line_to(self, x, y):
        return self.words(0x0213, y, x)

    def poly(self, points, function=0x0324):
        flat = [c for p in points for c in p]
        return self.words(function, len(points), *flat)

    def poly_polygon(self, polygons):
        flat = [c for poly in polygons for p in poly for c in p]
        return self.words(0x0538, len(polygons), *[len(p) for p in polygons], *flat)

    def text_color(self, color):
        return self.record(0x0209, struct.pack('<I', color))

    def bk_mode(self, mode):
        return self.words(0x0102, mode)

    def text_align(self, align):
        return self.words(0x012E, align)

    def text_out(self, x, y, text):
        data = text.encode('cp1252')
        return self.record(0x0521, struct.pack('<h', len(data)) + data + (b'\0' if len(data) % 2 else b'')
                           + struct.pack('<hh', y, x))

    def ext_text_out(self, x, y, text, options=0, rect=None):
        data = text.encode('cp1252')
        params = struct.pack('<hhhH', y, x, len(data), options)
        if rect:
            params += struct.pack('<hhhh', *rect)
        params += data + (b'\0' if len(data) % 2 else b'')
        return self.record(0x0A32, params)

    def stretch_dib(self, x, y, w, h, dib, src_w, src_h, rop=0x00CC0020):
        return self.record(0x0F43, struct.pack('<IHhhhhhhhh', rop, 0, src_h, src_w, 0, 0, h, w, y, x) + dib)

    def save(self):
        return self.record(0x001E)

    def restore(self):
        return self.words(0x0127, -1)

    def intersect_clip(self, l, t, r, b):
        return self.words(0x0416, b, r, t, l)

    def bytes(self):
        eof = struct.pack('<IH', 3, 0)
        size = (18 + len(self.records) + len(eof)) // 2
        header = struct.pack('<HHHIHIH', 1, 9, 0x300, size, max(self.objects, 1), self.max_words, 0)
        return header + self.records + eof

    def placeable(self, box, inch):
        head = struct.pack('<IHhhhhHI', 0x9AC6CDD7, 0, *box, inch, 0)
        checksum = 0
        for (word,) in struct.iter_unpack('<H', head):
            checksum ^= word
        return head + struct.pack('<H', checksum) + self.bytes()


def rgb(r, g, b):
    return r | (g << 8) | (b << 16)


def bar_chart():
    """A bar chart in twips (1440 per inch), 6 x 4 inches, with a title,
    axis labels and a legend."""
    w = Wmf()
    w.map_mode(8).window(0, 0, 8640, 5760)
    w.pen(0, 0, rgb(0, 0, 0)).select(0)                 # slot 0: thin black
    w.brush(0, rgb(255, 255, 255)).select(1)            # slot 1: white
    w.rectangle(0, 0, 8640, 5760)
    w.font(-360, 700, 'Arial').select(2)                # slot 2: title font
    w.text_color(rgb(0, 0, 64)).bk_mode(1).text_align(6)  # TA_CENTER | TA_TOP
    w.text_out(4320, 180, 'Vendas por trimestre')
    w.font(-200, 400, 'Arial').select(3)                # slot 3: labels
    # axes
    w.move_to(1000, 800).line_to(1000, 4800).line_to(8000, 4800)
    values = [(2400, rgb(192, 32, 32)), (3200, rgb(32, 128, 32)), (1800, rgb(32, 64, 192)), (3800, rgb(224, 160, 0))]
    for i, (value, color) in enumerate(values):
        w.brush(0, color).select(4)                     # slot 4, reused
        x = 1500 + i * 1600
        w.rectangle(x, 4800 - value, x + 1000, 4801)
        w.select(1).delete(4)
        w.text_color(rgb(0, 0, 0))
        w.text_out(x + 500, 4900, 'T%d' % (i + 1))
        w.text_out(x + 500, 4800 - value - 260, '%d' % (value // 10))
    # gridlines, dashed
    w.pen(2, 0, rgb(128, 128, 128)).select(4)
    for y in range(1800, 4800, 1000):
        w.move_to(1000, y).line_to(8000, y)
    w.select(0).delete(4)
    # a trend line over the bars, thick
    w.pen(0, 40, rgb(128, 0, 128)).select(4)
    w.poly([(2000, 2400), (3600, 1600), (5200, 3000), (6800, 1000)], function=0x0325)
    w.select(0).delete(4)
    w.text_align(0)
    w.ext_text_out(1100, 5300, 'Fonte: relat\u00f3rio anual', 2, (1050, 5280, 4200, 5560))
    return w.placeable((0, 0, 8640, 5760), 1440)


def clip_art():
    """A sun over hills with a house whose window is a small DIB, in a
    window that runs upwards (negative y extent), 1000 units per inch."""
    w = Wmf()
    w.map_mode(8).window(0, 3000, 4000, -3000)
    w.pen(5, 0, 0).select(0)                            # slot 0: null pen
    w.brush(0, rgb(170, 210, 250)).select(1)            # sky
    w.rectangle(0, 3000, 4001, -1)
    w.brush(0, rgb(255, 210, 0)).select(2)              # sun
    w.ellipse(2900, 2850, 3600, 2150)
    rays = [(3250 + int(550 * math.cos(a)), 2500 + int(550 * math.sin(a))) for a in
            [k * math.pi / 6 for k in range(12)]]
    w.pen(0, 30, rgb(255, 180, 0)).select(3)
    for x, y in rays:
        w.move_to(3250 + (x - 3250) * 7 // 11, 2500 + (y - 2500) * 7 // 11).line_to(x, y)
    w.select(0).delete(3)
    w.brush(0, rgb(60, 150, 60)).select(3)              # hills
    hill = [(0, 0)] + [(x, 900 + int(500 * math.sin(x / 700.0))) for x in range(0, 4001, 250)] + [(4000, 0)]
    w.poly(hill)
    w.brush(0, rgb(200, 80, 60)).select(4)              # house: walls and roof as one polypolygon
    w.pen(0, 20, rgb(80, 30, 20)).select(5)
    w.poly_polygon([[(700, 500), (1900, 500), (1900, 1500), (700, 1500)],
                    [(600, 1500), (1300, 2200), (2000, 1500)]])
    w.brush(2, rgb(120, 60, 30), 4).select(6)           # hatched door (HS_CROSS)
    w.rectangle(1100, 1100, 1400, 500)
    window = b''.join(dib(8, 8, 24, lambda x, y: rgb(250, 240, 150) if (x == 3 or y == 3) else rgb(90, 140, 200)))
    w.stretch_dib(1500, 1350, 300, -300, window, 8, 8)
    w.save().intersect_clip(0, 3000, 4000, 2000)
    w.brush(0, rgb(255, 255, 255)).select(7)            # a cloud, clipped to the upper third
    w.pie(300, 2700, 1300, 2000, 1300, 2350, 300, 2350)
    w.restore()
    w.font(-220, 400, 'Times New Roman', italic=1).select(8)
    w.text_color(rgb(20, 20, 80)).bk_mode(1)
    w.text_out(150, 2900, 'Casa no campo')
    return w.placeable((0, 0, 4000, 3000), 1000)


def small_emf():
    header = struct.pack('<II4i4iIIIIHHIII2i2iIII2i', 1, 108, 0, 0, 99, 99, 0, 0, 2000, 1000,
                         0x464D4520, 0x10000, 0, 0, 1, 0, 0, 0, 0, 1920, 1080, 508, 286, 0, 0, 0,
                         508000, 286000)
    records = struct.pack('<II4i', 43, 24, 10, 10, 50, 40)
    records += struct.pack('<IIIII', 14, 20, 0, 16, 20)
    data = header + records
    return data[:48] + struct.pack('<II', len(data), 3) + data[56:]


def seeds():
    yield 'chart.wmf', bar_chart()
    yield 'clipart.wmf', clip_art()
    yield 'shapes.wmf', Wmf().window(0, 0, 100, 100).pen(0, 1, 0).select(0).brush(2, rgb(0, 0, 255), 1) \
        .select(1).rectangle(10, 10, 90, 90).round_rect(5, 5, 50, 50, 10, 10).ellipse(20, 20, 80, 60) \
        .delete(0).placeable((0, 0, 100, 100), 96)
    yield 'text.wmf', Wmf().font(-12, 400, 'Courier New').select(0).ext_text_out(1, 1, 'abc', 4, (0, 0, 30, 10)) \
        .placeable((0, 0, 40, 20), 0)
    yield 'small.emf', small_emf()


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    samples = '--samples' in sys.argv
    for name, data in seeds():
        if samples and name not in ('chart.wmf', 'clipart.wmf'):
            continue
        (out / (name if samples else 'seed_' + name)).write_bytes(data)


if __name__ == '__main__':
    main()
