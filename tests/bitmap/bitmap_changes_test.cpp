// Size, pixel format, handle type, dormant state and the stored form.
#include <gtest/gtest.h>

#include <array>

#include "bitmap/bitmap.h"
#include "bitmap/palettes.h"
#include "bmp_builder.h"
#include "picture/graphic_errors.h"
#include "picture/picture.h"

namespace {

// Takes the colour as 0xRRGGBB and stores its low byte first, so each pixel lies in memory as
// blue, green, red: 0x123456 becomes the bytes 56 34 12. It writes three bytes per pixel, so the
// bitmap must be pf24bit when this is called. Each row is fetched through ScanLine, which leaves
// row order and padding to the bitmap.
void Fill24(TBitmap& b, std::uint32_t rgb) {
    for (int y = 0; y < b.Height(); ++y) {
        auto* row = static_cast<std::uint8_t*>(b.ScanLine(y));
        for (int x = 0; x < b.Width(); ++x) {
            row[x * 3] = std::uint8_t(rgb);
            row[x * 3 + 1] = std::uint8_t(rgb >> 8);
            row[x * 3 + 2] = std::uint8_t(rgb >> 16);
        }
    }
}

TEST(BitmapChanges, PixelFormatThenWidthThenHeightGivesAWhiteSection) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetWidth(10);
    // One dimension alone is only recorded: with the height still 0 there are no pixels to hold,
    // so no handle exists until SetHeight.
    EXPECT_FALSE(b.HandleAllocated());
    EXPECT_EQ(b.Height(), 0);
    b.SetHeight(5);
    EXPECT_EQ(b.Width(), 10);
    EXPECT_EQ(b.Height(), 5);
    EXPECT_EQ(b.HandleType(), bmDIB);
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    // A positive height in the DIB header means the rows are stored bottom-up.
    EXPECT_GT(b.Image()->FDIB.dsBmih.biHeight, 0);
    EXPECT_EQ(PixelAt(b, 9, 4), 0xFFFFFFu);
}

TEST(BitmapChanges, SetSizeKeepsPixelsTopLeftAndFillsWithBrushColour) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(2, 2);
    Fill24(b, 0x123456);
    // TColor and PixelAt order the channels oppositely, so this 0x0000FF reads back below as
    // 0xFF0000.
    b.Canvas()->Brush().SetColor(TColor(0x0000FF)); // red as TColor $00BBGGRR
    int changes = 0;
    // Attached after the first sizing and the fill, so the counter sees only the resizes that
    // follow.
    b.SetOnChange([&](TPersistent*) { ++changes; });
    b.SetSize(3, 3);
    EXPECT_EQ(changes, 1);
    // The old bottom right corner keeps its colour, while the next two pixels lie in the added
    // column and the added row.
    EXPECT_EQ(PixelAt(b, 1, 1), 0x123456u);
    EXPECT_EQ(PixelAt(b, 2, 0), 0xFF0000u);
    EXPECT_EQ(PixelAt(b, 0, 2), 0xFF0000u);
    b.SetSize(3, 3);
    EXPECT_EQ(changes, 1) << "same size is no change";
}

TEST(BitmapChanges, CustomPixelFormatIsRefusedAndNothingChanges) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(2, 2);
    const TBitmapImage* before = b.Image();
    try {
        b.SetPixelFormat(pfCustom);
        FAIL();
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), "Invalid pixel format");
    }
    // The same image object is still in place, so the refusal came before anything was replaced.
    EXPECT_EQ(b.Image(), before);
    EXPECT_EQ(b.PixelFormat(), pf24bit);
}

TEST(BitmapChanges, PixelFormatPalettesAndMasks) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(4, 4);
    // Cleared first, so that the flag found set below can only come from the conversion to 8 bits.
    b.SetPaletteModified(false);
    b.SetPixelFormat(pf8bit);
    EXPECT_EQ(b.PixelFormat(), pf8bit);
    EXPECT_TRUE(b.PaletteModified());
    RGBQUAD table[256];
    EXPECT_EQ(PaletteToDIBColorTable(b.Palette(), table, 256), 256);

    b.SetPixelFormat(pf4bit);
    EXPECT_EQ(b.Palette(), SystemPalette16());

    b.SetPixelFormat(pf16bit);
    EXPECT_EQ(b.PixelFormat(), pf16bit);
    // The masks are those of 5-6-5: red in the top five bits, blue in the lowest five.
    EXPECT_EQ(b.Image()->FDIB.dsBitfields[0], 0xF800u);
    EXPECT_EQ(b.Image()->FDIB.dsBitfields[2], 0x001Fu);
    b.SetPixelFormat(pf15bit);
    // 15-bit pixels also occupy 16 bits each. BI_RGB, which at this depth means 5-5-5 without
    // masks, is what tells them from pf16bit.
    EXPECT_EQ(b.Image()->FDIB.dsBmih.biBitCount, 16);
    EXPECT_EQ(b.Image()->FDIB.dsBmih.biCompression, BI_RGB);
}

TEST(BitmapChanges, ConversionCarriesColours) {
    // Blue, yellow and white through every format that holds them and back to
    // 24 bits keep their channels.
    const std::uint32_t colours[3] = {0x0000FF, 0xFFFF00, 0xFFFFFF};
    // pf1bit is left out because two table entries cannot hold three colours. Every channel used
    // is 0 or 255, so cutting it to five or six bits and widening it again loses nothing.
    for (TPixelFormat format : {pf32bit, pf16bit, pf15bit, pf8bit, pf4bit}) {
        TBitmap b;
        b.SetPixelFormat(pf24bit);
        b.SetSize(3, 1);
        auto* row = static_cast<std::uint8_t*>(b.ScanLine(0));
        for (int x = 0; x < 3; ++x)
            for (int k = 0; k < 3; ++k)
                row[3 * x + k] = std::uint8_t(colours[x] >> (8 * k));
        b.SetPixelFormat(format);
        b.SetPixelFormat(pf24bit);
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(PixelAt(b, x, 0), colours[x]) << "format " << format << " pixel " << x;
    }
}

TEST(BitmapChanges, OneBitWithACanvasTakesItsColoursForTheTable) {
    // Entry 0 is the font's colour, entry 1 the brush's; pixels of those colours keep them.
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(2, 1);
    Fill24(b, 0xFF0000);                                 // red...
    // The second pixel occupies bytes 3 to 5, so byte 4 is its green and byte 5 its red.
    static_cast<std::uint8_t*>(b.ScanLine(0))[4] = 0xFF; // ...and green
    static_cast<std::uint8_t*>(b.ScanLine(0))[5] = 0;
    // Both colours must be set before the change to pf1bit, since the table is filled from the
    // canvas during that conversion.
    b.Canvas()->Brush().SetColor(TColor(0x00FF00)); // green as $00BBGGRR
    b.Canvas()->Font().Color = TColor(0x0000FF);    // red
    b.SetPixelFormat(pf1bit);
    const std::vector<RGBQUAD> table = ColorTableOf(b);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ((std::array<int, 3>{table[0].rgbRed, table[0].rgbGreen, table[0].rgbBlue}),
              (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ((std::array<int, 3>{table[1].rgbRed, table[1].rgbGreen, table[1].rgbBlue}),
              (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(IndexAt(b, 0, 0, 1), 0);
    EXPECT_EQ(IndexAt(b, 1, 0, 1), 1);
}

TEST(BitmapChanges, DeviceAndBackToDIB) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(3, 2);
    Fill24(b, 0x102030);
    b.SetPixelFormat(pfDevice);
    EXPECT_EQ(b.HandleType(), bmDDB);
    EXPECT_EQ(b.PixelFormat(), pfDevice);
    b.SetHandleType(bmDIB);
    EXPECT_EQ(b.HandleType(), bmDIB);
    b.SetPixelFormat(pf24bit);
    EXPECT_EQ(PixelAt(b, 2, 1), 0x102030u);
}

TEST(BitmapChanges, HandleTypeOfABitmapWithoutHandlesIsOnlyRecorded) {
    TBitmap b;
    int changes = 0;
    b.SetOnChange([&](TPersistent*) { ++changes; });
    b.SetHandleType(bmDIB);
    EXPECT_EQ(b.HandleType(), bmDIB);
    // With no handles there is nothing to convert, so no change is reported.
    EXPECT_EQ(changes, 0);
}

TEST(BitmapChanges, DormantKeepsSizeAndRebuildsOnNextHandle) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(3, 2);
    Fill24(b, 0xABCDEF);
    int changes = 0;
    b.SetOnChange([&](TPersistent*) { ++changes; });
    b.Dormant();
    EXPECT_FALSE(b.HandleAllocated());
    // Size and Empty are asked before Handle, because they must answer while no handle exists and
    // only the saved stream holds the picture.
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_FALSE(b.Empty());
    EXPECT_TRUE(b.Image()->FSaveStream);
    EXPECT_TRUE(static_cast<bool>(b.Handle()));
    EXPECT_EQ(changes, 0) << "rebuilding is no change";
    EXPECT_EQ(PixelAt(b, 1, 1), 0xABCDEFu);
}

TEST(BitmapChanges, MonochromeGivesAOneBitDeviceBitmap) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(2, 2);
    b.SetMonochrome(true);
    EXPECT_TRUE(b.Monochrome());
    EXPECT_EQ(b.HandleType(), bmDDB);
}

TEST(BitmapChanges, ClipboardRoundTrip) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(2, 2);
    Fill24(b, 0x445566);
    WORD format = 0;
    HANDLE data;
    HPALETTE palette;
    b.SaveToClipboardFormat(format, data, palette);
    EXPECT_EQ(format, CF_BITMAP);
    TBitmap c;
    c.LoadFromClipboardFormat(format, data, palette);
    // The handles are released here by the caller, and the pixel of c is read only afterwards, so
    // c must hold a copy of its own.
    DeleteObject(HGDIOBJ(data));
    if (palette)
        DeleteObject(palette);
    c.SetPixelFormat(pf24bit);
    EXPECT_EQ(PixelAt(c, 1, 1), 0x445566u);
    EXPECT_THROW(c.LoadFromClipboardFormat(CF_ENHMETAFILE, data, palette), EInvalidGraphic);
}

TEST(BitmapChanges, WrittenFileReadsBackTheSamePixels) {
    for (TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
        TBitmap b;
        b.SetPixelFormat(pf24bit);
        b.SetSize(5, 3);
        Fill24(b, 0x000000);
        static_cast<std::uint8_t*>(b.ScanLine(0))[0] = 0xFF; // a blue pixel at the top left...
        // Converted only after drawing, because the fill and the blue byte assume three bytes per
        // pixel.
        b.SetPixelFormat(format);
        const auto bytes = SaveBytes(b);
        TBitmap c;
        LoadBytes(c, bytes);
        EXPECT_EQ(c.PixelFormat(), format) << format;
        EXPECT_EQ(c.Width(), 5);
        // Comparing the second save with the first covers header, colour table and pixels at once,
        // whatever the depth.
        EXPECT_EQ(SaveBytes(c), bytes) << format;
    }
}

TEST(BitmapChanges, StoredFormOfAPictureHoldingABitmap) {
    TPicture picture;
    TBitmap* bitmap = picture.Bitmap();
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSize(2, 1);
    Fill24(*bitmap, 0x0A0B0C);
    TMemoryStream stored;
    picture.WriteData(stored);
    // The length byte and the seven letters of the class name take 8 bytes, so anything beyond
    // them is the bitmap's own data.
    ASSERT_GT(stored.Size(), 8);
    EXPECT_EQ(std::to_integer<int>(stored.Memory()[0]), 7); // "TBitmap"

    stored.SetPosition(0);
    TPicture copy;
    int changes = 0;
    copy.SetOnChange([&](TPersistent*) { ++changes; });
    copy.ReadData(stored);
    EXPECT_EQ(changes, 1);
    auto* read = dynamic_cast<TBitmap*>(copy.Graphic());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(PixelAt(*read, 1, 0), 0x0A0B0Cu);
    // Reading must end exactly where writing did, or whatever followed in a longer stream would be
    // misread.
    EXPECT_EQ(stored.Position(), stored.Size());
}

TEST(BitmapChanges, PictureStreamsAreAlwaysBitmaps) {
    TPicture picture;
    picture.Bitmap()->SetPixelFormat(pf24bit);
    picture.Bitmap()->SetSize(3, 2);
    TMemoryStream stream;
    picture.SaveToStream(stream);
    stream.SetPosition(0);
    TPicture other;
    other.LoadFromStream(stream);
    EXPECT_EQ(other.Width(), 3);
    EXPECT_EQ(other.Height(), 2);
}

} // namespace
