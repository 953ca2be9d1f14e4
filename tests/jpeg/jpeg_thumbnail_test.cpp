// Scaled decoding for thumbnails: the scale chosen for the thumbnail's size,
// the pixels against the reference decoder at the same scale, and damaged data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bitmap/bitmap.h"
#include "jpeg/jpeg_thumbnail.h"
#include "jpeg_test_support.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"

namespace {

// The longer side decides, rounded up after division. 6000 / 8 = 750 covers 750 but not 751, which
// needs 1/4. 121 / 4 rounds up to 31, so 31 gets 1/4 and 32 gets 1/2. A picture smaller than the
// thumbnail stays at full size and is not enlarged.
TEST(JpegThumbnail, TheScaleIsTheSmallestThatStillCoversTheThumbnail) {
    struct Case {
        unsigned width, height;
        int fit;
        unsigned denominator;
    } cases[] = {
        {6000, 4000, 256, 8}, {6000, 4000, 750, 8}, {6000, 4000, 751, 4}, {4000, 6000, 1000, 4},
        {121, 79, 31, 4},     {121, 79, 32, 2},     {121, 79, 128, 1},    {1, 1, 256, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThumbnailScaleDenominator(c.width, c.height, c.fit), c.denominator)
            << c.width << " x " << c.height << " for " << c.fit;
}

// Each pixel is the library's own at that scale (the reference decoder with
// the integer transform), blue, green, red, 255, gray spread to all three.
TEST(JpegThumbnail, PixelsAreTheLibrarysAtTheChosenScale) {
    // Each fit is picked to lead to the scale beside it: 121 / 8 rounds up to 16, so 16 gives 1/8,
    // and 1000 is larger than the picture, so it gives 1/1. A change to the scale rule must be
    // followed here.
    struct Case {
        const char* file;
        int fit;
        const char* scale;
    } cases[] = {
        {"color_baseline.jpg", 31, "1/4"},
        {"color_progressive.jpg", 16, "1/8"},
        {"gray.jpg", 1000, "1/1"},
    };
    for (const Case& c : cases) {
        TFileStream file(FixturePath(c.file), fmOpenRead);
        TBitmap bitmap;
        DecodeJpegThumbnail(file, c.fit, bitmap);
        const RefImage ref = Djpeg(std::string("-scale ") + c.scale + " -dct int", FixturePath(c.file));
        // These checks stop the test before the loops, which use the reference's size and four
        // bytes per pixel to index the bitmap's rows.
        ASSERT_EQ(bitmap.PixelFormat(), pf32bit) << c.file;
        ASSERT_EQ(bitmap.Width(), ref.width) << c.file;
        ASSERT_EQ(bitmap.Height(), ref.height) << c.file;
        // Mismatches are counted, so a bad decode gives one failure per file and not one for every
        // pixel.
        int differing = 0;
        for (int y = 0; y < ref.height; ++y) {
            const auto* row = static_cast<const std::uint8_t*>(bitmap.ScanLine(y));
            for (int x = 0; x < ref.width; ++x) {
                const std::uint8_t* r = ref.Pixel(x, y);
                const std::uint8_t* p = row + 4 * x;
                const int red = r[0], green = ref.channels == 3 ? r[1] : r[0],
                          blue = ref.channels == 3 ? r[2] : r[0];
                differing += p[0] != blue || p[1] != green || p[2] != red || p[3] != 255;
            }
        }
        EXPECT_EQ(differing, 0) << c.file;
    }
}

TEST(JpegThumbnail, CmykBecomesTheViewersColours) {
    auto viewer = LoadJpeg(ReadFileBytes(FixturePath("cmyk.jpg")));
    TBitmap* full = viewer->GetBitmap();
    TFileStream file(FixturePath("cmyk.jpg"), fmOpenRead);
    TBitmap bitmap;
    // The limit of 1000 is above both sides of the fixture, so it is decoded unscaled and can be
    // compared with the viewer's bitmap byte by byte.
    DecodeJpegThumbnail(file, 1000, bitmap);
    ASSERT_EQ(bitmap.Width(), full->Width());
    ASSERT_EQ(bitmap.Height(), full->Height());
    // The two transforms differ by a level here and there, never by a channel's order.
    for (int y = 0; y < full->Height(); ++y) {
        const auto* a = static_cast<const std::uint8_t*>(full->ScanLine(y));
        const auto* b = static_cast<const std::uint8_t*>(bitmap.ScanLine(y));
        for (int i = 0; i < full->Width() * 4; ++i)
            ASSERT_LE(std::abs(int(a[i]) - int(b[i])), 3) << "row " << y << " byte " << i;
    }
}

TEST(JpegThumbnail, CutDataIsCompletedAndOtherBytesAreRefused) {
    Bytes bytes = ReadFileBytes(FixturePath("color_baseline.jpg"));
    // Half the file still contains the header, so the size is known and only later rows lack data.
    // The decode must not throw, and 256 is above 121, so the full width is expected.
    bytes.resize(bytes.size() / 2);
    TBytesStream cut(std::as_bytes(std::span(bytes)));
    TBitmap bitmap;
    DecodeJpegThumbnail(cut, 256, bitmap);
    EXPECT_EQ(bitmap.Width(), 121);

    const Bytes text{'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G'};
    TBytesStream other(std::as_bytes(std::span(text)));
    TBitmap refused;
    EXPECT_THROW(DecodeJpegThumbnail(other, 256, refused), EJPEG);
}

} // namespace
