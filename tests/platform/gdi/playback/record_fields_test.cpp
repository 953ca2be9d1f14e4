// Each field of the record structures playback reads, against the pixels it
// should give: colours compared channel by channel, and values chosen so that
// a field read from its neighbour, or two fields swapped, show.
#include "playback_test_support.h"
#include "record_builders.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

using namespace emf_test;

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
// Colours with three different channels, so that a swap of any two shows.
constexpr std::uint32_t kInk = 0x3366CC, kOther = 0xC08040, kBack = 0x40A020;
constexpr COLORREF ref(std::uint32_t rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}
constexpr std::uint32_t kNullPen = 0x80000008, kNullBrush = 0x80000005;
constexpr std::uint32_t PS_GEOMETRIC = 0x10000, PS_ENDCAP_SQUARE = 0x100, PS_ENDCAP_FLAT = 0x200,
                        PS_JOIN_BEVEL = 0x1000, PS_JOIN_MITER = 0x2000, PS_USERSTYLE = 7;
constexpr std::uint32_t BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2;

std::string hex(std::uint32_t rgb) {
    char text[16];
    std::snprintf(text, sizeof text, "%06X", unsigned(rgb));
    return text;
}

// One expected pixel.
struct Probe {
    int x, y;
    std::uint32_t rgb;
};

void expectProbes(const PlaybackSurface& s, const std::vector<Probe>& probes, const std::string& what) {
    for (const Probe& p : probes)
        EXPECT_EQ(hex(s.at(p.x, p.y)), hex(p.rgb)) << what << " at " << p.x << "," << p.y;
}

// A row of a table: records drawn on a white surface of `width` x `height`
// (one logical unit a pixel), then the pixels they should leave.
struct DrawCase {
    std::string what;
    std::function<void(EmfBuilder&)> draw;
    std::vector<Probe> probes;
};

void playTable(const std::vector<DrawCase>& table, int width, int height) {
    for (const DrawCase& c : table) {
        auto b = pixelPicture(width, height).handles(4);
        c.draw(b);
        PlaybackSurface s(width, height);
        s.play(b.finish());
        expectProbes(s, c.probes, c.what);
    }
}

// Pens ------------------------------------------------------------------------

void withPen(EmfBuilder& b, DWORD type, const Fields& pen) {
    b.add(type, pen);
    b.add(EMR_SELECTOBJECT, u32s({1}));
}

void line(EmfBuilder& b, POINTL from, POINTL to) {
    b.add(EMR_MOVETOEX, Fields().point(from.x, from.y));
    b.add(EMR_LINETO, Fields().point(to.x, to.y));
}

// A horizontal line from (20, 40) to (60, 40) with the pen of the record.
std::function<void(EmfBuilder&)> penLine(DWORD type, const Fields& pen) {
    return [=](EmfBuilder& b) {
        withPen(b, type, pen);
        line(b, {20, 40}, {60, 40});
    };
}

// Right, then up: the corner's outside is below and right of (60, 60).
std::function<void(EmfBuilder&)> penCorner(const Fields& pen) {
    return [=](EmfBuilder& b) {
        withPen(b, EMR_EXTCREATEPEN, pen);
        b.add(EMR_POLYLINE, Fields().rect(0, 0, 0, 0).u32(3).point(20, 60).point(60, 60).point(60, 20));
    };
}

TEST(RecordFields, PensDrawInTheirStyleWidthColourEndsAndJoins) {
    constexpr std::uint32_t geometric = PS_GEOMETRIC | PS_ENDCAP_FLAT;
    const std::vector<DrawCase> table = {
        {"CREATEPEN, thin",
         penLine(EMR_CREATEPEN, createPen(1, {0, 0, ref(kInk)})),
         {{30, 40, kInk}, {59, 40, kInk}, {30, 39, kWhite}, {30, 41, kWhite}, {19, 40, kWhite}}},
        // Cosmetic dashes are 18 pixels drawn, 6 left out.
        {"CREATEPEN, dashed",
         penLine(EMR_CREATEPEN, createPen(1, {1 /* PS_DASH */, 0, ref(kInk)})),
         {{21, 40, kInk}, {37, 40, kInk}, {39, 40, kWhite}, {43, 40, kWhite}, {45, 40, kInk}}},
        {"CREATEPEN, null",
         penLine(EMR_CREATEPEN, createPen(1, {5 /* PS_NULL */, 0, ref(kInk)})),
         {{30, 40, kWhite}, {40, 40, kWhite}}},
        // Wide old-style pens are solid whatever their style, with round ends.
        {"CREATEPEN, wide",
         penLine(EMR_CREATEPEN, createPen(1, {1 /* PS_DASH */, 8, ref(kInk)})),
         {{30, 36, kInk},
          {40, 43, kInk},
          {39, 40, kInk},
          {40, 35, kWhite},
          {40, 44, kWhite},
          {17, 40, kInk},
          {16, 36, kWhite}}},
        // The hatch beside the colour is a small number: read in its place,
        // the line would come out nearly black.
        {"EXTCREATEPEN, cosmetic",
         penLine(EMR_EXTCREATEPEN, extCreatePen(1, {0, 1, BS_SOLID, ref(kInk), 4 /* HS_CROSS */, {}})),
         {{30, 40, kInk}, {59, 40, kInk}, {30, 39, kWhite}, {30, 41, kWhite}}},
        {"EXTCREATEPEN, null brush",
         penLine(EMR_EXTCREATEPEN, extCreatePen(1, {0, 1, BS_NULL, ref(kInk), 0, {}})),
         {{30, 40, kWhite}, {40, 40, kWhite}}},
        {"EXTCREATEPEN, geometric, round ends",
         penLine(EMR_EXTCREATEPEN, extCreatePen(1, {PS_GEOMETRIC, 8, BS_SOLID, ref(kOther), 0, {}})),
         {{30, 36, kOther},
          {40, 43, kOther},
          {40, 35, kWhite},
          {40, 44, kWhite},
          {17, 40, kOther},
          {16, 36, kWhite},
          {62, 40, kOther}}},
        {"EXTCREATEPEN, geometric, square ends",
         penLine(EMR_EXTCREATEPEN,
                 extCreatePen(1, {PS_GEOMETRIC | PS_ENDCAP_SQUARE, 8, BS_SOLID, ref(kOther), 0, {}})),
         {{17, 40, kOther}, {16, 36, kOther}, {15, 40, kWhite}, {63, 43, kOther}, {64, 40, kWhite}}},
        {"EXTCREATEPEN, geometric, flat ends",
         penLine(EMR_EXTCREATEPEN, extCreatePen(1, {geometric, 8, BS_SOLID, ref(kOther), 0, {}})),
         {{20, 36, kOther}, {59, 43, kOther}, {19, 40, kWhite}, {60, 40, kWhite}}},
        {"EXTCREATEPEN, mitred join",
         penCorner(extCreatePen(1, {geometric | PS_JOIN_MITER, 8, BS_SOLID, ref(kInk), 0, {}})),
         {{63, 63, kInk}, {62, 62, kInk}, {40, 63, kInk}, {40, 64, kWhite}}},
        {"EXTCREATEPEN, bevelled join",
         penCorner(extCreatePen(1, {geometric | PS_JOIN_BEVEL, 8, BS_SOLID, ref(kInk), 0, {}})),
         {{63, 63, kWhite}, {62, 62, kWhite}, {61, 61, kInk}}},
        {"EXTCREATEPEN, round join",
         penCorner(extCreatePen(1, {geometric, 8, BS_SOLID, ref(kInk), 0, {}})),
         {{63, 63, kWhite}, {62, 62, kInk}}},
        // Dashes and gaps of the pen's own lengths, in logical units.
        {"EXTCREATEPEN, user style",
         penLine(EMR_EXTCREATEPEN,
                 extCreatePen(1, {geometric | PS_USERSTYLE, 2, BS_SOLID, ref(kInk), 0, {6, 4}})),
         {{21, 40, kInk},
          {25, 40, kInk},
          {27, 40, kWhite},
          {29, 40, kWhite},
          {31, 40, kInk},
          {37, 40, kWhite}}},
    };
    playTable(table, 80, 80);
}

// Brushes ---------------------------------------------------------------------

// A 16 x 16 box at (8, 8) without an outline, in the brush of the record.
std::function<void(EmfBuilder&)> brushBox(DWORD type, const Fields& brush) {
    return [=](EmfBuilder& b) {
        b.add(type, brush);
        b.add(EMR_SELECTOBJECT, u32s({1}));
        b.add(EMR_SELECTOBJECT, u32s({kNullPen}));
        b.add(EMR_RECTANGLE, Fields().rect(8, 8, 25, 25)); // without the pen, right and bottom are left out
    };
}

// A 2 x 2 24-bit pattern: kInk, kOther on the top row, kBack and 0x102030
// under them, stored bottom row first.
Dib twoByTwo24() {
    const auto bgr = [](std::uint32_t c) {
        return std::vector<std::uint8_t>{std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16)};
    };
    std::vector<std::uint8_t> rows;
    for (std::uint32_t c : {kBack, 0x102030u, kInk, kOther}) { // bottom row, then the top one
        const auto p = bgr(c);
        rows.insert(rows.end(), p.begin(), p.end());
        if (rows.size() % 8 == 6)
            rows.insert(rows.end(), {0, 0});
    }
    return makeDib(2, 2, 24, {}, rows);
}

TEST(RecordFields, BrushesFillInTheirStyleAndColour) {
    // An 8 x 8 monochrome pattern whose top row is set and the rest clear,
    // stored bottom-up, with a colour table that only a colour brush would use.
    std::vector<std::uint8_t> mono(8 * 4, 0);
    mono[7 * 4] = 0xFF;
    const Dib monoDib = makeDib(8, 8, 1, {0x00FF00, 0xFF00FF}, mono);
    const std::vector<DrawCase> table = {
        {"solid",
         brushBox(EMR_CREATEBRUSHINDIRECT, createBrushIndirect(1, {BS_SOLID, ref(kInk), 3})),
         {{8, 8, kInk}, {23, 23, kInk}, {24, 16, kWhite}, {16, 24, kWhite}, {7, 8, kWhite}}},
        {"hollow",
         brushBox(EMR_CREATEBRUSHINDIRECT, createBrushIndirect(1, {BS_NULL, ref(kInk), 0})),
         {{8, 8, kWhite}, {16, 16, kWhite}}},
        // A hatch index past the six hatches: the platform fills solid.
        {"hatch out of range",
         brushBox(EMR_CREATEBRUSHINDIRECT, createBrushIndirect(1, {BS_HATCHED, ref(kInk), 6})),
         {{8, 8, kInk}, {9, 10, kInk}, {23, 23, kInk}}},
        {"DIB pattern",
         brushBox(EMR_CREATEDIBPATTERNBRUSHPT, dibPatternBrush(1, DIB_RGB_COLORS, twoByTwo24())),
         {{8, 8, kInk}, {9, 8, kOther}, {8, 9, kBack}, {9, 9, 0x102030}, {10, 10, kInk}, {11, 11, 0x102030}}},
        // Monochrome: clear bits in the text colour, set ones in the background colour.
        {"monochrome pattern",
         [&](EmfBuilder& b) {
             b.add(EMR_SETTEXTCOLOR, u32s({ref(kInk)}));
             b.add(EMR_SETBKCOLOR, u32s({ref(kOther)}));
             brushBox(EMR_CREATEMONOBRUSH, dibPatternBrush(1, DIB_RGB_COLORS, monoDib))(b);
         },
         {{8, 8, kOther}, {23, 8, kOther}, {8, 9, kInk}, {20, 15, kInk}, {8, 16, kOther}}},
        // The colours are the device context's where the brush is used, not
        // where it was made or selected.
        {"monochrome pattern, colours set after it is selected",
         [&](EmfBuilder& b) {
             b.add(EMR_SETTEXTCOLOR, u32s({ref(kOther)}));
             b.add(EMR_SETBKCOLOR, u32s({ref(kBack)}));
             b.add(EMR_CREATEMONOBRUSH, dibPatternBrush(1, DIB_RGB_COLORS, monoDib));
             b.add(EMR_SELECTOBJECT, u32s({1}));
             b.add(EMR_SELECTOBJECT, u32s({kNullPen}));
             b.add(EMR_RECTANGLE, Fields().rect(8, 8, 25, 17));
             b.add(EMR_SETTEXTCOLOR, u32s({ref(kInk)}));
             b.add(EMR_SETBKCOLOR, u32s({ref(kOther)}));
             b.add(EMR_RECTANGLE, Fields().rect(8, 16, 25, 25));
         },
         {{8, 8, kBack}, {8, 9, kOther}, {20, 15, kOther}, {8, 16, kOther}, {8, 17, kInk}, {20, 23, kInk}}},
        // A 1-bit DIB pattern brush keeps its own colour table.
        {"1-bit DIB pattern",
         [&](EmfBuilder& b) {
             b.add(EMR_SETTEXTCOLOR, u32s({ref(kInk)}));
             b.add(EMR_SETBKCOLOR, u32s({ref(kOther)}));
             brushBox(EMR_CREATEDIBPATTERNBRUSHPT, dibPatternBrush(1, DIB_RGB_COLORS, monoDib))(b);
         },
         {{8, 8, 0xFF00FF}, {8, 9, 0x00FF00}, {20, 15, 0x00FF00}, {8, 16, 0xFF00FF}}},
    };
    playTable(table, 32, 32);
}

// Hatches: the six patterns, each with the phase it takes on the surface.
TEST(RecordFields, HatchedBrushesDrawTheirPatternInTheirColourOverTheBackground) {
    using Pattern = std::function<bool(int x, int y, int phase)>;
    const auto horizontal = [](int, int y, int p) { return (y - p) % 8 == 0; };
    const auto vertical = [](int x, int, int p) { return (x - p) % 8 == 0; };
    const auto down = [](int x, int y, int p) {
        return (x - y - p + 64) % 8 == 0;
    }; // top left to bottom right
    const auto up = [](int x, int y, int p) { return (x + y - p) % 8 == 0; };
    struct Case {
        std::uint32_t hatch;
        const char* what;
        Pattern first, second; // the pattern is one or the other (or both)
    } cases[] = {
        {0, "horizontal", horizontal, nullptr}, {1, "vertical", vertical, nullptr},
        {2, "forward diagonal", down, nullptr}, {3, "backward diagonal", up, nullptr},
        {4, "cross", horizontal, vertical},     {5, "diagonal cross", down, up},
    };
    for (const Case& c : cases) {
        auto b = pixelPicture(32, 32).handles(2);
        b.add(EMR_SETBKCOLOR, u32s({ref(kBack)}));
        b.add(EMR_CREATEBRUSHINDIRECT, createBrushIndirect(1, {BS_HATCHED, ref(kInk), c.hatch}));
        b.add(EMR_SELECTOBJECT, u32s({1}));
        b.add(EMR_SELECTOBJECT, u32s({kNullPen}));
        b.add(EMR_RECTANGLE, Fields().rect(0, 0, 33, 33));
        PlaybackSurface s(32, 32);
        s.play(b.finish());
        // Every pixel is the ink or the background, and the ink follows the
        // pattern at some phase.
        bool matched = false;
        for (int p = 0; p < 8 && !matched; ++p)
            for (int q = 0; q < 8 && !matched; ++q) {
                bool all = true;
                for (int y = 0; y < 32 && all; ++y)
                    for (int x = 0; x < 32 && all; ++x) {
                        const bool ink = c.first(x, y, p) || (c.second && c.second(x, y, q));
                        all = s.at(x, y) == (ink ? kInk : kBack);
                    }
                matched = all;
            }
        EXPECT_TRUE(matched) << c.what << ": " << hex(s.at(0, 0)) << " " << hex(s.at(4, 4));
    }
}

TEST(RecordFields, HatchBackgroundFollowsTheModeAndThePatternTheBrushOrigin) {
    struct Case {
        const char* what;
        std::uint32_t bkMode;
        POINTL origin;
        int inkColumn, inkRow; // of the cross in the first 8 x 8 cell
        std::uint32_t background;
    };
    // Where the cross lies with the origin at (0, 0), from a first play.
    auto playCross = [](std::uint32_t bkMode, POINTL origin) {
        auto b = pixelPicture(16, 16).handles(2);
        b.add(EMR_SETBKCOLOR, u32s({ref(kBack)}));
        b.add(EMR_SETBKMODE, u32s({bkMode}));
        b.add(EMR_SETBRUSHORGEX, Fields().point(origin.x, origin.y));
        b.add(EMR_CREATEBRUSHINDIRECT, createBrushIndirect(1, {BS_HATCHED, ref(kInk), 4 /* HS_CROSS */}));
        b.add(EMR_SELECTOBJECT, u32s({1}));
        b.add(EMR_SELECTOBJECT, u32s({kNullPen}));
        b.add(EMR_RECTANGLE, Fields().rect(0, 0, 17, 17));
        auto s = std::make_unique<PlaybackSurface>(16, 16);
        s->play(b.finish());
        return s;
    };
    const auto inkLine = [](const PlaybackSurface& s, bool column) {
        for (int i = 0; i < 8; ++i) {
            bool full = true;
            for (int j = 0; j < 8; ++j)
                full = full && (column ? s.at(i, j) : s.at(j, i)) == kInk;
            if (full)
                return i;
        }
        return -1;
    };
    const auto base = playCross(2 /* OPAQUE */, {0, 0});
    const int column = inkLine(*base, true), row = inkLine(*base, false);
    ASSERT_GE(column, 0);
    ASSERT_GE(row, 0);
    EXPECT_EQ(base->at((column + 2) % 8, (row + 3) % 8), kBack);
    // The pattern starts at the brush origin: x and y apart.
    const auto moved = playCross(2, {5, 3});
    EXPECT_EQ(inkLine(*moved, true), (column + 5) % 8);
    EXPECT_EQ(inkLine(*moved, false), (row + 3) % 8);
    // Transparent: the gaps keep what was there.
    const auto clear = playCross(1 /* TRANSPARENT */, {0, 0});
    EXPECT_EQ(clear->at(column, 0), kInk);
    EXPECT_EQ(clear->at((column + 2) % 8, (row + 3) % 8), kWhite);
}

// Fonts and text ---------------------------------------------------------------

// Text in kInk at (`at`), aligned on its baseline, background left alone.
void textOnBaseline(EmfBuilder& b, const LogFont& font, POINTL at, const std::u16string& text) {
    b.add(EMR_EXTCREATEFONTINDIRECTW, extCreateFontIndirectW(1, font));
    b.add(EMR_SELECTOBJECT, u32s({1}));
    b.add(EMR_SETBKMODE, u32s({1 /* TRANSPARENT */}));
    b.add(EMR_SETTEXTCOLOR, u32s({ref(kInk)}));
    b.add(EMR_SETTEXTALIGN, u32s({24 /* TA_BASELINE */}));
    b.add(EMR_EXTTEXTOUTW, extTextOutW({at, text}));
}

// Non-white pixels in [left, right) x [top, bottom), and how many of them
// are the text colour itself (a glyph's solid inside).
struct Ink {
    int pixels = 0, solid = 0;
};

Ink inkIn(const PlaybackSurface& s, RECT area) {
    Ink ink;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            ink.pixels += s.at(x, y) != kWhite;
            ink.solid += s.at(x, y) == kInk;
        }
    return ink;
}

int width(const RECT& r) {
    return r.right - r.left + 1;
}
int height(const RECT& r) {
    return r.bottom - r.top + 1;
}

// The mean x of the ink on row y.
double inkCentre(const PlaybackSurface& s, int y, int surfaceWidth) {
    double sum = 0;
    int n = 0;
    for (int x = 0; x < surfaceWidth; ++x)
        if (s.at(x, y) != kWhite)
            sum += x, ++n;
    return n ? sum / n : -1;
}

constexpr int kTextSurface = 300;

// Text running through `box` (inclusive), cut at its edges: the capitals'
// stems reach its top and bottom, and glyphs lie close to its sides.
void expectInkClippedTo(const PlaybackSurface& s, RECT box) {
    const RECT ink = s.boundsExcept({kWhite});
    EXPECT_GE(ink.left, box.left);
    EXPECT_LE(ink.left, box.left + 4);
    EXPECT_LE(ink.right, box.right);
    EXPECT_GE(ink.right, box.right - 4);
    EXPECT_EQ(ink.top, box.top);
    EXPECT_EQ(ink.bottom, box.bottom);
}

// Each LogFont field, against the same text in the plain font of 40 pixels
// to the em: "HHHH" at (100, 150) on its baseline, or "H    H" whose gap
// (x 140 to 160) only a line through or under the text reaches.
TEST(RecordFields, FontFieldsShapeTheGlyphs) {
    constexpr int kSize = kTextSurface;
    struct Played {
        std::unique_ptr<PlaybackSurface> surface;
        RECT ink;
    };
    const auto play = [](const LogFont& font, const std::u16string& text) {
        auto b = pixelPicture(kTextSurface, kTextSurface).handles(2);
        textOnBaseline(b, font, {100, 150}, text);
        Played p{std::make_unique<PlaybackSurface>(kTextSurface, kTextSurface), {}};
        p.surface->play(b.finish());
        p.ink = p.surface->boundsExcept({kWhite});
        return p;
    };
    const Played plain = play({.height = -40}, u"HHHH");
    ASSERT_LE(plain.ink.left, plain.ink.right);
    // Capitals of a 40-pixel em stand about 29 pixels on the baseline.
    EXPECT_NEAR(height(plain.ink), 29, 2);
    EXPECT_EQ(plain.ink.bottom, 149);
    const RECT gap{140, 0, 160, kSize}, above{140, 0, 160, 150}, below{140, 150, 160, kSize};

    struct Case {
        const char* what;
        LogFont font;
        std::u16string text;
        std::function<void(const Played&)> check;
    };
    const std::vector<Case> cases = {
        // A positive height is the cell, ascent and descent: smaller capitals.
        {"cell height",
         {.height = 40},
         u"HHHH",
         [&](const Played& p) {
             EXPECT_LT(height(p.ink), height(plain.ink) - 2);
             EXPECT_GT(height(p.ink), height(plain.ink) * 3 / 4);
         }},
        {"width",
         {.height = -40, .width = 30},
         u"HHHH",
         [&](const Played& p) { EXPECT_GT(width(p.ink), width(plain.ink) * 5 / 4); }},
        {"weight",
         {.height = -40, .weight = 700},
         u"HHHH",
         [&](const Played& p) {
             EXPECT_GT(inkIn(*p.surface, p.ink).solid, inkIn(*plain.surface, plain.ink).solid * 4 / 3);
         }},
        // The stem of an italic I leans right: its top lies right of its foot.
        {"italic",
         {.height = -40, .italic = 1},
         u"I",
         [&](const Played& p) {
             EXPECT_GT(inkCentre(*p.surface, p.ink.top, kSize) - inkCentre(*p.surface, p.ink.bottom, kSize),
                       4);
         }},
        {"upright",
         {.height = -40},
         u"I",
         [&](const Played& p) {
             EXPECT_NEAR(inkCentre(*p.surface, p.ink.top, kSize), inkCentre(*p.surface, p.ink.bottom, kSize),
                         1);
         }},
        {"underline",
         {.height = -40, .underline = 1},
         u"H    H",
         [&](const Played& p) {
             EXPECT_GT(inkIn(*p.surface, below).pixels, 20);
             EXPECT_EQ(inkIn(*p.surface, above).pixels, 0);
         }},
        {"strike-out",
         {.height = -40, .strikeOut = 1},
         u"H    H",
         [&](const Played& p) {
             EXPECT_GT(inkIn(*p.surface, above).pixels, 20);
             EXPECT_EQ(inkIn(*p.surface, below).pixels, 0);
         }},
        {"no line",
         {.height = -40},
         u"H    H",
         [&](const Played& p) { EXPECT_EQ(inkIn(*p.surface, gap).pixels, 0); }},
        // The baseline turns by the escapement; the orientation, different
        // here, does not count.
        {"escapement",
         {.height = -40, .escapement = 900, .orientation = 0},
         u"HHHH",
         [&](const Played& p) {
             EXPECT_GT(height(p.ink), width(plain.ink) * 3 / 4);
             EXPECT_LT(width(p.ink), height(plain.ink) + 3);
             EXPECT_LE(p.ink.right, 100);
             EXPECT_LT(p.ink.bottom, 150);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Played p = play(c.font, c.text);
        ASSERT_LE(p.ink.left, p.ink.right);
        c.check(p);
    }
}

// The text records' own fields: where the text goes, the rectangles their
// options paint or clip to, the spacing arrays, and the characters.
TEST(RecordFields, TextRecordFieldsPlaceAndBoundTheText) {
    constexpr int kSize = kTextSurface;
    const LogFont font{.height = -40};
    const auto selectFont = [&](EmfBuilder& b) {
        b.add(EMR_EXTCREATEFONTINDIRECTW, extCreateFontIndirectW(1, font));
        b.add(EMR_SELECTOBJECT, u32s({1}));
        b.add(EMR_SETTEXTCOLOR, u32s({ref(kInk)}));
        b.add(EMR_SETBKCOLOR, u32s({ref(kBack)}));
        b.add(EMR_SETTEXTALIGN, u32s({24 /* TA_BASELINE */}));
    };
    constexpr std::uint32_t ETO_OPAQUE = 2, ETO_CLIPPED = 4, ETO_PDY = 0x2000, ETO_NO_RECT = 0x100,
                            ETO_SMALL_CHARS = 0x200, TRANSPARENT = 1;
    const RECTL box{13, 17, 171, 45};
    const std::vector<Probe> boxFilled = {{13, 17, kBack},   {170, 44, kBack},  {12, 30, kWhite},
                                          {100, 16, kWhite}, {171, 30, kWhite}, {100, 45, kWhite}};
    struct Case {
        const char* what;
        std::function<void(EmfBuilder&)> draw;
        std::vector<Probe> probes;
        std::function<void(const PlaybackSurface&)> check;
    };
    const std::vector<Case> cases = {
        {"EXTTEXTOUTW, opaque rectangle",
         [&](EmfBuilder& b) {
             selectFont(b);
             b.add(EMR_EXTTEXTOUTW, extTextOutW({{13, 17}, u"", ETO_OPAQUE, box}));
         },
         boxFilled, nullptr},
        // Reference point: the text starts at x 100 and stands on y 150.
        // Opaque background mode paints the cell in the background colour.
        {"EXTTEXTOUTW, reference point and colours",
         [&](EmfBuilder& b) {
             selectFont(b);
             b.add(EMR_EXTTEXTOUTW, extTextOutW({{100, 150}, u"HH"}));
         },
         {{100, 150 - 36, kBack}, {101, 150 - 1, kBack}},
         [](const PlaybackSurface& s) {
             const RECT ink = s.boundsExcept({kWhite, kBack});
             EXPECT_NEAR(ink.left, 103, 2);
             EXPECT_EQ(ink.bottom, 149);
             EXPECT_GT(s.count(kInk), 100);
         }},
        {"EXTTEXTOUTW, clipped to its rectangle",
         [&](EmfBuilder& b) {
             selectFont(b);
             b.add(EMR_SETBKMODE, u32s({TRANSPARENT}));
             b.add(EMR_EXTTEXTOUTW, extTextOutW({{10, 40}, u"HHHHHH", ETO_CLIPPED, {40, 20, 90, 35}}));
         },
         {},
         [](const PlaybackSurface& s) {
             expectInkClippedTo(s, RECT{40, 20, 89, 34});
         }},
        {"EXTTEXTOUTW, not clipped",
         [&](EmfBuilder& b) {
             selectFont(b);
             b.add(EMR_SETBKMODE, u32s({TRANSPARENT}));
             b.add(EMR_EXTTEXTOUTW, extTextOutW({{10, 40}, u"HHHHHH", 0, {40, 20, 90, 35}}));
         },
         {},
         [](const PlaybackSurface& s) {
             const RECT ink = s.boundsExcept({kWhite});
             EXPECT_LT(ink.left, 20);
             EXPECT_GT(ink.right, 150);
         }},
        // Spacing given as x and y pairs: the I's stand 90 and then 50 pixels apart.
        {"EXTTEXTOUTW, spacing pairs",
         [&](EmfBuilder& b) {
             selectFont(b);
             b.add(EMR_SETBKMODE, u32s({TRANSPARENT}));
             b.add(EMR_EXTTEXTOUTW, extTextOutW({{100, 150}, u"III", ETO_PDY, {}, {90, 0, 50, 0, 30, 0}}));
         },
         {},
         [](const PlaybackSurface& s) {
             EXPECT_GT(inkIn(s, {100, 100, 115, 150}).pixels, 0);
             EXPECT_EQ(inkIn(s, {115, 100, 190, 150}).pixels, 0);
             EXPECT_GT(inkIn(s, {190, 100, 205, 150}).pixels, 0);
             EXPECT_EQ(inkIn(s, {205, 100, 240, 150}).pixels, 0);
             EXPECT_GT(inkIn(s, {240, 100, 255, 150}).pixels, 0);
         }},
        // With TA_UPDATECP the text starts at the current position, not at its
        // reference point, and moves it on: the second H follows the first.
        {"EXTTEXTOUTW, current position",
         [&](EmfBuilder& b) {
             selectFont(b);
             b.add(EMR_SETBKMODE, u32s({TRANSPARENT}));
             b.add(EMR_SETTEXTALIGN, u32s({24 | 1 /* TA_BASELINE | TA_UPDATECP */}));
             b.add(EMR_MOVETOEX, Fields().point(60, 200));
             b.add(EMR_EXTTEXTOUTW, extTextOutW({{250, 20}, u"H"}));
             b.add(EMR_EXTTEXTOUTW, extTextOutW({{250, 20}, u"H"}));
         },
         {},
         [](const PlaybackSurface& s) {
             const RECT ink = s.boundsExcept({kWhite});
             EXPECT_NEAR(ink.left, 63, 2);
             EXPECT_EQ(ink.bottom, 199);
             EXPECT_NEAR(ink.right, 60 + 2 * 29 - 4, 3); // two advances of an H, less its side bearing
         }},
        {"EXTTEXTOUTA",
         [&](EmfBuilder& b) {
             selectFont(b);
             b.add(EMR_SETBKMODE, u32s({TRANSPARENT}));
             b.add(EMR_EXTTEXTOUTA, extTextOutA({{100, 150}, u"HH"}));
         },
         {},
         [](const PlaybackSurface& s) {
             const RECT ink = s.boundsExcept({kWhite});
             EXPECT_NEAR(ink.left, 103, 2);
             EXPECT_EQ(ink.bottom, 149);
             EXPECT_NEAR(width(ink), 52, 3);
         }},
        {"POLYTEXTOUTW, two strings",
         [&](EmfBuilder& b) {
             selectFont(b);
             b.add(EMR_SETBKMODE, u32s({TRANSPARENT}));
             b.add(EMR_POLYTEXTOUTW, polyTextOutW({{{20, 60}, u"H"}, {{200, 250}, u"HH", 0, {}, {40, 40}}}));
         },
         {},
         [](const PlaybackSurface& s) {
             EXPECT_GT(inkIn(s, {20, 30, 50, 60}).pixels, 100);
             EXPECT_GT(inkIn(s, {200, 220, 230, 250}).pixels, 100);
             EXPECT_GT(inkIn(s, {240, 220, 270, 250}).pixels, 100);
             EXPECT_EQ(inkIn(s, {0, 60, kSize, 220}).pixels, 0);
         }},
        {"SMALLTEXTOUT, opaque rectangle",
         [&](EmfBuilder& b) {
             selectFont(b);
             b.add(EMR_SMALLTEXTOUT, smallTextOut({13, 17}, u"", ETO_OPAQUE, box));
         },
         boxFilled, nullptr},
        {"SMALLTEXTOUT, 8-bit characters without a rectangle",
         [&](EmfBuilder& b) {
             selectFont(b);
             b.add(EMR_SETBKMODE, u32s({TRANSPARENT}));
             b.add(EMR_SMALLTEXTOUT, smallTextOut({100, 150}, u"HH", ETO_NO_RECT | ETO_SMALL_CHARS, {}));
         },
         {},
         [](const PlaybackSurface& s) {
             const RECT ink = s.boundsExcept({kWhite});
             EXPECT_NEAR(ink.left, 103, 2);
             EXPECT_EQ(ink.bottom, 149);
             EXPECT_NEAR(width(ink), 52, 3);
         }},
        {"SMALLTEXTOUT, 16-bit characters clipped",
         [&](EmfBuilder& b) {
             selectFont(b);
             b.add(EMR_SETBKMODE, u32s({TRANSPARENT}));
             b.add(EMR_SMALLTEXTOUT, smallTextOut({10, 40}, u"HHHHHH", ETO_CLIPPED, {40, 20, 90, 35}));
         },
         {},
         [](const PlaybackSurface& s) {
             expectInkClippedTo(s, RECT{40, 20, 89, 34});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = pixelPicture(kSize, kSize).handles(2);
        c.draw(b);
        PlaybackSurface s(kSize, kSize);
        s.play(b.finish());
        expectProbes(s, c.probes, c.what);
        if (c.check)
            c.check(s);
    }
}

// Device-context state ----------------------------------------------------------

// A brush box over a kOther background; the pixels only show the operation.
TEST(RecordFields, BinaryRasterOperationsCombinePenOrBrushAndScreenByChannel) {
    constexpr std::uint32_t S = kInk, D = kOther;
    const std::uint32_t expected[17] = {0,      0,     ~(S | D), ~S & D, ~S,       S & ~D,
                                        ~D,     S ^ D, ~(S & D), S & D,  ~(S ^ D), D,
                                        ~S | D, S,     S | ~D,   S | D,  0xFFFFFF};
    for (std::uint32_t rop2 = 1; rop2 <= 16; ++rop2) {
        auto b = pixelPicture(20, 20).handles(2);
        addOpaqueRect(b, RECTL{0, 0, 20, 20}, ref(D));
        b.add(EMR_CREATEBRUSHINDIRECT, createBrushIndirect(1, {BS_SOLID, ref(S), 0}));
        b.add(EMR_SELECTOBJECT, u32s({1}));
        b.add(EMR_SELECTOBJECT, u32s({kNullPen}));
        b.add(EMR_SETROP2, u32s({rop2}));
        b.add(EMR_RECTANGLE, Fields().rect(5, 5, 16, 16));
        PlaybackSurface s(20, 20);
        s.play(b.finish());
        expectProbes(s, {{5, 5, expected[rop2] & 0xFFFFFF}, {14, 14, expected[rop2] & 0xFFFFFF}, {2, 2, D}},
                     "R2 operation " + std::to_string(rop2));
    }
}

TEST(RecordFields, StateRecordsChangeWhatShapesFill) {
    // Two squares of the same winding overlapping in (20, 20)-(30, 30).
    const auto overlapping = [](std::uint32_t fillMode) {
        return [=](EmfBuilder& b) {
            b.add(EMR_SETPOLYFILLMODE, u32s({fillMode}));
            b.add(EMR_CREATEBRUSHINDIRECT, createBrushIndirect(1, {BS_SOLID, ref(kInk), 0}));
            b.add(EMR_SELECTOBJECT, u32s({1}));
            b.add(EMR_SELECTOBJECT, u32s({kNullPen}));
            Fields f;
            f.rect(0, 0, 0, 0).u32(2).u32(8).u32(4).u32(4);
            f.point(10, 10).point(30, 10).point(30, 30).point(10, 30);
            f.point(20, 20).point(40, 20).point(40, 40).point(20, 40);
            b.add(EMR_POLYPOLYGON, f);
        };
    };
    // A bitmap of two pixels squeezed into one: the stretch mode picks how.
    const auto squeezed = [](std::uint32_t mode) {
        return [=](EmfBuilder& b) {
            b.add(EMR_SETSTRETCHBLTMODE, u32s({mode}));
            const Dib dib = makeDib(2, 1, 24, {}, {0xCC, 0x66, 0x33, 0x40, 0x80, 0xC0, 0, 0});
            b.add(EMR_STRETCHDIBITS, stretchDiBits({5, 5, 1, 1}, {0, 0, 2, 1}, SRCCOPY, dib));
        };
    };
    playTable(
        {
            {"alternate fill", overlapping(1), {{15, 15, kInk}, {25, 25, kWhite}, {35, 35, kInk}}},
            {"winding fill", overlapping(2), {{15, 15, kInk}, {25, 25, kInk}, {35, 35, kInk}}},
            {"black on white", squeezed(1 /* BLACKONWHITE */), {{5, 5, kInk & kOther}, {6, 5, kWhite}}},
            {"white on black", squeezed(2 /* WHITEONBLACK */), {{5, 5, kInk | kOther}, {6, 5, kWhite}}},
            {"pixel colour",
             [](EmfBuilder& b) { b.add(EMR_SETPIXELV, Fields().point(5, 7).u32(ref(kInk))); },
             {{5, 7, kInk}, {7, 5, kWhite}}},
        },
        50, 50);
}

// Shapes ----------------------------------------------------------------------

// Filled in kInk without an outline, so the shape's edge is the fill's.
std::function<void(EmfBuilder&)> filled(DWORD type, const Fields& shape) {
    return [=](EmfBuilder& b) {
        b.add(EMR_CREATEBRUSHINDIRECT, createBrushIndirect(1, {BS_SOLID, ref(kInk), 0}));
        b.add(EMR_SELECTOBJECT, u32s({1}));
        b.add(EMR_SELECTOBJECT, u32s({kNullPen}));
        b.add(type, shape);
    };
}

TEST(RecordFields, ShapeRecordsDrawFromEachOfTheirPoints) {
    const auto angleArc = [](EmfBuilder& b) {
        withPen(b, EMR_EXTCREATEPEN, extCreatePen(1, {PS_GEOMETRIC, 4, BS_SOLID, ref(kInk), 0, {}}));
        b.add(EMR_MOVETOEX, Fields().point(10, 70));
        b.add(EMR_ANGLEARC, Fields().point(40, 40).u32(20).f32(0).f32(90));
    };
    Fields polygon16;
    polygon16.rect(0, 0, 0, 0).u32(4).i16(10).i16(10).i16(50).i16(10).i16(50).i16(30).i16(10).i16(30);
    playTable(
        {
            // Corner ellipses 20 wide and 8 high.
            {"round rectangle",
             filled(EMR_ROUNDRECT, Fields().rect(10, 10, 91, 51).point(20, 8)),
             {{50, 10, kInk},
              {10, 30, kInk},
              {10, 13, kInk},
              {13, 10, kWhite},
              {10, 10, kWhite},
              {89, 49, kWhite}}},
            {"ellipse",
             filled(EMR_ELLIPSE, Fields().rect(10, 20, 71, 41)),
             {{40, 21, kInk}, {11, 30, kInk}, {40, 18, kWhite}, {8, 30, kWhite}, {12, 22, kWhite}}},
            // From the radial through (40, 20) anticlockwise to the one through (20, 0).
            {"chord",
             filled(EMR_CHORD, Fields().rect(0, 0, 41, 41).point(40, 20).point(20, 0)),
             {{35, 8, kInk}, {25, 15, kWhite}, {10, 30, kWhite}}},
            {"pie",
             filled(EMR_PIE, Fields().rect(0, 0, 41, 41).point(40, 20).point(20, 0)),
             {{35, 8, kInk}, {25, 15, kInk}, {10, 30, kWhite}}},
            // A line from the current position to the start, then a quarter turn anticlockwise.
            {"angle arc",
             angleArc,
             {{35, 55, kInk},
              {60, 40, kInk},
              {54, 26, kInk},
              {40, 20, kInk},
              {54, 54, kWhite},
              {26, 26, kWhite}}},
            {"16-bit points",
             filled(EMR_POLYGON16, polygon16),
             {{45, 25, kInk}, {12, 12, kInk}, {25, 45, kWhite}, {55, 25, kWhite}}},
        },
        100, 100);
}

// Regions and clipping ------------------------------------------------------------

TEST(RecordFields, RegionRecordsPaintTheirRectangles) {
    const std::vector<RECTL> twoRects = {{10, 10, 60, 40}, {30, 40, 90, 80}};
    const auto withBrushes = [](std::function<void(EmfBuilder&)> then) {
        return [=](EmfBuilder& b) {
            b.add(EMR_CREATEBRUSHINDIRECT, createBrushIndirect(1, {BS_SOLID, ref(kOther), 0}));
            b.add(EMR_CREATEBRUSHINDIRECT, createBrushIndirect(2, {BS_SOLID, ref(kInk), 0}));
            b.add(EMR_SELECTOBJECT, u32s({1}));
            then(b);
        };
    };
    const std::vector<Probe> twoRectsIn = {{10, 10, kInk},  {59, 39, kInk},   {30, 40, kInk},
                                           {89, 79, kInk},  {60, 20, kWhite}, {90, 79, kWhite},
                                           {29, 50, kWhite}};
    std::vector<Probe> painted = twoRectsIn;
    for (Probe& p : painted)
        p.rgb = p.rgb == kInk ? kOther : p.rgb;
    playTable(
        {
            {"FILLRGN in its own brush",
             withBrushes([&](EmfBuilder& b) { b.add(EMR_FILLRGN, fillRgn(2, twoRects)); }), twoRectsIn},
            {"PAINTRGN in the selected brush",
             withBrushes([&](EmfBuilder& b) { b.add(EMR_PAINTRGN, paintRgn(twoRects)); }), painted},
            // A frame 3 wide and 2 high.
            {"FRAMERGN",
             withBrushes([&](EmfBuilder& b) {
                 b.add(EMR_FRAMERGN, frameRgn(2, {3, 2}, {{10, 10, 60, 40}}));
             }),
             {{12, 25, kInk},
              {13, 25, kWhite},
              {57, 25, kInk},
              {56, 25, kWhite},
              {30, 11, kInk},
              {30, 12, kWhite},
              {30, 38, kInk},
              {30, 37, kWhite}}},
            {"INVERTRGN",
             [&](EmfBuilder& b) {
                 addOpaqueRect(b, RECTL{0, 0, 100, 100}, ref(kOther));
                 b.add(EMR_INVERTRGN, paintRgn(twoRects));
             },
             {{10, 10, ~kOther & 0xFFFFFF}, {89, 79, ~kOther & 0xFFFFFF}, {60, 20, kOther}}},
        },
        100, 100);
}

TEST(RecordFields, ClipRecordsCombineTheirRegionsByTheirMode) {
    // Clip to (20, 20)-(80, 80), combine (50, 10)-(90, 60) by the mode, fill everything.
    const auto combined = [](std::uint32_t mode) {
        return [=](EmfBuilder& b) {
            b.add(EMR_INTERSECTCLIPRECT, Fields().rect(20, 20, 80, 80));
            b.add(EMR_EXTSELECTCLIPRGN, extSelectClipRgn(mode, {{50, 10, 90, 60}}));
            addOpaqueRect(b, RECTL{0, 0, 100, 100}, ref(kInk));
        };
    };
    const auto clipPath = [](std::uint32_t mode) {
        return [=](EmfBuilder& b) {
            b.add(EMR_INTERSECTCLIPRECT, Fields().rect(0, 0, 50, 100));
            b.add(EMR_BEGINPATH);
            b.add(EMR_RECTANGLE, Fields().rect(30, 0, 81, 101));
            b.add(EMR_ENDPATH);
            b.add(EMR_SELECTCLIPPATH, u32s({mode}));
            addOpaqueRect(b, RECTL{0, 0, 100, 100}, ref(kInk));
        };
    };
    playTable(
        {
            {"and", combined(1), {{55, 25, kInk}, {45, 25, kWhite}, {85, 25, kWhite}, {55, 15, kWhite}}},
            {"or", combined(2), {{45, 25, kInk}, {85, 25, kInk}, {55, 15, kInk}, {15, 15, kWhite}}},
            {"xor", combined(3), {{45, 25, kInk}, {55, 25, kWhite}, {85, 25, kInk}, {55, 70, kInk}}},
            {"diff", combined(4), {{45, 25, kInk}, {55, 25, kWhite}, {85, 25, kWhite}, {55, 70, kInk}}},
            {"copy", combined(5), {{45, 25, kWhite}, {55, 25, kInk}, {85, 25, kInk}, {55, 15, kInk}}},
            // x and y apart: the clip moves 7 right and 13 down.
            {"offset",
             [](EmfBuilder& b) {
                 b.add(EMR_INTERSECTCLIPRECT, Fields().rect(20, 20, 40, 40));
                 b.add(EMR_OFFSETCLIPRGN, Fields().point(7, 13));
                 addOpaqueRect(b, RECTL{0, 0, 100, 100}, ref(kInk));
             },
             {{27, 33, kInk},
              {46, 52, kInk},
              {26, 40, kWhite},
              {47, 40, kWhite},
              {30, 32, kWhite},
              {30, 53, kWhite}}},
            // The meta region stays when the clip goes back to the default.
            {"meta region",
             [](EmfBuilder& b) {
                 b.add(EMR_INTERSECTCLIPRECT, Fields().rect(20, 20, 80, 80));
                 b.add(EMR_SETMETARGN);
                 b.add(EMR_EXTSELECTCLIPRGN, u32s({0, 5 /* RGN_COPY */}));
                 addOpaqueRect(b, RECTL{0, 0, 100, 100}, ref(kInk));
             },
             {{20, 20, kInk}, {79, 79, kInk}, {19, 50, kWhite}, {50, 80, kWhite}}},
            {"clip path, and",
             clipPath(1),
             {{30, 50, kInk}, {49, 50, kInk}, {29, 50, kWhite}, {50, 50, kWhite}}},
            {"clip path, or", clipPath(2), {{0, 50, kInk}, {79, 50, kInk}, {80, 50, kWhite}}},
        },
        100, 100);
}

// Bitmaps ---------------------------------------------------------------------

TEST(RecordFields, BitmapRecordsTakeTheSourceAreaAndOperationTheyName) {
    // 2 x 2: kInk, kOther on top; kBack, 0x102030 below.
    const Dib dib = twoByTwo24();
    constexpr std::uint32_t kLast = 0x102030;
    const Dib maskDib = makeDib(4, 1, 1, {0x000000, 0xFFFFFF}, {0xB0, 0, 0, 0}); // 1, 0, 1, 1
    const auto onOther = [](std::function<void(EmfBuilder&)> then) {
        return [=](EmfBuilder& b) {
            addOpaqueRect(b, RECTL{0, 0, 30, 30}, ref(kOther));
            then(b);
        };
    };
    const std::vector<Probe> stretchedTop = {
        {10, 10, kInk}, {11, 11, kInk}, {12, 10, kOther}, {13, 11, kOther}};
    playTable(
        {
            // BITBLT's source is counted from the top row.
            {"BITBLT source",
             [&](EmfBuilder& b) {
                 b.add(EMR_BITBLT, bitBlt({10, 10, 1, 1}, SRCCOPY, {1, 1}, dib));
             },
             {{10, 10, kLast}, {11, 10, kWhite}, {10, 11, kWhite}}},
            {"BITBLT operation",
             onOther([&](EmfBuilder& b) {
                 b.add(EMR_BITBLT, bitBlt({10, 10, 1, 1}, 0x00660046 /* SRCINVERT */, {0, 1}, dib));
             }),
             {{10, 10, kBack ^ kOther}, {11, 10, kOther}}},
            // The top row, each pixel twice as wide and twice as high.
            {"STRETCHBLT source size",
             [&](EmfBuilder& b) {
                 b.add(EMR_STRETCHBLT, stretchBlt({10, 10, 4, 2}, SRCCOPY, {0, 0, 2, 1}, dib));
             },
             stretchedTop},
            {"TRANSPARENTBLT colour",
             onOther([&](EmfBuilder& b) {
                 b.add(EMR_TRANSPARENTBLT, stretchBlt({10, 10, 2, 2}, ref(kInk), {0, 0, 2, 2}, dib));
             }),
             {{10, 10, kOther}, {11, 10, kOther}, {10, 11, kBack}, {11, 11, kLast}}},
            // The bottom row where the mask, read from its origin, is 1 (0, then 1);
            // the background operation keeps the screen elsewhere.
            {"MASKBLT mask origin",
             onOther([&](EmfBuilder& b) {
                 b.add(EMR_MASKBLT, maskBlt({10, 10, 2, 1}, 0xAACC0020, {0, 1}, dib, {1, 0}, maskDib));
             }),
             {{10, 10, kOther}, {11, 10, kLast}, {12, 10, kOther}}},
            // STRETCHDIBITS counts its source from the bottom row of a bottom-up bitmap.
            {"STRETCHDIBITS source, bottom right",
             [&](EmfBuilder& b) {
                 b.add(EMR_STRETCHDIBITS, stretchDiBits({10, 10, 1, 1}, {1, 0, 1, 1}, SRCCOPY, dib));
             },
             {{10, 10, kLast}, {11, 10, kWhite}}},
            {"STRETCHDIBITS source, top left",
             [&](EmfBuilder& b) {
                 b.add(EMR_STRETCHDIBITS, stretchDiBits({10, 10, 1, 1}, {0, 1, 1, 1}, SRCCOPY, dib));
             },
             {{10, 10, kInk}, {10, 11, kWhite}}},
            {"STRETCHDIBITS operation and size",
             onOther([&](EmfBuilder& b) {
                 b.add(EMR_STRETCHDIBITS,
                       stretchDiBits({10, 10, 4, 2}, {0, 1, 2, 1}, 0x00330008 /* NOTSRCCOPY */, dib));
             }),
             {{10, 10, ~kInk & 0xFFFFFF},
              {11, 11, ~kInk & 0xFFFFFF},
              {12, 10, ~kOther & 0xFFFFFF},
              {14, 10, kOther},
              {10, 12, kOther}}},
        },
        30, 30);
}

// Vertex colours carry 16 bits a channel; the high byte counts.
TEST(RecordFields, GradientVerticesGiveTheirColoursChannelByChannel) {
    struct Case {
        const char* what;
        std::uint32_t mode;
        std::vector<TriVertex> vertices;
        std::vector<std::vector<std::uint32_t>> meshes;
        std::vector<Probe> probes; // within 8 a channel
    } cases[] = {
        {"horizontal",
         0,
         {{10, 10, 0xFF00, 0x8000, 0x0000, 0}, {74, 20, 0x0000, 0x4000, 0xFF00, 0}},
         {{0, 1}},
         {{10, 15, 0xFF8000}, {73, 15, 0x0040FF}, {42, 15, 0x8060 << 8 | 0x80}, {42, 21, kWhite}}},
        {"vertical",
         1,
         {{10, 10, 0xFF00, 0x8000, 0x0000, 0}, {20, 74, 0x0000, 0x4000, 0xFF00, 0}},
         {{0, 1}},
         {{15, 10, 0xFF8000}, {15, 73, 0x0040FF}, {21, 40, kWhite}}},
        {"triangle",
         2,
         {{0, 0, 0xFF00, 0x4000, 0x2000, 0},
          {80, 0, 0x1000, 0xFF00, 0x6000, 0},
          {0, 80, 0x3000, 0x2000, 0xFF00, 0}},
         {{0, 1, 2}},
         {{0, 0, 0xFF4020}, {78, 0, 0x10FF60}, {0, 78, 0x3020FF}, {60, 60, kWhite}}},
    };
    for (const Case& c : cases) {
        auto b = pixelPicture(80, 80);
        b.add(EMR_GRADIENTFILL, gradientFill(c.mode, c.vertices, c.meshes));
        PlaybackSurface s(80, 80);
        s.play(b.finish());
        for (const Probe& p : c.probes)
            for (int shift : {16, 8, 0})
                EXPECT_NEAR(int(s.at(p.x, p.y) >> shift & 0xFF), int(p.rgb >> shift & 0xFF), 8)
                    << c.what << " at " << p.x << "," << p.y << " channel " << shift << ": "
                    << hex(s.at(p.x, p.y));
    }
}

} // namespace
