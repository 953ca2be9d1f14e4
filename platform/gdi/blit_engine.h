// Shared pieces of the blit engine: axis mapping, colour conversion into a
// destination format, and the fast-path table.
#pragma once

#include "platform/gdi/gdi_internal.h"

namespace pelorim::gdi {

// Which destination pixels a blit touches along one axis, and for each of
// them which source pixel it reads (centre sampling, exact integer DDA).
struct AxisMap {
    int dstStart = 0;
    int count = 0;
    std::vector<int> src;  // one entry per destination pixel; empty without a source
    bool identity = false; // source pixels are consecutive, left to right
};

AxisMap mapAxis(int dstOrigin, int dstLength, int dstLimit, int srcOrigin, int srcLength, int srcLimit,
                bool mirror, bool withSource);

// Converts rgb32 colours into pixel values of a destination surface:
// nearest palette entry for indexed formats, snapping on palette screens.
class ColorEncoder {
  public:
    explicit ColorEncoder(const Surface& dst);
    std::uint32_t encode(std::uint32_t rgb);

  private:
    const Surface& dst_;
    bool cached_;
    std::vector<std::uint64_t> cache_; // (rgb | valid bit) << 32 | value
};

// Turns source pixel values into destination pixel values following the
// monochrome rules and the colour tables of both sides.
class SourceConverter {
  public:
    SourceConverter(const Surface& src, const DcObject* srcDc, const Surface& dst, const DcObject* dstDc);
    std::uint32_t convert(std::uint32_t srcValue);

  private:
    enum class Mode { Raw, MonoToColor, ColorToMono, Lookup, Encode };
    Mode mode_;
    const PixelFormat& srcFormat_;
    std::uint32_t monoValues_[2]{};
    std::uint32_t backgroundRgb_ = 0;
    std::vector<std::uint32_t> lookup_;
    ColorEncoder encoder_;
};

struct BlitContext {
    const BlitRequest& request;
    AxisMap xs, ys;
    std::uint32_t patternValue = 0;
    // Pixels move unscaled down inside one buffer: rows run bottom to top. A
    // blit that scales or mirrors within one buffer reads a copy of its source.
    bool reverseRows = false;
};

using FastPath = void (*)(const BlitContext&);
// The fast path for this blit, or null when the generic path must run.
FastPath findFastPath(const BlitContext& context);

// Area-average stretch of a SRCCOPY blit; false when it does not apply.
bool halftoneStretch(const BlitRequest& request);

} // namespace pelorim::gdi
