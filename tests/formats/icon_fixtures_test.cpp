// Icon files kept as fixtures: every input the fuzzer ever found a fault with
// has a row here, and a sweep checks that no kept file crashes loading,
// measuring, drawing, conversion or saving.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "formats/icon.h"
#include "ico_builder.h"
#include "platform/rtl/exceptions.h"
#include "tests/test_files.h"
#include "tests/test_surface.h"

namespace fs = std::filesystem;

namespace {

// Loads, measures, draws, converts and saves; the error message, or "" when
// all of it worked.
std::string Exercise(const std::vector<std::uint8_t>& bytes) {
    try {
        TIcon icon;
        LoadIcoBytes(icon, bytes);
        icon.Width();
        TestSurface(64, 64, 0).StretchDraw(Rect(0, 0, 64, 64), icon);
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
    {"ico-two-bits-read-past-entry.ico", "Icon image is not valid"},
};

TEST(IconFixtures, EachGivesItsOutcome) {
    for (const FixtureCase& c : kFixtures) {
        const fs::path path = fs::path(PELORIM_ICO_FIXTURES) / c.file;
        ASSERT_TRUE(fs::exists(path)) << c.file;
        EXPECT_EQ(Exercise(ReadFileBytes(path)), c.expected) << c.file;
    }
}

TEST(IconFixtures, NoKeptFileCrashes) {
    const auto files = FilesIn(PELORIM_ICO_FIXTURES, ".ico");
    for (const auto& file : files)
        Exercise(ReadFileBytes(file));
    EXPECT_FALSE(files.empty());
}

// Editors write sizes largest first and depths deepest first, with a PNG
// 256 x 256 entry in front: on a true-colour screen the last of the equally
// good 32 x 32 entries (the 8-bit one) is taken, drawn over the ground with
// its mask.
TEST(IconFixtures, MultiSizeIconShowsItsThirtyTwoPixelImage) {
    TIcon icon;
    LoadIcoBytes(icon, ReadFileBytes(fs::path(PELORIM_ICO_FIXTURES) / "landscape_multi.ico"));
    EXPECT_EQ(icon.Width(), 32);
    EXPECT_EQ(icon.Height(), 32);
    TestSurface surface(40, 40, 0x00ABCDEF);
    surface.Draw(0, 0, icon);
    EXPECT_EQ(surface.At(0, 0), 0xABCDEFu);   // rounded corner: transparent
    EXPECT_EQ(surface.At(16, 16), 0x99CCFFu); // sky and hill as the 8-bit entry has them
    EXPECT_EQ(surface.At(5, 25), 0x336633u);
    EXPECT_EQ(surface.At(33, 33), 0xABCDEFu); // outside its own size
}

} // namespace
