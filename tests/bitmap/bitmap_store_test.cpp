// The shared image store: sharing, copy on write, scanlines, formats, alpha.
#include <gtest/gtest.h>

#include <array>

#include "bitmap/bitmap.h"
#include "bmp_builder.h"
#include "picture/graphic_errors.h"

namespace {

// Makes a picture whose pixels tell where they were stored: blue is x, green is the stored row and
// red is 0x80, so PixelAt gives 0x80yyxx. A negative height gives a top-down file. For height 2,
// the top-left pixel is stored row 1 and reads 0x800100.
BmpLayout Rgb24(int width, int height) {
    BmpLayout s;
    s.width = width;
    s.height = height;
    s.pixels = Rows(width, std::abs(height), 3, [](int x, int y) {
        return std::array<std::uint8_t, 3>{std::uint8_t(x), std::uint8_t(y), 0x80};
    });
    return s;
}

TEST(BitmapStore, NewBitmapIsEmptyDeviceBitmap) {
    TBitmap b;
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
    EXPECT_EQ(b.HandleType(), bmDDB);
    EXPECT_EQ(b.PixelFormat(), pfDevice);
    EXPECT_EQ(b.AlphaFormat(), afIgnored);
}

// ScanLine hands out a writable pointer, so the image has to be separated before the pointer is
// returned. The count of 2 then splits into two images with 1 each, and the write of 0xEE must not
// reach b.
TEST(BitmapStore, AssignSharesAndFirstWriteCopies) {
    TBitmap a, b;
    LoadBytes(b, BuildBmp(Rgb24(3, 2)));
    a.Assign(&b);
    EXPECT_EQ(a.Image(), b.Image());
    EXPECT_EQ(a.Image()->RefCount(), 2);

    auto* row = static_cast<std::uint8_t*>(a.ScanLine(0));
    row[0] = 0xEE;
    EXPECT_NE(a.Image(), b.Image());
    EXPECT_EQ(a.Image()->RefCount(), 1);
    EXPECT_EQ(b.Image()->RefCount(), 1);
    EXPECT_EQ(static_cast<std::uint8_t*>(b.ScanLine(0))[0], 0);
    // The copy has to carry all the pixels, not just the row asked for: (1, 1) is in the bottom
    // row, stored row 0, with x = 1.
    EXPECT_EQ(PixelAt(a, 1, 1), 0x800001u);
}

// The image belongs to its references and not to the bitmap that loaded it, so destroying b just
// lowers the count from 2 to 1.
TEST(BitmapStore, FreeingTheSourceKeepsTheSharedPicture) {
    TBitmap a;
    {
        TBitmap b;
        LoadBytes(b, BuildBmp(Rgb24(3, 2)));
        a.Assign(&b);
    }
    EXPECT_EQ(a.Image()->RefCount(), 1);
    EXPECT_EQ(a.Width(), 3);
    EXPECT_EQ(PixelAt(a, 2, 0), 0x800102u);
}

TEST(BitmapStore, AssignNullEmpties) {
    TBitmap a;
    LoadBytes(a, BuildBmp(Rgb24(3, 2)));
    a.Assign(nullptr);
    EXPECT_TRUE(a.Empty());
    EXPECT_EQ(a.Width(), 0);
}

TEST(BitmapStore, ScanLineRangeAndRowOrder) {
    TBitmap b;
    LoadBytes(b, BuildBmp(Rgb24(2, 3))); // stored row y has green = y, bottom row first
    // Height is 3, so rows 0 to 2 are valid; -1 and 3 are the nearest values outside on either
    // side.
    EXPECT_THROW(b.ScanLine(-1), EInvalidGraphicOperation);
    try {
        b.ScanLine(3);
        FAIL();
    } catch (const EInvalidGraphicOperation& e) {
        EXPECT_EQ(e.Message(), "Scan line index out of range");
    }
    // Row 0 is the top row, which a bottom-up file stores last.
    EXPECT_EQ(PixelAt(b, 0, 0), 0x800200u);
    EXPECT_EQ(PixelAt(b, 0, 2), 0x800000u);
    auto* r0 = static_cast<std::uint8_t*>(b.ScanLine(0));
    auto* r1 = static_cast<std::uint8_t*>(b.ScanLine(1));
    EXPECT_EQ(r0 - r1, 8); // bottom-up: later rows at lower addresses, stride padded to 8
}

// The sign of the height gives the row order alone: Height reports 3, and row y on screen is
// stored row y. Hence (1, 2) reads green 2, blue 1.
TEST(BitmapStore, TopDownScanLineZeroIsFirstStoredRow) {
    TBitmap b;
    LoadBytes(b, BuildBmp(Rgb24(2, -3)));
    EXPECT_EQ(b.Height(), 3);
    EXPECT_EQ(PixelAt(b, 0, 0), 0x800000u);
    EXPECT_EQ(PixelAt(b, 1, 2), 0x800201u);
}

// One header variant and the format it must be reported as. The masks are in the order red, green,
// blue.
struct FormatCase {
    WORD bits;
    DWORD compression;
    std::vector<DWORD> masks;
    TPixelFormat expected;
};

TEST(BitmapStore, PixelFormatFollowsDepthAndMasks) {
    // Plain 16 bits means 5-5-5, yet the same layout spelled out as masks counts as pfCustom. Of
    // the mask sets here, 5-6-5 alone has a named format.
    const FormatCase cases[] = {
        {16, BI_RGB, {}, pf15bit},
        {16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, pf16bit},
        {16, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}, pfCustom},
        {24, BI_RGB, {}, pf24bit},
        {32, BI_RGB, {}, pf32bit},
        {32, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF}, pfCustom},
    };
    for (const FormatCase& c : cases) {
        BmpLayout s;
        s.bitCount = c.bits;
        s.compression = c.compression;
        s.masks = c.masks;
        // Two rows, each rounded up to 32 bits. At 24 bits a row of 2 pixels is (48 + 31) / 32 = 2
        // words, or 8 bytes, so 16 in all.
        s.pixels.assign(std::size_t(((2 * c.bits + 31) / 32) * 4 * 2), 0);
        TBitmap b;
        LoadBytes(b, BuildBmp(s));
        EXPECT_EQ(b.PixelFormat(), c.expected) << c.bits << " bits, compression " << c.compression;
        EXPECT_EQ(b.HandleType(), bmDIB);
    }
}

TEST(BitmapStore, AlphaRoundTrip) {
    BmpLayout s;
    s.width = 1;
    s.height = 1;
    s.bitCount = 32;
    s.pixels = {200, 100, 50, 128};
    TBitmap b;
    LoadBytes(b, BuildBmp(s));
    EXPECT_FALSE(b.SupportsPartialTransparency());
    // Defining alpha multiplies the colours by 128/255 and rounds: 200 gives 100.4, 100 gives 50.2
    // and 50 gives 25.1.
    b.SetAlphaFormat(afDefined);
    EXPECT_TRUE(b.SupportsPartialTransparency());
    auto* p = static_cast<std::uint8_t*>(b.ScanLine(0));
    EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{100, 50, 25, 128}));
    // A written file carries straight colours; the bitmap's own stay premultiplied.
    const auto saved = SaveBytes(b);
    ASSERT_GE(saved.size(), 4u);
    // A single 32-bit pixel needs no padding, so it is the last four bytes of the file. Dividing
    // back gives 100 * 255 / 128 = 199.2, so the original 200 returns as 199; the loss is
    // expected.
    const std::uint8_t* filed = saved.data() + saved.size() - 4;
    EXPECT_EQ((std::array<int, 4>{filed[0], filed[1], filed[2], filed[3]}),
              (std::array<int, 4>{199, 100, 50, 128}));
    EXPECT_EQ(p[0], 100);
    b.SetAlphaFormat(afIgnored);
    // The pointer is fetched again, since one taken before a format change need not still point at
    // the pixels.
    p = static_cast<std::uint8_t*>(b.ScanLine(0));
    EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{199, 100, 50, 128}));
}

// Premultiplying rewrites pixels in place, so a shared image must be copied first. Alpha 0 turns
// a's blue into 0, while b has to keep 200.
TEST(BitmapStore, AlphaChangeOnSharedImageCopiesFirst) {
    BmpLayout s;
    s.width = 1;
    s.height = 1;
    s.bitCount = 32;
    s.pixels = {200, 100, 50, 0};
    TBitmap a, b;
    LoadBytes(b, BuildBmp(s));
    a.Assign(&b);
    a.SetAlphaFormat(afPremultiplied);
    EXPECT_EQ(static_cast<std::uint8_t*>(a.ScanLine(0))[0], 0);
    EXPECT_EQ(static_cast<std::uint8_t*>(b.ScanLine(0))[0], 200);
}

TEST(BitmapStore, SetHandleWithCurrentHandleDoesNothing) {
    TBitmap b;
    int changes = 0;
    b.SetOnChange([&](TPersistent*) { ++changes; });
    // A new bitmap's handle is already null, so this assignment changes nothing and must not fire
    // the change event.
    b.SetHandle(HBITMAP{});
    EXPECT_EQ(changes, 0);
}

TEST(BitmapStore, SetHandleAndReleaseHandleTransferOwnership) {
    const std::size_t before = LiveHandleCount();
    {
        TBitmap b;
        b.SetHandle(CreateBitmap(4, 3, 1, 1, nullptr));
        EXPECT_EQ(b.Width(), 4);
        EXPECT_EQ(b.Height(), 3);
        EXPECT_TRUE(b.Monochrome());
        // From here the caller owns the handle and has to delete it. The count is compared after b
        // is gone, so it also covers what the destructor frees.
        HBITMAP released = b.ReleaseHandle();
        ASSERT_TRUE(static_cast<bool>(released));
        EXPECT_FALSE(b.HandleAllocated());
        EXPECT_TRUE(DeleteObject(released));
    }
    EXPECT_EQ(LiveHandleCount(), before);
}

// Goes through the paths that create handles: a shared image, the copy made by ScanLine, a canvas
// DC, and conversions to a device bitmap and to 8 bits. The count is taken after the first run, or
// handles made once and kept would look like leaks.
TEST(BitmapStore, NoHandleLeaksAcrossSharingAndCopies) {
    const auto exercise = [] {
        TBitmap a, b;
        LoadBytes(b, BuildBmp(Rgb24(5, 4)));
        a.Assign(&b);
        a.ScanLine(0);
        a.Canvas()->Pixel(0, 0);
        b.SetHandleType(bmDDB);
        b.SetPixelFormat(pf8bit);
        FreeMemoryContexts();
    };
    exercise(); // the raster layer makes its stock objects on first use
    const std::size_t before = LiveHandleCount();
    exercise();
    EXPECT_EQ(LiveHandleCount(), before);
}

} // namespace
