// The choice of one image among an icon file's entries.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "formats/icon_reader.h"

namespace {

struct Entry {
    int width; // 256 is written as 0
    int height;
    WORD colors;
};

// One directory and the index, counted from zero in file order, that the choice must return for
// it.
struct ChoiceCase {
    const char* name;
    std::vector<Entry> entries;
    TPoint target;
    // An entry whose colour value is 0 counts as unlimited, so a limit of 256 passes over it
    // unless it is entry 0.
    int displayColors;
    std::size_t expected;
};

std::vector<TIconRec> Directory(const std::vector<Entry>& entries) {
    std::vector<TIconRec> out;
    for (const Entry& e : entries) {
        // Zeroes the data size and offset, which stay unset: the choice is made from width, height
        // and colours alone.
        TIconRec r{};
        r.Width = BYTE(e.width == 256 ? 0 : e.width);
        r.Height = BYTE(e.height == 256 ? 0 : e.height);
        r.Colors = e.colors;
        out.push_back(r);
    }
    return out;
}

constexpr TPoint k32{32, 32};
constexpr int kTrueColor = kUnlimitedColors;

// Order within a row matters, as ties depend on it. With 16 and 48 against a target of 32, both
// are 16 away, so the smaller wins in either order. For 48 x 0 the three 48-wide entries tie on
// width and the height of 16 lies nearest 0, giving index 3; 32 x 8 and 64 x 4 are lower but miss
// the width.
const ChoiceCase kCases[] = {
    {"16 32 48 true colour", {{16, 16, 0}, {32, 32, 0}, {48, 48, 0}}, k32, kTrueColor, 1},
    {"48 16 32 true colour", {{48, 48, 0}, {16, 16, 0}, {32, 32, 0}}, k32, kTrueColor, 2},
    {"32 48 16 true colour", {{32, 32, 0}, {48, 48, 0}, {16, 16, 0}}, k32, kTrueColor, 0},
    {"16 before 48: smaller wins at equal distance", {{16, 16, 16}, {48, 48, 16}}, k32, kTrueColor, 0},
    {"48 before 16: smaller wins at equal distance", {{48, 48, 16}, {16, 16, 16}}, k32, kTrueColor, 1},
    {"equal best entries: the later one", {{16, 16, 0}, {32, 32, 0}, {32, 32, 0}}, k32, kTrueColor, 2},
    {"colour value may not go down", {{32, 32, 0}, {32, 32, 16}}, k32, kTrueColor, 0},
    {"more colours at the same size win", {{16, 16, 16}, {32, 32, 16}, {32, 32, 0}}, k32, kTrueColor, 2},
    {"256-colour display passes over unlimited", {{16, 16, 16}, {32, 32, 0}}, k32, 256, 0},
    {"256-colour display keeps unlimited entry 0", {{48, 48, 0}, {32, 32, 16}}, k32, 256, 0},
    {"256-colour display takes 256 colours", {{16, 16, 16}, {32, 32, 256}}, k32, 256, 1},
    {"256 (stored 0) replaced by a later smaller one", {{256, 256, 0}, {48, 48, 0}}, k32, kTrueColor, 1},
    {"256 (stored 0) never replaces a smaller one", {{16, 16, 0}, {256, 256, 0}}, k32, kTrueColor, 0},
    {"requested 48 x 0: the lowest of the 48-wide",
     {{48, 48, 0}, {48, 32, 0}, {32, 8, 0}, {48, 16, 0}, {64, 4, 0}},
     TPoint{48, 0},
     kTrueColor,
     3},
    {"requested 16 x 16", {{32, 32, 0}, {16, 16, 0}, {24, 24, 0}}, TPoint{16, 16}, kTrueColor, 1},
    {"a wider but lower entry is not better", {{32, 32, 0}, {40, 30, 0}}, k32, kTrueColor, 0},
    {"one entry", {{7, 300 % 256, 5}}, k32, kTrueColor, 0},
};

TEST(IconChoice, FollowsSizeAndColourRules) {
    for (const ChoiceCase& c : kCases) {
        const std::vector<TIconRec> directory = Directory(c.entries);
        EXPECT_EQ(ChooseIconEntry(directory, c.target, c.displayColors), c.expected) << c.name;
    }
}

TEST(IconChoice, DirectoryPastTheDataReadsAsZeroEntries) {
    // Header, one whole 16-byte record and five bytes of a second, though three are asked for. The
    // non-zero fill tells bytes that were read from zero padding.
    std::vector<std::byte> data(6 + 16 + 5, std::byte{0x11});
    const std::vector<TIconRec> directory = ReadIconDirectory(data, 3);
    // Stops here on a short result, since the checks below index up to 2.
    ASSERT_EQ(directory.size(), 3u);
    EXPECT_EQ(directory[0].Width, 0x11);
    EXPECT_EQ(directory[1].Width, 0x11); // the five bytes that are there
    // The size field starts at byte 8 of its record, beyond the five present.
    EXPECT_EQ(directory[1].DIBSize, 0);
    EXPECT_EQ(directory[2].Width, 0);
}

} // namespace
