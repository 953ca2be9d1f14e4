/*
 * Checks PlgBlt by copying a 2 x 2 source with four distinct colours into a 4 x 4 destination, so
 * that a mirror, a turn or a mask shows in the four corner pixels. Bitmaps are filled straight
 * through their bits, and the results are read back the same way once the DCs are gone. A second
 * test covers refused arguments and a parallelogram without area.
 */
#include "gdi_test_support.h"

#include <cstring>

using namespace gdi_test;

namespace {

class ParallelogramCopy : public GdiTest {};

constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0;

// y counts from the top while the rows are stored bottom-up: with a height of 2, y = 0 lands in
// the second stored row.
void put32(const Dib& dib, int x, int y, int height, std::uint32_t value) {
    std::memcpy(dib.bits + std::size_t(height - 1 - y) * dib.stride + 4 * x, &value, 4);
}

TEST_F(ParallelogramCopy, MirrorsTurnsAndMasks) {
    // Source quarters: red, green on top; blue, white below.
    Dib s = makeDib(2, 2, 32);
    put32(s, 0, 0, 2, kRed), put32(s, 1, 0, 2, kGreen), put32(s, 0, 1, 2, kBlue), put32(s, 1, 1, 2, kWhite);
    DibInfo maskInfo = DibInfo::make(2, 2, 1);
    maskInfo.colors[1] = RGBQUAD{255, 255, 255, 0};
    Dib mask = makeDib(maskInfo);
    mask.bits[mask.stride] = 0x80; // the top row (stored second): only its left pixel
    struct Case {
        const char* what;
        // Where the source's top-left, top-right and bottom-left corners go; the fourth follows
        // from them. In the quarter turn the top-left goes to (4, 0), so red shows at the top
        // right.
        POINT corners[3];
        HBITMAP mask;
        std::uint32_t quarters[4]; // top-left, top-right, bottom-left, bottom-right of the 4 x 4 destination
    } cases[] = {
        {"mirrored left to right", {{4, 0}, {0, 0}, {4, 4}}, HBITMAP(nullptr), {kGreen, kRed, kWhite, kBlue}},
        {"a quarter turn clockwise",
         {{4, 0}, {4, 4}, {0, 0}},
         HBITMAP(nullptr),
         {kBlue, kRed, kWhite, kGreen}},
        {"through the mask", {{0, 0}, {4, 0}, {0, 4}}, mask.handle, {kRed, kBlack, kBlack, kBlack}},
    };
    for (const Case& c : cases) {
        Dib d = makeDib(4, 4, 32);
        {
            MemoryDc sdc(s.handle), ddc(d.handle);
            EXPECT_TRUE(PlgBlt(ddc, c.corners, sdc, 0, 0, 2, 2, c.mask, 0, 0)) << c.what;
        }
        const int at[4][2] = {{0, 0}, {3, 0}, {0, 3}, {3, 3}};
        for (int q = 0; q < 4; ++q)
            EXPECT_EQ(pixel32(d, at[q][0], at[q][1], 4) & 0xFFFFFF, c.quarters[q])
                << c.what << " quarter " << q;
        DeleteObject(d.handle);
    }
    DeleteObject(s.handle);
    DeleteObject(mask.handle);
}

TEST_F(ParallelogramCopy, RefusesAColourMaskAndNegativeSizes) {
    Dib s = makeDib(2, 2, 32), d = makeDib(4, 4, 32);
    MemoryDc sdc(s.handle), ddc(d.handle);
    const POINT corners[3] = {{0, 0}, {4, 0}, {0, 4}};
    // Cleared first, so that the code read below must come from the refused call.
    SetLastError(0);
    EXPECT_FALSE(PlgBlt(ddc, corners, sdc, 0, 0, 2, 2, s.handle, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(PlgBlt(ddc, corners, sdc, 0, 0, -2, 2, HBITMAP(nullptr), 0, 0));
    const POINT flat[3] = {{0, 0}, {4, 0}, {8, 0}};
    EXPECT_TRUE(PlgBlt(ddc, flat, sdc, 0, 0, 2, 2, HBITMAP(nullptr), 0, 0)); // no area: nothing drawn
}

} // namespace
