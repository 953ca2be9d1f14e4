#include "gdi_test_support.h"

#include <cstring>

using namespace gdi_test;

namespace {

class Blend : public GdiTest {};

std::uint32_t blendOne(std::uint32_t src, std::uint32_t dst, BLENDFUNCTION bf) {
    Dib s = makeDib(1, 1, 32), d = makeDib(1, 1, 32);
    std::memcpy(s.bits, &src, 4);
    std::memcpy(d.bits, &dst, 4);
    {
        MemoryDc sdc(s.handle), ddc(d.handle);
        EXPECT_TRUE(AlphaBlend(ddc, 0, 0, 1, 1, sdc, 0, 0, 1, 1, bf));
    }
    std::uint32_t out;
    std::memcpy(&out, d.bits, 4);
    DeleteObject(s.handle);
    DeleteObject(d.handle);
    return out;
}

TEST_F(Blend, ArithmeticOfConstantAndPerPixelAlpha) {
    struct Case {
        const char* what;
        std::uint32_t src, dst;
        BYTE constant, format;
        std::uint32_t expected;
    };
    const Case cases[] = {
        // (200*128 + 100*127) / 255 = 150.2
        {"constant alpha", 0x00C8C8C8, 0x00646464, 128, 0, 0x00969696},
        {"constant 255 copies", 0x00123456, 0x00ABCDEF, 255, 0, 0x00123456},
        {"constant 0 keeps", 0x00123456, 0x00ABCDEF, 0, 0, 0x00ABCDEF},
        // premultiplied: 100 + 200 * 127 / 255 = 199.6; alpha 128 + 0
        {"per-pixel", 0x80646464, 0x00C8C8C8, 255, AC_SRC_ALPHA, 0x80C8C8C8},
        {"per-pixel opaque", 0xFF102030, 0xFFFFFFFF, 255, AC_SRC_ALPHA, 0xFF102030},
        {"per-pixel transparent", 0x00000000, 0x00ABCDEF, 255, AC_SRC_ALPHA, 0x00ABCDEF},
        // source scaled by 128/255 first: 100 -> 50, alpha 255 -> 128; then 50 + 200 * 127/255 = 149.6
        {"per-pixel with constant", 0xFF646464, 0x00C8C8C8, 128, AC_SRC_ALPHA, 0x80969696},
    };
    for (const Case& c : cases) {
        BLENDFUNCTION bf{AC_SRC_OVER, 0, c.constant, c.format};
        EXPECT_EQ(blendOne(c.src, c.dst, bf), c.expected) << c.what;
    }
}

TEST_F(Blend, StretchesAndRefusesBadArguments) {
    Dib s = makeDib(1, 1, 32), d = makeDib(3, 3, 32), rgb = makeDib(1, 1, 24);
    std::uint32_t opaqueRed = 0xFFFF0000;
    std::memcpy(s.bits, &opaqueRed, 4);
    MemoryDc sdc(s.handle), ddc(d.handle), rgbDc(rgb.handle);
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    EXPECT_TRUE(AlphaBlend(ddc, 0, 0, 3, 3, sdc, 0, 0, 1, 1, bf));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(pixel32(d, x, y, 3), 0xFFFF0000u);
    SetLastError(0);
    EXPECT_FALSE(AlphaBlend(ddc, 0, 0, 1, 1, rgbDc, 0, 0, 1, 1, bf)); // per-pixel alpha needs 32 bits
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(AlphaBlend(ddc, 0, 0, 1, 1, sdc, 0, 0, 2, 1, bf)); // outside the source
    EXPECT_FALSE(AlphaBlend(ddc, 0, 0, -1, 1, sdc, 0, 0, 1, 1, bf));
    BLENDFUNCTION badOp{1, 0, 255, 0};
    EXPECT_FALSE(AlphaBlend(ddc, 0, 0, 1, 1, sdc, 0, 0, 1, 1, badOp));
    BLENDFUNCTION constant{AC_SRC_OVER, 0, 255, 0};
    EXPECT_TRUE(
        AlphaBlend(ddc, 0, 0, 1, 1, rgbDc, 0, 0, 1, 1, constant)); // a 24-bit source with constant alpha
    EXPECT_EQ(pixel32(d, 0, 0, 3) & 0xFFFFFF, 0u);
}

TEST_F(Blend, OntoA16BitDestinationConvertsBothWays) {
    Dib s = makeDib(1, 1, 32), d = makeDib(1, 1, 16);
    std::uint32_t halfWhite = 0x80808080;
    std::memcpy(s.bits, &halfWhite, 4);
    MemoryDc sdc(s.handle), ddc(d.handle);
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    EXPECT_TRUE(AlphaBlend(ddc, 0, 0, 1, 1, sdc, 0, 0, 1, 1, bf));
    COLORREF c = GetPixel(ddc, 0, 0);
    EXPECT_NEAR(GetRValue(c), 128, 5);
}

} // namespace

namespace {

// The vector path for whole rows must agree with the per-pixel arithmetic,
// including sources that are not validly premultiplied.
TEST_F(Blend, RowPathMatchesSinglePixelsOnRandomData) {
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    Dib s = makeDib(37, 1, 32), d = makeDib(37, 1, 32);
    std::vector<std::uint32_t> src(37), dst(37);
    for (int i = 0; i < 37; ++i) {
        src[i] = next();
        dst[i] = next();
    }
    std::memcpy(s.bits, src.data(), 37 * 4);
    std::memcpy(d.bits, dst.data(), 37 * 4);
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    {
        MemoryDc sdc(s.handle), ddc(d.handle);
        ASSERT_TRUE(AlphaBlend(ddc, 0, 0, 37, 1, sdc, 0, 0, 37, 1, bf));
    }
    for (int i = 0; i < 37; ++i)
        EXPECT_EQ(pixel32(d, i, 0, 1), blendOne(src[i] | 0, dst[i], bf)) << i;
    DeleteObject(s.handle);
    DeleteObject(d.handle);
}

} // namespace
