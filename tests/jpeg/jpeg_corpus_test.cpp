// The fuzzer's JPEG corpus swept as kept files: each file, and its first half
// as a cut-off download would leave it, either loads and draws or fails with
// an exception the viewer reports; none crashes.
#include <gtest/gtest.h>

#include <string>

#include "bitmap/bitmap.h"
#include "jpeg/jpeg_image.h"
#include "jpeg_test_support.h"
#include "platform/rtl/exceptions.h"
#include "tests/test_surface.h"

namespace {

// Loads, decodes (in one pass or through the progressive display) and draws;
// false when an exception ended it.
bool LoadsAndDraws(const Bytes& bytes, bool progressiveDisplay) {
    try {
        auto image = LoadJpeg(bytes);
        image->SetProgressiveDisplay(progressiveDisplay);
        TestSurface(16, 16, 0).StretchDraw(Rect(0, 0, 16, 16), *image);
        FreeMemoryContexts();
        return true;
    } catch (const Exception&) {
        FreeMemoryContexts();
        return false;
    }
}

TEST(JpegCorpus, EveryFileAndItsFirstHalfLoadsOrFailsCleanly) {
    const auto files = FilesIn(PELORIM_JPEG_CORPUS, ".jpg");
    ASSERT_FALSE(files.empty());
    int whole = 0;
    for (const auto& file : files) {
        const Bytes bytes = ReadFileBytes(file);
        SCOPED_TRACE(file.filename().string());
        for (bool progressiveDisplay : {false, true}) {
            whole += LoadsAndDraws(bytes, progressiveDisplay);
            LoadsAndDraws(Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() / 2)),
                          progressiveDisplay);
        }
    }
    // The corpus starts from good pictures: a sweep where none loads tests nothing.
    EXPECT_GT(whole, 0);
}

} // namespace
