// Files kept as fixtures: every input the fuzzer ever crashed on has a row
// here, and a sweep checks that no kept file crashes the reader or drawing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "bmp_builder.h"
#include "platform/rtl/exceptions.h"
#include "tests/test_files.h"
#include "tests/test_surface.h"

namespace {

// Loads and draws; returns the error message, or "" when it loaded.
std::string LoadAndDraw(const std::vector<std::uint8_t>& bytes) {
    TBitmap b;
    try {
        LoadBytes(b, bytes);
        TestSurface(16, 16, 0).StretchDraw(Rect(0, 0, 16, 16), b);
        FreeMemoryContexts();
        return "";
    } catch (const Exception& e) {
        return e.Message();
    }
}

struct FixtureCase {
    const char* file;
    const char* expected; // "" when the file loads
};

// One row per kept file: the fuzzer's findings, and hand-made files whose
// bytes are easier to keep than to rebuild.
const FixtureCase kFuzzFindings[] = {
    {"seed_rle8_delta.bmp", ""},
    {"seed_truncated24.bmp", ""},
    {"seed_bits8_overlong_table.bmp", ""},
    // Width, depth and height whose product overflowed the image-size arithmetic.
    {"fuzz_image_size_overflow.bmp",
     "System Error.  Code: 8.\r\nNot enough memory resources are available to process this command.\r\n"},
    // A 64-byte file of a 2,556,041 x 3 one-bit picture, its rows missing.
    {"fuzz_wide_mono_slow_stretch.bmp", ""},
};

TEST(BmpFixtures, FuzzFindingsGiveTheirOutcome) {
    for (const FixtureCase& c : kFuzzFindings) {
        const auto path = std::filesystem::path(PELORIM_BMP_FIXTURES) / c.file;
        ASSERT_TRUE(std::filesystem::exists(path)) << c.file;
        EXPECT_EQ(LoadAndDraw(ReadFileBytes(path)), c.expected) << c.file;
    }
}

TEST(BmpFixtures, NoKeptFileCrashes) {
    const auto files = FilesIn(PELORIM_BMP_FIXTURES, ".bmp");
    for (const auto& file : files)
        LoadAndDraw(ReadFileBytes(file));
    EXPECT_FALSE(files.empty());
}

} // namespace
