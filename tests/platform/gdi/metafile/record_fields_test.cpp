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
        // Spacing given as x and y pairs: the second I stands 90 pixels after the first.
        {"EXTTEXTOUTW, spacing pairs",
         [&](EmfBuilder& b) {
             selectFont(b);
             b.add(EMR_SETBKMODE, u32s({TRANSPARENT}));
             b.add(EMR_EXTTEXTOUTW, extTextOutW({{100, 150}, u"II", ETO_PDY, {}, {90, 0, 90, 0}}));
         },
         {},
         [](const PlaybackSurface& s) {
             EXPECT_GT(inkIn(s, {100, 100, 115, 150}).pixels, 0);
             EXPECT_EQ(inkIn(s, {115, 100, 190, 150}).pixels, 0);
             EXPECT_GT(inkIn(s, {190, 100, 205, 150}).pixels, 0);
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

} // namespace
