#include "gdi_test_support.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace gdi_test;

namespace {

class Stretch : public GdiTest {};

// One-row 32-bit sections whose pixels are 1, 2, 3, ... so a result names its source.
Dib numberedRow(int width) {
    Dib dib = makeDib(width, 1, 32);
    for (int i = 0; i < width; ++i) {
        std::uint32_t v = std::uint32_t(i + 1);
        std::memcpy(dib.bits + 4 * i, &v, 4);
    }
    return dib;
}

std::vector<std::uint32_t> row(const Dib& dib, int width) {
    std::vector<std::uint32_t> out(width);
    std::memcpy(out.data(), dib.bits, 4 * std::size_t(width));
    return out;
}

struct MapCase {
    const char* what;
    int srcWidth;
    int dx, dw;                          // destination origin and extent (may be negative)
    int sx, sw;                          // source origin and extent (may be negative)
    std::vector<std::uint32_t> expected; // destination of width 6, 0 = untouched
};

TEST_F(Stretch, NearestMappingKeepsEdgesAndMirrors) {
    const MapCase cases[] = {
        {"enlarge 2 to 6", 2, 0, 6, 0, 2, {1, 1, 1, 2, 2, 2}},
        {"enlarge 3 to 6", 3, 0, 6, 0, 3, {1, 1, 2, 2, 3, 3}},
        {"shrink 6 to 3 samples centres", 6, 0, 3, 0, 6, {2, 4, 6, 0, 0, 0}},
        {"enlarge 3 to 5, first and last kept", 3, 0, 5, 0, 3, {1, 1, 2, 3, 3, 0}},
        {"mirror by destination", 3, 5, -6, 0, 3, {3, 3, 2, 2, 1, 1}},
        {"mirror by source", 3, 0, 6, 2, -3, {3, 3, 2, 2, 1, 1}},
        {"both negative: no mirror", 3, 5, -6, 2, -3, {1, 1, 2, 2, 3, 3}},
        {"clipped at the left of the destination", 3, -3, 6, 0, 3, {2, 3, 3, 0, 0, 0}},
        {"source partly outside", 3, 0, 6, -1, 3, {0, 0, 1, 1, 2, 2}},
        {"source entirely outside", 3, 0, 6, 5, 3, {0, 0, 0, 0, 0, 0}},
        // Edges past the int range lie where no surface has pixels.
        {"mirrored source whose far edge passes the int range", 3, 5, -6, INT_MAX - 2, 5, {0, 0, 0, 0, 0, 0}},
        {"source turned below the int range", 3, 0, 6, INT_MIN + 1, -5, {0, 0, 0, 0, 0, 0}},
        {"source extent without a positive twin", 3, 0, 6, 2, INT_MIN, {0, 0, 0, 0, 0, 0}},
        {"destination turned below the int range", 3, INT_MIN + 1, -5, 0, 3, {0, 0, 0, 0, 0, 0}},
    };
    for (bool fast : {true, false}) {
        pelorim::gdi::setFastPathsEnabled(fast);
        for (const MapCase& c : cases) {
            Dib src = numberedRow(c.srcWidth), dst = makeDib(6, 1, 32);
            {
                MemoryDc s(src.handle), d(dst.handle);
                SetStretchBltMode(d, COLORONCOLOR);
                EXPECT_TRUE(StretchBlt(d, c.dx, 0, c.dw, 1, s, c.sx, 0, c.sw, 1, SRCCOPY)) << c.what;
            }
            EXPECT_EQ(row(dst, 6), c.expected) << c.what << (fast ? " fast" : " generic");
            DeleteObject(src.handle);
            DeleteObject(dst.handle);
        }
    }
}

TEST_F(Stretch, VerticalMirrorFlipsRows) {
    Dib src = makeDib(DibInfo::make(1, -3, 32)), dst = makeDib(DibInfo::make(1, -3, 32));
    for (std::uint32_t y = 0; y < 3; ++y)
        std::memcpy(src.bits + 4 * y, &(y), 4), src.bits[4 * y] = BYTE(y + 1);
    {
        MemoryDc s(src.handle), d(dst.handle);
        StretchBlt(d, 0, 2, 1, -3, s, 0, 0, 1, 3, SRCCOPY);
    }
    EXPECT_EQ(dst.bits[0], 3);
    EXPECT_EQ(dst.bits[4], 2);
    EXPECT_EQ(dst.bits[8], 1);
    DeleteObject(src.handle);
    DeleteObject(dst.handle);
}

TEST_F(Stretch, HalftoneAveragesTheCoveredArea) {
    // Blue runs through the levels, green the other way and red at half, so
    // that every channel has its own expected value.
    DibInfo info = DibInfo::make(6, 1, 24);
    Dib src = makeDib(info);
    const BYTE levels[6] = {0, 100, 200, 40, 90, 180};
    for (int i = 0; i < 6; ++i) {
        src.bits[3 * i] = levels[i];
        src.bits[3 * i + 1] = BYTE(255 - levels[i]);
        src.bits[3 * i + 2] = BYTE(levels[i] / 2);
    }
    // Each channel is the mean of the area covered, rounded to the nearest
    // level: a third of red's 0, 0, 50 is 16.67 and gives 17, the mean of
    // all six reds 50.83 gives 51, and a mean of 67.5 rounds up. The weights
    // are 256ths, exact for halves; those of thirds and sixths still land on
    // the rounded mean here. The destination is as wide as the expected row.
    struct Case {
        const char* what;
        int sx, sw, dx, dw;
        std::vector<std::uint32_t> expected; // 0xRRGGBB
    };
    const int eighth = 1 << 28; // each source pixel spans this many destination pixels
    const Case cases[] = {
        {"two pixels each", 0, 4, 0, 2, {0x19CD32, 0x3C8778}},
        {"thirds", 0, 3, 0, 2, {0x11DE21, 0x5358A7}},
        {"the mean of all six", 0, 6, 0, 1, {0x339966}},
        {"halves round up", 4, 2, 0, 1, {0x447887}},
        {"enlarging repeats", 0, 2, 0, 4, {0x00FF00, 0x00FF00, 0x329B64, 0x329B64}},
        {"mirrored reads right to left", 0, 4, 1, -2, {0x3C8778, 0x19CD32}},
        // 1.5 source pixels each, the first two off the surface.
        {"clipped on the left", 0, 6, -2, 4, {0x1CC639, 0x4B6996}},
        {"clipped and mirrored", 0, 6, 1, -4, {0x5358A7, 0x11DE21}},
        {"an extent far past the surface", 0, 6, -(eighth - 1), 6 * eighth, {0x00FF00, 0x329B64}},
        {"the same extent mirrored", 0, 6, eighth, -6 * eighth, {0x329B64, 0x00FF00}},
    };
    for (const Case& c : cases) {
        const int width = int(c.expected.size());
        Dib dst = makeDib(width, 1, 32);
        {
            MemoryDc s(src.handle), d(dst.handle);
            SetStretchBltMode(d, HALFTONE);
            StretchBlt(d, c.dx, 0, c.dw, 1, s, c.sx, 0, c.sw, 1, SRCCOPY);
        }
        for (int i = 0; i < width; ++i)
            EXPECT_EQ(pixel32(dst, i, 0, 1) & 0xFFFFFF, c.expected[std::size_t(i)])
                << c.what << " pixel " << i;
        DeleteObject(dst.handle);
    }
    DeleteObject(src.handle);
}

// A picture large enough to be averaged in two bands at once: every block of
// 16 x 16 source pixels becomes one pixel, its mean by channel, alpha included
// (icon thumbnails keep it).
TEST_F(Stretch, HalftoneOfALargePictureAveragesEveryBlock) {
    const int side = 1024, out = 64, block = side / out;
    Dib src = makeDib(DibInfo::make(side, -side, 32));
    auto sourcePixel = [](int x, int y) {
        return std::uint32_t((x * 7 + y) & 0xFF) | std::uint32_t((y * 3) & 0xFF) << 8 |
               std::uint32_t((x ^ y) & 0xFF) << 16 | std::uint32_t((x + 5 * y) & 0xFF) << 24;
    };
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const std::uint32_t v = sourcePixel(x, y);
            std::memcpy(src.bits + (std::size_t(y) * side + x) * 4, &v, 4);
        }
    Dib dst = makeDib(DibInfo::make(out, -out, 32));
    {
        MemoryDc s(src.handle), d(dst.handle);
        SetStretchBltMode(d, HALFTONE);
        ASSERT_TRUE(StretchBlt(d, 0, 0, out, out, s, 0, 0, side, side, SRCCOPY));
    }
    // A block's 256 pixels weigh 1/256 each, exactly: the mean rounded to
    // the nearest level, half up.
    int wrong = 0;
    for (int j = 0; j < out; ++j)
        for (int i = 0; i < out; ++i) {
            std::uint32_t got;
            std::memcpy(&got, dst.bits + (std::size_t(j) * out + i) * 4, 4);
            for (int shift = 0; shift < 32; shift += 8) { // alpha is averaged too
                int sum = 0;
                for (int y = j * block; y < (j + 1) * block; ++y)
                    for (int x = i * block; x < (i + 1) * block; ++x)
                        sum += int(sourcePixel(x, y) >> shift & 0xFF);
                const int area = block * block;
                wrong += int(got >> shift & 0xFF) != (sum + area / 2) / area;
            }
        }
    EXPECT_EQ(wrong, 0);
    DeleteObject(src.handle);
    DeleteObject(dst.handle);
}

// Four pixels to two across, each row twice down: the rows of an
// enlargement that cover the same source row combine to the same pixels.
TEST_F(Stretch, MonochromeModesCombineDroppedPixels) {
    const BYTE bits[4] = {0x70, 0, 0xC0, 0}; // 0 1 1 1 over 1 1 0 0, rows of two bytes
    struct Case {
        int mode;
        BYTE expected[2]; // two destination bits, high first, for each source row
    };
    const Case cases[] = {
        {BLACKONWHITE, {0x40, 0x80}}, {WHITEONBLACK, {0xC0, 0x80}}, {COLORONCOLOR, {0xC0, 0x80}}};
    for (const Case& c : cases) {
        HBITMAP src = CreateBitmap(4, 2, 1, 1, bits);
        HBITMAP dst = CreateBitmap(2, 4, 1, 1, nullptr);
        {
            MemoryDc s(src), d(dst);
            SetStretchBltMode(d, c.mode);
            StretchBlt(d, 0, 0, 2, 4, s, 0, 0, 4, 2, SRCCOPY);
        }
        BYTE out[8];
        GetBitmapBits(dst, 8, out);
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(out[2 * row] & 0xC0, c.expected[row / 2]) << c.mode << " row " << row;
        DeleteObject(src);
        DeleteObject(dst);
    }
}

TEST_F(Stretch, RepeatedRowsOfALargeEnlargementAreIdentical) {
    Dib src = makeDib(3, 2, 24);
    for (int i = 0; i < src.stride * 2; ++i)
        src.bits[i] = BYTE(i * 37);
    Dib dst = makeDib(DibInfo::make(50, -40, 32));
    {
        MemoryDc s(src.handle), d(dst.handle);
        SetStretchBltMode(d, COLORONCOLOR);
        StretchBlt(d, 0, 0, 50, 40, s, 0, 0, 3, 2, SRCCOPY);
    }
    EXPECT_EQ(std::memcmp(dst.bits, dst.bits + 200 * 19, 200), 0);
    EXPECT_NE(std::memcmp(dst.bits, dst.bits + 200 * 20, 200), 0);
    DeleteObject(src.handle);
    DeleteObject(dst.handle);
}

} // namespace
