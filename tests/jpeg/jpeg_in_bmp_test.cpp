// BMP files that carry a JPEG stream as their pixels: once the JPEG unit has
// started, the bitmap reader decodes them exactly as the JPEG picture would,
// into 24 bits (32 for CMYK).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "bitmap/bitmap.h"
#include "jpeg/jpeg_image.h"
#include "jpeg_test_support.h"
#include "platform/rtl/streams.h"

namespace {

// A file header and a 40-byte info header with compression 4, then the stream.
Bytes BmpAround(const Bytes& jpeg, int width, int height) {
    Bytes out(14 + 40 + jpeg.size(), 0);
    const auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&out[at], &v, 4); };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, std::uint32_t(out.size()));
    put32(10, 14 + 40);
    put32(14, 40);
    put32(18, std::uint32_t(width));
    put32(22, std::uint32_t(height));
    out[26] = 1;                           // planes
    put32(30, 4);                          // compression: a JPEG stream; bit count 0, the stream says
    put32(34, std::uint32_t(jpeg.size())); // the stream's length
    std::copy(jpeg.begin(), jpeg.end(), out.begin() + 14 + 40);
    return out;
}

void LoadBmp(TBitmap& bitmap, const Bytes& bytes) {
    TBytesStream stream(std::as_bytes(std::span(bytes)));
    bitmap.LoadFromStream(stream);
}

class JpegInBmp : public ::testing::Test {
  protected:
    void SetUp() override { InitializeJPEGUnit(); }
    void TearDown() override { FinalizeJPEGUnit(); }
};

TEST_F(JpegInBmp, DecodesLikeTheJpegPicture) {
    struct Case {
        const char* file;
        TPixelFormat format;
    };
    for (Case c : {Case{"color_baseline.jpg", pf24bit}, Case{"color_progressive.jpg", pf24bit},
                   Case{"gray.jpg", pf24bit}, Case{"cmyk.jpg", pf32bit}}) {
        const Bytes jpeg = ReadFileBytes(FixturePath(c.file));
        TBitmap fromBmp;
        LoadBmp(fromBmp, BmpAround(jpeg, 121, 79));
        EXPECT_EQ(fromBmp.HandleType(), bmDIB) << c.file;
        ASSERT_EQ(fromBmp.PixelFormat(), c.format) << c.file;

        auto picture = LoadJpeg(jpeg);
        picture->SetPixelFormat(jf24Bit);
        TBitmap reference;
        reference.Assign(picture->GetBitmap());
        reference.SetPixelFormat(c.format);
        ASSERT_EQ(fromBmp.Width(), reference.Width()) << c.file;
        ASSERT_EQ(fromBmp.Height(), reference.Height()) << c.file;
        const std::size_t rowBytes = std::size_t(reference.Width()) * (c.format == pf32bit ? 4 : 3);
        for (int y = 0; y < reference.Height(); ++y)
            ASSERT_EQ(std::memcmp(fromBmp.ScanLine(y), reference.ScanLine(y), rowBytes), 0)
                << c.file << " row " << y;
    }
}

TEST_F(JpegInBmp, ABrokenStreamFailsWithTheJpegErrorAndKeepsThePicture) {
    const Bytes jpeg = ReadFileBytes(FixturePath("color_baseline.jpg"));
    TBitmap bitmap;
    LoadBmp(bitmap, BmpAround(jpeg, 121, 79));
    const TBitmapImage* before = bitmap.Image();
    const Bytes notJpeg = {0x12, 0x34, 0x56, 0x78};
    EXPECT_THROW(LoadBmp(bitmap, BmpAround(notJpeg, 2, 2)), EJPEG);
    EXPECT_EQ(bitmap.Image(), before);
}

} // namespace
