// The record builders against records other writers made: LibreOffice Draw's
// export of a drawing, and the hand-made seeds of the fuzz corpus. A builder
// given the values the writer used must make the writer's bytes, so the
// tests built on the builders cannot share a wrong offset with the player.
#include "record_builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

using namespace emf_test;

namespace {

// A file that can't be opened gives an empty vector and no error: the iterators on a failed stream
// are equal from the start. The caller has to test for empty.
std::vector<std::uint8_t> readFile(const std::string& path) {
    // Binary mode matters on Windows, where text mode would turn CR LF pairs into LF and shift
    // every record after them.
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Checks no bounds: the caller must know that at + 4 bytes are there. The bytes 2C 01 00 00 give
// 0x12C, 300. Each byte is widened before its shift, as a top byte of 0x80 or more would otherwise
// be shifted into the sign bit of an int.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

// The bytes after the type and size of the `occurrence`-th record of `type`
// (counted from 0); empty when there is none.
std::vector<std::uint8_t> recordBody(const std::vector<std::uint8_t>& file, std::uint32_t type,
                                     int occurrence) {
    std::size_t at = 0;
    // Both header words must fit before either is read, so fewer than 8 bytes left over at the end
    // stop the walk.
    while (at + 8 <= file.size()) {
        // The size counts the record's own 8-byte header, which makes it the step to the next
        // record as well.
        const std::uint32_t size = le32(file, at + 4);
        // A size of 0 would keep the walk on the same record for good, one of 1 to 7 would put the
        // end of the body before its start, and one past the file's end would copy bytes that
        // aren't there.
        if (size < 8 || at + size > file.size())
            break;
        // The count goes down only on records of the wanted type, because && skips its right side
        // for the others. With occurrence 2, the first two matches take it to 1 and 0, and the
        // third is returned.
        if (le32(file, at) == type && occurrence-- == 0)
            return std::vector<std::uint8_t>(file.begin() + std::ptrdiff_t(at + 8),
                                             file.begin() + std::ptrdiff_t(at + size));
        at += size;
    }
    // A match of exactly 8 bytes gives an empty vector too, so a caller can't tell it from a
    // record not found.
    return {};
}

// Groups the bytes by four, so that a mismatch can be read field by field in a failure message: 01
// 00 00 00 0a becomes "01000000 0a". The digits stand in file order, lowest byte of a field first.
std::string hexBytes(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x", bytes[i]);
        text += (i % 4 == 0 && i ? " " : "") + std::string(byte);
    }
    return text;
}

struct LayoutCase {
    const char* what;
    const char* file; // under the source tree
    std::uint32_t type;
    // Counts records of this type only, not the record's place in the file: the three font rows
    // use 0, 1 and 2.
    int occurrence;
    // Must leave out the type and size, since recordBody drops them from the writer's record. This
    // is why INVERTRGN and PAINTRGN can share one builder here.
    Fields built;
    // How many bytes to compare: all when 0. A font's longer forms go on
    // past the LogFont, and the bitmap a blit carries is the bitmap
    // reader's business: only the fixed part is compared then.
    std::size_t compared = 0;
};

std::string sourcePath(const char* file) {
    return std::string(PELORIM_SOURCE_DIR) + "/" + file;
}

TEST(RecordLayouts, BuildersMakeTheBytesOtherWritersMade) {
    constexpr const char* kLibreOffice = "tests/fixtures/metafile/libreoffice_sample.emf";
    constexpr const char* kShapes = "fuzz/corpus/emf/seed_shapes_paths.emf";
    constexpr const char* kText = "fuzz/corpus/emf/seed_text.emf";
    constexpr const char* kBitmaps = "fuzz/corpus/emf/seed_bitmaps.emf";
    constexpr const char* kRegions = "fuzz/corpus/emf/seed_regions_palette.emf";
    constexpr const char* kDiagram = "fuzz/corpus/emf/seed_sample_diagram.emf";
    const RECTL kRegion[] = {{10, 10, 60, 40}, {30, 40, 90, 80}};
    const std::vector<RECTL> twoRects(std::begin(kRegion), std::end(kRegion));
    // The fixed parts (after the type and size) compared where more follows.
    constexpr std::size_t kLogFontSize = 4 + 92, kPatternBrushFixed = 24, kStretchBltFixed = 100,
                          kMaskBltFixed = 120;
    // 4 x 4 at 24 bits, as the corpus's blits carry it.
    const Dib corpusDib = makeDib(4, 4, 24, {}, std::vector<std::uint8_t>(48));
    // Some values follow from others in the row. STRETCHDIBITS has inclusive bounds: 5000 + 2000 -
    // 1 = 6999 and 2000 + 1000 - 1 = 2999. Bitmap rows are padded to 4 bytes, so the 4 x 4 mask at
    // 1 bit takes 16 bytes.
    const std::vector<LayoutCase> table = {
        {"CREATEPEN", kLibreOffice, EMR_CREATEPEN, 0, createPen(1, {0, 0, RGB(0x33, 0x66, 0xCC)})},
        {"CREATEBRUSHINDIRECT, solid", kLibreOffice, EMR_CREATEBRUSHINDIRECT, 0,
         createBrushIndirect(2, {0, RGB(0xC0, 0x10, 0x20), 0})},
        {"EXTCREATEFONTINDIRECTW, strike-out", kLibreOffice, EMR_EXTCREATEFONTINDIRECTW, 0,
         extCreateFontIndirectW(
             3, {.height = -706, .strikeOut = 1, .pitchAndFamily = 2, .face = u"Liberation Sans"}),
         kLogFontSize},
        {"EXTCREATEFONTINDIRECTW, italic and underline", kLibreOffice, EMR_EXTCREATEFONTINDIRECTW, 1,
         extCreateFontIndirectW(
             3,
             {.height = -494, .italic = 1, .underline = 1, .pitchAndFamily = 2, .face = u"Liberation Serif"}),
         kLogFontSize},
        {"EXTCREATEFONTINDIRECTW, bold and turned", kLibreOffice, EMR_EXTCREATEFONTINDIRECTW, 2,
         extCreateFontIndirectW(3, {.height = -423,
                                    .escapement = 300,
                                    .orientation = 300,
                                    .weight = 700,
                                    .pitchAndFamily = 2,
                                    .face = u"Liberation Mono"}),
         kLogFontSize},
        {"EXTTEXTOUTW with a spacing array", kLibreOffice, EMR_EXTTEXTOUTW, 0,
         extTextOutW({{1250, 5764}, u"Strike", 2, {0, 0, 0, 0}, {470, 195, 237, 156, 356, 282}},
                     {{1250, 5764, 3060, 6557}})},
        {"STRETCHDIBITS", kLibreOffice, EMR_STRETCHDIBITS, 0,
         stretchDiBits(
             {5000, 2000, 2000, 1000}, {0, 0, 4, 2}, SRCCOPY,
             makeDib(4, 2, 24, {}, {0x32, 0x64, 0xC8, 0x32, 0x64, 0xC8, 0x32, 0x64, 0xC8, 0x32, 0x64, 0xC8,
                                    0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x1E, 0x14, 0x0A}),
             DIB_RGB_COLORS, {5000, 2000, 6999, 2999})},
        {"EXTCREATEPEN", kShapes, EMR_EXTCREATEPEN, 0,
         extCreatePen(1, {0x00012200, 6, 0, RGB(0x11, 0x33, 0xAA), 0, {}})},
        {"CREATEBRUSHINDIRECT, hatched", kDiagram, EMR_CREATEBRUSHINDIRECT, 0,
         createBrushIndirect(1, {2, RGB(0, 90, 160), 5})},
        {"EXTTEXTOUTW with a rectangle", kText, EMR_EXTTEXTOUTW, 0,
         extTextOutW({{10, 40}, u"Hello", 2, {5, 10, 120, 50}, {14, 12, 8, 8, 12}}, {{0, 0, 0, 0}})},
        {"SMALLTEXTOUT, 8-bit without a rectangle", kText, EMR_SMALLTEXTOUT, 0,
         smallTextOut({20, 120}, u"small", 0x300, {}, {{0, 0, 0, 0}})},
        {"SMALLTEXTOUT, 16-bit with a rectangle", kText, EMR_SMALLTEXTOUT, 1,
         smallTextOut({20, 150}, u"abc", 4, {0, 140, 60, 160}, {{0, 0, 0, 0}})},
        {"CREATEDIBPATTERNBRUSHPT", kBitmaps, EMR_CREATEDIBPATTERNBRUSHPT, 0,
         dibPatternBrush(3, DIB_RGB_COLORS, corpusDib), kPatternBrushFixed},
        {"STRETCHBLT", kBitmaps, EMR_STRETCHBLT, 0,
         stretchBlt({140, 10, 40, 40}, SRCCOPY, {0, 0, 4, 4}, corpusDib), kStretchBltFixed},
        {"ALPHABLEND", kBitmaps, EMR_ALPHABLEND, 0,
         stretchBlt({60, 10, 30, 30}, 0x01C80000, {0, 0, 3, 3},
                    makeDib(3, 3, 32, {}, std::vector<std::uint8_t>(36))),
         kStretchBltFixed},
        {"MASKBLT", kBitmaps, EMR_MASKBLT, 0,
         maskBlt({150, 60, 4, 4}, 0xAACC0020, {0, 0}, corpusDib, {0, 0},
                 makeDib(4, 4, 1, {0, 0}, std::vector<std::uint8_t>(16))),
         kMaskBltFixed},
        {"BITBLT without a source", kBitmaps, EMR_BITBLT, 0,
         bitBlt({100, 10, 30, 20}, PATCOPY, {0, 0}, Dib{})},
        {"FILLRGN", kRegions, EMR_FILLRGN, 0, fillRgn(2, twoRects)},
        {"FRAMERGN", kRegions, EMR_FRAMERGN, 0, frameRgn(3, {3, 2}, twoRects)},
        {"INVERTRGN", kRegions, EMR_INVERTRGN, 0, paintRgn(twoRects)},
        {"PAINTRGN", kRegions, EMR_PAINTRGN, 0, paintRgn(twoRects)},
        {"EXTSELECTCLIPRGN", kRegions, EMR_EXTSELECTCLIPRGN, 0, extSelectClipRgn(5, {{100, 0, 180, 60}})},
    };
    for (const LayoutCase& c : table) {
        const auto file = readFile(sourcePath(c.file));
        // Fatal, unlike the comparison below: a missing file ends the whole test, while differing
        // bytes let the later rows run.
        ASSERT_FALSE(file.empty()) << c.file;
        auto body = recordBody(file, c.type, c.occurrence);
        ASSERT_FALSE(body.empty()) << c.what;
        auto built = c.built.bytes();
        // Each side is cut to its own length at most, never lengthened. A plain resize to 96 would
        // pad a 90-byte body with zeros, and a record that is too short could then pass.
        if (c.compared != 0) {
            body.resize(std::min(body.size(), c.compared));
            built.resize(std::min(built.size(), c.compared));
        }
        EXPECT_EQ(hexBytes(body), hexBytes(built)) << c.what;
    }
}

} // namespace
