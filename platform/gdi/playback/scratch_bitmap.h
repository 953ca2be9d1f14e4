// The bitmaps playback keeps apart from its target: scratch surfaces, copies
// behind clipped blits, and the bitmaps records carry.
#pragma once

#include "platform/gdi/gdi_internal.h"

#include <QSize>

namespace pelorim::gdi::playback {

// A top-down, packed DIB section of the layer selected into a memory DC,
// stretched onto with nearest pixels; 1-bit ones hold black (0) and white
// (1). dc() is null when the layer refuses the size.
class ScratchBitmap {
  public:
    ScratchBitmap(QSize size, WORD bpp);
    ~ScratchBitmap();
    ScratchBitmap(const ScratchBitmap&) = delete;
    ScratchBitmap& operator=(const ScratchBitmap&) = delete;
    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }
    void* bits() const { return bits_; }

  private:
    HBITMAP bitmap_{};
    void* bits_ = nullptr;
    HDC dc_{};
    HGDIOBJ previous_{};
};

} // namespace pelorim::gdi::playback
