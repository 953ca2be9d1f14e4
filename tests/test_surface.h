#pragma once
// A 32-bit top-down surface of the raster layer with a canvas on it, for tests
// that draw a picture and read back what it painted.
#include <cstdint>
#include <vector>

#include "picture/canvas.h"
#include "picture/graphic.h"
#include "platform/gdi/gdi.h"

class TestSurface {
  public:
    // ground: the colour every pixel starts with, 0x00RRGGBB.
    TestSurface(int width, int height, std::uint32_t ground)
        : width_(width), pixels_(std::size_t(width) * std::size_t(height), ground) {
        dc_ = CreateSurfaceDC(pixels_.data(), width, height, width * 4);
        canvas_.SetHandle(dc_);
    }
    ~TestSurface() {
        canvas_.SetHandle({});
        DeleteDC(dc_);
    }
    TestSurface(const TestSurface&) = delete;
    TestSurface& operator=(const TestSurface&) = delete;

    void StretchDraw(const TRect& rect, TGraphic& graphic) { canvas_.StretchDraw(rect, &graphic); }
    void Draw(int x, int y, TGraphic& graphic) { canvas_.Draw(x, y, &graphic); }
    TCanvas& Canvas() { return canvas_; }

    // Pixel (x, y) as 0x00RRGGBB; the fourth byte is not the picture's.
    std::uint32_t At(int x, int y) const { return pixels_[std::size_t(y) * width_ + x] & 0xFFFFFF; }
    // Every pixel, row 0 first, as 0x00RRGGBB.
    std::vector<std::uint32_t> Pixels() const {
        std::vector<std::uint32_t> out(pixels_);
        for (auto& p : out)
            p &= 0xFFFFFF;
        return out;
    }

  private:
    int width_;
    std::vector<std::uint32_t> pixels_;
    HDC dc_{};
    TCanvas canvas_;
};
