// Drawing: stretch modes by depth, opaque, blended and transparent paths.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "bitmap/bitmap.h"
#include "bmp_builder.h"

namespace {

// A 32-bit surface with a canvas over it, pre-filled with one colour.
class Surface {
  public:
    // The DC draws straight into FPixels, with a stride of width * 4 bytes, so At sees a drawing
    // without any copying back. The vector must therefore keep its size for as long as the DC
    // lives. The default fill is a grey that the test pictures don't use, which makes an untouched
    // pixel recognisable.
    Surface(int width, int height, std::uint32_t fill = 0x00777777)
        : FWidth(width), FPixels(std::size_t(width) * height, fill) {
        FDC = CreateSurfaceDC(FPixels.data(), width, height, width * 4);
        FCanvas.SetHandle(FDC);
    }
    ~Surface() {
        // The canvas lets go of the DC before it is deleted. FCanvas is destroyed after this body,
        // so it would otherwise still hold a dead handle.
        FCanvas.SetHandle({});
        DeleteDC(FDC);
    }
    TCanvas& Canvas() { return FCanvas; }
    HDC DC() const { return FDC; }
    // The top byte is masked off, so comparisons see colour alone, whatever a drawing path leaves
    // in the fourth byte. Coordinates are not range-checked.
    std::uint32_t At(int x, int y) const { return FPixels[std::size_t(y) * FWidth + x] & 0xFFFFFF; }

  private:
    int FWidth;
    std::vector<std::uint32_t> FPixels;
    HDC FDC{};
    TCanvas FCanvas;
};

// 2x2, 24 bits: top row red, blue; bottom row white, white.
void LoadQuad(TBitmap& b, WORD bits = 24) {
    BmpLayout s;
    s.bitCount = bits;
    const int bpp = bits / 8;
    // Rows counts stored rows and the file is bottom-up, so y == 1 is the top row. Bytes run blue,
    // green, red: {0, 0, 0xFF} is red. At 24 bits Rows copies three of the four bytes; the fourth
    // serves a 32-bit layout.
    s.pixels = Rows(2, 2, bpp, [&](int x, int y) {
        std::array<std::uint8_t, 4> p{0xFF, 0xFF, 0xFF, 0xFF};
        if (y == 1)
            p = x == 0 ? std::array<std::uint8_t, 4>{0, 0, 0xFF, 0xFF}
                       : std::array<std::uint8_t, 4>{0xFF, 0, 0, 0xFF};
        return p;
    });
    LoadBytes(b, BuildBmp(s));
}

// The right and bottom edges are exclusive, so 2x2 pixels cover 4x4 and each source pixel becomes
// a 2x2 block. (5, 3) maps to column (5 - 2) / 2 = 1 and row (3 - 2) / 2 = 0, which is blue. (1,
// 1) and (6, 6) lie just outside.
TEST(BitmapDraw, StretchesOverTheRectangle) {
    TBitmap b;
    LoadQuad(b);
    Surface s(8, 8);
    s.Canvas().StretchDraw(Rect(2, 2, 6, 6), &b);
    EXPECT_EQ(s.At(2, 2), 0xFF0000u);
    EXPECT_EQ(s.At(5, 3), 0x0000FFu);
    EXPECT_EQ(s.At(3, 5), 0xFFFFFFu);
    EXPECT_EQ(s.At(1, 1), 0x777777u);
    EXPECT_EQ(s.At(6, 6), 0x777777u);
}

TEST(BitmapDraw, StretchModeDependsOnDepthsOnly) {
    TBitmap b;
    LoadQuad(b);
    {
        Surface s(8, 8);
        // Starting from BLACKONWHITE, which the draw is expected to replace, shows that the mode
        // was really set. Enlarging to 8x8 and shrinking to 1x1 must agree, as size plays no part
        // in the choice.
        SetStretchBltMode(s.DC(), BLACKONWHITE);
        s.Canvas().StretchDraw(Rect(0, 0, 8, 8), &b);
        EXPECT_EQ(GetStretchBltMode(s.DC()), COLORONCOLOR);
        SetStretchBltMode(s.DC(), BLACKONWHITE);
        s.Canvas().StretchDraw(Rect(0, 0, 1, 1), &b);
        EXPECT_EQ(GetStretchBltMode(s.DC()), COLORONCOLOR);
    }
    {
        // Declared before the surface, so the 8-bit depth holds for the surface's whole life and
        // is restored after it. A 24-bit picture is deeper than this screen, which selects
        // HALFTONE.
        ScreenDepth depth(8);
        Surface s(8, 8);
        // Setting HALFTONE calls for setting the brush origin again, so a draw could disturb it.
        // The odd values 3 and 5 show that the caller's origin survives.
        SetBrushOrgEx(s.DC(), 3, 5, nullptr);
        s.Canvas().StretchDraw(Rect(0, 0, 8, 8), &b);
        EXPECT_EQ(GetStretchBltMode(s.DC()), HALFTONE);
        POINT origin{};
        GetBrushOrgEx(s.DC(), &origin);
        EXPECT_EQ(origin.x, 3);
        EXPECT_EQ(origin.y, 5);

        // The same picture at 8 bits is no deeper than the screen, so the choice goes back to
        // COLORONCOLOR.
        TBitmap eight;
        eight.Assign(&b);
        eight.SetPixelFormat(pf8bit);
        SetStretchBltMode(s.DC(), BLACKONWHITE);
        s.Canvas().StretchDraw(Rect(0, 0, 8, 8), &eight);
        EXPECT_EQ(GetStretchBltMode(s.DC()), COLORONCOLOR);
    }
    {
        // For a one-bit picture BLACKONWHITE must still be in force after the draw.
        TBitmap mono;
        mono.SetHandle(CreateBitmap(2, 2, 1, 1, nullptr));
        Surface s(8, 8);
        SetStretchBltMode(s.DC(), BLACKONWHITE);
        s.Canvas().StretchDraw(Rect(0, 0, 8, 8), &mono);
        EXPECT_EQ(GetStretchBltMode(s.DC()), BLACKONWHITE);
    }
}

TEST(BitmapDraw, ThirtyTwoBitIgnoresAlphaUntilAlphaFormatIsDefined) {
    BmpLayout layout;
    layout.width = 1;
    layout.height = 1;
    layout.bitCount = 32;
    layout.pixels = {0xFF, 0xFF, 0xFF, 0}; // white, alpha byte 0
    TBitmap b;
    LoadBytes(b, BuildBmp(layout));
    Surface s(2, 1, 0x00000080);
    s.Canvas().StretchDraw(Rect(0, 0, 1, 1), &b);
    EXPECT_EQ(s.At(0, 0), 0xFFFFFFu);
    // Premultiplying makes every channel 255 * 0 / 255 = 0, and blending then adds the destination
    // at full weight, so 0x000080 stays.
    b.SetAlphaFormat(afDefined); // premultiplied by alpha 0: fully transparent
    s.Canvas().StretchDraw(Rect(1, 0, 2, 1), &b);
    EXPECT_EQ(s.At(1, 0), 0x000080u);
}

TEST(BitmapDraw, CopyModeOfTheDestinationApplies) {
    TBitmap b;
    LoadQuad(b);
    Surface s(2, 2, 0x00FFFFFF);
    s.Canvas().SetCopyMode(SRCAND);
    s.Canvas().StretchDraw(Rect(0, 0, 2, 2), &b);
    EXPECT_EQ(s.At(0, 0), 0xFF0000u);
}

TEST(BitmapDraw, ZeroSizedRectangleDrawsNothing) {
    TBitmap b;
    LoadQuad(b);
    Surface s(4, 4);
    // The rectangle is 0 wide and 2 high. Being empty is no error, and the pixel at its corner
    // must stay as filled.
    EXPECT_NO_THROW(s.Canvas().StretchDraw(Rect(1, 1, 1, 3), &b));
    EXPECT_EQ(s.At(1, 1), 0x777777u);
}

TEST(BitmapDraw, TransparentWithAutomaticColourSkipsTheBottomLeftColour) {
    TBitmap b;
    LoadQuad(b); // bottom-left is white
    b.SetTransparent(true);
    // Scale 1 copies at the picture's own size and scale 2 stretches, so both ways of masking are
    // covered. At scale 2 the bottom-left block includes (0, 3), which must show the background.
    for (int scale : {1, 2}) {
        Surface s(4, 4);
        s.Canvas().StretchDraw(Rect(0, 0, 2 * scale, 2 * scale), &b);
        EXPECT_EQ(s.At(0, 0), 0xFF0000u) << scale;
        EXPECT_EQ(s.At(2 * scale - 1, 0), 0x0000FFu) << scale;
        EXPECT_EQ(s.At(0, 2 * scale - 1), 0x777777u) << scale;
    }
}

TEST(BitmapDraw, FixedTransparentColourAndNone) {
    TBitmap b;
    LoadQuad(b);
    b.SetTransparent(true);
    // Giving a colour also switches the mode from automatic to tmFixed. Blue is now left out, and
    // the white that automatic mode would have skipped is drawn.
    b.SetTransparentColor(TColor(0xFF0000)); // blue as $00BBGGRR
    EXPECT_EQ(b.TransparentMode(), tmFixed);
    {
        Surface s(2, 2);
        s.Canvas().StretchDraw(Rect(0, 0, 2, 2), &b);
        EXPECT_EQ(s.At(1, 0), 0x777777u);
        EXPECT_EQ(s.At(0, 1), 0xFFFFFFu);
    }
    // With clNone no pixel matches, so the whole picture is drawn although the bitmap is still
    // marked transparent.
    b.SetTransparentColor(clNone);
    {
        Surface s(2, 2);
        s.Canvas().StretchDraw(Rect(0, 0, 2, 2), &b);
        EXPECT_EQ(s.At(1, 0), 0x0000FFu);
        EXPECT_EQ(s.At(0, 1), 0xFFFFFFu);
    }
}

// The first draw is needed so that a mask for the old pixels can exist. Once the top-left pixel
// turns white, like the bottom-left one, it must be skipped; a stale mask would still paint it.
TEST(BitmapDraw, ChangingAPixelRebuildsTheMask) {
    TBitmap b;
    LoadQuad(b);
    b.SetTransparent(true);
    {
        Surface s(2, 2);
        s.Canvas().StretchDraw(Rect(0, 0, 2, 2), &b);
        EXPECT_EQ(s.At(0, 0), 0xFF0000u);
    }
    b.Canvas()->SetPixel(0, 0, clWhite);
    Surface s(2, 2);
    s.Canvas().StretchDraw(Rect(0, 0, 2, 2), &b);
    EXPECT_EQ(s.At(0, 0), 0x777777u);
}

// CreateBitmap takes rows aligned to 16 bits, hence two bytes for two pixels. The leftmost pixel
// is the highest bit, so 0x40 reads as 0, 1.
TEST(BitmapDraw, MonochromeBitmapsTakeTheCanvasColours) {
    // A 0 bit takes the font's colour, a 1 bit the brush's.
    const BYTE bits[2] = {0x40, 0}; // 0 1
    TBitmap mono;
    mono.SetHandle(CreateBitmap(2, 1, 1, 1, bits));
    Surface s(2, 1);
    s.Canvas().Brush().SetColor(TColor(0x0000FF)); // red as $00BBGGRR
    s.Canvas().Font().Color = TColor(0xFF0000);    // blue
    s.Canvas().StretchDraw(Rect(0, 0, 2, 1), &mono);
    EXPECT_EQ(s.At(0, 0), 0x0000FFu);
    EXPECT_EQ(s.At(1, 0), 0xFF0000u);
}

TEST(BitmapDraw, MonochromeTransparentColourIsWhite) {
    TBitmap mono;
    mono.SetHandle(CreateBitmap(2, 2, 1, 1, nullptr));
    // The high byte 0x02 is the PALETTERGB form of a COLORREF; the lower three bytes are white.
    EXPECT_EQ(COLORREF(mono.TransparentColor()), 0x02FFFFFFu);
}

TEST(BitmapDraw, FreeMemoryContextsReleasesCanvasDCs) {
    TBitmap b;
    LoadQuad(b);
    Surface s(2, 2);
    // Drawing makes the bitmap's own canvas allocate a DC, which gives FreeMemoryContexts
    // something to release.
    s.Canvas().StretchDraw(Rect(0, 0, 2, 2), &b);
    EXPECT_TRUE(b.Canvas()->HandleAllocated());
    FreeMemoryContexts();
    EXPECT_FALSE(b.Canvas()->HandleAllocated());
}

TEST(BitmapDraw, DrawWithOpacityBlendsTheWholeBitmap) {
    BmpLayout layout;
    layout.width = 1;
    layout.height = 1;
    layout.pixels = {40, 3, 201, 0}; // red 201, green 3, blue 40; 24 bits
    TBitmap b;
    LoadBytes(b, BuildBmp(layout));
    Surface s(1, 1, 0x00000000);
    // Cutting off instead of rounding would give 100, 1 and 20, that is 0x640114.
    s.Canvas().Draw(0, 0, &b, 128);
    // Each channel at 128/255 over black, rounded: 100.9, 1.5 and 20.1.
    EXPECT_EQ(s.At(0, 0) & 0xFFFFFF, 0x650214u);
}

} // namespace
