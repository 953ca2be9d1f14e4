// Small builders shared by the raster layer's tests.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_internal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace gdi_test {

// A BITMAPINFO with room for masks and a full colour table.
struct DibInfo {
    BITMAPINFOHEADER header{};
    RGBQUAD colors[256]{};

    BITMAPINFO* info() { return reinterpret_cast<BITMAPINFO*>(this); }
    static DibInfo make(int width, int height, int bpp, DWORD compression = BI_RGB);
    void setMasks(std::uint32_t r, std::uint32_t g, std::uint32_t b);
    void setGrayTable(int count);
};

struct Dib {
    HBITMAP handle;
    std::uint8_t* bits = nullptr;
    int stride = 0;
};
Dib makeDib(DibInfo info);
Dib makeDib(int width, int height, int bpp);

// A memory DC with a bitmap selected, cleaned up on scope exit.
class MemoryDc {
  public:
    explicit MemoryDc(HBITMAP bitmap);
    ~MemoryDc();
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;
    operator HDC() const { return dc_; }

  private:
    HDC dc_;
    HGDIOBJ previous_;
};

// Resets the layer's global settings around every test.
class GdiTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};

std::uint32_t pixel32(const Dib& dib, int x, int topRow, int height);

} // namespace gdi_test
