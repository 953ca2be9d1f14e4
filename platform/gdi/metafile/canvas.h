// What playback draws on: the target DC's own pixel memory when it is
// 32-bit top-down, else a 32-bit scratch bitmap of the same size that is
// copied back through the layer's blit (which converts depths and palettes)
// when playback ends. Blits of the layer and the painter share the pixels.
#pragma once

#include "platform/gdi/gdi_internal.h"

#include <QImage>
#include <QPainter>

#include <memory>

namespace pelorim::gdi::metafile {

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

class Canvas {
  public:
    // Null when the DC has no pixels to draw on.
    static std::unique_ptr<Canvas> open(HDC target);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    QPainter& painter() { return *painter_; }
    QImage& image() { return image_; }
    HDC dc() const { return scratch_ ? scratch_->dc() : target_; } // where layer blits go
    QRect bounds() const { return image_.rect(); }

  private:
    Canvas() = default;
    HDC target_;
    std::unique_ptr<ScratchBitmap> scratch_;
    QImage image_;
    std::unique_ptr<QPainter> painter_;
};

} // namespace pelorim::gdi::metafile
