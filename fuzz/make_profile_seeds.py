#!/usr/bin/env python3
"""Writes the fuzz seeds that carry colour profiles (and, for JPEG, an Exif
orientation), so that the JPEG, codec and BMP targets start from pictures whose
profile is converted: an RGB matrix profile (colord's Adobe RGB), an RGB
profile of tables (colord's red-green swap), and a gray and a CMYK profile
written here, as small as the format allows.

usage: make_profile_seeds.py FUZZ_CORPUS_FOLDER (fuzz/corpus)
Needs Debian's python3-pil and colord-data."""
import io
import struct
import sys
from pathlib import Path

from PIL import Image

COLORD = Path('/usr/share/color/icc/colord')


def tag_table(tags):
    """A profile's tag table and data, offsets counted from the profile's start."""
    offset = 128 + 4 + 12 * len(tags)
    table, data = b'', b''
    for signature, payload in tags:
        payload += bytes(-len(payload) % 4)
        table += struct.pack('>4sII', signature, offset + len(data), len(payload))
        data += payload
    return struct.pack('>I', len(tags)) + table + data


def profile(device_class, space, pcs, tags):
    body = tag_table(tags)
    header = struct.pack('>I4sI4s4s4s12s4s4s4sII8sI12s4s16s28s', 128 + len(body), b'none', 0x02100000,
                         device_class, space, pcs, bytes(12), b'acsp', bytes(4), bytes(4), 0, 0, bytes(8), 0,
                         struct.pack('>iii', 0xF6D6, 0x10000, 0xD32D), bytes(4), bytes(16), bytes(28))
    return header + body


def desc(text):
    ascii_text = text.encode() + b'\0'
    return b'desc' + bytes(4) + struct.pack('>I', len(ascii_text)) + ascii_text + bytes(4 + 4 + 2 + 1 + 67)


def xyz(x, y, z):
    return b'XYZ ' + bytes(4) + struct.pack('>iii', round(x * 65536), round(y * 65536), round(z * 65536))


def gray_profile():
    gamma = b'curv' + bytes(4) + struct.pack('>IH', 1, round(1.8 * 256)) + bytes(2)
    return profile(b'mntr', b'GRAY', b'XYZ ', [(b'desc', desc('gray 1.8')), (b'wtpt', xyz(0.9642, 1, 0.8249)),
                                               (b'kTRC', gamma)])


def cmyk_profile():
    """Four inks to L*a*b* through a table of two points a side."""
    def lab(c, m, y, k):
        light = (1 - 0.9 * k) * (1 - 0.3 * (c + m + y) / 3)
        return [round(light * 65280), round((0x80 + 40 * (m - c)) * 256), round((0x80 + 40 * (y - c)) * 256)]
    grid = b''.join(struct.pack('>HHH', *lab(c, m, y, k)) for c in (0, 1) for m in (0, 1) for y in (0, 1)
                    for k in (0, 1))
    identity = struct.pack('>9i', 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000)
    lut = (b'mft2' + bytes(4) + struct.pack('>BBBB', 4, 3, 2, 0) + identity + struct.pack('>HH', 2, 2)
           + struct.pack('>HH', 0, 0xFFFF) * 4 + grid + struct.pack('>HH', 0, 0xFFFF) * 3)
    return profile(b'prtr', b'CMYK', b'Lab ', [(b'desc', desc('two-point CMYK')),
                                                (b'wtpt', xyz(0.9642, 1, 0.8249)), (b'A2B0', lut)])


def exif_orientation(value):
    tiff = b'MM\0*' + struct.pack('>IH', 8, 1) + struct.pack('>HHIHH', 0x0112, 3, 1, value, 0) + bytes(4)
    return b'Exif\0\0' + tiff


def gradient(mode, size=(12, 7)):
    image = Image.new('RGB', size)
    image.putdata([(x * 20, 255 - y * 30, (x * y * 7) % 256) for y in range(size[1]) for x in range(size[0])])
    return image.convert(mode)


def saved(image, kind, **options):
    out = io.BytesIO()
    image.save(out, kind, **options)
    return out.getvalue()


def bmp_v5(profile_bytes, bits=24, width=5, height=3):
    """A version 5 header whose embedded profile follows the pixels."""
    stride = (width * bits // 8 + 3) // 4 * 4
    table = b''.join(bytes([i * 16, 255 - i * 16, i * 4, 0]) for i in range(16)) if bits == 8 else b''
    pixels = bytes((i * 37) % (16 if bits == 8 else 256) for i in range(stride * height))
    start = 124 + len(table) + len(pixels)  # from the info header
    header = struct.pack('<IiiHHIIiiII', 124, width, height, 1, bits, 0, len(pixels), 0, 0,
                         16 if bits == 8 else 0, 0)
    header += bytes(16) + struct.pack('<I', 0x4D424544) + bytes(36 + 12) + struct.pack('<IIII', 4, start,
                                                                                       len(profile_bytes), 0)
    dib = header + table + pixels + profile_bytes
    return struct.pack('<HIHHI', 0x4D42, 14 + len(dib), 0, 0, 14 + 124 + len(table)) + dib


def main():
    corpus = Path(sys.argv[1])
    adobe = (COLORD / 'AdobeRGB1998.icc').read_bytes()
    swapped = (COLORD / 'SwappedRedAndGreen.icc').read_bytes()
    gray, cmyk = gray_profile(), cmyk_profile()
    jpeg = {
        'profile_adobe_rgb_orientation6.jpg': saved(gradient('RGB'), 'JPEG', icc_profile=adobe,
                                                    exif=exif_orientation(6)),
        'profile_gray.jpg': saved(gradient('L'), 'JPEG', icc_profile=gray),
        'profile_cmyk.jpg': saved(gradient('CMYK'), 'JPEG', icc_profile=cmyk),
    }
    codec = {
        'profile_adobe_rgb.png': saved(gradient('RGBA'), 'PNG', icc_profile=adobe),
        'profile_swapped.tif': saved(gradient('RGB'), 'TIFF', icc_profile=swapped),
        'profile_gray.tif': saved(gradient('L'), 'TIFF', icc_profile=gray),
        'profile_cmyk.tif': saved(gradient('CMYK'), 'TIFF', icc_profile=cmyk),
        'profile_adobe_rgb.webp': saved(gradient('RGB'), 'WEBP', lossless=True, icc_profile=adobe),
        'profile_cmyk.jpg': jpeg['profile_cmyk.jpg'],
    }
    bmp = {
        'seed_v5_profile24.bmp': bmp_v5(adobe),
        'seed_v5_profile8.bmp': bmp_v5(swapped, bits=8),
    }
    for folder, files in (('jpeg', jpeg), ('codec', codec), ('bmp', bmp)):
        for name, data in files.items():
            (corpus / folder / name).write_bytes(data)


if __name__ == '__main__':
    main()
