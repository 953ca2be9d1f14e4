/*
 * Turns a decoded picture upright by writing its pixels into a second bitmap of the same format
 * and assigning the result back over the caller's. Both bitmaps are addressed by their top row and
 * a signed step to the next, so rows may run either way in memory.
 */
#include "jpeg/jpeg_upright.h"

#include <cstdint>

#include "bitmap/bitmap.h"
#include "bitmap/palettes.h"

namespace {

int BytesPerPixel(TPixelFormat format) {
    switch (format) {
    case pf8bit:
        return 1;
    case pf24bit:
        return 3;
    case pf32bit:
        return 4;
    default:
        // Zero marks a format that TurnUpright leaves untouched.
        return 0;
    }
}

} // namespace

std::ptrdiff_t RowStep(TBitmap& bitmap) {
    if (bitmap.Height() < 2)
        return 0;
    return static_cast<std::uint8_t*>(bitmap.ScanLine(1)) - static_cast<std::uint8_t*>(bitmap.ScanLine(0));
}

void TurnUpright(TBitmap& bitmap, imaging::Orientation orientation) {
    const int bytesPerPixel = BytesPerPixel(bitmap.PixelFormat());
    if (orientation == imaging::Orientation::TopLeft || bitmap.Empty() || bytesPerPixel == 0)
        return;
    const int width = bitmap.Width(), height = bitmap.Height();
    const bool swapped = imaging::SwapsAxes(orientation);
    TBitmap upright;
    upright.SetPixelFormat(bitmap.PixelFormat());
    // The palette goes in while the bitmap is empty: given to a sized bitmap,
    // it would make the bitmap build its pixels anew.
    if (bitmap.PixelFormat() == pf8bit)
        if (HPALETTE palette = bitmap.Palette())
            upright.SetPalette(CopyPalette(palette));
    // Orientations that swap the axes exchange the sides: 640 x 480 stored becomes 480 x 640
    // upright.
    upright.SetSize(swapped ? height : width, swapped ? width : height);
    // Each bitmap's step is measured separately, since swapped sides give rows of another length.
    const std::ptrdiff_t storedStep = RowStep(bitmap);
    const std::ptrdiff_t uprightStep = RowStep(upright);
    imaging::WriteUpright(orientation, static_cast<const std::uint8_t*>(bitmap.ScanLine(0)), storedStep,
                          width, height, bytesPerPixel, static_cast<std::uint8_t*>(upright.ScanLine(0)),
                          uprightStep);
    bitmap.Assign(&upright);
}
