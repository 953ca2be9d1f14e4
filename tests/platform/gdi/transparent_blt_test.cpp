/*
 * Checks TransparentBlt on 32-bit destinations: source pixels in the key colour leave the
 * destination as it was, the rest are stretched, and source areas reaching past the bitmap or
 * negative extents are refused.
 */
#include "gdi_test_support.h"

#include <cstring>

using namespace gdi_test;

namespace {

class TransparentCopy : public GdiTest {};

constexpr std::uint32_t kWhite = 0x00FFFFFF;

Dib whiteDib(int width, int height) {
    Dib d = makeDib(width, height, 32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy(d.bits + std::size_t(y) * d.stride + 4 * x, &kWhite, 4);
    return d;
}

TEST_F(TransparentCopy, LeavesTheKeyColourOutAndStretchesTheRest) {
    // One row of two pixels, the second in the key colour, stretched 2 x 2.
    const COLORREF key = RGB(255, 0, 255);
    Dib direct = makeDib(2, 1, 32);
    // These words are 0x00RRGGBB and a COLORREF is 0x00BBGGRR; the key has equal red and blue, so
    // it reads the same in both.
    const std::uint32_t row[2] = {0x00FF0000, 0x00FF00FF};
    std::memcpy(direct.bits, row, sizeof row);
    DibInfo info = DibInfo::make(2, 1, 8);
    info.header.biClrUsed = 2;
    // RGBQUAD lists blue, green, red. The pixels hold only 0 and 1, so the key has to be compared
    // with the looked-up colour, not the index.
    info.colors[0] = RGBQUAD{0, 255, 0, 0};   // green
    info.colors[1] = RGBQUAD{255, 0, 255, 0}; // the key
    Dib indexed = makeDib(info);
    indexed.bits[0] = 0, indexed.bits[1] = 1;
    struct Case {
        const char* what;
        HBITMAP source;
        std::uint32_t kept;
    } cases[] = {{"32-bit source", direct.handle, 0x00FF0000},
                 {"indexed source", indexed.handle, 0x0000FF00}};
    for (const Case& c : cases) {
        Dib d = whiteDib(4, 2);
        {
            MemoryDc sdc(c.source), ddc(d.handle);
            EXPECT_TRUE(TransparentBlt(ddc, 0, 0, 4, 2, sdc, 0, 0, 2, 1, key)) << c.what;
        }
        // Each source pixel covers two columns and both rows: columns 0 and 1 take the first, 2
        // and 3 stay white.
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(pixel32(d, x, y, 2) & 0xFFFFFF, x < 2 ? c.kept : kWhite)
                    << c.what << " " << x << "," << y;
        }
        DeleteObject(d.handle);
    }
    DeleteObject(direct.handle);
    DeleteObject(indexed.handle);
}

TEST_F(TransparentCopy, RefusesAreasOutsideTheSourceAndNegativeExtents) {
    Dib s = makeDib(2, 2, 32), d = makeDib(4, 4, 32);
    MemoryDc sdc(s.handle), ddc(d.handle);
    // Cleared so that an older error cannot satisfy the check below.
    SetLastError(0);
    // Asks for columns 1 and 2 of a source that has only 0 and 1.
    EXPECT_FALSE(TransparentBlt(ddc, 0, 0, 4, 4, sdc, 1, 0, 2, 2, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(TransparentBlt(ddc, 0, 0, -4, 4, sdc, 0, 0, 2, 2, 0));
    EXPECT_TRUE(TransparentBlt(ddc, 10, 10, 4, 4, sdc, 0, 0, 2, 2, 0)); // wholly off the destination
}

} // namespace
