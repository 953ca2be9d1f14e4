// BMP variants that writers other than Windows produce: OS/2 2.x headers and
// their run-length 24-bit data, 2-bit pixels, OS/2 1.x files with short colour
// tables, a fourth (alpha) mask, and JPEG or PNG streams as the pixels. Each
// is read into a format the raster layer already holds.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "bitmap/bitmap.h"
#include "bitmap/embedded_jpeg.h"
#include "bitmap/palettes.h"
#include "bmp_builder.h"
#include "platform/rtl/exceptions.h"

namespace {

// Loads the BMP forms that need converting or special parsing and checks which format the bitmap
// ends up in, its colours and, for some, what it saves. Each case goes through LoadOver, which
// first puts an indexed picture into the bitmap, so a failed load can be checked for having kept
// it. Bits that cannot be compared directly are read with ColourAt, which converts a copy. Two
// settings are shared by the whole program, the JPEG decoder and DDBsOnly; the tests that change
// them also set them back, since the other tests expect them unset.
const std::string kNotValid = "Bitmap image is not valid";
const std::string kReadError = "Stream read error";
// These numbers have this meaning under a Windows header only. Under a 64-byte OS/2 header 4 is
// run-length 24-bit data and 5 is refused.
constexpr DWORD kCompressionJPEG = 4, kCompressionPNG = 5;
// Expected where the form itself is not supported, as opposed to kNotValid for a damaged PNG
// stream and kReadError for masks that are cut short.
const std::string kRefused = "System Error.  Code: 87.\r\nThe parameter is incorrect.\r\n";

// Pixel (x, y) of any bitmap as 0x00RRGGBB, through a 24-bit copy.
std::uint32_t ColourAt(TBitmap& b, int x, int y) {
    // Changing the format of b itself would destroy what later checks look at, such as its handle
    // type or the file it saves, so only the copy is converted.
    TBitmap copy;
    copy.Assign(&b);
    copy.SetPixelFormat(pf24bit);
    return PixelAt(copy, x, y);
}

// Loads the bytes into a bitmap that held another picture; returns the error
// message ("" when it loaded) and checks that a failure kept the old picture.
std::string LoadOver(TBitmap& b, const std::vector<std::uint8_t>& bytes) {
    // An indexed picture: after a deep one without palette the bitmap would
    // ignore palettes from then on.
    BmpLayout previous;
    previous.width = 3;
    previous.height = 1;
    previous.bitCount = 8;
    previous.clrUsed = 2;
    previous.colors = Grey(2);
    previous.pixels.assign(4, 1);
    LoadBytes(b, BuildBmp(previous));
    // Taken after the first picture is loaded, since it is that image object which must survive a
    // failure.
    const TBitmapImage* before = b.Image();
    try {
        LoadBytes(b, bytes);
        return "";
    } catch (const Exception& e) {
        EXPECT_EQ(b.Image(), before) << e.Message();
        EXPECT_EQ(b.Width(), 3);
        return e.Message();
    }
}

// --- OS/2 2.x headers ---------------------------------------------------------

TEST(BmpVariants, OS2InfoHeadersOf16To64BytesReadTheFieldsPresent) {
    struct Case {
        DWORD headerSize;
        WORD bits;
        DWORD clrUsed; // beyond a short header it reads as 0
        int expectedEntries;
    };
    // 16 bytes end after the bit count; 36 after the used-colour count; 64 is the full form.
    for (Case c : {Case{16, 8, 0, 256}, Case{16, 24, 0, 0}, Case{20, 4, 0, 16}, Case{36, 8, 3, 3},
                   Case{64, 8, 3, 3}, Case{64, 24, 0, 0}, Case{24, 1, 0, 2}}) {
        BmpLayout s;
        s.headerSize = c.headerSize;
        s.width = 3;
        s.height = 2;
        s.bitCount = c.bits;
        s.clrUsed = c.clrUsed;
        s.colors = Grey(c.expectedEntries);
        if (!s.colors.empty())
            s.colors.back() = RGBQUAD{0x10, 0x20, 0x30, 0};
        // -1 for the 24-bit cases, which have no table; the branch for 24 bits does not use it.
        const int last = c.expectedEntries - 1;
        // Every indexed pixel uses the last entry, so a table read with the wrong length or start
        // shows up as a wrong colour. At 4 bits the three pixels of index 15 are the bytes 0xFF,
        // 0xF0, and at 1 bit the three set bits are 0xE0.
        s.pixels =
            c.bits == 24 ? Rows(3, 2, 3,
                                [](int x, int y) {
                                    return std::array<std::uint8_t, 3>{1, 2, std::uint8_t(x + y)};
                                })
            : c.bits == 8
                ? Rows(3, 2, 1, [&](int, int) { return std::array<std::uint8_t, 1>{std::uint8_t(last)}; })
            : c.bits == 4
                ? std::vector<std::uint8_t>{std::uint8_t(last << 4 | last), std::uint8_t(last << 4), 0, 0,
                                            std::uint8_t(last << 4 | last), std::uint8_t(last << 4), 0, 0}
                : std::vector<std::uint8_t>{0xE0, 0, 0, 0, 0xE0, 0, 0, 0};
        TBitmap b;
        ASSERT_EQ(LoadOver(b, BuildBmp(s)), "") << c.headerSize << "/" << c.bits;
        EXPECT_EQ(b.Width(), 3);
        EXPECT_EQ(b.Height(), 2);
        EXPECT_EQ(b.HandleType(), bmDIB);
        EXPECT_FALSE(b.Image()->FOS2Format) << "only the core header writes back as one";
        if (c.bits == 24) {
            EXPECT_EQ(b.PixelFormat(), pf24bit);
            // Rows counts y in stored order, so the top row has y = 1 and its pixel at x = 2 has
            // red 2 + 1 = 3.
            EXPECT_EQ(PixelAt(b, 2, 0), 0x030201u); // top row is stored last
        } else {
            // The count in the loaded header is filled in even where the file's header was too
            // short to carry one: 256 for 8 bits, 16 for 4 and 2 for 1.
            EXPECT_EQ(b.Image()->FDIB.dsBmih.biClrUsed, DWORD(c.expectedEntries)) << c.headerSize;
            EXPECT_EQ(ColourAt(b, 2, 1), 0x302010u) << c.headerSize << "/" << c.bits;
        }
        // Written again, it is a plain Windows file.
        const auto saved = SaveBytes(b);
        ASSERT_GT(saved.size(), 18u);
        EXPECT_EQ(saved[14], 40);
    }
}

TEST(BmpVariants, OS2Rle8IsDecodedLikeTheWindowsOne) {
    BmpLayout s;
    s.headerSize = 64;
    s.width = 4;
    s.height = 1;
    s.bitCount = 8;
    s.compression = BI_RLE8;
    s.clrUsed = 4;
    s.colors = Grey(4);
    s.colors[2] = RGBQUAD{0, 0, 0xFF, 0};
    // One run of four pixels of index 2, then the end-of-bitmap code. Entry 2 is the only red one.
    s.pixels = {4, 2, 0, 1};
    s.sizeImage = 4;
    const auto file = BuildBmp(s);
    TBitmap b;
    ASSERT_EQ(LoadOver(b, file), "");
    EXPECT_EQ(b.HandleType(), bmDDB);
    EXPECT_EQ(ColourAt(b, 3, 0), 0xFF0000u);
    // Unlike the OS/2 variants that are converted, this one is kept as read, so saving returns the
    // same bytes, 64-byte header included.
    EXPECT_EQ(SaveBytes(b), file);
}

// The bit count is left at the layout's default of 24, as this compression is accepted for 24-bit
// pixels only.
std::vector<std::uint8_t> Rle24File(std::vector<std::uint8_t> data, LONG width, LONG height) {
    BmpLayout s;
    s.headerSize = 64;
    s.width = width;
    s.height = height;
    s.compression = 4;
    s.pixels = std::move(data);
    // Taken from s.pixels, because data has been moved from by now and its size can no longer be
    // relied on.
    s.sizeImage = DWORD(s.pixels.size());
    return BuildBmp(s);
}

// The decoder starts at the bottom left. Pixels that no code reaches stay black, which is why many
// expected values are 0.
TEST(BmpVariants, OS2Rle24DecodesIntoPlain24BitRows) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;        // 3 x 2 picture, bottom row first
        std::array<std::uint32_t, 6> expected; // top row, then bottom row
    };
    // Colours are stored blue first, so 0x30, 0x20, 0x10 is 0x102030. Three literal pixels take 9
    // bytes and one pad byte; without skipping the pad the end-of-line code would be misread. The
    // delta 2, 1 goes from the left of the bottom row to x = 2 in the top row, so its one pixel
    // becomes the third expected value.
    const Case cases[] = {
        {"runs and end of line",
         {3, 0x30, 0x20, 0x10, 0, 0, 2, 0xFF, 0, 0, 0, 1},
         {0x0000FF, 0x0000FF, 0, 0x102030, 0x102030, 0x102030}},
        {"literal pixels padded to even bytes",
         {0, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0 /* pad */, 0, 0, 1, 9, 9, 9, 0, 1},
         {0x090909, 0, 0, 0x030201, 0x060504, 0x090807}},
        {"delta moves right and up", {0, 2, 2, 1, 1, 1, 2, 3, 0, 1}, {0, 0, 0x030201, 0, 0, 0}},
        {"run longer than the row stops at its end",
         {9, 1, 1, 1, 0, 1},
         {0, 0, 0, 0x010101, 0x010101, 0x010101}},
        {"data ending early leaves the rest black", {2, 5, 5, 5, 3, 7}, {0, 0, 0, 0x050505, 0x050505, 0}},
        {"delta off the picture", {0, 2, 200, 200, 1, 1, 1, 1, 0, 1}, {0, 0, 0, 0, 0, 0}},
    };
    // Faulty streams must load too. A run of 9 in a row of 3 is clipped and does not continue in
    // the row above, a run with one colour byte of three paints nothing, and a pixel written after
    // a delta of 200, 200 is dropped.
    for (const Case& c : cases) {
        TBitmap b;
        ASSERT_EQ(LoadOver(b, Rle24File(c.data, 3, 2)), "") << c.name;
        EXPECT_EQ(b.HandleType(), bmDIB) << c.name;
        EXPECT_EQ(b.PixelFormat(), pf24bit) << c.name;
        // Expected values go from left to right starting at the top, so i = 4 is x = 1, y = 1, the
        // middle of the bottom row.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(PixelAt(b, i % 3, i / 3), c.expected[std::size_t(i)]) << c.name << " pixel " << i;
    }
}

TEST(BmpVariants, OS2CompressionsThatStayRefused) {
    // The 64-byte header makes the compression number an OS/2 one. A negative height means that
    // the top row is stored first.
    const auto withCompression = [](DWORD compression, WORD bits, LONG height) {
        BmpLayout s;
        s.headerSize = 64;
        s.width = 2;
        s.height = height;
        s.bitCount = bits;
        s.compression = compression;
        s.pixels.assign(16, 0);
        return BuildBmp(s);
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string message;
    };
    // The two RLE24 cases each break one condition of the accepted form, the bit count or the row
    // order, while the other one holds.
    const Case cases[] = {
        {"Huffman 1D", withCompression(3, 1, 2), kRefused},
        {"RLE24 of 8-bit pixels", withCompression(4, 8, 2), kRefused},
        {"RLE24 stored top row first", withCompression(4, 24, -2), kRefused},
        {"compression 5 is no PNG under an OS/2 header", withCompression(5, 24, 2), kRefused},
    };
    for (const Case& c : cases) {
        TBitmap b;
        EXPECT_EQ(LoadOver(b, c.bytes), c.message) << c.name;
    }
}

// --- 2-bit pixels -------------------------------------------------------------

TEST(BmpVariants, TwoBitPixelsAreWidenedToFourBits) {
    // The raster layer gets 4-bit rows, so each stored byte of four pixels becomes two bytes and
    // the indices stay the same.
    struct Case {
        const char* name;
        DWORD headerSize;
        DWORD clrUsed;
        int entries;
        std::size_t cutPixels; // bytes of pixel data missing at the end
    };
    for (Case c : {Case{"Windows header", 40, 0, 4, 0}, Case{"core header", 12, 0, 4, 0},
                   Case{"OS/2 2.x header", 16, 0, 4, 0}, Case{"three colours", 40, 3, 3, 0},
                   Case{"top row missing", 40, 0, 4, 4}}) {
        BmpLayout s;
        s.headerSize = c.headerSize;
        s.width = 6; // crosses a byte of 2-bit pixels
        s.height = 2;
        s.bitCount = 2;
        s.clrUsed = c.clrUsed;
        s.colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{0xFF, 0, 0, 0}, RGBQUAD{0, 0xFF, 0, 0},
                    RGBQUAD{0, 0, 0xFF, 0}};
        // With three colours the red entry is gone, yet the bottom row still has a pixel of index
        // 3. The index must be kept even though it lies beyond the table.
        s.colors.resize(std::size_t(c.entries));
        // Bottom row: indices 0 1 2 3 2 1; top row: 1 1 1 1 1 2.
        s.pixels = {0x1B, 0x90, 0, 0, 0x55, 0x60, 0, 0};
        auto bytes = BuildBmp(s);
        // Four bytes are exactly the top row, as it is stored last. Its indices are then expected
        // to be 0.
        bytes.resize(bytes.size() - c.cutPixels);
        TBitmap b;
        ASSERT_EQ(LoadOver(b, bytes), "") << c.name;
        EXPECT_EQ(b.PixelFormat(), pf4bit) << c.name;
        EXPECT_EQ(b.HandleType(), bmDIB) << c.name;
        // The count stays that of the file, 4 or 3, and does not grow to the 16 that 4-bit pixels
        // could address.
        EXPECT_EQ(b.Image()->FDIB.dsBmih.biClrUsed, DWORD(c.entries)) << c.name;
        const int bottom[] = {0, 1, 2, 3, 2, 1};
        const int top[] = {1, 1, 1, 1, 1, 2};
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(IndexAt(b, x, 1, 4), bottom[x]) << c.name << " x " << x;
            EXPECT_EQ(IndexAt(b, x, 0, 4), c.cutPixels ? 0 : top[x]) << c.name << " x " << x;
        }
        // Index 1 is the entry with only its first byte set, and that byte is blue.
        EXPECT_EQ(ColourAt(b, 1, 1), 0x0000FFu) << c.name;
        EXPECT_EQ(b.Image()->FOS2Format, c.headerSize == 12) << c.name;
    }
}

// --- OS/2 1.x short colour tables ---------------------------------------------

TEST(BmpVariants, CoreColourTableEndsWherePixelOffsetSays) {
    struct Case {
        const char* name;
        WORD bits;
        int entriesStored;
        int entriesRead;
        bool offBitsAtPixels; // false: bfOffBits points into the headers
    };
    for (Case c :
         {Case{"8-bit, three entries", 8, 3, 3, true}, Case{"4-bit, two entries", 4, 2, 2, true},
          Case{"1-bit, full table", 1, 2, 2, true}, Case{"offset into the headers", 4, 16, 16, false}}) {
        BmpLayout s;
        s.headerSize = 12;
        s.width = 2;
        s.height = 1;
        s.bitCount = c.bits;
        s.colors = Grey(c.entriesStored);
        s.colors[1] = RGBQUAD{0x11, 0x22, 0x33, 0};
        // Both pixels use entry 1; its index sits in the first byte.
        s.pixels = {std::uint8_t(c.bits == 8 ? 1 : c.bits == 4 ? 0x11 : 0xC0), 1, 0, 0};
        auto bytes = BuildBmp(s);
        // Byte 10 is the low byte of the pixel offset. 14 is where the core header starts, so no
        // table length can be derived from it, and the full 16 entries are expected.
        if (!c.offBitsAtPixels)
            bytes[10] = 14;
        TBitmap b;
        ASSERT_EQ(LoadOver(b, bytes), "") << c.name;
        EXPECT_EQ(b.Image()->FDIB.dsBmih.biClrUsed, DWORD(c.entriesRead)) << c.name;
        // Entries the file does not have are black.
        const auto table = ColorTableOf(b);
        // Where the table returned is no longer than the entries read, as with full tables, there
        // is no entry behind them to look at.
        if (std::size_t(c.entriesRead) < table.size()) {
            EXPECT_EQ(table[std::size_t(c.entriesRead)].rgbBlue, 0) << c.name;
        }
        EXPECT_EQ(ColourAt(b, 0, 0), 0x332211u) << c.name;
        EXPECT_EQ(ColourAt(b, 1, 0), 0x332211u) << c.name;
    }
}

// --- a fourth mask ------------------------------------------------------------

TEST(BmpVariants, AlphaBitFieldsReadFourMasksAndIgnoreTheAlpha) {
    struct Case {
        const char* name;
        DWORD headerSize;
        WORD bits;
        std::vector<DWORD> masks;
        std::vector<std::uint8_t> pixel; // one pixel, padded
        std::uint32_t expected;
    };
    // The 32-bit pixel bytes form the value 0x80102030. A red mask of 0xFF0000 picks 0x10 from it
    // and gives 0x102030; with red and blue masks exchanged red is 0x30 and the result 0x302010.
    // The alpha part, 0x80, must not affect the colour.
    const Case cases[] = {
        {"32-bit after a 40-byte header",
         40,
         32,
         {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
         {0x30, 0x20, 0x10, 0x80},
         0x102030},
        {"32-bit, masks in another order",
         40,
         32,
         {0xFF, 0xFF00, 0xFF0000, 0xFF000000},
         {0x30, 0x20, 0x10, 0x80},
         0x302010},
        {"16-bit with an empty alpha mask",
         40,
         16,
         {0xF800, 0x07E0, 0x001F, 0},
         {0x00, 0xF8, 0, 0},
         0xFF0000},
        {"masks inside a 56-byte header",
         56,
         32,
         {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
         {0x30, 0x20, 0x10, 0x80},
         0x102030},
    };
    for (const Case& c : cases) {
        BmpLayout s;
        s.headerSize = c.headerSize;
        s.width = 1;
        s.height = 1;
        s.bitCount = c.bits;
        s.compression = BI_ALPHABITFIELDS;
        s.masks = c.masks;
        s.pixels = c.pixel;
        // A 16-bit or 32-bit pixel is brought to one full row of 4 bytes.
        s.pixels.resize(4, 0);
        TBitmap b;
        ASSERT_EQ(LoadOver(b, BuildBmp(s)), "") << c.name;
        EXPECT_EQ(b.AlphaFormat(), afIgnored) << c.name;
        EXPECT_EQ(ColourAt(b, 0, 0), c.expected) << c.name;
        // Written back as ordinary bit fields, and read again the same.
        TBitmap again;
        LoadBytes(again, SaveBytes(b));
        EXPECT_EQ(ColourAt(again, 0, 0), c.expected) << c.name;
    }
    BmpLayout s;
    s.bitCount = 32;
    s.compression = BI_ALPHABITFIELDS;
    s.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    TBitmap b;
    // The cut keeps the first three masks, 12 bytes, and half of the fourth, so a reader that
    // stopped after three masks would not report the short read.
    EXPECT_EQ(LoadOver(b, Cut(BuildBmp(s), 14 + 40 + 14)), kReadError) << "alpha mask cut short";
}

// --- PNG and JPEG streams -----------------------------------------------------

std::vector<std::uint8_t> EncodePng(int width, int height, png_uint_32 format,
                                    const std::vector<std::uint8_t>& pixels,
                                    const std::vector<std::uint8_t>& colormap = {}) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = format;
    // The colour map is given as 3 bytes per entry, red first, so 12 bytes are four entries.
    image.colormap_entries = png_uint_32(colormap.size() / 3);
    png_alloc_size_t size = 0;
    const void* map = colormap.empty() ? nullptr : colormap.data();
    // With no memory given, the call only works out the size needed; the second call does the
    // writing. EXPECT is used because ASSERT cannot return from a function that has a result.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, map));
    std::vector<std::uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, map));
    // The second call sets size to the bytes really written, which may be fewer than were
    // allocated.
    out.resize(size);
    return out;
}

std::vector<std::uint8_t> WithStream(DWORD compression, const std::vector<std::uint8_t>& stream,
                                     bool recordLength = true) {
    BmpLayout s;
    s.width = 2;
    s.height = 2;
    s.bitCount = 0;
    s.compression = compression;
    s.pixels = stream;
    // A length of 0 is also accepted by the reader, which then has to take the stream as running
    // to the end of the data.
    s.sizeImage = recordLength ? DWORD(stream.size()) : 0;
    return BuildBmp(s);
}

TEST(BmpVariants, PngStreamsBecome24Or32BitPixels) {
    // 2 x 2: top row red, green; bottom row blue, white (as RGB).
    const std::vector<std::uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    // The alpha values are 255, 128, 0 and 255, yet the expected colours are the same as without
    // alpha. Scaling by alpha or clearing transparent pixels would show at the second and third
    // pixel.
    const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255};
    const std::vector<std::uint8_t> gray = {0x10, 0x20, 0x30, 0x40};
    // Each index is used once, and with rgb as the colour map the picture equals the RGB one.
    const std::vector<std::uint8_t> indexed = {0, 1, 2, 3};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> png;
        TPixelFormat format;
        std::array<std::uint32_t, 4> expected; // top left, top right, bottom left, bottom right
    };
    const std::array<std::uint32_t, 4> primaries = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    const Case cases[] = {
        {"RGB", EncodePng(2, 2, PNG_FORMAT_RGB, rgb), pf24bit, primaries},
        {"RGBA", EncodePng(2, 2, PNG_FORMAT_RGBA, rgba), pf32bit, primaries},
        {"gray", EncodePng(2, 2, PNG_FORMAT_GRAY, gray), pf24bit, {0x101010, 0x202020, 0x303030, 0x404040}},
        {"palette", EncodePng(2, 2, PNG_FORMAT_RGB_COLORMAP, indexed, rgb), pf24bit, primaries},
    };
    for (const Case& c : cases) {
        for (bool recordLength : {true, false}) {
            TBitmap b;
            ASSERT_EQ(LoadOver(b, WithStream(kCompressionPNG, c.png, recordLength)), "") << c.name;
            EXPECT_EQ(b.HandleType(), bmDIB) << c.name;
            EXPECT_EQ(b.PixelFormat(), c.format) << c.name;
            EXPECT_EQ(b.AlphaFormat(), afIgnored) << c.name;
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(PixelAt(b, i % 2, i / 2), c.expected[std::size_t(i)]) << c.name << " pixel " << i;
        }
    }
}

TEST(BmpVariants, BrokenPngStreamsAreNotValidBitmaps) {
    const std::vector<std::uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    const auto png = EncodePng(2, 2, PNG_FORMAT_RGB, rgb);
    auto badCrc = png;
    // The signature takes 8 bytes and the header chunk's length, type and data 4 + 4 + 13, so byte
    // 29 is the first of its checksum. The header fields themselves stay intact.
    badCrc[29] ^= 0xFF; // inside the header chunk
    const struct {
        const char* name;
        std::vector<std::uint8_t> stream;
    } cases[] = {
        {"cut inside the image data", Cut(png, png.size() - 20)},
        {"damaged header chunk", badCrc},
        {"not a PNG", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        TBitmap b;
        EXPECT_EQ(LoadOver(b, WithStream(kCompressionPNG, c.stream)), kNotValid) << c.name;
    }
}

// Stands in for the JPEG unit: a 1 x 1 section whose colour is the stream's
// length and first byte, so that the test sees what it was handed.
HBITMAP FakeJPEGDecoder(TStream& stream) {
    // Measured before the read below, which moves the position and would make the length one too
    // small.
    const std::int64_t length = stream.Size() - stream.Position();
    std::uint8_t first = 0;
    stream.Read(&first, 1);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 1;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* p = static_cast<std::uint8_t*>(bits);
    // The bytes are blue, green and red, so the first byte of the stream shows as blue and its
    // length as green.
    p[0] = first;
    p[1] = std::uint8_t(length);
    p[2] = 0x77;
    return section;
}

TEST(BmpVariants, JpegStreamsGoToTheDecoderTheJpegUnitHandsIn) {
    const std::vector<std::uint8_t> stream = {0xFF, 0xD8, 0xFF, 0xD9, 0xAB};
    TBitmap b;
    // This has to run before a decoder is set, as it checks what happens without one.
    EXPECT_EQ(LoadOver(b, WithStream(kCompressionJPEG, stream)), kRefused) << "no JPEG unit";
    SetEmbeddedJPEGDecoder(FakeJPEGDecoder);
    for (bool recordLength : {true, false}) {
        ASSERT_EQ(LoadOver(b, WithStream(kCompressionJPEG, stream, recordLength)), "");
        EXPECT_EQ(b.PixelFormat(), pf24bit);
        // Red is the fixed 0x77, green the 5 bytes of the stream, blue its first byte 0xFF. The
        // byte after the end marker is counted too, so the whole stream was handed over, with or
        // without a recorded length.
        EXPECT_EQ(PixelAt(b, 0, 0), 0x7705FFu);
    }
    SetEmbeddedJPEGDecoder(nullptr);
}

// --- device bitmaps only ------------------------------------------------------

// Sets DDBsOnly for one test and clears it again.
struct DeviceBitmapsOnly {
    DeviceBitmapsOnly() { DDBsOnly = true; }
    ~DeviceBitmapsOnly() { DDBsOnly = false; }
};

TEST(BmpVariants, WithDeviceBitmapsOnlyConvertedVariantsBecomeDeviceBitmaps) {
    BmpLayout twoBit;
    twoBit.width = 4;
    twoBit.height = 1;
    twoBit.bitCount = 2;
    twoBit.colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{0xFF, 0, 0, 0}, RGBQUAD{0, 0xFF, 0, 0},
                     RGBQUAD{0, 0, 0xFF, 0}};
    twoBit.pixels = {0x1B, 0, 0, 0}; // 0 1 2 3
    const std::vector<std::uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int x, y;
        std::uint32_t expected;
        // Empty for the RLE24 and PNG cases, which have no colour table, so the bitmap must have
        // no palette entries either.
        std::vector<RGBQUAD> palette; // the one the colour table made
    } cases[] = {
        {"2-bit", BuildBmp(twoBit), 3, 0, 0xFF0000, twoBit.colors},
        {"RLE24", Rle24File({2, 0x30, 0x20, 0x10, 0, 1}, 2, 1), 1, 0, 0x102030, {}},
        {"PNG", WithStream(kCompressionPNG, EncodePng(2, 2, PNG_FORMAT_RGB, rgb)), 1, 0, 0x00FF00, {}},
    };
    // Lives until the test returns, so its destructor also clears the flag when an ASSERT leaves
    // the loop early.
    DeviceBitmapsOnly ddbs;
    for (const auto& c : cases) {
        TBitmap b;
        ASSERT_EQ(LoadOver(b, c.bytes), "") << c.name;
        EXPECT_EQ(b.HandleType(), bmDDB) << c.name;
        EXPECT_EQ(ColourAt(b, c.x, c.y), c.expected) << c.name;
        const std::vector<RGBQUAD> palette = ColorTableOf(b);
        // Equal sizes are required before the loop, which uses one index for both lists. Only
        // three bytes of each entry are compared there, leaving out the reserved fourth.
        ASSERT_EQ(palette.size(), c.palette.size()) << c.name;
        for (std::size_t i = 0; i < palette.size(); ++i)
            EXPECT_EQ(std::memcmp(&palette[i], &c.palette[i], 3), 0) << c.name << " entry " << i;
    }
}

} // namespace
