#pragma once
// Helpers shared by the bitmap unit's source files; not part of its API.
#include <cstdint>
#include <mutex>

#include "bitmap/bitmap.h"
#include "platform/gdi/gdi.h"

namespace bitmap_detail {

// Guards the replacement of a bitmap's image and the sharing of images.
std::recursive_mutex& BitmapImageLock();

// The screen DC, released on every path.
class ScreenDC {
  public:
    ScreenDC() : FDC(GetDC(nullptr)) {}
    ~ScreenDC() {
        if (FDC)
            ReleaseDC(nullptr, FDC);
    }
    ScreenDC(const ScreenDC&) = delete;
    ScreenDC& operator=(const ScreenDC&) = delete;
    HDC Get() const { return FDC; }

  private:
    HDC FDC;
};

// A memory DC deleted on every path; objects selected through it are put back.
class MemoryDC {
  public:
    explicit MemoryDC(HDC compatibleWith);
    ~MemoryDC();
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
    HDC Get() const { return FDC; }
    // Selects a bitmap, remembering the first one it replaced; GDIError on failure.
    void SelectBitmap(HBITMAP bitmap);
    // Selects and realizes a palette, remembering the first one it replaced.
    void SelectPalette(HPALETTE palette, bool background);
    // Puts back what was selected first.
    void Restore();

  private:
    HDC FDC{};
    HGDIOBJ FOldBitmap{};
    HPALETTE FOldPalette{};
    bool FPaletteSelected = false;
};

// The full description of a bitmap; biSize stays 0 for a device bitmap.
// Returns the number of bytes the raster layer filled.
int DescribeBitmap(HBITMAP bitmap, DIBSECTION& dib);

void SetSystemPalette16(HPALETTE palette);

// The error a refused header or data gives: EOSError for a last-error code,
// else "Bitmap image is not valid".
[[noreturn]] void RaiseRefusedBitmap();

// Bytes of pixel data of a DIB of the given size; saturates instead of
// overflowing, since the sizes come straight from file headers.
std::int64_t DIBImageBytes(std::int64_t width, int bitsPerPixel, std::int64_t height);

// 4 bytes of colour entry after a Windows header, 3 after a core header.
constexpr int DIBPalSize(bool os2Format) {
    return os2Format ? 3 : 4;
}

} // namespace bitmap_detail
