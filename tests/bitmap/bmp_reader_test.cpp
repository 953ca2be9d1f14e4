// Reading BMP files: the variants writers produce, and the failures.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "bitmap/bitmap.h"
#include "bitmap/palettes.h"
#include "bmp_builder.h"
#include "picture/graphic_errors.h"
#include "platform/rtl/resources.h"

namespace {

// Builds BMP files from a BmpLayout, loads them into a TBitmap and checks the pixels, the colour
// table, the kind of handle and the error messages that come out. The usual path is to fill a
// layout, let BuildBmp turn it into bytes, cut or patch those bytes where a case needs it, load
// them, and read back with PixelAt, IndexAt or ColorTableOf. Pixel rows are stored bottom first,
// so the first bytes of a layout's pixels appear at the largest y. Tables of failures load a small
// Indexed8 picture first and compare the image pointer afterwards, because a failed load must
// leave the old image in place.
BmpLayout Indexed8(int width, int height, int colors) {
    BmpLayout s;
    s.width = width;
    s.height = height;
    s.bitCount = 8;
    s.clrUsed = DWORD(colors);
    s.colors = Grey(colors);
    // The modulo keeps each index inside the table, so colors must be above 0, and at most 256 for
    // an index to fit its byte. With 4 colours the pixel at (3, 1) gets index 0.
    s.pixels = Rows(width, height, 1, [&](int x, int y) {
        return std::array<std::uint8_t, 1>{std::uint8_t((x + y) % colors)};
    });
    return s;
}

TEST(BmpReader, EmptyStreamGivesEmptyBitmap) {
    TBitmap b;
    // A picture is loaded first so that the empty stream has something to clear; on a fresh bitmap
    // the checks below would pass without any work by the reader.
    LoadBytes(b, BuildBmp(With([](BmpLayout& s) { s.pixels.assign(16, 0); })));
    LoadBytes(b, {});
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
}

struct FailureCase {
    const char* name;
    std::function<std::vector<std::uint8_t>()> bytes;
    std::string message;
};

const std::string kNotValid = "Bitmap image is not valid";
const std::string kReadError = "Stream read error";

// The two reader messages split by where the data stops: inside the 14-byte file header, the
// colour table or the masks it is a read error, inside the info header it is an invalid bitmap.
// Values that only the raster layer turns down give a system error text instead.
TEST(BmpReader, FailuresRaiseTheRightMessageAndKeepThePreviousPicture) {
    const auto good24 = [] { return BuildBmp(With([](BmpLayout& s) { s.pixels.assign(16, 7); })); };
    // Patch offsets count from the start of the file: 14 is the header size, 18 the width and 22
    // the height, 26 the planes, 28 the bit count, 30 the compression. Values are little-endian,
    // so {0x01, 0x10, 0, 0} is 4097.
    const FailureCase cases[] = {
        {"ten bytes", [&] { return Cut(good24(), 10); }, kReadError},
        {"signature BA",
         [&] {
             return Patched(good24(), 0, {'B', 'A'});
         },
         kNotValid},
        {"header size 15",
         [&] {
             return Patched(good24(), 14, {15, 0, 0, 0});
         },
         kNotValid},
        {"header size 13",
         [&] {
             // One more than the 12-byte core header, and still below 16, the shortest of the
             // longer OS/2 headers, so it belongs to neither form.
             return Patched(good24(), 14, {13, 0, 0, 0});
         },
         kNotValid},
        {"header size 4097",
         [&] {
             return Patched(good24(), 14, {0x01, 0x10, 0, 0});
         },
         kNotValid},
        // One past the longest OS/2 2.x header: a Windows header of a size
        // the raster layer does not take.
        {"header size 65",
         [] {
             return BuildBmp(With([](BmpLayout& s) {
                 s.headerSize = 65;
                 s.pixels.assign(16, 7);
             }));
         },
         "System Error.  Code: 87.\r\nThe parameter is incorrect.\r\n"},
        {"header size 0",
         [&] {
             return Patched(good24(), 14, {0, 0, 0, 0});
         },
         kNotValid},
        {"ends inside info header", [&] { return Cut(good24(), 30); }, kNotValid},
        {"ends inside header size", [&] { return Cut(good24(), 16); }, kNotValid},
        {"planes 2",
         [&] {
             return Patched(good24(), 26, {2, 0});
         },
         kNotValid},
        {"core planes 0",
         [] {
             return BuildBmp(With([](BmpLayout& s) {
                 s.headerSize = 12;
                 s.planes = 0;
                 s.pixels.assign(16, 0);
             }));
         },
         kNotValid},
        {"short colour table", [] { return Cut(BuildBmp(Indexed8(2, 2, 0 + 256)), 14 + 40 + 100); },
         kReadError},
        {"short masks",
         [] {
             // The cut leaves 6 bytes after the headers: the first 4-byte mask and half of the
             // second.
             return Cut(BuildBmp(With([](BmpLayout& s) {
                            s.bitCount = 16;
                            s.compression = BI_BITFIELDS;
                            s.masks = {0xF800, 0x7E0, 0x1F};
                        })),
                        14 + 40 + 6);
         },
         kReadError},
        {"colour count beyond the file",
         [] {
             // Only 16 entries are stored while the header claims 4,294,967,280. At 4 bytes each
             // that size no longer fits 32 bits, and the load has to end as a short read.
             BmpLayout s = Indexed8(2, 2, 16);
             s.clrUsed = 0xFFFFFFF0;
             return BuildBmp(s);
         },
         kReadError},
        {"depth 7",
         [&] {
             return Patched(good24(), 28, {7, 0});
         },
         "System Error.  Code: 87.\r\nThe parameter is incorrect.\r\n"},
        {"unknown compression 9",
         [&] {
             return Patched(good24(), 30, {9, 0, 0, 0});
         },
         "System Error.  Code: 87.\r\nThe parameter is incorrect.\r\n"},
        {"huge picture",
         [&] {
             // Sets width and height to 65535. A 24-bit row then takes 196,608 bytes and the whole
             // picture about 12.9 billion, so the failure expected is the one for memory, not a
             // short read.
             return Patched(good24(), 18, {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0});
         },
         "System Error.  Code: 8.\r\nNot enough memory resources are available to process this command.\r\n"},
    };
    for (const FailureCase& c : cases) {
        TBitmap b;
        LoadBytes(b, BuildBmp(Indexed8(3, 1, 4)));
        // Comparing this pointer after the failure shows that the image object itself was kept,
        // which a picture of equal size rebuilt by the reader would not satisfy.
        const TBitmapImage* before = b.Image();
        try {
            // The bytes are built inside the try block, and reaching the line after the load means
            // that nothing was thrown, which counts as a failure of its own.
            LoadBytes(b, c.bytes());
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message) << c.name;
        }
        EXPECT_EQ(b.Image(), before) << c.name;
        EXPECT_EQ(b.Width(), 3) << c.name;
    }
}

TEST(BmpReader, IndexedDepthsWithFullAndShortTables) {
    struct Case {
        WORD bits;
        int colors; // 0: the default count
        int expectedEntries;
    };
    // A count of 0 stands for the full table of the depth, 2, 16 or 256 entries. The cases with 5
    // and 16 colours store fewer entries than their depth allows.
    for (Case c : {Case{1, 0, 2}, Case{4, 0, 16}, Case{4, 5, 5}, Case{8, 0, 256}, Case{8, 16, 16}}) {
        BmpLayout s;
        s.width = 4;
        s.height = 2;
        s.bitCount = c.bits;
        s.clrUsed = DWORD(c.colors);
        s.colors = Grey(c.expectedEntries);
        for (auto& q : s.colors)
            q.rgbRed = 0xAA; // tells the table from the pixels
        // Bottom row: pixel x has index x % entries; top row all index 1.
        std::vector<std::uint8_t> bottom(4), top(4);
        for (int x = 0; x < 4; ++x) {
            const int index = x % c.expectedEntries;
            // Pixels fill each byte from its high bits down. At 4 bits, x = 3 starts at bit 12,
            // which is byte 1 with shift 8 - 4 - 4 = 0, the low half; at 1 bit, x = 2 lands in
            // byte 0 with shift 5.
            const int bit = x * c.bits;
            bottom[std::size_t(bit / 8)] |= std::uint8_t(index << (8 - c.bits - bit % 8));
            top[std::size_t(bit / 8)] |= std::uint8_t(1 << (8 - c.bits - bit % 8));
        }
        // Four bytes hold four pixels at each depth tested, 8 bits being the widest, and they are
        // also a complete aligned row, so no padding is added.
        s.pixels = bottom;
        s.pixels.insert(s.pixels.end(), top.begin(), top.end());
        TBitmap b;
        LoadBytes(b, BuildBmp(s));
        EXPECT_EQ(b.HandleType(), bmDIB);
        EXPECT_EQ(b.PixelFormat(), c.bits == 1 ? pf1bit : c.bits == 4 ? pf4bit : pf8bit);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(IndexAt(b, x, 1, c.bits), x % c.expectedEntries) << c.bits << "/" << x;
        EXPECT_EQ(IndexAt(b, 3, 0, c.bits), 1);
        const auto table = ColorTableOf(b);
        // Stops the test before entry 1 is read from a table that is too short.
        ASSERT_GE(table.size(), 2u);
        EXPECT_EQ(table[1].rgbRed, 0xAA);
        EXPECT_EQ(table[1].rgbGreen, 1);
    }
}

// Rows padded to the alignment; a count that is not positive gives no row
// at all, and a width too large for any memory gives a stride no buffer fits.
TEST(BmpReader, BytesPerScanlinePadsRowsToTheAlignment) {
    struct Case {
        std::int64_t pixels;
        int bits, alignment;
        std::int64_t expected;
    };
    // 33 one-bit pixels round up from 33 to 64 bits, 8 bytes; 9 four-bit pixels with 16-bit
    // alignment go from 36 to 48 bits, 6 bytes. In the last case pixels times bits exceeds 64
    // bits, and the answer must be the huge INT64_MAX / 8, not a wrapped product.
    for (Case c :
         {Case{1, 1, 32, 4}, Case{33, 1, 32, 8}, Case{4, 2, 32, 4}, Case{3, 24, 32, 12}, Case{5, 24, 32, 16},
          Case{9, 4, 16, 6}, Case{0, 24, 32, 0}, Case{-5, 24, 32, 0}, Case{33, 0, 32, 0}, Case{33, -1, 32, 0},
          Case{33, 24, 0, 0}, Case{33, 24, -8, 0}, Case{INT64_MAX / 2, 32, 32, INT64_MAX / 8}})
        EXPECT_EQ(BytesPerScanline(c.pixels, c.bits, c.alignment), c.expected)
            << c.pixels << " x " << c.bits << " / " << c.alignment;
}

// The table has 300 entries, more than 8-bit pixels can address. The 44 extra ones are filled with
// 9, so a reader that took the pixels from right behind entry 255 would find index 9 where 255 is
// expected.
TEST(BmpReader, OverlongColourTableReadsFirst256AndFindsThePixels) {
    BmpLayout s = Indexed8(2, 1, 256);
    s.clrUsed = 300;
    for (int i = 0; i < 44; ++i)
        s.colors.push_back(RGBQUAD{9, 9, 9, 0});
    s.pixels = {255, 3, 0, 0};
    s.pointOffBitsPastGap = false;
    TBitmap b;
    LoadBytes(b, BuildBmp(s));
    EXPECT_EQ(IndexAt(b, 0, 0, 8), 255);
    EXPECT_EQ(IndexAt(b, 1, 0, 8), 3);
    EXPECT_EQ(ColorTableOf(b).size(), 256u);
}

// Four bytes lie between the headers and the pixels. A reader that ignored the offset would give
// 0x332211; the stored bytes 1, 2, 3 are blue, green and red, hence 0x030201.
TEST(BmpReader, PixelsStartAtOffBitsAfterAGap) {
    BmpLayout s;
    s.width = 1;
    s.height = 1;
    s.gap = {0x11, 0x22, 0x33, 0x44};
    s.pixels = {1, 2, 3, 0};
    TBitmap b;
    LoadBytes(b, BuildBmp(s));
    EXPECT_EQ(PixelAt(b, 0, 0), 0x030201u);
}

// The headers end at byte 54, so an offset of 20 cannot point at pixels. The reader must fall back
// to the place right after the headers.
TEST(BmpReader, OffBitsInsideTheHeadersIsIgnored) {
    BmpLayout s;
    s.width = 1;
    s.height = 1;
    s.pixels = {1, 2, 3, 0};
    auto bytes = BuildBmp(s);
    bytes[10] = 20; // points into the info header
    TBitmap b;
    LoadBytes(b, bytes);
    EXPECT_EQ(PixelAt(b, 0, 0), 0x030201u);
}

TEST(BmpReader, SixteenBitMasksAfterA40ByteHeaderAndInsideA124ByteOne) {
    // With 40 bytes the three masks follow the header, while the longer headers have them as
    // fields. Reading them from the wrong place would change the colours or shift the pixels.
    for (DWORD headerSize : {40u, 108u, 124u}) {
        BmpLayout s;
        s.headerSize = headerSize;
        s.width = 2;
        s.height = 1;
        s.bitCount = 16;
        s.compression = BI_BITFIELDS;
        s.masks = {0xF800, 0x07E0, 0x001F};
        s.pixels = {0x00, 0xF8, 0x1F, 0x00}; // red, blue
        TBitmap b;
        LoadBytes(b, BuildBmp(s));
        EXPECT_EQ(b.PixelFormat(), pf16bit) << headerSize;
        // The colours are compared after conversion to 24 bits, where a full 5-bit channel, 31,
        // has to come out as 0xFF.
        b.SetPixelFormat(pf24bit);
        EXPECT_EQ(PixelAt(b, 0, 0), 0xFF0000u) << headerSize;
        EXPECT_EQ(PixelAt(b, 1, 0), 0x0000FFu) << headerSize;
    }
}

TEST(BmpReader, ThirtyTwoBitFourthByteIsNotAlpha) {
    BmpLayout s;
    s.width = 1;
    s.height = 1;
    s.bitCount = 32;
    // The fourth byte is 0, which as alpha would mean fully transparent. The colour must come
    // through unchanged, 30, 20, 10 being 0x1E140A.
    s.pixels = {10, 20, 30, 0};
    TBitmap b;
    LoadBytes(b, BuildBmp(s));
    EXPECT_EQ(b.PixelFormat(), pf32bit);
    EXPECT_EQ(b.AlphaFormat(), afIgnored);
    EXPECT_EQ(PixelAt(b, 0, 0), 0x1E140Au);
}

TEST(BmpReader, CoreHeaderFileReadsTriplesAndWritesACoreHeaderAgain) {
    BmpLayout s;
    s.headerSize = 12;
    s.width = 2;
    s.height = 2;
    s.bitCount = 4;
    s.colors = Grey(16);
    s.colors[3] = RGBQUAD{0x30, 0x20, 0x10, 0};
    // Two 4-bit pixels share the first byte of each row: 0x30 puts index 3 at x = 0 of the bottom
    // row, 0x03 puts it at x = 1 of the top row.
    s.pixels = {0x30, 0, 0, 0, 0x03, 0, 0, 0};
    TBitmap b;
    LoadBytes(b, BuildBmp(s));
    EXPECT_EQ(b.PixelFormat(), pf4bit);
    EXPECT_TRUE(b.Image()->FOS2Format);
    EXPECT_EQ(IndexAt(b, 1, 0, 4), 3); // top row is stored last
    EXPECT_EQ(IndexAt(b, 0, 1, 4), 3);
    EXPECT_EQ(ColorTableOf(b)[3].rgbBlue, 0x30);
    const auto saved = SaveBytes(b);
    ASSERT_GE(saved.size(), 26u);
    EXPECT_EQ(saved[14], 12);
    // File header, core header, 16 three-byte entries and two rows of 4 bytes make 82. The table
    // starts at 26, so the blue byte of entry 3 is at 26 + 9 = 35.
    EXPECT_EQ(saved.size(), 14u + 12 + 16 * 3 + 8);
    EXPECT_EQ(saved[26 + 3 * 3], 0x30);
}

TEST(BmpReader, TruncatedPixelsKeepTheRowsPresentAndZeroTheRest) {
    BmpLayout s;
    s.width = 1;
    s.height = 3;
    s.pixels = {1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0};
    auto bytes = BuildBmp(s);
    bytes.resize(bytes.size() - 6); // the top row and half of the middle one are missing
    TBitmap b;
    LoadBytes(b, bytes);
    EXPECT_EQ(PixelAt(b, 0, 2), 0x010101u);
    // Of the middle row's three colour bytes only blue and green were present; red is filled with
    // zero.
    EXPECT_EQ(PixelAt(b, 0, 1), 0x000202u);
    EXPECT_EQ(PixelAt(b, 0, 0), 0u);
}

// Writers that get the image-size field wrong are common; for uncompressed
// rows the size follows from the header, so a field too small (or too large)
// loses no row and reads nothing past the pixels.
TEST(BmpReader, AnUncompressedImageSizeThatLiesIsRecomputed) {
    // Trusting 8 would lose the top row, trusting 1 nearly everything, and 1000 would run past the
    // end of the data; 12 is the honest value for comparison.
    for (DWORD claimed : {1u, 8u, 12u, 1000u}) {
        BmpLayout s;
        s.width = 1;
        s.height = 3;
        s.sizeImage = claimed; // the rows need 12 bytes
        s.pixels = {1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0};
        TBitmap b;
        LoadBytes(b, BuildBmp(s));
        EXPECT_EQ(PixelAt(b, 0, 2), 0x010101u) << claimed;
        EXPECT_EQ(PixelAt(b, 0, 1), 0x020202u) << claimed;
        EXPECT_EQ(PixelAt(b, 0, 0), 0x030303u) << claimed;
    }
}

TEST(BmpReader, TrailingBytesAreIgnored) {
    BmpLayout s;
    s.width = 1;
    s.height = 1;
    s.pixels = {1, 2, 3, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    TBitmap b;
    LoadBytes(b, BuildBmp(s));
    EXPECT_EQ(PixelAt(b, 0, 0), 0x030201u);
    // Saving writes the one row of 4 bytes, so the four extra bytes of the input are not carried
    // along.
    EXPECT_EQ(SaveBytes(b).size(), 14u + 40 + 4);
}

// The delta code skips the top left pixel, and the run after it writes a single pixel, so most of
// the top row is never set by the data. Tests look only at pixels that a run has written.
std::vector<std::uint8_t> Rle8File() {
    BmpLayout s;
    s.width = 4;
    s.height = 2;
    s.bitCount = 8;
    s.compression = BI_RLE8;
    s.clrUsed = 4;
    s.colors = Grey(4);
    s.colors[2] = RGBQUAD{0, 0, 0xFF, 0};
    // bottom row: 4 x index 2; end of line; top row: delta 1, then 1 x index 3; end of bitmap
    s.pixels = {4, 2, 0, 0, 0, 2, 1, 0, 1, 3, 0, 1};
    s.sizeImage = DWORD(s.pixels.size());
    return BuildBmp(s);
}

TEST(BmpReader, Rle8GivesADeviceBitmapThatSavesTheFileAsRead) {
    const auto file = Rle8File();
    TBitmap b;
    LoadBytes(b, file);
    EXPECT_EQ(b.HandleType(), bmDDB);
    EXPECT_EQ(b.PixelFormat(), pfDevice);
    EXPECT_EQ(b.Width(), 4);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_TRUE(static_cast<bool>(b.Palette()));
    EXPECT_EQ(SaveBytes(b), file);
    TBitmap copy;
    // The conversion is done on a copy, so that b still holds the image as loaded for the handle
    // check further down. The byte-for-byte save also has to come before that check, which ends
    // it.
    copy.Assign(&b);
    copy.SetPixelFormat(pf24bit);
    EXPECT_EQ(PixelAt(copy, 0, 1), 0xFF0000u);
    EXPECT_EQ(PixelAt(copy, 1, 0), 0x030303u);
    // Asking for the handle is a change: the file is no longer what it holds.
    b.Handle();
    EXPECT_FALSE(b.Image()->FSaveStream);
    EXPECT_NE(SaveBytes(b), file);
}

TEST(BmpReader, Rle4DecodesRunsOfAlternatingIndices) {
    BmpLayout s;
    s.width = 4;
    s.height = 1;
    s.bitCount = 4;
    s.compression = BI_RLE4;
    s.colors = Grey(16);
    // A run of 4 pixels takes its indices in turn from the two halves of 0x12, giving 1, 2, 1, 2;
    // then comes the end-of-bitmap code.
    s.pixels = {4, 0x12, 0, 1};
    s.sizeImage = 4;
    TBitmap b;
    LoadBytes(b, BuildBmp(s));
    b.SetPixelFormat(pf24bit);
    EXPECT_EQ(PixelAt(b, 0, 0), 0x010101u);
    EXPECT_EQ(PixelAt(b, 1, 0), 0x020202u);
    EXPECT_EQ(PixelAt(b, 2, 0), 0x010101u);
}

TEST(BmpReader, CompressedDataShorterThanAnnouncedIsNotAnOverrun) {
    auto file = Rle8File();
    // Besides the two-byte end code this drops the index byte of the last run, while the header
    // still announces 12 bytes of data and only 9 remain.
    file.resize(file.size() - 3); // the end-of-bitmap code is gone
    TBitmap b;
    LoadBytes(b, file);
    EXPECT_EQ(b.Width(), 4);
}

TEST(BmpReader, FormDataIsALengthThenTheFile) {
    BmpLayout s;
    s.width = 1;
    s.height = 1;
    s.pixels = {1, 2, 3, 0};
    const auto file = BuildBmp(s);
    std::vector<std::uint8_t> data;
    PutValue<std::int32_t>(data, std::int32_t(file.size()));
    Put(data, file.data(), file.size());
    data.push_back(0x99); // whatever follows belongs to someone else
    TBytesStream stream(std::as_bytes(std::span(data)));
    TBitmap b;
    b.ReadData(stream);
    EXPECT_EQ(PixelAt(b, 0, 0), 0x030201u);
    // The stream must stop right behind the file, 4 length bytes plus 58, or the next reader of
    // the same stream would start at the wrong byte.
    EXPECT_EQ(stream.Position(), std::int64_t(4 + file.size()));
    TMemoryStream written;
    b.WriteData(written);
    EXPECT_EQ(written.Size(), std::int64_t(4 + file.size()));
}

TEST(BmpReader, FormDataWithAShortOrLyingLengthFailsAndKeepsThePicture) {
    BmpLayout s;
    s.width = 1;
    s.height = 1;
    s.pixels = {1, 2, 3, 0};
    const auto file = BuildBmp(s);
    const auto withLength = [&](std::int32_t length) {
        std::vector<std::uint8_t> data;
        PutValue<std::int32_t>(data, length);
        Put(data, file.data(), file.size());
        return data;
    };
    // 0x3A is 58, the true file length, so the first case fails only for the two missing bytes of
    // the length itself. The second claims 59 bytes where 58 follow.
    const struct {
        const char* name;
        std::vector<std::uint8_t> data;
    } cases[] = {
        {"two bytes of length", {0x3A, 0}},
        {"length one past the end", withLength(std::int32_t(file.size() + 1))},
        {"negative length", withLength(-1)},
    };
    for (const auto& c : cases) {
        TBitmap b;
        LoadBytes(b, BuildBmp(Indexed8(3, 1, 4)));
        const TBitmapImage* before = b.Image();
        TBytesStream stream(std::as_bytes(std::span(c.data)));
        try {
            b.ReadData(stream);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), kReadError) << c.name;
        }
        EXPECT_EQ(b.Image(), before) << c.name;
    }
}

TEST(BmpReader, PaletteOfDeepImageComesFromTheTableHint) {
    // Two colours come with a 24-bit picture, whose pixels do not index them. They must still
    // become the bitmap's palette, with PaletteModified set.
    BmpLayout s;
    s.width = 1;
    s.height = 1;
    s.clrUsed = 2;
    s.colors = {RGBQUAD{1, 2, 3, 0}, RGBQUAD{4, 5, 6, 0}};
    s.pixels = {0, 0, 0, 0};
    TBitmap b;
    LoadBytes(b, BuildBmp(s));
    EXPECT_EQ(b.PixelFormat(), pf24bit);
    EXPECT_EQ(ColorTableOf(b).size(), 2u);
    EXPECT_TRUE(b.PaletteModified());
}

TEST(BmpReader, HalftonePaletteForADeepImageOnAPaletteScreen) {
    ScreenDepth depth(8);
    BmpLayout s;
    s.width = 1;
    s.height = 1;
    s.pixels = {0, 0, 0, 0};
    TBitmap b;
    LoadBytes(b, BuildBmp(s));
    // The file has no colour table, so the palette expected here cannot come from it.
    EXPECT_TRUE(static_cast<bool>(b.Palette()));
    EXPECT_TRUE(b.Image()->FHalftone);
}

TEST(BmpReader, SixteenColourTableOnAPaletteScreenTakesTheSystemColours) {
    ScreenDepth depth(8);
    BmpLayout s;
    s.width = 1;
    s.height = 1;
    s.bitCount = 4;
    // All entries of the file share one near-black colour, so entries taken from the system
    // palette can be told from entries that were left as read.
    s.colors = std::vector<RGBQUAD>(16, RGBQUAD{1, 1, 1, 0});
    s.pixels = {0, 0, 0, 0};
    TBitmap b;
    LoadBytes(b, BuildBmp(s));
    RGBQUAD sys[16];
    ASSERT_EQ(PaletteToDIBColorTable(SystemPalette16(), sys, 16), 16);
    const auto table = ColorTableOf(b);
    ASSERT_EQ(table.size(), 16u);
    EXPECT_EQ(table[15].rgbRed, sys[15].rgbRed);
    EXPECT_EQ(table[0].rgbBlue, sys[0].rgbBlue);
}

TEST(BmpReader, BitmapResourcesHaveNoFileHeader) {
    BmpLayout s;
    s.width = 1;
    s.height = 1;
    s.pixels = {1, 2, 3, 0};
    // The buffers are static because the resource list is given bare pointers to them, which stay
    // valid after this test returns.
    static const std::vector<std::uint8_t> plain = BuildDib(s);
    static std::vector<std::uint8_t> plainWithPixels = [&] {
        auto v = plain;
        v.insert(v.end(), s.pixels.begin(), s.pixels.end());
        return v;
    }();
    RegisterResource({RT_BITMAP, "TESTGLYPH", plainWithPixels.data(), plainWithPixels.size()});
    TBitmap b;
    b.LoadFromResourceName(nullptr, "TESTGLYPH");
    EXPECT_EQ(PixelAt(b, 0, 0), 0x030201u);

    // A compressed resource is kept as a file with a made-up file header.
    static const std::vector<std::uint8_t> rle = [] {
        std::vector<std::uint8_t> file = Rle8File();
        return std::vector<std::uint8_t>(file.begin() + 14, file.end());
    }();
    // A numeric resource is registered under "#" and its number, the name LoadFromResourceID has
    // to find for 7.
    RegisterResource({RT_BITMAP, "#7", rle.data(), rle.size()});
    TBitmap r;
    r.LoadFromResourceID(nullptr, 7);
    EXPECT_EQ(r.HandleType(), bmDDB);
    const auto saved = SaveBytes(r);
    ASSERT_EQ(saved.size(), rle.size() + 14);
    EXPECT_EQ(saved[0], 'B');
    // The made-up size field holds the length of the resource, 68, without the 14 bytes of the
    // file header. Two bytes are enough to compare for so small a value.
    EXPECT_EQ(saved[2] | (saved[3] << 8), int(rle.size()));
    EXPECT_TRUE(std::equal(rle.begin(), rle.end(), saved.begin() + 14));
    // The failed lookup must throw before the bitmap is touched; the width is still that of the
    // run-length picture.
    EXPECT_THROW(r.LoadFromResourceName(nullptr, "MISSING"), EResNotFound);
    EXPECT_EQ(r.Width(), 4);
}

} // namespace
