/*
 * Creates a DIB section, keeps it selected into its own memory DC, and releases both on
 * destruction.
 */
#include "platform/gdi/playback/scratch_bitmap.h"

namespace pelorim::gdi::playback {

ScratchBitmap::ScratchBitmap(QSize size, WORD bpp) {
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[2];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = size.width();
    // A negative height makes the rows run from the top down.
    info.header.biHeight = -size.height();
    info.header.biPlanes = 1;
    info.header.biBitCount = bpp;
    info.colors[1] = RGBQUAD{255, 255, 255, 0};
    bitmap_ =
        CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits_, nullptr, 0);
    // Without a bitmap no DC is created, so dc() stays null.
    if (!bitmap_)
        return;
    dc_ = CreateCompatibleDC(nullptr);
    previous_ = SelectObject(dc_, bitmap_);
    SetStretchBltMode(dc_, COLORONCOLOR);
}

ScratchBitmap::~ScratchBitmap() {
    if (dc_) {
        // Selecting the old bitmap back frees ours for deletion.
        SelectObject(dc_, previous_);
        DeleteDC(dc_);
    }
    if (bitmap_)
        DeleteObject(bitmap_);
}

} // namespace pelorim::gdi::playback
