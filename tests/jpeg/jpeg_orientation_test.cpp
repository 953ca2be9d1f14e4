// Photographs whose Exif block says how the stored pixels are to be shown:
// the picture's size before and after decoding, its pixels and its
// thumbnail's, against the as-stored decode turned here by the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "jpeg/jpeg_thumbnail.h"
#include "jpeg_test_support.h"
#include "platform/rtl/streams.h"
#include "tests/jpeg_segments.h"
#include "tests/upright_reference.h"

namespace {

using namespace jpeg_segments;

using Shown = upright_reference::Pixels;
using upright_reference::AsTheTagSays;

// Decoded pixels the test can turn: top row first, palette indices looked up.
Shown ShownOf(TBitmap& bitmap) {
    Shown s{bitmap.Width(), bitmap.Height(), 0, {}};
    // Zeroed, so an index the bitmap's palette does not fill reads as black instead of stray
    // memory.
    PALETTEENTRY palette[256] = {};
    switch (bitmap.PixelFormat()) {
    case pf8bit:
        // Each index becomes three colour bytes, so gray pictures are compared by colour and not
        // by palette order.
        s.bytesPerPixel = 3;
        GetPaletteEntries(bitmap.Palette(), 0, 256, palette);
        break;
    case pf24bit:
        s.bytesPerPixel = 3;
        break;
    // Serves the 32-bit bitmaps that CMYK files decode to, at four bytes a pixel.
    default:
        s.bytesPerPixel = 4;
        break;
    }
    for (int y = 0; y < s.height; ++y) {
        // Asked for row by row, since rows carry padding: 21 pixels of 3 bytes make 63 bytes in a
        // row of 64. Only the pixels are copied.
        const auto* row = static_cast<const std::uint8_t*>(bitmap.ScanLine(y));
        if (bitmap.PixelFormat() == pf8bit)
            for (int x = 0; x < s.width; ++x)
                s.bytes.insert(s.bytes.end(),
                               {palette[row[x]].peRed, palette[row[x]].peGreen, palette[row[x]].peBlue});
        else
            s.bytes.insert(s.bytes.end(), row, row + std::size_t(s.width) * s.bytesPerPixel);
    }
    return s;
}

Shown Decoded(const Bytes& bytes) {
    auto image = LoadJpeg(bytes);
    // The bitmap belongs to the image, which is destroyed on return; ShownOf copies the pixels out
    // before that.
    return ShownOf(*image->GetBitmap());
}

// A sample count to encode with, and the bitmap format its decode must give.
struct Kind {
    const char* name;
    int components;
    TPixelFormat decodedAs;
};
constexpr Kind kKinds[] = {{"colour", 3, pf24bit}, {"gray", 1, pf8bit}, {"CMYK", 4, pf32bit}};
// Unequal sides make a missed swap of width and height visible, and neither is a multiple of 8, so
// the edge blocks are only partly used.
constexpr int kStoredWidth = 21, kStoredHeight = 10;

TEST(JpegOrientation, EveryOrientationIsShownAsTheTagSaysAtItsUprightSize) {
    for (const Kind& kind : kKinds) {
        const Bytes plain = EncodeAsymmetric(kStoredWidth, kStoredHeight, kind.components);
        // The reference comes from the same file without a tag, so compression losses are equal on
        // both sides.
        const Shown stored = Decoded(plain);
        for (bool bigEndian : {false, true})
            for (int orientation = 1; orientation <= 8; ++orientation) {
                SCOPED_TRACE(std::string(kind.name) + (bigEndian ? " MM" : " II") + " orientation " +
                             std::to_string(orientation));
                auto image =
                    LoadJpeg(WithOrientation(plain, std::uint16_t(orientation), {.bigEndian = bigEndian}));
                // Orientations 5 to 8 include a quarter turn, so 21 x 10 is shown as 10 x 21; 1 to
                // 4 keep the sides.
                const bool swapped = orientation >= 5;
                EXPECT_EQ(image->Width(), swapped ? kStoredHeight : kStoredWidth);
                EXPECT_EQ(image->Height(), swapped ? kStoredWidth : kStoredHeight);
                TBitmap* bitmap = image->GetBitmap();
                EXPECT_EQ(bitmap->PixelFormat(), kind.decodedAs);
                EXPECT_EQ(ShownOf(*bitmap), AsTheTagSays(stored, orientation));
                // The width was first asked before decoding; it must not change once the bitmap
                // exists.
                EXPECT_EQ(image->Width(), bitmap->Width());
            }
    }
}

TEST(JpegOrientation, AScaledPictureReportsItsUprightSizeBeforeDecoding) {
    // Stored as 40 x 16, halved to 20 x 8, then given a quarter turn by orientation 6: 8 wide and
    // 20 high.
    auto image = LoadJpeg(WithOrientation(EncodeAsymmetric(40, 16, 3), 6));
    image->SetScale(jsHalf);
    EXPECT_EQ(image->Width(), 8);
    EXPECT_EQ(image->Height(), 20);
    EXPECT_EQ(image->GetBitmap()->Width(), 8);
}

// Whatever points outside the block or is not an orientation leaves the
// picture as stored; the full table of damages is the Exif reader's own.
TEST(JpegOrientation, ADamagedTagShowsThePictureAsStored) {
    const Bytes plain = EncodeAsymmetric(kStoredWidth, kStoredHeight, 3);
    // The TIFF part is 8 + 2 + 2 * 12 + 4 = 38 bytes long, so a directory at 40 lies just past its
    // end. Adding 16 to 0xFFFFFFF0 wraps round to 0 in 32 bits. Orientation 9 is one above the
    // valid range of 1 to 8.
    for (const Bytes& bytes :
         {WithOrientation(plain, 6, {.directoryOffset = 0xFFFFFFF0u}),
          WithOrientation(plain, 6, {.directoryOffset = 40}), WithOrientation(plain, 9)}) {
        auto image = LoadJpeg(bytes);
        EXPECT_EQ(image->Width(), kStoredWidth);
        EXPECT_EQ(ShownOf(*image->GetBitmap()), Decoded(plain));
    }
}

Shown Thumbnail(const Bytes& bytes, int fit) {
    TBytesStream stream(std::as_bytes(std::span(bytes.data(), bytes.size())));
    TBitmap bitmap;
    DecodeJpegThumbnail(stream, fit, bitmap);
    return ShownOf(bitmap);
}

TEST(JpegOrientation, TheThumbnailIsTurnedAfterItsScaledDecode) {
    const Bytes plain = EncodeAsymmetric(64, 24, 3);
    const Shown stored = Thumbnail(plain, 30);
    // At half scale 64 x 24 becomes 32 x 12, still at least 30 wide, where a quarter would give
    // 16. Stopping here on another width ensures that the turns below are tested on a reduced
    // decode.
    ASSERT_EQ(stored.width, 32); // half scale
    // A half turn and the two opposite quarter turns, so turning the wrong way shows.
    for (int orientation : {3, 6, 8}) {
        const Shown shown = Thumbnail(WithOrientation(plain, std::uint16_t(orientation)), 30);
        EXPECT_EQ(shown, AsTheTagSays(stored, orientation)) << orientation;
    }
}

} // namespace
