#pragma once
// A BMP file may carry a whole JPEG stream as its pixels (compression 4 after
// a Windows header). The JPEG decoder lives in the unit above this one, so
// that unit hands it in at start-up; until it does, such files are refused
// like any compression the raster layer does not take.
#include "platform/gdi/gdi.h"
#include "platform/rtl/streams.h"

// Decodes the JPEG stream from the stream's position to its end into a new
// DIB section of 24 or 32 bits that the caller owns; raises on bad data.
using TEmbeddedJPEGDecoder = HBITMAP (*)(TStream& jpegStream);

// nullptr takes the decoder away again (at the unit's shutdown).
void SetEmbeddedJPEGDecoder(TEmbeddedJPEGDecoder decoder);
