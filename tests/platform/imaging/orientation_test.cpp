// The Exif orientation tag read from any bytes, and JPEG pictures by content
// (under a TIFF name) shown as their tag says.
#include <gtest/gtest.h>

#include <string>

#include "codec_images.h"
#include "platform/imaging/orientation.h"
#include "tests/jpeg_segments.h"
#include "tests/upright_reference.h"

namespace {

using imaging::Orientation;
using jpeg_segments::ExifBlock;
using jpeg_segments::ExifLayout;

// Every case whose expected value is TopLeft, which is orientation 1, must start from a block
// tagged with something else or with a value outside 1 to 8. A reader that ignored the damage
// would then return a different answer and fail.
TEST(ExifOrientation, IsReadInBothByteOrdersAndIsOneForAnythingDamaged) {
    // Value 6 is RightTop, so a patch that fails to stop the reader shows up as RightTop instead
    // of TopLeft.
    const Bytes little = ExifBlock(6);
    // The block with bytes from `at` replaced.
    auto patched = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        // Works on a copy, so the cases stay independent. The patch must fit inside the block,
        // since copy does not grow the vector.
        Bytes b = little;
        std::copy(bytes.begin(), bytes.end(), b.begin() + std::ptrdiff_t(at));
        return b;
    };
    // After "Exif" and two zeros: the byte order at 6, 42 at 8, the
    // directory at 14 (its count), its second entry's tag at 28.
    Bytes cutInsideTheTag = little;
    cutInsideTheTag.resize(little.size() - 10);
    struct Case {
        const char* what;
        Bytes app1;
        Orientation expected;
    } cases[] = {
        {"little-endian", little, Orientation::RightTop},
        {"big-endian", ExifBlock(8, {.bigEndian = true}), Orientation::LeftBottom},
        {"big-endian mirrored", ExifBlock(2, {.bigEndian = true}), Orientation::TopRight},
        {"not Exif", patched(3, {'x'}), Orientation::TopLeft},
        {"no byte order", patched(7, {'M'}), Orientation::TopLeft},
        {"half a big-endian byte order",
         [] {
             // This gives the same mark "IM" as the case above, but over big-endian contents. The
             // first case catches a reader that checks only byte 6, this one a reader that checks
             // only byte 7.
             Bytes b = ExifBlock(6, {.bigEndian = true});
             b[6] = 'I';
             return b;
         }(),
         Orientation::TopLeft},
        {"not a TIFF header", patched(8, {43}), Orientation::TopLeft},
        {"directory far outside", ExifBlock(6, {.directoryOffset = 0xFFFFFFF0u}), Orientation::TopLeft},
        {"directory just past the end", ExifBlock(6, {.directoryOffset = 38}), Orientation::TopLeft},
        {"the tag past the entries counted", patched(14, {1, 0}), Orientation::TopLeft},
        {"a huge count, the tag among the entries present", patched(14, {0xFF, 0xFF}), Orientation::RightTop},
        {"a huge count, no tag among the entries present",
         [&] {
             // The count claims 65535 entries, so the search has to stop at the end of the bytes.
             // Changing the low byte turns tag 0x0112 into 0x0113, leaving nothing to find on the
             // way.
             Bytes b = patched(14, {0xFF, 0xFF});
             b[28] = 0x13;
             return b;
         }(),
         Orientation::TopLeft},
        {"cut inside the tag", cutInsideTheTag, Orientation::TopLeft},
        {"a LONG", ExifBlock(6, {.type = 4}), Orientation::TopLeft},
        {"two values", ExifBlock(6, {.count = 2}), Orientation::TopLeft},
        {"value 0", ExifBlock(0), Orientation::TopLeft},
        {"value 9", ExifBlock(9, {.bigEndian = true}), Orientation::TopLeft},
        {"empty", {}, Orientation::TopLeft},
    };
    for (const Case& c : cases)
        EXPECT_EQ(imaging::ExifOrientation(c.app1), c.expected) << c.what;
}

// Copies each row by its full stride, so padding, if a bitmap had it, would enter the comparison
// too. At 4 bytes a pixel, 13 pixels take 52 bytes.
upright_reference::Pixels PixelsOfFrame(const imaging::Bitmap& frame) {
    upright_reference::Pixels p{frame.Width(), frame.Height(), 4, {}};
    for (int y = 0; y < frame.Height(); ++y)
        p.bytes.insert(p.bytes.end(), frame.Row(y), frame.Row(y) + frame.Stride());
    return p;
}

TEST(ImagingJpeg, OrientationTagIsHonoured) {
    for (int components : {1, 3, 4}) {
        // Width and height differ, so orientations 5 to 8, which swap the axes, must also change
        // the size from 13x6 to 6x13.
        const Bytes plain = jpeg_segments::EncodeAsymmetric(13, 6, components);
        std::shared_ptr<imaging::Bitmap> stored;
        // The untagged decode is the reference. JPEG is lossy, so comparing with the source pixels
        // would mix coding error into the result.
        ASSERT_EQ(DecodeBytes(plain, stored), imaging::Status::Ok);
        // Starts at 2 because 1 leaves the picture as stored.
        for (int orientation = 2; orientation <= 8; ++orientation) {
            std::shared_ptr<imaging::Bitmap> shown;
            // Even orientations are written big-endian and odd ones little-endian, so both byte
            // orders pass through the decoder.
            ASSERT_EQ(DecodeBytes(jpeg_segments::WithOrientation(plain, std::uint16_t(orientation),
                                                                 {.bigEndian = orientation % 2 == 0}),
                                  shown),
                      imaging::Status::Ok);
            EXPECT_EQ(PixelsOfFrame(*shown),
                      upright_reference::AsTheTagSays(PixelsOfFrame(*stored), orientation))
                << components << " components, orientation " << orientation;
        }
    }
}

} // namespace
