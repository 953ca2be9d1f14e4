/*
 * Checks AlphaBlend by its results in memory. Single pixels verify the arithmetic of constant and
 * per-pixel alpha, small bitmaps cover stretching, refused arguments and a 16-bit destination, and
 * a random comparison holds the fast paths to the slower per-pixel path. Each test writes raw
 * pixels into DIB sections, blends through memory device contexts and reads the destination's
 * bits. Colours in a per-pixel source count as already multiplied by their alpha.
 */
#include "gdi_test_support.h"

#include <cstring>
#include <random>

using namespace gdi_test;

namespace {

class Blend : public GdiTest {};

// One source pixel over one destination pixel; `redFirst` lays the source
// out with red in the low byte (bit-field masks), alpha still on top.
std::uint32_t blendOne(std::uint32_t src, std::uint32_t dst, BLENDFUNCTION bf, bool redFirst = false) {
    DibInfo info = DibInfo::make(1, 1, 32, redFirst ? BI_BITFIELDS : BI_RGB);
    if (redFirst)
        info.setMasks(0x0000FF, 0x00FF00, 0xFF0000);
    // The destination keeps the plain 32-bit layout even when the source is red first, so a blend
    // between the two has to reorder the channels.
    Dib s = makeDib(info), d = makeDib(1, 1, 32);
    std::memcpy(s.bits, &src, 4);
    std::memcpy(d.bits, &dst, 4);
    {
        // The contexts live only in this block: a bitmap cannot be deleted while it is still
        // selected into one.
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
        // The expected value stays in the destination's order. Source 0x80204060 has its red,
        // 0x60, in the low byte; 0x60 + 100 = 0xC4 then appears in the red byte of 0x80C4A484.
        bool redFirst = false;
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
        // red 0x60, green 0x40, blue 0x20 at alpha 0x80, each plus 200 * 127/255 = 100
        {"per-pixel, source red first", 0x80204060, 0x00C8C8C8, 255, AC_SRC_ALPHA, 0x80C4A484, true},
    };
    for (const Case& c : cases) {
        // The fields are operation, flags, constant alpha and alpha format. With format 0 the
        // source's top byte is not used as alpha.
        BLENDFUNCTION bf{AC_SRC_OVER, 0, c.constant, c.format};
        EXPECT_EQ(blendOne(c.src, c.dst, bf, c.redFirst), c.expected) << c.what;
    }
}

TEST_F(Blend, StretchesAndRefusesBadArguments) {
    // The 24-bit section is never written and so stays black, which the last check relies on.
    Dib s = makeDib(1, 1, 32), d = makeDib(3, 3, 32), rgb = makeDib(1, 1, 24);
    std::uint32_t opaqueRed = 0xFFFF0000;
    std::memcpy(s.bits, &opaqueRed, 4);
    MemoryDc sdc(s.handle), ddc(d.handle), rgbDc(rgb.handle);
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // One opaque pixel is stretched over the whole 3x3 destination, so all nine pixels must equal
    // it exactly.
    EXPECT_TRUE(AlphaBlend(ddc, 0, 0, 3, 3, sdc, 0, 0, 1, 1, bf));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(pixel32(d, x, y, 3), 0xFFFF0000u);
    // Cleared so that the error code read below can only come from the refused call.
    SetLastError(0);
    EXPECT_FALSE(AlphaBlend(ddc, 0, 0, 1, 1, rgbDc, 0, 0, 1, 1, bf)); // per-pixel alpha needs 32 bits
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(AlphaBlend(ddc, 0, 0, 1, 1, sdc, 0, 0, 2, 1, bf)); // outside the source
    EXPECT_FALSE(AlphaBlend(ddc, 0, 0, -1, 1, sdc, 0, 0, 1, 1, bf));
    // Operation 1 is not AC_SRC_OVER, the only one defined for this structure.
    BLENDFUNCTION badOp{1, 0, 255, 0};
    EXPECT_FALSE(AlphaBlend(ddc, 0, 0, 1, 1, sdc, 0, 0, 1, 1, badOp));
    BLENDFUNCTION constant{AC_SRC_OVER, 0, 255, 0};
    EXPECT_TRUE(
        AlphaBlend(ddc, 0, 0, 1, 1, rgbDc, 0, 0, 1, 1, constant)); // a 24-bit source with constant alpha
    // Full constant alpha copies the black source over the red pixel. The top byte is masked out,
    // as the check is about colour only.
    EXPECT_EQ(pixel32(d, 0, 0, 3) & 0xFFFFFF, 0u);
}

TEST_F(Blend, OntoA16BitDestinationConvertsBothWays) {
    Dib s = makeDib(1, 1, 32), d = makeDib(1, 1, 16);
    // White at half alpha in premultiplied form: 255 * 128/255 = 128 in each channel. Over the
    // zeroed, black destination the blend itself gives 128.
    std::uint32_t halfWhite = 0x80808080;
    std::memcpy(s.bits, &halfWhite, 4);
    MemoryDc sdc(s.handle), ddc(d.handle);
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    EXPECT_TRUE(AlphaBlend(ddc, 0, 0, 1, 1, sdc, 0, 0, 1, 1, bf));
    COLORREF c = GetPixel(ddc, 0, 0);
    // 128 kept in five bits is 16 of 31 (16.06), which reads back as 131.6.
    EXPECT_EQ(GetRValue(c), 132);
}

} // namespace

namespace {

// The blends straight from the source rows, 1:1 and stretched, must give what
// the per-pixel path gives, byte for byte, on any rectangles and on sources
// that are not validly premultiplied.
TEST_F(Blend, FastPathsMatchThePerPixelPathOnRandomBlends) {
    // The fixed seed makes a failing round come back on the next run.
    std::mt19937 random(20250114);
    auto randomInt = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    // Three rounds in four use full constant alpha and the fourth uses 128. As 3 and 4 have no
    // common factor, every twelve rounds pair each of these slots with both 1:1 and free sizes.
    const BYTE constants[] = {255, 255, 255, 128};
    for (int round = 0; round < 300; ++round) {
        const int sw = randomInt(1, 40), sh = randomInt(1, 12), dw = randomInt(1, 40), dh = randomInt(1, 12);
        // A negative height stores the rows top-down, so both row orders occur, chosen separately
        // for source and destination.
        Dib src = makeDib(DibInfo::make(sw, randomInt(0, 1) ? sh : -sh, 32));
        DibInfo dstInfo = DibInfo::make(dw, randomInt(0, 1) ? dh : -dh, 32);
        Dib a = makeDib(dstInfo), b = makeDib(dstInfo);
        for (int i = 0; i < src.stride * sh; ++i)
            src.bits[i] = BYTE(random());
        // Both targets start with the same bytes, so any later difference comes from the blend.
        for (int i = 0; i < a.stride * dh; ++i)
            a.bits[i] = b.bits[i] = BYTE(random());
        // The source rectangle is kept inside the bitmap, since one that reaches outside is
        // refused. With sw = 10 and sx = 7, for example, w is at most 3.
        const int sx = randomInt(0, sw - 1), sy = randomInt(0, sh - 1);
        const int w = randomInt(1, sw - sx), h = randomInt(1, sh - sy);
        const bool oneToOne = round % 3 == 0;
        // The destination may start up to four pixels before the edge or, at x = dw, lie wholly
        // outside. The blend must clip and still succeed.
        const int x = randomInt(-4, dw), y = randomInt(-4, dh);
        const int tw = oneToOne ? w : randomInt(1, 48), th = oneToOne ? h : randomInt(1, 16);
        const BLENDFUNCTION bf{AC_SRC_OVER, 0, constants[round % 4], AC_SRC_ALPHA};
        for (Dib* target : {&a, &b}) {
            // The switch is global, so it is set before each blend: on for a, off for b.
            pelorim::gdi::setFastPathsEnabled(target == &a);
            MemoryDc s(src.handle), d(target->handle);
            ASSERT_TRUE(AlphaBlend(d, x, y, tw, th, s, sx, sy, w, h, bf));
        }
        // The whole buffers are compared, so a write outside the target rectangle shows up too.
        ASSERT_EQ(std::memcmp(a.bits, b.bits, std::size_t(a.stride) * dh), 0)
            << "round " << round << ": (" << x << "," << y << "," << tw << "," << th << ") from (" << sx
            << "," << sy << "," << w << "," << h << ") of " << sw << "x" << sh << " onto " << dw << "x" << dh;
        for (HBITMAP handle : {src.handle, a.handle, b.handle})
            DeleteObject(handle);
    }
}

} // namespace
