#pragma once
// The colours a decoded TBitmap shows: red, green, blue of each pixel, top
// row first, palette indices looked up; for tests that compare them with a
// reference conversion.
#include <cstdint>
#include <vector>

#include "bitmap/bitmap.h"

inline std::vector<std::uint8_t> ShownColours(TBitmap& bitmap) {
    std::vector<std::uint8_t> out;
    PALETTEENTRY palette[256] = {};
    const bool indexed = bitmap.PixelFormat() == pf8bit;
    if (indexed)
        GetPaletteEntries(bitmap.Palette(), 0, 256, palette);
    const int step = bitmap.PixelFormat() == pf32bit ? 4 : 3;
    for (int y = 0; y < bitmap.Height(); ++y) {
        const auto* row = static_cast<const std::uint8_t*>(bitmap.ScanLine(y));
        for (int x = 0; x < bitmap.Width(); ++x) {
            if (indexed)
                out.insert(out.end(),
                           {palette[row[x]].peRed, palette[row[x]].peGreen, palette[row[x]].peBlue});
            else
                out.insert(out.end(), {row[step * x + 2], row[step * x + 1], row[step * x]});
        }
    }
    return out;
}
