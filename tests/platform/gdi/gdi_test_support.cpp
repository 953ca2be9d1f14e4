/*
 * Builds the bitmaps, device contexts and default settings that tests start from. A DibInfo header
 * goes through makeDib(), whose handle the caller must delete, once any MemoryDc holding it is
 * gone.
 */
#include "gdi_test_support.h"

#include <cstring>

namespace gdi_test {

DibInfo DibInfo::make(int width, int height, int bpp, DWORD compression) {
    DibInfo d;
    d.header.biSize = sizeof(BITMAPINFOHEADER);
    d.header.biWidth = width;
    d.header.biHeight = height;
    d.header.biPlanes = 1;
    d.header.biBitCount = WORD(bpp);
    d.header.biCompression = compression;
    return d;
}

// The masks share storage with the colour table and overwrite its first three entries.
void DibInfo::setMasks(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    std::uint32_t masks[3] = {r, g, b};
    std::memcpy(colors, masks, sizeof masks);
}

void DibInfo::setGrayTable(int count) {
    for (int i = 0; i < count; ++i) {
        // 16 entries step by 17 (i * 255 / 15); a single entry would divide by zero.
        BYTE v = BYTE(count == 1 ? 0 : i * 255 / (count - 1));
        colors[i] = RGBQUAD{v, v, v, 0};
    }
}

Dib makeDib(DibInfo info) {
    Dib dib;
    void* bits = nullptr;
    dib.handle = CreateDIBSection(nullptr, info.info(), DIB_RGB_COLORS, &bits, nullptr, 0);
    dib.bits = static_cast<std::uint8_t*>(bits);
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, so 16 bytes.
    dib.stride = int(((info.header.biWidth * info.header.biBitCount + 31) / 32) * 4);
    return dib;
}

Dib makeDib(int width, int height, int bpp) {
    DibInfo info = DibInfo::make(width, height, bpp);
    if (bpp <= 8)
        info.setGrayTable(1 << bpp);
    return makeDib(info);
}

MemoryDc::MemoryDc(HBITMAP bitmap) : dc_(CreateCompatibleDC(nullptr)), previous_(SelectObject(dc_, bitmap)) {}

MemoryDc::~MemoryDc() {
    SelectObject(dc_, previous_);
    DeleteDC(dc_);
}

void GdiTest::SetUp() {
    SetScreenBitsPerPixel(32);
    SetMaxPictureBytes(std::size_t(1) << 30);
    pelorim::gdi::setFastPathsEnabled(true);
    SetLastError(0);
}

void GdiTest::TearDown() {
    SetUp();
}

// For bottom-up 32-bit bitmaps only: with height 4 and stride 16, x 2 on top row 1 lies at 2 * 16
// + 8 = 40.
std::uint32_t pixel32(const Dib& dib, int x, int topRow, int height) {
    std::uint32_t v;
    std::memcpy(&v, dib.bits + std::size_t(height - 1 - topRow) * dib.stride + 4 * x, 4);
    return v;
}

} // namespace gdi_test
