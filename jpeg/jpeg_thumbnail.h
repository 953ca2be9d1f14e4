#pragma once
// Decoding a JPEG stream for a thumbnail: the library's own scaled decoding at
// the smallest scale whose larger side still reaches the thumbnail's, with the
// stream read a block at a time, so that neither the whole file nor the
// full-size picture is ever held.
#include "platform/rtl/types.h"

class TBitmap;
class TStream;

// The scale's denominator (1, 2, 4 or 8) for a picture of width x height
// whose larger side must stay at least minLargerSide.
unsigned ThumbnailScaleDenominator(unsigned width, unsigned height, int minLargerSide);

// Decodes `stream` into `bitmap` at that scale as 32 bits (blue, green, red,
// 255) whatever the file's colours, converted from its colour profile to
// sRGB and turned upright as its Exif block says. Library errors are EJPEG; data
// that end early are completed as the library can.
void DecodeJpegThumbnail(TStream& stream, int minLargerSide, TBitmap& bitmap);
