// Icon files kept as fixtures: every input the fuzzer ever found a fault with
// has a row here, and a sweep checks that no kept file crashes loading,
// measuring, drawing, conversion or saving.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "formats/icon.h"
#include "ico_builder.h"
#include "picture/canvas.h"
#include "platform/rtl/exceptions.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> ReadFixture(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Loads, measures, draws, converts and saves; the error message, or "" when
// all of it worked.
std::string Exercise(const std::vector<std::uint8_t>& bytes) {
    try {
        TIcon icon;
        LoadIcoBytes(icon, bytes);
        icon.Width();
        std::vector<std::uint32_t> pixels(64 * 64);
        HDC dc = CreateSurfaceDC(pixels.data(), 64, 64, 64 * 4);
        TCanvas canvas;
        canvas.SetHandle(dc);
        canvas.StretchDraw(Rect(0, 0, 64, 64), &icon);
        canvas.SetHandle({});
        DeleteDC(dc);
        TBitmap bitmap;
        bitmap.Assign(&icon);
        TIcon fromHandle;
        fromHandle.SetHandle(CopyIcon(icon.Handle()));
        TMemoryStream saved;
        fromHandle.SaveToStream(saved);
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

// One row per kept file: the fuzzer's findings, and made files whose bytes
// are easier to keep than to rebuild.
const FixtureCase kFixtures[] = {
    {"landscape_multi.ico", ""},
};

TEST(IconFixtures, EachGivesItsOutcome) {
    for (const FixtureCase& c : kFixtures) {
        const fs::path path = fs::path(PELORIM_ICO_FIXTURES) / c.file;
        ASSERT_TRUE(fs::exists(path)) << c.file;
        EXPECT_EQ(Exercise(ReadFixture(path)), c.expected) << c.file;
    }
}

TEST(IconFixtures, NoKeptFileCrashes) {
    for (const auto& entry : fs::directory_iterator(PELORIM_ICO_FIXTURES))
        if (entry.path().extension() == ".ico")
            Exercise(ReadFixture(entry.path()));
}

// Editors write sizes largest first and depths deepest first, with a PNG
// 256 x 256 entry in front: on a true-colour screen the last of the equally
// good 32 x 32 entries (the 8-bit one) is taken, drawn over the ground with
// its mask.
TEST(IconFixtures, MultiSizeIconShowsItsThirtyTwoPixelImage) {
    TIcon icon;
    LoadIcoBytes(icon, ReadFixture(fs::path(PELORIM_ICO_FIXTURES) / "landscape_multi.ico"));
    EXPECT_EQ(icon.Width(), 32);
    EXPECT_EQ(icon.Height(), 32);
    std::vector<std::uint32_t> pixels(40 * 40, 0x00ABCDEF);
    HDC dc = CreateSurfaceDC(pixels.data(), 40, 40, 40 * 4);
    TCanvas canvas;
    canvas.SetHandle(dc);
    canvas.Draw(0, 0, &icon);
    canvas.SetHandle({});
    DeleteDC(dc);
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0xABCDEFu);            // rounded corner: transparent
    EXPECT_NE(pixels[16 * 40 + 16] & 0xFFFFFF, 0xABCDEFu); // the picture
    EXPECT_EQ(pixels[33 * 40 + 33] & 0xFFFFFF, 0xABCDEFu); // outside its own size
}

} // namespace
