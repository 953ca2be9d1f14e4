/*
 * Checks how colours are matched on screens of limited depth, mainly an 8-bit one whose 256-entry
 * system palette is shared by its device contexts. A logical palette is created, selected into a
 * surface and then realized, which is the step that puts its colours into the system palette.
 * Drawing afterwards picks from those entries, and results are read as pixels or palette entries.
 * Screen depth is global state, so it is set before a screen context is obtained. Each test puts
 * the former palette back before deleting its own.
 */
#include "gdi_test_support.h"

#include <algorithm>
#include <cstring>
#include <set>

using namespace gdi_test;

namespace {

class PaletteScreen : public GdiTest {
  protected:
    void SetUp() override {
        GdiTest::SetUp();
        // Runs after the base SetUp so that 8 is the last depth set before the test body.
        SetScreenBitsPerPixel(8);
    }
};

// The caller owns the returned palette and must delete it. LOGPALETTE declares room for one entry,
// hence the larger TMaxLogPalette; its zeroed palNumEntries serves as both write index and final
// count.
HPALETTE paletteOf(std::initializer_list<COLORREF> colors) {
    TMaxLogPalette log{};
    log.palVersion = 0x300;
    for (COLORREF c : colors)
        log.palPalEntry[log.palNumEntries++] = PALETTEENTRY{GetRValue(c), GetGValue(c), GetBValue(c), 0};
    return CreatePalette(reinterpret_cast<LOGPALETTE*>(&log));
}

TEST_F(PaletteScreen, ReportsAPaletteDeviceWithTheStaticColours) {
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 8);
    EXPECT_EQ(GetDeviceCaps(screen, PLANES), 1);
    EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), 256);
    EXPECT_TRUE(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
    PALETTEENTRY entries[256];
    ASSERT_EQ(GetSystemPaletteEntries(screen, 0, 256, entries), 256u);
    EXPECT_EQ(entries[0].peRed, 0);
    EXPECT_EQ(entries[249].peRed, 255);
    EXPECT_EQ(entries[249].peGreen, 0);
    EXPECT_EQ(entries[255].peBlue, 255);
    ReleaseDC(nullptr, screen);
}

// Gives distinct colours for the counts used here: red runs from 1 to 200, then green steps up.
// Index 199 is (200, 3, 5), index 200 is (1, 4, 5) and index 255 is (56, 4, 5).
std::vector<COLORREF> newColours(int count) {
    std::vector<COLORREF> colours;
    for (int i = 0; i < count; ++i)
        colours.push_back(RGB(1 + i % 200, 3 + i / 200, 5)); // no static colour among them
    return colours;
}

// Realizations in order on one screen: how many colours each maps, and that
// only the free slots between the static colours ever change.
TEST_F(PaletteScreen, RealizingMapsNewColoursIntoTheFreeSlotsOnly) {
    struct Case {
        const char* what;
        std::vector<COLORREF> colours;
        bool background;
        UINT mapped;
    };
    // The order matters, since each case starts from the system palette the previous one left. The
    // second maps 1 because (10, 200, 30) is already there from the first; the fourth, in the
    // foreground, takes all 256 - 20 = 236 free slots, which leaves the last with none.
    const Case cases[] = {
        {"foreground, two new colours", {RGB(10, 200, 30), RGB(90, 40, 140)}, false, 2},
        {"background adds its own beside them", {RGB(250, 120, 10), RGB(10, 200, 30)}, true, 1},
        {"static colours are there already", {RGB(255, 255, 255), RGB(128, 0, 0)}, false, 0},
        {"foreground with more new colours than free slots", newColours(256), false, 236},
        {"background when no slot is free", {RGB(7, 7, 7)}, true, 0},
    };
    HDC screenDc = GetDC(nullptr);
    PALETTEENTRY before[256];
    ASSERT_EQ(GetSystemPaletteEntries(screenDc, 0, 256, before), 256u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMaxLogPalette log{};
        log.palVersion = 0x300;
        for (COLORREF colour : c.colours)
            log.palPalEntry[log.palNumEntries++] =
                PALETTEENTRY{GetRValue(colour), GetGValue(colour), GetBValue(colour), 0};
        HPALETTE palette = CreatePalette(reinterpret_cast<LOGPALETTE*>(&log));
        std::vector<std::uint32_t> pixels(4);
        HDC surface = CreateSurfaceDC(pixels.data(), 4, 1, 16);
        HPALETTE previous = SelectPalette(surface, palette, c.background);
        EXPECT_EQ(RealizePalette(surface), c.mapped);
        PALETTEENTRY after[256];
        ASSERT_EQ(GetSystemPaletteEntries(surface, 0, 256, after), 256u);
        // From 9 the step of 237 lands on 246, so the loop visits the static entries 0 to 9 and
        // 246 to 255.
        for (int i = 0; i < 256; i += i == 9 ? 237 : 1)
            EXPECT_EQ(std::memcmp(&after[i], &before[i], sizeof(PALETTEENTRY)), 0) << "static entry " << i;
        if (c.mapped == 236) // every free slot holds one of the palette's colours, each once
            for (int i = 10; i < 246; ++i) {
                const COLORREF held = RGB(after[i].peRed, after[i].peGreen, after[i].peBlue);
                EXPECT_EQ(std::count(c.colours.begin(), c.colours.end(), held), 1) << "slot " << i;
                // The count above shows that the slot's colour belongs to the palette; this loop
                // shows that no two slots share one. Comparing three bytes covers red, green and
                // blue and leaves peFlags out.
                for (int k = 10; k < i; ++k)
                    ASSERT_NE(std::memcmp(&after[k], &after[i], 3), 0) << "slots " << k << " and " << i;
            }
        SelectPalette(surface, previous, TRUE);
        DeleteDC(surface);
        DeleteObject(palette);
    }
    ReleaseDC(nullptr, screenDc);
}

TEST_F(PaletteScreen, DrawingMapsColoursThroughTheRealizedPalette) {
    std::vector<std::uint32_t> pixels(4 * 2, 0);
    HDC surface = CreateSurfaceDC(pixels.data(), 4, 2, 16);
    EXPECT_EQ(GetDeviceCaps(surface, BITSPIXEL), 8);
    HBRUSH brush = CreateSolidBrush(RGB(10, 200, 30));
    RECT r{0, 0, 4, 1};
    FillRect(surface, &r, brush);
    // By squared distance, (0, 255, 0) is 4025 away from the brush colour and (0, 128, 0) is 6184
    // away. Surface pixels read as 0xRRGGBB, the reverse of a COLORREF.
    EXPECT_EQ(pixels[0], 0x00FF00u); // nearest static colour before realizing

    HPALETTE palette = paletteOf({RGB(10, 200, 30), RGB(90, 40, 140)});
    HPALETTE previous = SelectPalette(surface, palette, FALSE);
    EXPECT_TRUE(previous);
    EXPECT_EQ(RealizePalette(surface), 2u);
    FillRect(surface, &r, brush);
    EXPECT_EQ(pixels[0], 0x0AC81Eu);

    // A background palette adds its colours without evicting the foreground ones.
    HPALETTE other = paletteOf({RGB(250, 120, 10)});
    SelectPalette(surface, other, TRUE);
    EXPECT_EQ(RealizePalette(surface), 1u);
    EXPECT_EQ(SetPixel(surface, 0, 1, RGB(10, 200, 30)), RGB(10, 200, 30));
    // SetPixel returns the colour really stored, here the entry one step away in each channel.
    EXPECT_EQ(SetPixel(surface, 1, 1, RGB(251, 121, 9)), RGB(250, 120, 10));

    SelectPalette(surface, previous, TRUE);
    DeleteDC(surface);
    DeleteObject(brush);
    DeleteObject(palette);
    DeleteObject(other);
}

TEST_F(PaletteScreen, DeviceBitmapsAreIndexedAndHalftoneMatchesThePalette) {
    HDC screen = GetDC(nullptr);
    HBITMAP ddb = CreateCompatibleBitmap(screen, 8, 8);
    BITMAP bm;
    GetObject(ddb, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 8);

    Dib src = makeDib(16, 16, 32);
    // Spreads the source over many colours outside the palette, so a plain copy would fail the
    // check below. From i = 254 the product carries into the top byte, which is not part of the
    // colour.
    for (int i = 0; i < 16 * 16; ++i) {
        std::uint32_t v = std::uint32_t(i * 0x010307);
        std::memcpy(src.bits + 4 * i, &v, 4);
    }
    std::vector<std::uint32_t> pixels(8 * 8);
    HDC surface = CreateSurfaceDC(pixels.data(), 8, 8, 32);
    {
        MemoryDc s(src.handle);
        SetStretchBltMode(surface, HALFTONE);
        StretchBlt(surface, 0, 0, 8, 8, s, 0, 0, 16, 16, SRCCOPY);
    }
    PALETTEENTRY entries[256];
    GetSystemPaletteEntries(screen, 0, 256, entries);
    std::set<std::uint32_t> system;
    for (const PALETTEENTRY& e : entries)
        system.insert((std::uint32_t(e.peRed) << 16) | (e.peGreen << 8) | e.peBlue);
    // Halftoning may mix entries across neighbouring pixels, so each pixel is tested for
    // membership, not for one expected colour.
    for (std::uint32_t p : pixels)
        EXPECT_TRUE(system.count(p & 0xFFFFFF)) << std::hex << p;
    DeleteDC(surface);
    DeleteObject(src.handle);
    DeleteObject(ddb);
    ReleaseDC(nullptr, screen);
}

TEST(ScreenDepths, DeviceBitmapsTakeTheScreenFormat) {
    struct Case {
        int bpp;
        int sizePalette;
        COLORREF drawnOrange; // RGB(250, 130, 20) as each depth shows it
    };
    // At 16 bits, red 250 * 31 / 255 = 30.4 rounds to level 30, which widens to 30 * 8 + 7 = 247.
    // At 8 and 4 bits (128, 128, 0) is the nearest static colour, and at 1 bit white is nearer
    // than black.
    const Case cases[] = {{32, 0, RGB(250, 130, 20)}, {24, 0, RGB(250, 130, 20)}, {16, 0, RGB(247, 130, 16)},
                          {8, 256, RGB(128, 128, 0)}, {4, 16, RGB(128, 128, 0)},  {1, 2, RGB(255, 255, 255)}};
    for (const Case& c : cases) {
        SetScreenBitsPerPixel(c.bpp);
        HDC screen = GetDC(nullptr);
        EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), c.bpp);
        EXPECT_EQ(GetDeviceCaps(screen, SIZEPALETTE), c.sizePalette);
        HBITMAP ddb = CreateCompatibleBitmap(screen, 2, 2);
        BITMAP bm;
        GetObject(ddb, sizeof bm, &bm);
        EXPECT_EQ(bm.bmBitsPixel, c.bpp);
        {
            MemoryDc dc(ddb);
            EXPECT_EQ(SetPixel(dc, 1, 1, RGB(250, 130, 20)), c.drawnOrange) << c.bpp;
            EXPECT_EQ(GetPixel(dc, 1, 1), c.drawnOrange) << c.bpp;
            EXPECT_EQ(GetPixel(dc, 2, 1), CLR_INVALID);
        }
        DeleteObject(ddb);
        ReleaseDC(nullptr, screen);
    }
    // The depth outlives this test, so it goes back to 32 for those that run later.
    SetScreenBitsPerPixel(32);
}

TEST(Palettes, EntriesCountsAndHalftone) {
    HPALETTE halftone = CreateHalftonePalette(nullptr);
    EXPECT_EQ(GetPaletteEntries(halftone, 0, 0, nullptr), 256u);
    PALETTEENTRY e[4];
    // Entries 254 and 255 are all that remain, so the request for four is cut to two and e[1]
    // holds entry 255.
    EXPECT_EQ(GetPaletteEntries(halftone, 254, 4, e), 2u);
    EXPECT_EQ(e[1].peRed, 255);
    LOGPALETTE bad{0x200, 1, {{1, 2, 3, 0}}};
    EXPECT_FALSE(CreatePalette(&bad));
    EXPECT_EQ(GetPaletteEntries(HPALETTE(), 0, 1, e), 0u);
    DeleteObject(halftone);
}

} // namespace
