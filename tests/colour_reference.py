#!/usr/bin/env python3
"""The reference conversion the colour tests hold the program's against:
Pillow's ImageCms (Little CMS underneath, as in the program, but reached
through another binding and another sRGB profile object) converts raw pixels
from an ICC profile to sRGB with the perceptual intent.

usage: colour_reference.py PROFILE MODE WIDTH HEIGHT IN OUT
MODE is RGB, L or CMYK (0 = no ink); IN holds the samples in that mode, top
row first; OUT receives red, green, blue bytes."""
import sys

from PIL import Image, ImageCms


def main():
    profile, mode, width, height, source, target = sys.argv[1:]
    with open(source, 'rb') as f:
        image = Image.frombytes(mode, (int(width), int(height)), f.read())
    converted = ImageCms.profileToProfile(image, profile, ImageCms.createProfile('sRGB'),
                                          renderingIntent=ImageCms.Intent.PERCEPTUAL, outputMode='RGB')
    with open(target, 'wb') as f:
        f.write(converted.tobytes())


if __name__ == '__main__':
    main()
