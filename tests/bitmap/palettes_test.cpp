// The palette functions.
#include <gtest/gtest.h>

#include <array>

#include "bitmap/bitmap.h"
#include "bitmap/palettes.h"
#include "bmp_builder.h"

namespace {

TEST(Palettes, ByteSwapColors) {
    std::array<BYTE, 8> entries{10, 20, 30, 40, 1, 2, 3, 4};
    // The count is in entries of four bytes, not in bytes. First and third byte change places and
    // the fourth is cleared, so 10 20 30 40 becomes 30 20 10 0.
    ByteSwapColors(entries.data(), 2);
    EXPECT_EQ(entries, (std::array<BYTE, 8>{30, 20, 10, 0, 3, 2, 1, 0}));
}

TEST(Palettes, SystemPalette16OnATrueColourScreenIsTheDefaultColours) {
    PALETTEENTRY e[16];
    // Asserting the count first keeps the loop from comparing entries that were never filled.
    ASSERT_EQ(GetPaletteEntries(SystemPalette16(), 0, 16, e), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(RGB(e[i].peRed, e[i].peGreen, e[i].peBlue), Pal16[i]) << i;
}

TEST(Palettes, SystemPaletteOnAPaletteScreenHasGreysInPlace) {
    // The depth has to be in force before the palette is created, since the screen's depth decides
    // how its entries are chosen.
    ScreenDepth depth(8);
    HPALETTE p = CreateSystemPalette(Pal16);
    PALETTEENTRY e[16];
    ASSERT_EQ(GetPaletteEntries(p, 0, 16, e), 16u);
    // The screen's static colours from both ends, dark grey (from the upper
    // end) at 7 and silver at 8: the default sixteen, in their order.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(RGB(e[i].peRed, e[i].peGreen, e[i].peBlue), Pal16[i]) << i;
    DeleteObject(p);
}

TEST(Palettes, ColourTablesAndCopies) {
    EXPECT_FALSE(static_cast<bool>(CopyPalette(HPALETTE{})));
    HPALETTE copy = CopyPalette(SystemPalette16());
    ASSERT_TRUE(static_cast<bool>(copy));
    // A copy is a palette of its own, which is why it can be deleted below without harm to the
    // shared one.
    EXPECT_FALSE(copy == SystemPalette16());
    RGBQUAD table[256];
    // The result is the number of entries the palette has, not the room offered.
    EXPECT_EQ(PaletteToDIBColorTable(copy, table, 256), 16);
    EXPECT_EQ(table[9].rgbRed, 0xFF);
    EXPECT_EQ(table[9].rgbBlue, 0);
    DeleteObject(copy);
    EXPECT_EQ(PaletteToDIBColorTable(HPALETTE{}, table, 256), 0);

    std::vector<RGBQUAD> grey = Grey(256);
    HPALETTE full = PaletteFromDIBColorTable({}, grey.data(), 256);
    EXPECT_EQ(PaletteToDIBColorTable(full, table, 256), 256);
    // With less room than entries, the result is limited to the room.
    EXPECT_EQ(PaletteToDIBColorTable(full, table, 10), 10);
    DeleteObject(full);
    EXPECT_FALSE(static_cast<bool>(PaletteFromDIBColorTable({}, grey.data(), 0)));
}

TEST(Palettes, DeepSectionHasNoColourTablePalette) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(1, 1);
    EXPECT_FALSE(static_cast<bool>(PaletteFromDIBColorTable(b.Handle(), nullptr, 0)));
}

TEST(Palettes, SystemPalette16IsNeverDeletedByImages) {
    // The shared palette must survive this call; reading an entry back proves that the handle is
    // still good.
    InternalDeletePalette(SystemPalette16());
    PALETTEENTRY e;
    EXPECT_EQ(GetPaletteEntries(SystemPalette16(), 0, 1, &e), 1u);
    {
        // The inner scope destroys the bitmap before the last check, so whatever its images
        // release has been released by then.
        TBitmap b;
        b.SetPixelFormat(pf24bit);
        b.SetSize(1, 1);
        b.SetPixelFormat(pf4bit);
    }
    EXPECT_EQ(GetPaletteEntries(SystemPalette16(), 0, 1, &e), 1u);
}

} // namespace
