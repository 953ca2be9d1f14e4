/*
 * Checks raster operations in three ways. Fixed cases compare blits with results worked out by
 * hand or by a small formula, covering truth tables, indexed pixels, overlap, masks and brushes. A
 * random test runs the same blit with fast paths on and off and wants identical bytes, so the
 * generic path serves as the reference for the fast ones. A last random test knows nothing of the
 * right colours and only checks that pixels outside the target rectangle keep their values.
 */
#include "gdi_test_support.h"

#include <cstring>
#include <functional>
#include <random>
#include <string>

using namespace gdi_test;

namespace {

class Rop : public GdiTest {};

struct RopCase {
    const char* name;
    DWORD rop;
    // Takes whole pixel values, since bitwise operations need no split into channels. The
    // operations with ~ also set the unused top byte, so the comparison masks both sides with
    // 0xFFFFFF.
    std::function<std::uint32_t(std::uint32_t p, std::uint32_t s, std::uint32_t d)> expected;
};

TEST_F(Rop, NamedOperationsFollowTheirTruthTables) {
    const RopCase cases[] = {
        {"SRCCOPY", SRCCOPY, [](auto, auto s, auto) { return s; }},
        {"SRCPAINT", SRCPAINT, [](auto, auto s, auto d) { return s | d; }},
        {"SRCAND", SRCAND, [](auto, auto s, auto d) { return s & d; }},
        {"SRCINVERT", SRCINVERT, [](auto, auto s, auto d) { return s ^ d; }},
        {"SRCERASE", SRCERASE, [](auto, auto s, auto d) { return s & ~d; }},
        {"NOTSRCCOPY", NOTSRCCOPY, [](auto, auto s, auto) { return ~s; }},
        {"NOTSRCERASE", NOTSRCERASE, [](auto, auto s, auto d) { return ~(s | d); }},
        {"MERGECOPY", MERGECOPY, [](auto p, auto s, auto) { return p & s; }},
        {"MERGEPAINT", MERGEPAINT, [](auto, auto s, auto d) { return ~s | d; }},
        {"PATCOPY", PATCOPY, [](auto p, auto, auto) { return p; }},
        {"PATPAINT", PATPAINT, [](auto p, auto s, auto d) { return p | ~s | d; }},
        {"PATINVERT", PATINVERT, [](auto p, auto, auto d) { return p ^ d; }},
        {"DSTINVERT", DSTINVERT, [](auto, auto, auto d) { return ~d; }},
        {"BLACKNESS", BLACKNESS, [](auto, auto, auto) { return 0u; }},
        {"WHITENESS", WHITENESS, [](auto, auto, auto) { return 0xFFFFFFu; }},
        {"0xB8 (PSDPxax)", 0x00B8074A, [](auto p, auto s, auto d) { return ((p ^ d) & s) ^ p; }},
    };
    const std::uint32_t srcPixels[2] = {0x00F0CC55, 0x000F33AA};
    const std::uint32_t dstPixels[2] = {0x00FF00F0, 0x0033CC0F};
    const COLORREF brushColor = RGB(0x5A, 0xA5, 0x3C);
    // The brush colour as a pixel value: a COLORREF has red in its low byte, a 32-bit pixel has
    // blue there, so the outer two bytes trade places.
    const std::uint32_t p = 0x5AA53C;
    for (bool fast : {true, false}) {
        pelorim::gdi::setFastPathsEnabled(fast);
        for (const RopCase& c : cases) {
            Dib src = makeDib(2, 1, 32), dst = makeDib(2, 1, 32);
            std::memcpy(src.bits, srcPixels, 8);
            std::memcpy(dst.bits, dstPixels, 8);
            HBRUSH brush = CreateSolidBrush(brushColor);
            {
                // Both DC objects end with this block, before the pixels are read and the bitmaps
                // deleted.
                MemoryDc s(src.handle), d(dst.handle);
                SelectObject(d, brush);
                ASSERT_TRUE(BitBlt(d, 0, 0, 2, 1, s, 0, 0, c.rop)) << c.name;
                // A brush must not be deleted while it is selected into a DC, so a stock brush
                // takes its place first.
                SelectObject(d, GetStockObject(WHITE_BRUSH));
            }
            for (int i = 0; i < 2; ++i)
                EXPECT_EQ(pixel32(dst, i, 0, 1) & 0xFFFFFF,
                          c.expected(p, srcPixels[i], dstPixels[i]) & 0xFFFFFF)
                    << c.name << " pixel " << i << (fast ? " fast" : " generic");
            DeleteObject(brush);
            DeleteObject(src.handle);
            DeleteObject(dst.handle);
        }
    }
}

TEST_F(Rop, OperationsWorkOnPixelValuesOfIndexedDestinations) {
    DibInfo info = DibInfo::make(1, 1, 8);
    info.setGrayTable(256);
    Dib src = makeDib(info), dst = makeDib(info);
    src.bits[0] = 0x33;
    dst.bits[0] = 0x0F;
    {
        MemoryDc s(src.handle), d(dst.handle);
        BitBlt(d, 0, 0, 1, 1, s, 0, 0, SRCINVERT);
    }
    // 0x33 ^ 0x0F = 0x3C, compared as the stored byte rather than as a colour.
    EXPECT_EQ(dst.bits[0], 0x3C);
    DeleteObject(src.handle);
    DeleteObject(dst.handle);
}

// Source and destination share rows 1 and 2. A plain copy from the top down would overwrite row 1
// before reading it and carry row 0 to the bottom, so the blit has to move the last row first or
// work from a copy.
TEST_F(Rop, OverlappingBlitInsideOneBitmapMovesRowsIntact) {
    Dib dib = makeDib(DibInfo::make(2, -4, 32));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x) {
            // Gives each pixel its own non-zero value, so a row can be recognised after the move;
            // row 2 starts with 2 * 16 + 1 = 33.
            std::uint32_t v = std::uint32_t(y * 16 + x + 1);
            std::memcpy(dib.bits + y * 8 + x * 4, &v, 4);
        }
    {
        MemoryDc dc(dib.handle);
        BitBlt(dc, 0, 1, 2, 3, dc, 0, 0, SRCCOPY); // down by one row
    }
    std::uint32_t row3;
    std::memcpy(&row3, dib.bits + 3 * 8, 4);
    // Row 3 must hold what row 2 held, 33. A smeared copy would leave row 0's value here, which is
    // 1.
    EXPECT_EQ(row3, 2u * 16 + 1);
    DeleteObject(dib.handle);
}

TEST_F(Rop, MaskBltKeepsTheDestinationWhereTheMaskIsSet) {
    Dib src = makeDib(4, 1, 32), dst = makeDib(4, 1, 32);
    for (int i = 0; i < 4; ++i) {
        std::uint32_t s = 0x111111 * (i + 1), d = 0xABCDEF;
        std::memcpy(src.bits + 4 * i, &s, 4);
        std::memcpy(dst.bits + 4 * i, &d, 4);
    }
    const BYTE maskBits[2] = {0x50, 0}; // 0 1 0 1
    HBITMAP mask = CreateBitmap(4, 1, 1, 1, maskBits);
    {
        MemoryDc s(src.handle), d(dst.handle);
        // The code packs two operations: 0xCC, copy the source, applies where the mask bit is 0,
        // and 0xAA, keep the destination, where it is 1. The mask 0 1 0 1 therefore lets source
        // pixels 0 and 2 through.
        ASSERT_TRUE(MaskBlt(d, 0, 0, 4, 1, s, 0, 0, mask, 0, 0, 0xCCAA0029));
        // Starting at mask column 1, four columns would end at column 4, but the last one is 3.
        EXPECT_FALSE(MaskBlt(d, 0, 0, 4, 1, s, 0, 0, mask, 1, 0, 0xCCAA0029)); // mask too small
    }
    EXPECT_EQ(pixel32(dst, 0, 0, 1), 0x111111u);
    EXPECT_EQ(pixel32(dst, 1, 0, 1), 0xABCDEFu);
    EXPECT_EQ(pixel32(dst, 2, 0, 1), 0x333333u);
    EXPECT_EQ(pixel32(dst, 3, 0, 1), 0xABCDEFu);
    DeleteObject(mask);
    DeleteObject(src.handle);
    DeleteObject(dst.handle);
}

TEST_F(Rop, PatBltAndFillRectUseTheBrush) {
    Dib dst = makeDib(3, 2, 16);
    {
        MemoryDc d(dst.handle);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        // Right and bottom are exclusive: columns 1 and 2 of row 0 turn red and column 0 stays
        // black.
        RECT r{1, 0, 3, 1};
        EXPECT_TRUE(FillRect(d, &r, red));
        EXPECT_EQ(GetPixel(d, 0, 0), RGB(0, 0, 0));
        EXPECT_EQ(GetPixel(d, 2, 0), RGB(255, 0, 0));
        EXPECT_TRUE(PatBlt(d, 0, 1, 3, 1, WHITENESS));
        EXPECT_EQ(GetPixel(d, 1, 1), RGB(255, 255, 255));
        EXPECT_FALSE(PatBlt(d, 0, 0, 1, 1, SRCCOPY)); // needs a source
        DeleteObject(red);
    }
    DeleteObject(dst.handle);
}

// Every fast path must give what the generic path gives, byte for byte.
TEST_F(Rop, FastPathsMatchTheGenericPathOnRandomBlits) {
    // A fixed seed repeats the same rounds on each run of a build, so the round number in a
    // failure message is enough to find the case again.
    std::mt19937 random(20240601);
    const DWORD rops[] = {SRCCOPY, SRCAND, SRCINVERT, SRCPAINT, SRCERASE, PATCOPY, BLACKNESS, WHITENESS};
    auto randomInt = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int round = 0; round < 400; ++round) {
        const bool masked = round % 5 == 4;
        // The operation changes each round and the source depth every eight rounds, so 24 rounds
        // step through the pairs of both; every fifth round is given to MaskBlt instead.
        const DWORD rop = masked ? 0xCCAA0029 : rops[round % 8];
        const int srcDepths[] = {32, 24, 8};
        const int srcBpp = srcDepths[(round / 8) % 3];
        const int sw = randomInt(1, 12), sh = randomInt(1, 12), dw = randomInt(1, 12), dh = randomInt(1, 12);
        // The sign of the height picks bottom-up or top-down storage, so the two bitmaps of a blit
        // may run in opposite directions.
        DibInfo srcInfo = DibInfo::make(sw, randomInt(0, 1) ? sh : -sh, masked ? 32 : srcBpp);
        if (srcInfo.header.biBitCount == 8)
            srcInfo.setGrayTable(256);
        Dib src = makeDib(srcInfo);
        // Constant fills run on every byte-aligned depth.
        const int fillDepths[] = {8, 16, 24, 32};
        const bool fill = rop == BLACKNESS || rop == WHITENESS;
        DibInfo dstInfo =
            DibInfo::make(dw, randomInt(0, 1) ? dh : -dh, fill ? fillDepths[randomInt(0, 3)] : 32);
        Dib a = makeDib(dstInfo), b = makeDib(dstInfo);
        // Counts whole strides, so the padding at the end of the rows is filled and later compared
        // too.
        const int srcBytes = src.stride * sh, dstBytes = a.stride * dh;
        for (int i = 0; i < srcBytes; ++i)
            src.bits[i] = BYTE(random());
        // Both targets start with the same bytes; otherwise pixels that the blit leaves alone
        // would already differ.
        for (int i = 0; i < dstBytes; ++i)
            a.bits[i] = b.bits[i] = BYTE(random());
        std::vector<BYTE> maskBits(64);
        for (BYTE& m : maskBits)
            m = BYTE(random());
        // 16 x 16 covers the largest masked blit, since width and height stay within 14 and the
        // mask is read from (0, 0).
        HBITMAP mask = CreateBitmap(16, 16, 1, 1, maskBits.data());
        HBRUSH brush = CreateSolidBrush(COLORREF(random() & 0xFFFFFF));
        // Rectangles may start left of or above the bitmap, reach past its far edges, be empty, or
        // have negative sizes, which mirror the picture.
        const int x = randomInt(-3, dw), y = randomInt(-3, dh), w = randomInt(-14, 14),
                  h = randomInt(-14, 14);
        const int sx = randomInt(-3, sw), sy = randomInt(-3, sh);
        const int sw2 = randomInt(-14, 14), sh2 = randomInt(-14, 14);
        for (Dib* target : {&a, &b}) {
            // Only target a is drawn with fast paths on; b gets the same call through the generic
            // path.
            pelorim::gdi::setFastPathsEnabled(target == &a);
            MemoryDc s(src.handle), d(target->handle);
            SelectObject(d, brush);
            SetStretchBltMode(d, COLORONCOLOR);
            // MaskBlt gets positive sizes only, while the other two calls also see negative ones.
            if (masked)
                MaskBlt(d, x, y, std::abs(w), std::abs(h), s, sx, sy, mask, 0, 0, rop);
            else if (round % 3 == 0)
                BitBlt(d, x, y, w, h, s, sx, sy, rop);
            else
                StretchBlt(d, x, y, w, h, s, sx, sy, sw2, sh2, rop);
            SelectObject(d, GetStockObject(WHITE_BRUSH));
        }
        // Since both targets began equal, this also catches a path that writes outside the
        // rectangle or into the row padding when the other does not.
        ASSERT_EQ(std::memcmp(a.bits, b.bits, dstBytes), 0)
            << "round " << round << " rop " << std::hex << rop << std::dec << " src " << srcBpp << " (" << x
            << "," << y << "," << w << "," << h << ") from (" << sx << "," << sy << "," << sw2 << "," << sh2
            << ")";
        DeleteObject(brush);
        DeleteObject(mask);
        for (HBITMAP h2 : {src.handle, a.handle, b.handle})
            DeleteObject(h2);
    }
}

} // namespace

namespace {

// Blits between every pair of depths, any stretch mode, any rectangle: the
// destination outside the target rectangle never changes (and, under the
// sanitizers, nothing is read or written out of bounds).
TEST_F(Rop, RandomBlitsBetweenAnyDepthsTouchOnlyTheirRectangle) {
    std::mt19937 random(99);
    auto randomInt = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const int depths[] = {1, 4, 8, 16, 24, 32};
    const int modes[] = {BLACKONWHITE, WHITEONBLACK, COLORONCOLOR, HALFTONE};
    const DWORD rops[] = {SRCCOPY, SRCAND, SRCINVERT, NOTSRCERASE, PATINVERT, 0x00B8074A, DSTINVERT};
    for (int round = 0; round < 600; ++round) {
        const int sw = randomInt(1, 9), sh = randomInt(1, 9), dw = randomInt(1, 9), dh = randomInt(1, 9);
        Dib src = makeDib(DibInfo::make(sw, randomInt(0, 1) ? sh : -sh, depths[randomInt(0, 5)]));
        // Every seventh round draws into a monochrome bitmap made by CreateBitmap instead of a
        // DIB. It has no bits pointer and no initial contents, which is why pixels are compared
        // through GetPixel.
        const bool monoTarget = round % 7 == 0;
        Dib dst{};
        HBITMAP target = monoTarget ? CreateBitmap(dw, dh, 1, 1, nullptr) : nullptr;
        if (!monoTarget) {
            dst = makeDib(DibInfo::make(dw, -dh, depths[randomInt(0, 5)]));
            target = dst.handle;
            for (int i = 0; i < dst.stride * dh; ++i)
                dst.bits[i] = BYTE(random());
        }
        for (int i = 0; i < src.stride * sh; ++i)
            src.bits[i] = BYTE(random());
        std::vector<COLORREF> before(std::size_t(dw) * dh), after(before.size());
        const int x = randomInt(-4, dw + 2), y = randomInt(-4, dh + 2), w = randomInt(-12, 12),
                  h = randomInt(-12, 12);
        {
            MemoryDc s(src.handle), d(target);
            // The snapshot is taken before anything is drawn, as the starting contents are random
            // or, for the monochrome target, unspecified.
            for (int py = 0; py < dh; ++py)
                for (int px = 0; px < dw; ++px)
                    before[std::size_t(py) * dw + px] = GetPixel(d, px, py);
            HBRUSH brush = CreateSolidBrush(COLORREF(random() & 0xFFFFFF));
            SelectObject(d, brush);
            SetStretchBltMode(d, modes[randomInt(0, 3)]);
            // When colour is converted to monochrome, GDI turns source pixels of this background
            // colour white and the others black, so it matters in the rounds with a one-bit
            // target.
            SetBkColor(s, COLORREF(random() & 0xFFFFFF));
            // The result is not checked: a blit that is refused or clipped away must leave the
            // outside unchanged as well.
            StretchBlt(d, x, y, w, h, s, randomInt(-3, sw), randomInt(-3, sh), randomInt(-12, 12),
                       randomInt(-12, 12), rops[randomInt(0, 6)]);
            SelectObject(d, GetStockObject(WHITE_BRUSH));
            DeleteObject(brush);
            for (int py = 0; py < dh; ++py)
                for (int px = 0; px < dw; ++px)
                    after[std::size_t(py) * dw + px] = GetPixel(d, px, py);
        }
        // A negative size counts backwards from x and includes x itself: x = 5 with w = -3 covers
        // columns 3, 4 and 5, so left is 5 - 3 + 1 = 3.
        const int left = w < 0 ? x + w + 1 : x, top = h < 0 ? y + h + 1 : y;
        for (int py = 0; py < dh; ++py)
            for (int px = 0; px < dw; ++px) {
                // With w or h at 0 no pixel is inside, so the whole bitmap must keep its values.
                bool inside = px >= left && px < left + std::abs(w) && py >= top && py < top + std::abs(h);
                if (!inside) {
                    ASSERT_EQ(before[std::size_t(py) * dw + px], after[std::size_t(py) * dw + px])
                        << "round " << round << " pixel " << px << "," << py;
                }
            }
        DeleteObject(src.handle);
        // target is the DIB's own handle in the other rounds, so this one call releases either
        // kind and dst needs no delete of its own.
        DeleteObject(target);
    }
}

} // namespace
