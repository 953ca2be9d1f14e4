#pragma once
// Pictures stored turned or mirrored, as cameras write them, with a tag that
// says how to show them: the orientation values of TIFF and Exif, the Exif
// block of a JPEG file that carries one, and the turn that brings the stored
// pixels upright.
#include <cstddef>
#include <cstdint>
#include <span>

namespace imaging {

// Where the stored picture's first row and first column are shown: the tag's
// values 1 to 8.
enum class Orientation : std::uint16_t {
    TopLeft = 1, // as stored
    TopRight,    // mirrored left to right
    BottomRight, // turned half round
    BottomLeft,  // mirrored top to bottom
    LeftTop,     // mirrored along the falling diagonal
    RightTop,    // stored turned a quarter anticlockwise: shown turned clockwise
    RightBottom, // mirrored along the rising diagonal
    LeftBottom,  // stored turned a quarter clockwise: shown turned anticlockwise
};

// A tag's value, TopLeft for anything outside 1 to 8.
Orientation OrientationOfTag(std::uint32_t value);

// Orientations 5 to 8 show the stored rows as columns.
inline bool SwapsAxes(Orientation orientation) {
    return orientation >= Orientation::LeftTop;
}

// The orientation tag of a JPEG APP1 segment's payload ("Exif", two zero
// bytes, then a TIFF header and its first directory); TopLeft when the
// payload is not Exif, has no such tag, or anything it points at lies
// outside it.
Orientation ExifOrientation(std::span<const std::uint8_t> app1);

// Writes the stored picture upright. The stored picture has `width` x
// `height` pixels of `bytesPerPixel` bytes (1, 3 or 4), row y starting at
// `stored + y * storedStride`; the upright one is `height` x `width` when the
// axes swap, its row y at `upright + y * uprightStride`. Strides may be
// negative (bottom-up rows); the two pictures must not overlap.
void WriteUpright(Orientation orientation, const std::uint8_t* stored, std::ptrdiff_t storedStride, int width,
                  int height, int bytesPerPixel, std::uint8_t* upright, std::ptrdiff_t uprightStride);

} // namespace imaging
