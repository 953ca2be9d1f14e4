/*
 * Gives playback a QPainter whose pixels the layer's own blits can also reach. A surface Qt can
 * address directly is wrapped where it lies; otherwise its pixels go into a scratch bitmap and
 * return to the target in the destructor. Either way the QImage borrows memory it does not own, so
 * the target DC must outlive the canvas.
 */
#include "platform/gdi/playback/canvas.h"

namespace pelorim::gdi::playback {
namespace {

bool drawableInPlace(const Surface& s) {
    // QImage needs 32-bit rows that start on 4-byte boundaries, and a positive pitch means they
    // run downwards from the top.
    return s.format->isStandard32() && s.pitch > 0 && !s.snapPalette && s.pitch % 4 == 0;
}

} // namespace

std::unique_ptr<Canvas> Canvas::open(HDC target) {
    DcObject* dc = lookupDc(target);
    if (!dc)
        return nullptr;
    Surface surface = dcSurface(*dc);
    if (!surface.valid())
        return nullptr;
    std::unique_ptr<Canvas> canvas(new Canvas);
    canvas->target_ = target;
    if (drawableInPlace(surface)) {
        canvas->image_ =
            QImage(surface.top, surface.width, surface.height, surface.pitch, QImage::Format_RGB32);
    } else {
        canvas->scratch_ = std::make_unique<ScratchBitmap>(QSize(surface.width, surface.height), 32);
        if (!canvas->scratch_->dc())
            return nullptr;
        // What the picture does not paint keeps the target's pixels.
        BitBlt(canvas->scratch_->dc(), 0, 0, surface.width, surface.height, target, 0, 0, SRCCOPY);
        canvas->image_ = QImage(static_cast<uchar*>(canvas->scratch_->bits()), surface.width, surface.height,
                                surface.width * 4, QImage::Format_RGB32);
    }
    canvas->painter_ = std::make_unique<QPainter>(&canvas->image_);
    canvas->painter_->setRenderHint(QPainter::Antialiasing, false);
    canvas->painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
    return canvas;
}

Canvas::~Canvas() {
    // Painting has to finish before the blit below reads the scratch pixels.
    if (painter_)
        painter_->end();
    if (scratch_)
        BitBlt(target_, 0, 0, image_.width(), image_.height(), scratch_->dc(), 0, 0, SRCCOPY);
}

} // namespace pelorim::gdi::playback
