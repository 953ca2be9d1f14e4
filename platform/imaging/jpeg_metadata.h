#pragma once
// What a JPEG file says about its pixels beside the pixels themselves: the
// orientation in its Exif block (APP1) and the colour profile spread over its
// ICC_PROFILE blocks (APP2). The library keeps these markers only when asked
// before the header is read, and only until the decompression finishes or
// is aborted: read them right after the header.
#include <cstdint>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <vector>

#include <jpeglib.h>

#include "platform/imaging/orientation.h"

namespace imaging {

// Asks the library to keep the APP1 and APP2 markers; call it between
// creating the decompressor and reading the header. It cannot fail.
void KeepPictureMetadata(j_decompress_ptr cinfo);

// The orientation of the first Exif block kept; TopLeft without one.
Orientation JpegOrientation(const jpeg_decompress_struct& cinfo);

// The profile's bytes, its chunks put together in their numbered order;
// empty when there is none, or when a chunk is missing, repeated or
// numbered against the others.
std::vector<std::uint8_t> JpegColourProfile(const jpeg_decompress_struct& cinfo);

} // namespace imaging
