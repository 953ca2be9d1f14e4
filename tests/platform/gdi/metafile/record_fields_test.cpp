// Each field of the record structures playback reads, against the pixels it
// should give: colours compared channel by channel, and values chosen so that
// a field read from its neighbour, or two fields swapped, show.
#include "playback_test_support.h"
#include "record_builders.h"

#include <cstdio>
#include <functional>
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

} // namespace
