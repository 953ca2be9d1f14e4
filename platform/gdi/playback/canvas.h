// What playback draws on: the target DC's own pixel memory when it is
// 32-bit top-down, else a 32-bit scratch bitmap of the same size that is
// copied back through the layer's blit (which converts depths and palettes)
// when playback ends. Blits of the layer and the painter share the pixels.
#pragma once

#include "platform/gdi/playback/scratch_bitmap.h"

#include <QImage>
#include <QPainter>

#include <memory>

namespace pelorim::gdi::playback {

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

} // namespace pelorim::gdi::playback
