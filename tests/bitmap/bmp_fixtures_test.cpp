// Files kept as fixtures: every input the fuzzer ever crashed on has a row
// here, and a sweep checks that no kept file crashes the reader or drawing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "bmp_builder.h"
#include "platform/rtl/exceptions.h"

namespace {

std::vector<std::uint8_t> ReadFixture(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Loads and draws; returns the error message, or "" when it loaded.
std::string LoadAndDraw(const std::vector<std::uint8_t>& bytes) {
    TBitmap b;
    try {
        LoadBytes(b, bytes);
        std::vector<std::uint32_t> pixels(16 * 16);
        HDC dc = CreateSurfaceDC(pixels.data(), 16, 16, 16 * 4);
        TCanvas canvas;
        canvas.SetHandle(dc);
        canvas.StretchDraw(Rect(0, 0, 16, 16), &b);
        canvas.SetHandle({});
        DeleteDC(dc);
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
};

TEST(BmpFixtures, FuzzFindingsGiveTheirOutcome) {
    for (const FixtureCase& c : kFuzzFindings) {
        const auto path = std::filesystem::path(PELORIM_BMP_FIXTURES) / c.file;
        ASSERT_TRUE(std::filesystem::exists(path)) << c.file;
        EXPECT_EQ(LoadAndDraw(ReadFixture(path)), c.expected) << c.file;
    }
}

TEST(BmpFixtures, NoKeptFileCrashes) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(PELORIM_BMP_FIXTURES)) {
        if (entry.path().extension() != ".bmp")
            continue;
        ++files;
        LoadAndDraw(ReadFixture(entry.path()));
    }
    EXPECT_GT(files, 0);
}

} // namespace
