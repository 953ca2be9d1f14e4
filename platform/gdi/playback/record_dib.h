// A device-independent bitmap carried inside a record (its BITMAPINFO and
// its bits), checked against the record and converted once into a 32-bit
// top-down bitmap of the layer, selected into a memory DC for blits.
#pragma once

#include "platform/gdi/playback/play_list.h"
#include "platform/gdi/playback/scratch_bitmap.h"

#include <QImage>

#include <memory>
#include <optional>

namespace pelorim::gdi::playback {

struct DibPlace {
    std::uint32_t offBmi = 0, cbBmi = 0, offBits = 0, cbBits = 0;
    UINT usage = DIB_RGB_COLORS;
    // A band: the bits hold this many scan lines, fewer than the header's
    // height; 0 when they hold the whole bitmap.
    std::uint32_t scans = 0;
};

// Where a record keeps a bitmap: offBmi, cbBmi, offBits and cbBits, four
// numbers from `at`, and its colour usage at `usageAt` (a mask has none and
// is read as RGB colours).
inline DibPlace readDibPlace(const RecordReader& r, std::uint32_t at,
                             std::optional<std::uint32_t> usageAt = std::nullopt) {
    const UINT usage = usageAt && r.u32(*usageAt) == DIB_PAL_COLORS ? DIB_PAL_COLORS : DIB_RGB_COLORS;
    return DibPlace{r.u32(at), r.u32(at + 4), r.u32(at + 8), r.u32(at + 12), usage};
}

// A part of a record's bitmap as the record gives it: x, y, width and height
// in its pixels, any 32-bit values (their sums may not fit in 32 bits).
struct DibArea {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};

class RecordDib {
  public:
    // Null when the bitmap does not fit its record, is not one the layer
    // reads, or is larger than a record may ask for. `referenceDc` resolves
    // DIB_PAL_COLORS indices. With `monochromeColors` a 1-bit bitmap takes
    // those two colours (0, 1) instead of its colour table.
    static std::unique_ptr<RecordDib> make(const RecordReader& r, const DibPlace& place, HDC referenceDc,
                                           const COLORREF* monochromeColors = nullptr);
    RecordDib(const RecordDib&) = delete;
    RecordDib& operator=(const RecordDib&) = delete;

    HDC dc() const { return pixels_.dc(); }
    int width() const { return width_; }
    int height() const { return height_; }
    bool bottomUp() const { return bottomUp_; } // as stored in the record
    // The bitmap was 1-bit and took the two colours given to `make`.
    bool tookMonochromeColors() const { return tookMonochromeColors_; }
    // A deep copy of the pixels.
    QImage image() const;

  private:
    explicit RecordDib(QSize size) : pixels_(size, 32), width_(size.width()), height_(size.height()) {}
    ScratchBitmap pixels_; // 32-bit, top row first
    int width_ = 0, height_ = 0;
    bool bottomUp_ = false;
    bool tookMonochromeColors_ = false;
};

} // namespace pelorim::gdi::playback
