// Damaged and hostile data: the messages a user sees, and that the previous
// picture survives a failed load.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

#include "bitmap/bitmap.h"
#include "jpeg/jpeg_image.h"
#include "jpeg_test_support.h"
#include "picture/picture.h"

namespace {

// LoadFails means LoadJpeg itself throws, DrawFails that loading passes and the first GetBitmap
// throws, and Decodes that both succeed at the file's full size. GivesTheExpectedOutcome branches
// on this value, so a new outcome needs its own branch there or it is checked as Decodes.
enum class Outcome { LoadFails, DrawFails, Decodes };

// The damage function gets its own copy of the file, so it may edit the bytes in place and return
// them. The message is compared in full for both kinds of failure and is not read for Decodes.
struct DamageCase {
    const char* name;
    std::function<Bytes(Bytes)> damage;
    Outcome outcome;
    const char* message; // for failures
};

// The size must not exceed the length of the bytes, because the end iterator is computed without a
// check.
Bytes CutAt(const Bytes& bytes, std::size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
}

// The frame header: baseline or progressive.
std::size_t FrameHeader(const Bytes& bytes) {
    // Taking the smaller position lets one helper serve both fixtures, provided FindMarker places
    // a missing marker after the one that is present.
    return std::min(FindMarker(bytes, 0xC0), FindMarker(bytes, 0xC2));
}

std::size_t MiddleOfTheScanData(const Bytes& bytes) {
    auto [start, end] = LongestScanData(bytes);
    return (start + end) / 2;
}

const DamageCase kDamageCases[] = {
    {"NotStartingWithFFD8",
     [](Bytes b) {
         // 0xD9 is the code of the end-of-image marker, so the file still begins with 0xFF and
         // just the second byte is wrong.
         b[1] = 0xD9;
         return b;
     },
     Outcome::LoadFails, "JPEG error #53"},
    {"Text",
     [](Bytes) {
         return Bytes{'h', 'e', 'l', 'l', 'o'};
     },
     Outcome::LoadFails, "JPEG error #53"},
    {"EndingBeforeTheFrameHeader", [](Bytes b) { return CutAt(b, FrameHeader(b)); }, Outcome::LoadFails,
     "JPEG error #51"},
    // With a frame header read, the library names the missing scan instead.
    {"EndingBeforeTheFirstScan", [](Bytes b) { return CutAt(b, FindMarker(b, 0xDA)); }, Outcome::LoadFails,
     "JPEG error #59"},
    {"OnlyTheStartMarker", [](Bytes b) { return CutAt(b, 2); }, Outcome::LoadFails, "JPEG error #51"},
    {"Empty", [](Bytes) { return Bytes{}; }, Outcome::DrawFails, "JPEG error #42"},
    {"CutInsideTheScanData", [](Bytes b) { return CutAt(b, MiddleOfTheScanData(b)); }, Outcome::Decodes, ""},
    {"CutRightAfterTheScanHeader", [](Bytes b) { return CutAt(b, FindMarker(b, 0xDA) + 14); },
     Outcome::Decodes, ""},
    {"GarbageInsideTheScanData",
     [](Bytes b) {
         auto [start, end] = LongestScanData(b);
         // Bytes that are 0xFF or follow one are skipped, which leaves existing markers and
         // stuffed zeros intact. A result of 0xFF is replaced by 0 so that no new marker appears:
         // 0xA5 ^ 0x5A would be 0xFF and is stored as 0. Starting at start + 1 keeps b[i - 1]
         // inside the scan data.
         for (std::size_t i = start + 1; i + 1 < end; i += 37)
             if (b[i] != 0xFF && b[i - 1] != 0xFF)
                 b[i] = std::uint8_t(b[i] ^ 0x5A) == 0xFF ? 0 : b[i] ^ 0x5A;
         return b;
     },
     Outcome::Decodes, ""},
};

// Shown by name, so that the tests' listed names do not carry the lambda's bytes.
void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.name;
}

class DamagedFile : public testing::TestWithParam<DamageCase> {};

// Each kind of damage is applied to a baseline and a progressive file, and both must end the same
// way. The two failing outcomes finish with continue, so the size checks at the bottom are reached
// by Decodes alone.
TEST_P(DamagedFile, GivesTheExpectedOutcome) {
    const DamageCase& c = GetParam();
    for (const char* file : {"color_baseline.jpg", "color_progressive.jpg"}) {
        SCOPED_TRACE(file);
        Bytes bytes = c.damage(ReadFileBytes(FixturePath(file)));
        if (c.outcome == Outcome::LoadFails) {
            try {
                LoadJpeg(bytes);
                ADD_FAILURE() << "loaded";
            } catch (const EJPEG& e) {
                EXPECT_EQ(e.Message(), c.message);
            }
            continue;
        }
        auto image = LoadJpeg(bytes);
        if (c.outcome == Outcome::DrawFails) {
            // Empty data gets past loading: the picture has no width, yet it does not call itself
            // empty, and the error comes with the first request for the bitmap.
            EXPECT_EQ(image->Width(), 0);
            EXPECT_FALSE(image->Empty());
            try {
                image->GetBitmap();
                ADD_FAILURE() << "decoded";
            } catch (const EJPEG& e) {
                EXPECT_EQ(e.Message(), c.message);
            }
            // The failed decode left an empty bitmap; later draws draw nothing and raise nothing.
            TBitmap* bitmap = nullptr;
            EXPECT_NO_THROW(bitmap = image->GetBitmap());
            ASSERT_NE(bitmap, nullptr);
            EXPECT_TRUE(bitmap->Empty());
            continue;
        }
        // These cases keep the frame header whole, so the picture has its full size however little
        // scan data is left.
        EXPECT_EQ(image->Width(), 121);
        EXPECT_EQ(image->Height(), 79);
        TBitmap* bitmap = nullptr;
        ASSERT_NO_THROW(bitmap = image->GetBitmap());
        EXPECT_EQ(bitmap->Width(), 121);
        EXPECT_EQ(bitmap->Height(), 79);
    }
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedFile, testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JpegDamaged, EveryPrefixOfAFileLoadsOrFailsWithAJpegError) {
    for (const char* file : {"color_progressive.jpg", "gray.jpg", "cmyk.jpg"}) {
        Bytes bytes = ReadFileBytes(FixturePath(file));
        for (std::size_t size = 0; size <= bytes.size(); size += 7) {
            try {
                auto image = LoadJpeg(CutAt(bytes, size));
                // The step of 7 is odd, so the parity of the size flips on each round: 0 uses the
                // progressive display, 7 does not, 14 does again. An exception other than EJPEG
                // leaves the loop and fails the test.
                image->SetProgressiveDisplay(size % 2 == 0);
                image->GetBitmap();
            } catch (const EJPEG&) {
            }
        }
    }
}

TEST(JpegDamaged, APictureHolderKeepsThePreviousPictureOnALoadError) {
    InitializeJPEGUnit();
    Bytes good = ReadFileBytes(FixturePath("color_baseline.jpg"));
    Bytes bad = good;
    bad[0] = 0x00;
    WriteFileBytes(ScratchPath("good.jpg"), good);
    WriteFileBytes(ScratchPath("bad.JPG"), bad);
    // This file has a good start and frame header but stops before its first scan, so it fails
    // later in loading than bad.JPG does.
    WriteFileBytes(ScratchPath("cut.jpeg"), CutAt(good, FindMarker(good, 0xDA)));

    TPicture picture;
    int changes = 0;
    picture.SetOnChange([&](TPersistent*) { ++changes; });
    picture.LoadFromFile(ScratchPath("good.jpg"));
    ASSERT_EQ(changes, 1);
    TGraphic* shown = picture.Graphic();
    ASSERT_NE(dynamic_cast<TJPEGImage*>(shown), nullptr);

    for (const char* file : {"bad.JPG", "cut.jpeg"}) {
        EXPECT_THROW(picture.LoadFromFile(ScratchPath(file)), EJPEG) << file;
        // The pointers are compared, so the holder must keep the very same object and not a copy
        // that looks alike.
        EXPECT_EQ(picture.Graphic(), shown);
        EXPECT_EQ(picture.Width(), 121);
    }
    // Still the one change from good.jpg: neither failed load may announce a new picture.
    EXPECT_EQ(changes, 1);
    FinalizeJPEGUnit();
}

} // namespace

namespace {

// Start of image, a baseline frame header of the given size and components,
// and a scan header: enough for the header to be read, no pixel data at all.
Bytes FrameHeaderOnly(int width, int height, int components) {
    // The segment length counts itself but not the marker, 17 for three components. Height comes
    // before width, each with its high byte first: 592 is 0x0250 and is written as 0x02, 0x50.
    Bytes b{0xFF,
            0xD8,
            0xFF,
            0xC0,
            0,
            std::uint8_t(8 + 3 * components),
            8,
            std::uint8_t(height >> 8),
            std::uint8_t(height),
            std::uint8_t(width >> 8),
            std::uint8_t(width),
            std::uint8_t(components)};
    // Each component has its number, sampling factors of 1 by 1 and quantization table 0.
    for (int i = 1; i <= components; ++i)
        b.insert(b.end(), {std::uint8_t(i), 0x11, 0});
    b.insert(b.end(), {0xFF, 0xDA, 0, std::uint8_t(6 + 2 * components), std::uint8_t(components)});
    for (int i = 1; i <= components; ++i)
        b.insert(b.end(), {std::uint8_t(i), 0});
    // A full coefficient range from 0 to 63 closes the scan header, and the end-of-image marker
    // follows at once.
    b.insert(b.end(), {0, 63, 0, 0xFF, 0xD9});
    return b;
}

} // namespace

TEST(JpegDamaged, AFrameLargerThanThePictureLimitFailsWhenItsHeaderIsRead) {
    // The limit outlasts the test, so the old value is kept here and put back on the last line.
    const std::size_t limit = MaxPictureBytes();
    SetMaxPictureBytes(std::size_t(1) << 20); // 1 MiB: 24-bit rows of 592 fill 1776 bytes
    struct Case {
        int width, height, components;
        bool loads;
    } cases[] = {
        {592, 590, 3, true},  // 1047840 bytes
        {592, 591, 3, false}, // 1049616 bytes
        {1776, 590, 1, true}, // grey: one byte a pixel
        {60000, 60000, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.components);
        if (c.loads) {
            // The width is enough to show that loading passed; the bitmap is not requested, since
            // there are no pixels to decode.
            EXPECT_EQ(LoadJpeg(FrameHeaderOnly(c.width, c.height, c.components))->Width(), c.width);
            continue;
        }
        try {
            LoadJpeg(FrameHeaderOnly(c.width, c.height, c.components));
            ADD_FAILURE() << "loaded";
        } catch (const Exception& e) {
            // The refusal carries the system's out-of-memory text with its line end, not a
            // numbered JPEG error, which is why the handler takes the base Exception.
            EXPECT_EQ(e.Message(), "Not enough memory resources are available to process "
                                   "this command.\r\n");
        }
    }
    SetMaxPictureBytes(limit);
}
