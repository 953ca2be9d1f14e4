// JPEG pictures that embed a colour profile in APP2 chunks: the decoded
// bitmap and the thumbnail against the reference conversion of the same
// decode without the profile; palettes of gray pictures; CMYK through a CMYK
// profile; sRGB and damaged profiles leaving the picture as stored.
#include <gtest/gtest.h>

#include <string>

#include "bitmap/bitmap.h"
#include "jpeg/jpeg_thumbnail.h"
#include "jpeg_test_support.h"
#include "platform/rtl/streams.h"
#include "tests/bitmap_colours.h"
#include "tests/colour_reference.h"
#include "tests/jpeg_segments.h"

namespace {

using namespace colour_reference;
using jpeg_segments::WithColourProfile;

constexpr int kWidth = 24, kHeight = 10;

Bytes Colours(TBitmap& bitmap) {
    return ShownColours(bitmap);
}

Bytes Gray(const Bytes& rgb) {
    Bytes out;
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        out.push_back(rgb[i]);
    return out;
}

Bytes Decoded(const Bytes& jpeg) {
    return Colours(*LoadJpeg(jpeg)->GetBitmap());
}

Bytes Thumbnail(const Bytes& jpeg) {
    TBytesStream stream(std::as_bytes(std::span(jpeg.data(), jpeg.size())));
    TBitmap bitmap;
    DecodeJpegThumbnail(stream, kWidth / 2, bitmap);
    return Colours(bitmap);
}

const Bytes& ColourJpeg() {
    static const Bytes jpeg = jpeg_segments::Encode(kWidth, kHeight, 3, [](int x, int y, int c) {
        return std::uint8_t(c == 0 ? x * 10 : c == 1 ? 250 - y * 20 : (x * y * 3) % 256);
    });
    return jpeg;
}

TEST(JpegColour, ColourPicturesAndThumbnailsAreConvertedAsTheReferenceConvertsTheirPixels) {
    for (const char* name : {"AdobeRGB1998.icc", "ProPhotoRGB.icc", "SwappedRedAndGreen.icc"}) {
        SCOPED_TRACE(name);
        const Bytes profile = ColordProfile(name);
        const Bytes tagged = WithColourProfile(ColourJpeg(), profile);
        const Bytes stored = Decoded(ColourJpeg());
        const Bytes shown = Decoded(tagged);
        EXPECT_LE(LargestDifference(shown, ReferenceToSrgb(profile, Mode::Rgb, kWidth, kHeight, stored)), 1);
        EXPECT_GE(LargestDifference(shown, stored), 8);
        const Bytes storedThumbnail = Thumbnail(ColourJpeg());
        EXPECT_LE(LargestDifference(Thumbnail(tagged), ReferenceToSrgb(profile, Mode::Rgb, kWidth / 2,
                                                                       kHeight / 2, storedThumbnail)),
                  1);
    }
}

// A picture large enough for its rows to be converted on helper threads as
// they are decoded: each row once, whichever thread took it.
TEST(JpegColour, ALargePicturesRowsAreConvertedOnceAsTheyAreDecoded) {
    constexpr int kSide = 1200;
    const Bytes plain = jpeg_segments::Encode(kSide, kSide, 3, [](int x, int y, int c) {
        return std::uint8_t(c == 0 ? x / 5 : c == 1 ? 255 - y / 5 : (x + y) / 10);
    });
    const Bytes profile = ColordProfile("AdobeRGB1998.icc");
    const Bytes shown = Decoded(WithColourProfile(plain, profile));
    EXPECT_LE(LargestDifference(shown, ReferenceToSrgb(profile, Mode::Rgb, kSide, kSide, Decoded(plain))), 1);
}

TEST(JpegColour, AGrayPicturesPaletteTakesItsGrayProfile) {
    const Bytes profile = GrayProfile();
    const Bytes plain =
        jpeg_segments::Encode(kWidth, kHeight, 1, [](int x, int y, int) { return std::uint8_t(x * 10 + y); });
    auto image = LoadJpeg(WithColourProfile(plain, profile));
    ASSERT_EQ(image->GetBitmap()->PixelFormat(), pf8bit);
    const Bytes stored = Decoded(plain);
    const Bytes shown = Colours(*image->GetBitmap());
    EXPECT_LE(LargestDifference(shown, ReferenceToSrgb(profile, Mode::Gray, kWidth, kHeight, Gray(stored))),
              1);
    EXPECT_GE(LargestDifference(shown, stored), 8);
}

TEST(JpegColour, AdobeCmykIsBroughtToTheProfilesConventionAndConverted) {
    const Bytes profile = CmykProfile();
    auto ink = [](int x, int y, int c) { return std::uint8_t(c == 3 ? 255 - x * 4 : 255 - (x + c * y) * 6); };
    // The library writes the Adobe marker with CMYK: the samples count light left, 255 = no ink.
    const Bytes plain = jpeg_segments::Encode(kWidth, kHeight, 4, ink);
    auto image = LoadJpeg(WithColourProfile(plain, profile));
    TBitmap* bitmap = image->GetBitmap();
    ASSERT_EQ(bitmap->PixelFormat(), pf32bit);
    // The samples as decoded, in the profile's convention.
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, plain.data(), plain.size());
    jpeg_read_header(&d, TRUE);
    ASSERT_TRUE(d.saw_Adobe_marker);
    jpeg_start_decompress(&d);
    Bytes samples(std::size_t(kWidth) * kHeight * 4);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = samples.data() + std::size_t(d.output_scanline) * kWidth * 4;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    for (std::uint8_t& s : samples)
        s = std::uint8_t(255 - s);
    EXPECT_LE(
        LargestDifference(Colours(*bitmap), ReferenceToSrgb(profile, Mode::Cmyk, kWidth, kHeight, samples)),
        1);
    EXPECT_EQ(static_cast<const std::uint8_t*>(bitmap->ScanLine(3))[4 * 5 + 3], 255);
}

TEST(JpegColour, SrgbDamagedAndIncompleteProfilesLeaveThePictureAsStored) {
    const Bytes stored = Decoded(ColourJpeg());
    const Bytes adobe = ColordProfile("AdobeRGB1998.icc");
    std::vector<Damaged> cases = {{"colord's sRGB", ColordProfile("sRGB.icc")},
                                  {"the library's sRGB", LibrarySrgb()}};
    for (Damaged& damaged : DamagedProfiles())
        cases.push_back(std::move(damaged));
    for (const Damaged& c : cases) {
        EXPECT_EQ(Decoded(WithColourProfile(ColourJpeg(), c.profile)), stored) << c.what;
        EXPECT_EQ(Thumbnail(WithColourProfile(ColourJpeg(), c.profile)), Thumbnail(ColourJpeg())) << c.what;
    }
    // A profile in chunks is put together by their numbers, in whatever order
    // they come; with one missing, or one numbered twice, it is not used.
    const Bytes whole = Decoded(WithColourProfile(ColourJpeg(), adobe));
    EXPECT_EQ(Decoded(WithColourProfile(ColourJpeg(), adobe, 5000, {3, 1, 4, 2})), whole);
    EXPECT_EQ(Decoded(WithColourProfile(ColourJpeg(), adobe, 5000, {1, 2, 4})), stored);
    EXPECT_EQ(Decoded(WithColourProfile(ColourJpeg(), adobe, 5000, {1, 2, 2, 3, 4})), stored);
    // Chunks that disagree on how many there are: five chunks, the first four
    // saying there are four, so that none is missing whichever is believed.
    Bytes disagreeing = WithColourProfile(ColourJpeg(), adobe, 4000);
    const std::string signature("ICC_PROFILE");
    auto at = disagreeing.begin();
    for (int chunk = 0; chunk < 4; ++chunk) {
        at = std::search(at, disagreeing.end(), signature.begin(), signature.end());
        ASSERT_NE(at, disagreeing.end());
        at[13] = 4; // after the signature, its zero and the chunk's number
        ++at;
    }
    EXPECT_EQ(Decoded(disagreeing), stored);
}

} // namespace
