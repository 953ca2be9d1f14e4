// A white 32-bit surface to play metafiles onto, and record helpers.
#pragma once

#include "../metafiles/emf_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace emf_test {

class PlaybackSurface {
  public:
    PlaybackSurface(int width, int height)
        : width_(width), height_(height), pixels_(std::size_t(width) * height, 0xFFFFFFFF) {
        dc_ = CreateSurfaceDC(pixels_.data(), width, height, width * 4);
    }
    ~PlaybackSurface() { DeleteDC(dc_); }
    PlaybackSurface(const PlaybackSurface&) = delete;
    PlaybackSurface& operator=(const PlaybackSurface&) = delete;

    HDC dc() const { return dc_; }
    // 0xRRGGBB
    std::uint32_t at(int x, int y) const { return pixels_[std::size_t(y) * width_ + x] & 0xFFFFFF; }
    // Plays the bytes onto the whole surface with the frame on (0, 0)-(w-1, h-1).
    void play(const std::vector<std::uint8_t>& bytes) { play(bytes, RECT{0, 0, width_ - 1, height_ - 1}); }
    void play(const std::vector<std::uint8_t>& bytes, RECT rect) {
        HENHMETAFILE emf = SetEnhMetaFileBits(UINT(bytes.size()), bytes.data());
        ASSERT_TRUE(emf);
        EXPECT_TRUE(PlayEnhMetaFile(dc_, emf, &rect));
        DeleteEnhMetaFile(emf);
    }
    // The smallest rectangle holding every pixel of `colour` (right and
    // bottom inclusive); left > right when there is none.
    RECT boundsOf(std::uint32_t colour) const;
    // The same for every pixel of none of these colours (text ink, which
    // is anti-aliased into its background).
    RECT boundsExcept(std::initializer_list<std::uint32_t> colours) const;
    int count(std::uint32_t colour) const;

  private:
    RECT boundsWhere(const std::function<bool(std::uint32_t)>& wanted) const;
    int width_, height_;
    std::vector<std::uint32_t> pixels_;
    HDC dc_;
};

// A picture whose frame covers `width` x `height` reference pixels exactly,
// so that played onto a surface of that size one logical unit (MM_TEXT) is
// one pixel.
inline EmfBuilder pixelPicture(int width, int height) {
    return EmfBuilder(RECTL{0, 0, (width - 1) * 10, (height - 1) * 10});
}

inline Fields u32s(std::initializer_list<std::uint32_t> values) {
    Fields f;
    for (std::uint32_t v : values)
        f.u32(v);
    return f;
}

// Fills [left, right) x [top, bottom) with the background colour, as writers
// do with an empty opaque text record.
void addOpaqueRect(EmfBuilder& b, RECTL rect, COLORREF colour);
void addSolidBrush(EmfBuilder& b, std::uint32_t slot, COLORREF colour);
void addText(EmfBuilder& b, POINTL at, const std::u16string& text, std::uint32_t options = 0,
             RECTL box = {0, 0, 0, 0}, const std::vector<std::int32_t>& dx = {});
void addFont(EmfBuilder& b, std::uint32_t slot, std::int32_t height, const std::u16string& face,
             std::int32_t escapement = 0);

} // namespace emf_test
