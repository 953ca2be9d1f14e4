#!/usr/bin/env python3
"""Writes the seed corpus of the decoder protocol fuzz target: what a decoder
sends the viewer through one picture's life (loaded, made transparent, drawn
with progress, copied, drawn again), a reported error, an icon's kind and
answers to requests nobody made. Each message is a 16-bit length and the
message: kind, sequence number, payload, little-endian."""
import struct
import sys
from pathlib import Path

LOADED, FACTS, DRAWN, FAILED, PROGRESS = 64, 65, 66, 67, 68


def text(s):
    b = s.encode()
    return struct.pack('<I', len(b)) + b


def facts(kind, w, h, flags):
    return struct.pack('<I', len(kind)) + b''.join(text(k) for k in kind) + struct.pack('<iiI', w, h, flags)


def message(kind, seq, payload=b''):
    m = struct.pack('<II', kind, seq) + payload
    return struct.pack('<H', len(m)) + m


def progress(seq, stage, pct, redraw):
    return message(PROGRESS, seq, struct.pack('<IIIiiii', stage, pct, redraw, 0, 0, 10, 8) + text(''))


def main(folder):
    out = Path(folder)
    out.mkdir(parents=True, exist_ok=True)
    bitmap = ['TBitmap', 'TGraphic']
    seeds = {
        'whole_life': message(LOADED, 1, struct.pack('<I', 1) + facts(bitmap, 10, 8, 0)) +
        message(FACTS, 2, facts(bitmap, 10, 8, 2)) + progress(3, 0, 0, 0) + progress(3, 1, 50, 1) +
        progress(3, 2, 100, 0) + message(DRAWN, 3) +
        message(LOADED, 4, struct.pack('<I', 2) + facts(bitmap, 10, 8, 2)) + message(DRAWN, 5),
        'reported_error': message(FAILED, 1, text('EInvalidGraphic') + text('Bitmap image is not valid') +
                                  struct.pack('<I', 0)),
        'os_error_on_draw': message(LOADED, 1, struct.pack('<I', 7) + facts(['TIcon', 'TGraphic'], 32, 32, 2)) +
        message(FAILED, 2, text('EOSError') + text('The operation completed successfully') + struct.pack('<I', 5)),
        'empty_metafile': message(LOADED, 1, struct.pack('<I', 1) + facts(['TMetafile', 'TGraphic'], 0, 0, 1)),
        'unasked_answer': message(DRAWN, 9),
        'deep_kind': message(LOADED, 1, struct.pack('<I', 3) +
                             facts(['TJPEGImage', 'TMiddle', 'TGraphic'], 6000, 4000, 4)) + message(FACTS, 2, facts(
                                 ['TJPEGImage', 'TMiddle', 'TGraphic'], 6000, 4000, 6)) + message(DRAWN, 3),
    }
    for name, data in seeds.items():
        (out / f'seed_{name}.bin').write_bytes(data)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent / 'corpus' / 'decoder_protocol')
