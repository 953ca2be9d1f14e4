// Drawings that go through the other metafile format and back must look the
// same: each row is a short record sequence, played as it is and played after
// the trip, and the two pictures are compared pixel by pixel.
//
// The picture's frame is 80 x 60 reference pixels, played onto 81 x 61 pixels
// (both edges included), so one logical unit is one pixel. The enhanced
// records go to the 16-bit format in a window of 16000 units on the longer
// side: exactly 200 units per pixel, so integer coordinates survive the trip
// exactly and any difference is the conversion's.
#include "platform/gdi/metafiles/wmf_conversion.h"

#include "../playback/playback_test_support.h"
#include "../playback/record_builders.h"
#include "tests/platform/gdi/metafiles/wmf_builder.h"

#include <functional>
#include <map>
#include <sstream>
#include <string>

using namespace emf_test;
using pelorim::gdi::ConvertEnhancedToWinMetaFile;
using pelorim::gdi::ConvertWinMetaFileToEnhanced;
using pelorim::gdi::ReferenceDevice;

namespace {

// Pixel lists in this file are row after row, 81 to a row: (x, y) is at y * 81 + x.
constexpr int kWidth = 81, kHeight = 61;
// EmfBuilder's reference device: 1000 x 1000 pixels over 100 x 100 mm.
const ReferenceDevice kReference{{1000, 1000}, {100, 100}};
// 16 << 20 is 16777216; each conversion into enhanced records gets it as its last argument.
constexpr std::size_t kLimit = 16 << 20;

// These go into records, where red is the lowest byte: kYellow is 0x0000DCFF. A pixel read back
// has red on top, 0xFFDC00, so the two sets of names must not be mixed.
constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 160, 0), kBlue = RGB(0, 0, 255),
                   kYellow = RGB(255, 220, 0), kBlack = RGB(0, 0, 0);
constexpr std::uint32_t kRedRgb = 0xFF0000, kGreenRgb = 0x00A000, kBlueRgb = 0x0000FF, kYellowRgb = 0xFFDC00,
                        kWhiteRgb = 0xFFFFFF;
// The top bit marks a stock object and the rest is its stock number, so 0x8000000D is number 13.
// Such a handle needs no slot and no creating record.
constexpr std::uint32_t kStockBlackBrush = 0x80000004, kStockNullBrush = 0x80000005,
                        kStockWhitePen = 0x80000006, kStockNullPen = 0x80000008,
                        kStockSystemFont = 0x8000000D;

// A fresh surface for each call keeps one picture's ink and drawing state out of the next. The
// pixels are collected in the order that Near and Differences index by.
std::vector<std::uint32_t> Render(const std::vector<std::uint8_t>& emf) {
    PlaybackSurface s(kWidth, kHeight);
    s.play(emf);
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels.push_back(s.at(x, y));
    return pixels;
}

// Whether `colour` is in `pixels` within `reach` pixels of (x, y).
bool Near(const std::vector<std::uint32_t>& pixels, int x, int y, std::uint32_t colour, int reach) {
    // With a reach of 1 this looks at 3 x 3 pixels, the centre included; with 0 it looks at the
    // centre alone.
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const int nx = x + dx, ny = y + dy;
            // The bounds must be tested before the index is formed. At (-1, 1) the index would be
            // 80, which is the last pixel of row 0.
            if (nx >= 0 && ny >= 0 && nx < kWidth && ny < kHeight &&
                pixels[std::size_t(ny * kWidth + nx)] == colour)
                return true;
        }
    return false;
}

// How many pixels differ by more than a move of `reach` pixels (each colour
// found that near in the other picture), and where the first few are.
std::string Differences(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int reach,
                        int& count) {
    // Both pictures must have the same size, because b is indexed up to a's length.
    std::ostringstream where;
    count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int x = int(i % kWidth), y = int(i / kWidth);
        // The nearness is asked both ways. A red line lost in b fails because a's red is not near
        // in b; a red line added in b fails because b's red is not near in a. One question alone
        // would let one of the two pass.
        if (a[i] == b[i] || (reach > 0 && Near(b, x, y, a[i], reach) && Near(a, x, y, b[i], reach)))
            continue;
        // Six places are enough to find the fault, while the count goes on so that the message
        // gives the full number. Coordinates return to decimal after each pair of colours.
        if (count++ < 6)
            where << " (" << i % kWidth << "," << i / kWidth << "): " << std::hex << a[i] << " vs " << b[i]
                  << std::dec;
    }
    return where.str();
}

// Relies on the surface starting white, so that a pixel of another colour means something was
// drawn.
int InkedPixels(const std::vector<std::uint32_t>& pixels) {
    int n = 0;
    for (std::uint32_t p : pixels)
        n += p != 0xFFFFFF;
    return n;
}

// Played as it is, and after the trip: the same pixels, or pixels moved by
// at most `reach`.
void ExpectSamePicture(const std::vector<std::uint8_t>& direct, const std::vector<std::uint8_t>& tripped,
                       int reach, const char* name) {
    // An empty result means a conversion failed. The assertion leaves this helper only, so the
    // caller goes on with its next row.
    ASSERT_FALSE(tripped.empty()) << name;
    const auto before = Render(direct), after = Render(tripped);
    // Two blank pictures would compare equal, so a row whose records draw nothing has to fail
    // here.
    EXPECT_GT(InkedPixels(before), 0) << name << ": the row draws nothing";
    int count = 0;
    const std::string where = Differences(before, after, reach, count);
    EXPECT_EQ(count, 0) << name << ": " << count << " pixels differ:" << where;
}

// The result is empty when the first conversion fails, and ExpectSamePicture reports that under
// the row's name.
std::vector<std::uint8_t> ThroughWindowsFormat(const std::vector<std::uint8_t>& emf) {
    const auto wmf = ConvertEnhancedToWinMetaFile(emf);
    if (wmf.empty())
        return {};
    return ConvertWinMetaFileToEnhanced(wmf, nullptr, kReference, kLimit);
}

// Enhanced records ---------------------------------------------------------------

// A point of 32 bits a coordinate, or 16.
void PutPoint(Fields& f, POINTL p, bool wide) {
    // The narrow form keeps the low 16 bits, so coordinates must lie between -32768 and 32767.
    if (wide)
        f.i32(p.x).i32(p.y);
    else
        f.i16(std::int16_t(p.x)).i16(std::int16_t(p.y));
}

// `wide` has to agree with the record type the fields are added to: false for the types ending in
// 16, true for the others. A mismatch would make the reader take the coordinates at the wrong
// width.
Fields Points(const std::vector<POINTL>& points, bool wide) {
    Fields f;
    // The bounds are left zero. With three narrow points the fields take 16 + 4 + 12 = 32 bytes.
    f.rect(0, 0, 0, 0).u32(std::uint32_t(points.size()));
    for (POINTL p : points)
        PutPoint(f, p, wide);
    return f;
}

// The lengths of the figures come together before the first point, hence the separate loops.
// Figures of 3 and 4 points are written as 2, 7, 3, 4 and then seven points.
Fields PolyPoints(const std::vector<std::vector<POINTL>>& figures, bool wide) {
    Fields f;
    std::uint32_t total = 0;
    for (const auto& fig : figures)
        total += std::uint32_t(fig.size());
    f.rect(0, 0, 0, 0).u32(std::uint32_t(figures.size())).u32(total);
    for (const auto& fig : figures)
        f.u32(std::uint32_t(fig.size()));
    for (const auto& fig : figures)
        for (POINTL p : fig)
            PutPoint(f, p, wide);
    return f;
}

// A point goes to (m11 x + m21 y + dx, m12 x + m22 y + dy). The six floats take 24 bytes, the
// length callers pass when they copy them into a modifying record.
Fields Xform(float m11, float m12, float m21, float m22, float dx, float dy) {
    return Fields().f32(m11).f32(m12).f32(m21).f32(m22).f32(dx).f32(dy);
}

// A red pen `width` wide in slot 1 and a blue brush in slot 2, both selected.
void PenAndBrush(EmfBuilder& b, std::int32_t width = 1) {
    // The object must exist before it is selected, and the slot given here is the one later
    // records use to select or delete it.
    b.add(EMR_CREATEPEN, createPen(1, {.style = 0, .width = width, .colour = kRed}));
    b.add(EMR_SELECTOBJECT, u32s({1}));
    addSolidBrush(b, 2, kBlue);
    b.add(EMR_SELECTOBJECT, u32s({2}));
}

void Box(EmfBuilder& b, DWORD type, RECTL r) {
    b.add(type, Fields().rect(r.left, r.top, r.right, r.bottom));
}

// The two points only give directions from the centre of the rectangle; they need not lie on the
// ellipse.
void ArcLike(EmfBuilder& b, DWORD type, RECTL r, POINTL start, POINTL end) {
    b.add(type, Fields().rect(r.left, r.top, r.right, r.bottom).point(start.x, start.y).point(end.x, end.y));
}

// The three arc-like shapes side by side.
void ArcsChordsPies(EmfBuilder& b) {
    // With the usual counterclockwise direction this runs from the upper right of the centre (14,
    // 22) over the top to the lower left. Clockwise, the same two points pick the part through the
    // bottom.
    ArcLike(b, EMR_ARC, {2, 4, 26, 40}, {26, 10}, {2, 30});
    ArcLike(b, EMR_CHORD, {28, 4, 52, 40}, {52, 22}, {28, 8});
    // Counterclockwise from the top by the left and the bottom to the lower right, so the wedge at
    // the upper right stays open.
    ArcLike(b, EMR_PIE, {54, 4, 78, 40}, {60, 4}, {78, 30});
}

// 4 x 2 pixels of 24 bits, top row red, green, blue, yellow; bottom row the reverse.
Dib Dib24() {
    // Bytes are blue, green, red: 00 DC FF is yellow. A row takes 4 x 3 = 12 bytes, already a
    // multiple of 4, so it needs no padding.
    const std::vector<std::uint8_t> rows = {
        0x00, 0xDC, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xA0, 0x00, 0x00, 0x00, 0xFF, // bottom
        0x00, 0x00, 0xFF, 0x00, 0xA0, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xDC, 0xFF, // top
    };
    return makeDib(4, 2, 24, {}, rows);
}

// 8 x 8 at one bit: a diagonal, colour table blue and yellow.
Dib Dib1() {
    // Row y sets pixel y, which takes the second colour, yellow. One byte of pixels is padded with
    // three to the 4 bytes a row must fill. Rows go bottom first, so the diagonal climbs to the
    // right.
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < 8; ++y)
        rows.insert(rows.end(), {std::uint8_t(0x80 >> y), 0, 0, 0});
    return makeDib(8, 8, 1, {0x0000FF, 0xFFDC00}, rows);
}

// 4 x 4 at eight bits with a four-colour table.
Dib Dib8() {
    // The indices run 0 1 2 3, then 1 2 3 0 and so on, so a shifted or flipped part shows. Four
    // one-byte pixels fill a row without padding.
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            rows.push_back(std::uint8_t((x + y) % 4));
    return makeDib(4, 4, 8, {0xFF0000, 0x00A000, 0x0000FF, 0xFFDC00}, rows);
}

// A negative height asks for the character height without the internal leading, a positive one for
// the whole cell.
void Font(EmfBuilder& b, std::uint32_t slot, std::int32_t height) {
    b.add(EMR_EXTCREATEFONTINDIRECTW,
          extCreateFontIndirectW(slot, {.height = height, .weight = 700, .face = u"DejaVu Sans"}));
    b.add(EMR_SELECTOBJECT, u32s({slot}));
}

struct EnhancedRow {
    const char* name;
    // Adds records only; the test sets the handle count before it and writes the end record after
    // it.
    std::function<void(EmfBuilder&)> draw;
    int reach = 0; // how far a pixel may move; each row that allows it says why
};

// Rows are independent: each draws into a new picture with the default mapping, objects and
// position, and with table slots 1 to 7 to fill. A row without a reach must match pixel for pixel.
std::vector<EnhancedRow> EnhancedRows() {
    return {
        {"rectangle and ellipse with a pen and a brush",
         [](EmfBuilder& b) {
             PenAndBrush(b);
             Box(b, EMR_RECTANGLE, {4, 4, 40, 30});
             Box(b, EMR_ELLIPSE, {42, 10, 76, 56});
         }},
        {"wide pen",
         [](EmfBuilder& b) {
             PenAndBrush(b, 5);
             // At 200 units per pixel the 5-pixel stroke is 1000 units wide on the other side, so
             // the width has to be scaled along with the coordinates.
             Box(b, EMR_RECTANGLE, {10, 10, 70, 50});
         }},
        {"round rectangle with unequal corners",
         [](EmfBuilder& b) {
             PenAndBrush(b);
             // The last two numbers are the corner ellipse's full width and height. They differ so
             // that a swap on the way shows.
             b.add(EMR_ROUNDRECT, Fields().rect(4, 4, 76, 56).i32(30).i32(12));
         }},
        {"arcs, chords and pies",
         [](EmfBuilder& b) {
             PenAndBrush(b);
             ArcsChordsPies(b);
         }},
        {"arcs, chords and pies drawn clockwise",
         [](EmfBuilder& b) {
             PenAndBrush(b);
             // 2 is clockwise. The Windows format has no record for the direction, so the
             // converted shapes themselves have to carry it.
             b.add(EMR_SETARCDIRECTION, u32s({2}));
             ArcsChordsPies(b);
         }},
        {"arcs, chords and pies under a mirroring mapping",
         [](EmfBuilder& b) {
             PenAndBrush(b);
             // The mode comes first because the default mode ignores extents.
             b.add(EMR_SETMAPMODE, u32s({MM_ANISOTROPIC}));
             b.add(EMR_SETWINDOWEXTEX, Fields().point(80, -60));
             b.add(EMR_SETVIEWPORTEXTEX, Fields().point(80, 60));
             // Together these give y' = (y - 60) * 60 / -60 = 60 - y: the shapes' top edge at 4
             // lands at 56. A mirrored axis also turns the sense in which an arc runs.
             b.add(EMR_SETWINDOWORGEX, Fields().point(0, 60));
             ArcsChordsPies(b);
         }},
        {"polygons and polylines, 16 and 32 bits",
         [](EmfBuilder& b) {
             PenAndBrush(b);
             b.add(EMR_POLYGON16, Points({{2, 2}, {30, 4}, {16, 28}}, false));
             b.add(EMR_POLYGON, Points({{40, 2}, {76, 8}, {60, 28}, {44, 20}}, true));
             b.add(EMR_POLYLINE16, Points({{2, 40}, {20, 58}, {30, 34}}, false));
             b.add(EMR_POLYLINE, Points({{40, 40}, {76, 58}, {50, 34}}, true));
         }},
        {"poly-polygons and poly-polylines, 16 and 32 bits",
         [](EmfBuilder& b) {
             PenAndBrush(b);
             // Figures of 3 and 4 points, so that using one length for both would go wrong.
             b.add(EMR_POLYPOLYGON16,
                   PolyPoints({{{2, 2}, {20, 2}, {10, 20}}, {{22, 2}, {38, 2}, {38, 12}, {30, 24}}}, false));
             b.add(EMR_POLYPOLYGON,
                   PolyPoints({{{42, 2}, {60, 2}, {50, 20}}, {{62, 2}, {78, 2}, {78, 12}, {70, 24}}}, true));
             // The Windows format has no record for several polylines at once. Lines of 2, 3 and 2
             // points show whether they stay apart, with no stroke joining one to the next.
             b.add(EMR_POLYPOLYLINE16,
                   PolyPoints({{{2, 30}, {20, 40}}, {{2, 50}, {30, 58}, {36, 32}}, {{4, 56}, {16, 44}}},
                              false));
             b.add(EMR_POLYPOLYLINE,
                   PolyPoints({{{42, 30}, {60, 40}}, {{42, 50}, {70, 58}, {76, 32}}, {{44, 56}, {56, 44}}},
                              true));
         }},
        {"winding fill of a crossing polygon",
         [](EmfBuilder& b) {
             PenAndBrush(b);
             // 2 is winding. The figure goes round (40, 30) twice in the same direction, so that
             // point is filled; alternate filling would leave a hole there.
             b.add(EMR_SETPOLYFILLMODE, u32s({2}));
             b.add(EMR_POLYGON16,
                   Points({{10, 10}, {70, 10}, {70, 50}, {30, 50}, {30, 2}, {50, 2}, {50, 58}, {10, 58}},
                          false));
         }},
        {"lines from the current position",
         [](EmfBuilder& b) {
             PenAndBrush(b);
             b.add(EMR_MOVETOEX, Fields().point(4, 4));
             b.add(EMR_LINETO, Fields().point(40, 30));
             b.add(EMR_LINETO, Fields().point(4, 56));
             // Starts at (4, 56), where the last line ended, and leaves the position at (76, 4)
             // for the next one.
             b.add(EMR_POLYLINETO16, Points({{60, 56}, {76, 4}}, false));
             b.add(EMR_LINETO, Fields().point(40, 2));
             b.add(EMR_POLYLINETO, Points({{20, 20}, {60, 30}}, true));
             b.add(EMR_LINETO, Fields().point(76, 58));
             // The position is part of the saved state.
             b.add(EMR_MOVETOEX, Fields().point(10, 50));
             b.add(EMR_SAVEDC);
             b.add(EMR_MOVETOEX, Fields().point(70, 10));
             // Back to (10, 50), so the last stroke runs from there to (30, 40). A converter that
             // forgot the position would start it at (70, 10).
             b.add(EMR_RESTOREDC, u32s({std::uint32_t(-1)}));
             b.add(EMR_POLYLINETO16, Points({{30, 40}}, false));
         }},
        {"restored to a level counted from the first save",
         [](EmfBuilder& b) {
             PenAndBrush(b);
             b.add(EMR_SAVEDC);
             b.add(EMR_SETWINDOWORGEX, Fields().point(-10, -10));
             b.add(EMR_SAVEDC);
             b.add(EMR_SAVEDC);
             b.add(EMR_SETWINDOWORGEX, Fields().point(-40, -20));
             b.add(EMR_RESTOREDC, u32s({2})); // the state the second save kept
             // The origin is (-10, -10) again, so the square lands at (10, 10)-(30, 30). Level 1
             // would put it at (0, 0), and the state before the restore at (40, 20).
             Box(b, EMR_RECTANGLE, {0, 0, 20, 20});
         }},
        // The 16-bit format has no curves: each becomes 16 straight pieces,
        // which stray from it by under half a pixel here, so a pixel of the
        // stroke may move to its neighbour where the curve runs near a
        // pixel's edge.
        {"Bezier curves, from the current position and on their own",
         [](EmfBuilder& b) {
             PenAndBrush(b);
             // Start, two control points and end are all in the record. It neither uses nor moves
             // the current position.
             b.add(EMR_POLYBEZIER16, Points({{2, 30}, {20, 2}, {40, 58}, {60, 30}}, false));
             b.add(EMR_MOVETOEX, Fields().point(4, 56));
             // Three points suffice because the curve starts at the current position, (4, 56). It
             // ends at (76, 56), where the next line begins.
             b.add(EMR_POLYBEZIERTO, Points({{20, 40}, {40, 40}, {76, 56}}, true));
             b.add(EMR_LINETO, Fields().point(76, 2));
             b.add(EMR_POLYBEZIER, Points({{2, 10}, {20, 20}, {30, 0}, {50, 12}}, true));
             // Starts at (76, 2): the curve just above came with its own start and left the
             // position alone.
             b.add(EMR_POLYBEZIERTO16, Points({{60, 30}, {40, 50}, {20, 40}}, false));
             b.add(EMR_LINETO, Fields().point(2, 58));
         },
         1},
        // The 16-bit format has no paths: their figures are written as
        // polygons and polylines, curves in 16 straight pieces (see above).
        {"paths filled, stroked, and both",
         [](EmfBuilder& b) {
             PenAndBrush(b, 2);
             b.add(EMR_BEGINPATH);
             b.add(EMR_MOVETOEX, Fields().point(4, 4));
             b.add(EMR_LINETO, Fields().point(36, 4));
             b.add(EMR_POLYBEZIERTO16, Points({{40, 20}, {20, 30}, {36, 36}}, false));
             // Joins (36, 36) back to (4, 4), so the polygon that follows is a second figure of
             // the same path.
             b.add(EMR_CLOSEFIGURE);
             b.add(EMR_POLYGON16,
                   Points({{10, 10}, {30, 12}, {20, 26}}, false)); // a hole, filled alternately
             b.add(EMR_ENDPATH);
             // Filling uses the path up, so the next one begins empty.
             b.add(EMR_FILLPATH, Fields().rect(0, 0, 0, 0));
             b.add(EMR_BEGINPATH);
             b.add(EMR_POLYLINE16, Points({{44, 4}, {76, 10}, {50, 20}}, false));
             b.add(EMR_LINETO, Fields().point(60, 28)); // goes on from a new figure's start
             b.add(EMR_ENDPATH);
             b.add(EMR_STROKEPATH, Fields().rect(0, 0, 0, 0));
             b.add(EMR_BEGINPATH);
             // There is no move in this path. Its figure starts at (60, 28), where the line of the
             // path before it ended, and is then closed back to that point.
             b.add(EMR_POLYLINETO, Points({{10, 56}, {30, 40}}, true));
             b.add(EMR_CLOSEFIGURE);
             b.add(EMR_POLYPOLYGON16, PolyPoints({{{44, 34}, {76, 34}, {60, 56}}}, false));
             b.add(EMR_ENDPATH);
             b.add(EMR_STROKEANDFILLPATH, Fields().rect(0, 0, 0, 0));
         },
         1},
        {"paths that draw nothing: a clip path, an abandoned path, a path used twice",
         [](EmfBuilder& b) {
             PenAndBrush(b);
             // Drawn outside any path, so that the picture has ink even where the paths rightly
             // leave none.
             Box(b, EMR_RECTANGLE, {30, 20, 50, 40});
             b.add(EMR_SAVEDC);
             b.add(EMR_BEGINPATH);
             b.add(EMR_POLYGON16, Points({{2, 2}, {78, 2}, {40, 58}}, false));
             b.add(EMR_ENDPATH);
             b.add(EMR_SELECTCLIPPATH, u32s({1 /* and */}));
             // Drops the clip path again. The triangle filled further down lies outside it and
             // would vanish if the clip stayed.
             b.add(EMR_RESTOREDC, u32s({std::uint32_t(-1)}));
             b.add(EMR_BEGINPATH);
             b.add(EMR_POLYLINE16, Points({{2, 58}, {78, 2}}, false));
             // The abandoned path must leave nothing for the stroke that follows it. A diagonal
             // across the picture would show that it did.
             b.add(EMR_ABORTPATH);
             b.add(EMR_STROKEPATH, Fields().rect(0, 0, 0, 0));
             b.add(EMR_BEGINPATH);
             b.add(EMR_POLYGON16, Points({{2, 40}, {20, 40}, {10, 58}}, false));
             b.add(EMR_ENDPATH);
             b.add(EMR_FILLPATH, Fields().rect(0, 0, 0, 0));
             b.add(EMR_FILLPATH, Fields().rect(0, 0, 0, 0)); // the path went with the first
         }},
        {"pixels",
         [](EmfBuilder& b) {
             // Runs from (4, 3) to (61, 41) in steps of (3, 2), blue on even steps and red on odd
             // ones.
             for (int i = 0; i < 20; ++i)
                 b.add(EMR_SETPIXELV, Fields().point(4 + 3 * i, 3 + 2 * i).u32(i % 2 ? kRed : kBlue));
         }},
        {"world transform set, then modified on the left and on the right",
         [](EmfBuilder& b) {
             PenAndBrush(b);
             b.add(EMR_SETWORLDTRANSFORM, Xform(2, 0, 0, 1, 4, 2));
             Box(b, EMR_RECTANGLE, {0, 0, 10, 10}); // (4, 2)-(24, 12)
             // Left: the new transform applies first (scale, then the old one).
             b.add(EMR_MODIFYWORLDTRANSFORM, Fields().raw(Xform(1, 0, 0, 3, 0, 5).bytes().data(), 24).u32(2));
             // The new transform gives (0, 5)-(10, 35), then the old one doubles x and adds (4,
             // 2): (4, 7)-(24, 37). In the other order the result would differ.
             Box(b, EMR_ELLIPSE, {0, 0, 10, 10});
             // Right: the new transform applies last.
             b.add(EMR_MODIFYWORLDTRANSFORM,
                   Fields().raw(Xform(1, 0, 0, 1, 30, 0).bytes().data(), 24).u32(3));
             // The shift by 30 comes after everything else, so the box is at (34, 7)-(54, 37).
             // Applied first it would be doubled to 60.
             Box(b, EMR_RECTANGLE, {0, 0, 10, 10});
             // Mode 1 resets to the identity, whatever matrix the record holds, so the next box
             // lands on its own numbers.
             b.add(EMR_MODIFYWORLDTRANSFORM, Fields().raw(Xform(1, 0, 0, 1, 0, 0).bytes().data(), 24).u32(1));
             Box(b, EMR_RECTANGLE, {60, 40, 76, 56});
             // Set through the modifying record.
             b.add(EMR_MODIFYWORLDTRANSFORM,
                   Fields().raw(Xform(1, 0, 0, 2, 40, 4).bytes().data(), 24).u32(4));
             // Mode 4 replaces the transform: x + 40 and 2y + 4 give (40, 4)-(50, 24).
             Box(b, EMR_ELLIPSE, {0, 0, 10, 10});
         }},
        // Pen widths and font heights are logical: they follow the mapping
        // where they are used, and a restored state brings the old size back.
        {"pens and fonts used at scales other than the one they were made at",
         [](EmfBuilder& b) {
             b.add(EMR_CREATEPEN, createPen(1, {.style = 0, .width = 2, .colour = kRed}));
             // A cosmetic pen keeps its width in pixels, so unlike pen 1 it must not grow with the
             // doubled scale.
             b.add(EMR_EXTCREATEPEN,
                   extCreatePen(2, {.style = 0 /* cosmetic */, .width = 1, .colour = kBlue}));
             Font(b, 3, -8);
             b.add(EMR_SETBKMODE, u32s({1}));
             b.add(EMR_SELECTOBJECT, u32s({1}));
             b.add(EMR_SELECTOBJECT, u32s({kStockNullBrush}));
             // Saves pen 1, the font and the null brush together with the scale, so the restore
             // must bring back the objects and their sizes.
             b.add(EMR_SAVEDC);
             b.add(EMR_SETWORLDTRANSFORM, Xform(2, 0, 0, 2, 0, 0));
             // Lands at (4, 4)-(40, 24) with a stroke of 2 x 2 = 4 pixels. The rectangle after the
             // restore uses the same pen at 2 pixels.
             Box(b, EMR_RECTANGLE, {2, 2, 20, 12});
             addText(b, {3, 14}, u"Big");
             b.add(EMR_SELECTOBJECT, u32s({2}));
             Box(b, EMR_ELLIPSE, {22, 2, 38, 12});
             b.add(EMR_SELECTOBJECT, u32s({kStockSystemFont}));
             addText(b, {22, 14}, u"Sys");
             b.add(EMR_RESTOREDC, u32s({std::uint32_t(-1)}));
             Box(b, EMR_RECTANGLE, {4, 40, 30, 56});
             addText(b, {34, 44}, u"Small");
         }},
        {"anisotropic mapping with origins and scaled extents",
         [](EmfBuilder& b) {
             PenAndBrush(b);
             b.add(EMR_SETMAPMODE, u32s({MM_ANISOTROPIC}));
             b.add(EMR_SETWINDOWORGEX, Fields().point(100, 50));
             b.add(EMR_SETWINDOWEXTEX, Fields().point(200, 100));
             b.add(EMR_SETVIEWPORTORGEX, Fields().point(4, 6));
             b.add(EMR_SETVIEWPORTEXTEX, Fields().point(40, 40));
             Box(b, EMR_RECTANGLE, {100, 50, 200, 100}); // (4, 6)-(24, 26)
             // The fields are x numerator, x denominator, y numerator, y denominator. The viewport
             // extent goes from 40 x 40 to 60 x 20.
             b.add(EMR_SCALEVIEWPORTEXTEX, Fields().i32(3).i32(2).i32(1).i32(2));
             // x' = (x - 100) * 60 / 200 + 4 and y' = (y - 50) * 20 / 100 + 6 give (19, 16)-(49,
             // 26).
             Box(b, EMR_ELLIPSE, {150, 100, 250, 150}); // x by 3/2, y by 1/2
             b.add(EMR_SCALEWINDOWEXTEX, Fields().i32(1).i32(2).i32(2).i32(1));
             // The window extent is now 100 x 200, so the box lands at (4, 11)-(34, 16).
             Box(b, EMR_RECTANGLE, {100, 100, 150, 150});
         }},
        {"isotropic mapping keeps the smaller scale",
         [](EmfBuilder& b) {
             PenAndBrush(b);
             b.add(EMR_SETMAPMODE, u32s({MM_ISOTROPIC}));
             // The window extent goes first, because setting the viewport extent is what fits the
             // two to one scale.
             b.add(EMR_SETWINDOWEXTEX, Fields().point(100, 100));
             b.add(EMR_SETVIEWPORTEXTEX, Fields().point(40, 80));
             // 40/100 is smaller than 80/100, so both axes use 0.4 and the box lands at (4,
             // 4)-(60, 40).
             Box(b, EMR_RECTANGLE, {10, 10, 150, 100});
         }},
        // The fixed modes put y upwards; the reference device has 10 pixels per mm.
        {"fixed mapping modes",
         [](EmfBuilder& b) {
             PenAndBrush(b);
             b.add(EMR_SETMAPMODE, u32s({MM_LOMETRIC}));
             // A unit of 0.1 mm is one pixel here. The negative y brings the box down into the
             // picture from (10, 10); its far corner lies beyond the edge.
             Box(b, EMR_RECTANGLE, {10, -10, 100, -100});
             b.add(EMR_SETMAPMODE, u32s({MM_HIMETRIC}));
             Box(b, EMR_ELLIPSE, {1100, -100, 2000, -1000});
             b.add(EMR_SETMAPMODE, u32s({MM_LOENGLISH}));
             Box(b, EMR_RECTANGLE, {10, -50, 30, -70});
             b.add(EMR_SETMAPMODE, u32s({MM_HIENGLISH}));
             Box(b, EMR_ELLIPSE, {1000, -500, 2000, -1500});
             b.add(EMR_SETMAPMODE, u32s({MM_TWIPS}));
             Box(b, EMR_RECTANGLE, {3000, -200, 4000, -1500});
         }},
        {"save and restore, one level and two, with the mapping",
         [](EmfBuilder& b) {
             PenAndBrush(b);
             b.add(EMR_SAVEDC);
             b.add(EMR_SETWINDOWORGEX, Fields().point(-10, -10));
             b.add(EMR_SAVEDC);
             b.add(EMR_SETWORLDTRANSFORM, Xform(2, 0, 0, 2, 0, 0));
             // The world transform comes before the window origin: doubled to 20, then moved by
             // 10, giving (10, 10)-(30, 30).
             Box(b, EMR_RECTANGLE, {0, 0, 10, 10});
             b.add(EMR_RESTOREDC, u32s({std::uint32_t(-1)}));
             Box(b, EMR_ELLIPSE, {20, 0, 30, 10});
             b.add(EMR_SAVEDC);
             b.add(EMR_SETWINDOWORGEX, Fields().point(-40, -30));
             // Undoes two saves at once. The origin is back at (0, 0), not at the (-10, -10) the
             // inner save kept.
             b.add(EMR_RESTOREDC, u32s({std::uint32_t(-2)}));
             Box(b, EMR_RECTANGLE, {50, 40, 70, 56});
             // A positive level counts from the first save.
             b.add(EMR_SAVEDC);
             b.add(EMR_SAVEDC);
             b.add(EMR_SETWINDOWORGEX, Fields().point(30, 0));
             b.add(EMR_SAVEDC);
             b.add(EMR_SETWINDOWORGEX, Fields().point(0, 30));
             // Earlier restores have emptied the stack, so level 2 is the second of the three
             // saves just made. Its origin is (0, 0), and the ellipse stays at its own numbers.
             b.add(EMR_RESTOREDC, u32s({2}));
             Box(b, EMR_ELLIPSE, {60, 20, 76, 36});
         }},
        {"objects deleted and made again, stock objects",
         [](EmfBuilder& b) {
             PenAndBrush(b);
             Box(b, EMR_RECTANGLE, {2, 2, 20, 20});
             // Takes brush 2 out of use before its slot is deleted and filled again.
             b.add(EMR_SELECTOBJECT, u32s({kStockBlackBrush}));
             b.add(EMR_DELETEOBJECT, u32s({2}));
             addSolidBrush(b, 2, kGreen);
             // Still black: making a green brush in slot 2 does not select it.
             Box(b, EMR_RECTANGLE, {22, 2, 40, 20});
             b.add(EMR_SELECTOBJECT, u32s({2}));
             b.add(EMR_SELECTOBJECT, u32s({kStockWhitePen}));
             Box(b, EMR_RECTANGLE, {42, 2, 60, 20});
             b.add(EMR_SELECTOBJECT, u32s({kStockNullBrush}));
             b.add(EMR_SELECTOBJECT, u32s({1}));
             Box(b, EMR_RECTANGLE, {62, 2, 78, 20});
             // Without a pen the last box has no outline, only the green fill.
             b.add(EMR_SELECTOBJECT, u32s({kStockNullPen}));
             b.add(EMR_SELECTOBJECT, u32s({2}));
             Box(b, EMR_RECTANGLE, {2, 30, 40, 58});
         }},
        {"pen styles and extended pens",
         [](EmfBuilder& b) {
             // A width of 0 means one pixel at any scale. The long straight line makes a dash of
             // another length, or one starting elsewhere, visible.
             b.add(EMR_CREATEPEN, createPen(1, {.style = 1 /* dash */, .width = 0, .colour = kRed}));
             b.add(EMR_SELECTOBJECT, u32s({1}));
             b.add(EMR_MOVETOEX, Fields().point(2, 4));
             b.add(EMR_LINETO, Fields().point(78, 4));
             b.add(EMR_EXTCREATEPEN, extCreatePen(2, {.style = 0, .width = 1, .colour = kBlue}));
             b.add(EMR_SELECTOBJECT, u32s({2}));
             b.add(EMR_MOVETOEX, Fields().point(2, 14));
             b.add(EMR_LINETO, Fields().point(78, 24));
             b.add(EMR_EXTCREATEPEN,
                   extCreatePen(3, {.style = 0x10000 /* geometric */, .width = 4, .colour = kGreen}));
             b.add(EMR_SELECTOBJECT, u32s({3}));
             b.add(EMR_MOVETOEX, Fields().point(10, 40));
             b.add(EMR_LINETO, Fields().point(70, 40));
         }},
        {"hatched brush on an opaque and a transparent background",
         [](EmfBuilder& b) {
             // Style 2 is hatched and hatch 4 the cross of horizontal and vertical lines.
             b.add(EMR_CREATEBRUSHINDIRECT, createBrushIndirect(1, {.style = 2, .colour = kRed, .hatch = 4}));
             b.add(EMR_SELECTOBJECT, u32s({1}));
             b.add(EMR_SETBKCOLOR, u32s({kYellow}));
             Box(b, EMR_RECTANGLE, {2, 2, 40, 58});
             // 1 is transparent: the gaps of the second box stay white, while those of the first
             // are filled with yellow.
             b.add(EMR_SETBKMODE, u32s({1}));
             Box(b, EMR_RECTANGLE, {42, 2, 78, 58});
         }},
        {"raster operations of the pen",
         [](EmfBuilder& b) {
             addSolidBrush(b, 1, kYellow);
             b.add(EMR_SELECTOBJECT, u32s({1}));
             Box(b, EMR_RECTANGLE, {2, 2, 60, 40});
             // The mix applies to fills as well as strokes. Blue over the yellow box gives FFDC00
             // ^ 0000FF = FFDCFF, and over white FFFF00.
             b.add(EMR_SETROP2, u32s({7 /* R2_XORPEN */}));
             addSolidBrush(b, 2, kBlue);
             b.add(EMR_SELECTOBJECT, u32s({2}));
             Box(b, EMR_ELLIPSE, {20, 20, 78, 58});
         }},
        {"text without spacing, in a font",
         [](EmfBuilder& b) {
             Font(b, 1, -16);
             b.add(EMR_SETTEXTCOLOR, u32s({kBlue}));
             b.add(EMR_SETBKMODE, u32s({1}));
             // No advances are given, so the letters stand where the font's own widths put them. A
             // font size that changed on the way would move them.
             addText(b, {4, 4}, u"Pelorim");
             b.add(EMR_EXTTEXTOUTA, extTextOutA({.reference = {4, 30}, .text = u"Wide"}));
         }},
        {"text with spacing and an opaque rectangle",
         [](EmfBuilder& b) {
             Font(b, 1, -14);
             b.add(EMR_SETBKCOLOR, u32s({kYellow}));
             // The background rectangle, (2, 2)-(60, 24), is larger than the text, whose advances
             // add up to 42.
             addText(b, {4, 4}, u"AbC", 2 /* opaque */, {2, 2, 60, 24}, {14, 18, 10});
             // With advances of 8 from x = 4 the third letter starts at 20, just where the clip
             // rectangle ends, so it must not appear.
             addText(b, {4, 34}, u"xyz", 4 /* clipped */, {4, 34, 20, 44}, {8, 8, 8});
         }},
        {"text in every alignment",
         [](EmfBuilder& b) {
             Font(b, 1, -12);
             b.add(EMR_SETBKMODE, u32s({1}));
             // The flags add up: 6 | 24 is centred on the baseline. Each value draws at the same x
             // of 40, so only the alignment moves the letters sideways.
             const std::uint32_t aligns[] = {
                 0, 2 /* right */, 6 /* center */, 8 /* bottom */, 24 /* baseline */, 2 | 8, 6 | 24};
             int y = 12;
             for (std::uint32_t a : aligns) {
                 b.add(EMR_SETTEXTALIGN, u32s({a}));
                 // y runs from 12 to 54 in steps of 7.
                 addText(b, {40, y}, u"Ag");
                 y += 7;
             }
         }},
        {"text that moves the current position",
         [](EmfBuilder& b) {
             Font(b, 1, -12);
             b.add(EMR_SETBKMODE, u32s({1}));
             b.add(EMR_SETTEXTALIGN, u32s({1 /* update */}));
             b.add(EMR_MOVETOEX, Fields().point(4, 10));
             // With the update flag the record's own (0, 0) is ignored. The text starts at (4,
             // 10), the second piece follows on the first, and the line begins where that one
             // ends.
             addText(b, {0, 0}, u"Ab");
             addText(b, {0, 0}, u"cd");
             b.add(EMR_LINETO, Fields().point(70, 50));
             b.add(EMR_SETTEXTALIGN, u32s({1 | 2}));
             b.add(EMR_MOVETOEX, Fields().point(76, 30));
             // Right-aligned, the text ends at (76, 30) and the position moves to its left end, so
             // the next line starts there.
             addText(b, {0, 0}, u"xy");
             b.add(EMR_LINETO, Fields().point(10, 58));
         }},
        {"stock font",
         [](EmfBuilder& b) {
             b.add(EMR_SELECTOBJECT, u32s({kStockSystemFont}));
             b.add(EMR_SETBKMODE, u32s({1}));
             addText(b, {4, 20}, u"Stock");
         }},
        {"clipping rectangles, kept and dropped with the saved state",
         [](EmfBuilder& b) {
             PenAndBrush(b);
             b.add(EMR_SAVEDC);
             b.add(EMR_INTERSECTCLIPRECT, Fields().rect(10, 10, 70, 50));
             b.add(EMR_EXCLUDECLIPRECT, Fields().rect(30, 20, 50, 40));
             // Larger than the clip on every side, so what shows is the clip's shape, a ring
             // between (10, 10)-(70, 50) and the hole.
             Box(b, EMR_RECTANGLE, {2, 2, 78, 58});
             b.add(EMR_RESTOREDC, u32s({std::uint32_t(-1)}));
             // Reaches beyond the old clip to the right and below, so it is whole only if the
             // restore dropped the clip.
             Box(b, EMR_ELLIPSE, {60, 40, 78, 58});
         }},
        {"clip region moved",
         [](EmfBuilder& b) {
             PenAndBrush(b);
             b.add(EMR_INTERSECTCLIPRECT, Fields().rect(10, 10, 30, 30));
             // The clip becomes (40, 30)-(60, 50). The box's outline falls outside it, and only
             // blue shows.
             b.add(EMR_OFFSETCLIPRGN, Fields().point(30, 20));
             Box(b, EMR_RECTANGLE, {2, 2, 78, 58});
         }},
        {"regions filled, framed, painted and inverted",
         [](EmfBuilder& b) {
             addSolidBrush(b, 1, kGreen);
             addSolidBrush(b, 2, kRed);
             b.add(EMR_SELECTOBJECT, u32s({2}));
             // Filling and framing name their brush in the record; the painting below takes the
             // selected one, red.
             b.add(EMR_FILLRGN, fillRgn(1, {{2, 2, 30, 20}, {10, 20, 20, 40}}));
             b.add(EMR_FRAMERGN, frameRgn(2, {2, 3}, {{40, 2, 78, 30}}));
             b.add(EMR_PAINTRGN, paintRgn({{40, 36, 60, 58}}));
             // Overlaps the other regions and bare background: white turns black and green 00A000
             // turns FF5FFF.
             b.add(EMR_INVERTRGN, paintRgn({{5, 10, 50, 50}}));
         }},
        {"clip regions intersected, taken away and dropped",
         [](EmfBuilder& b) {
             PenAndBrush(b);
             b.add(EMR_EXTSELECTCLIPRGN, extSelectClipRgn(1 /* and */, {{4, 4, 40, 30}, {20, 30, 60, 56}}));
             // Cuts a hole out of what the first record left, so the order of the two matters.
             b.add(EMR_EXTSELECTCLIPRGN, extSelectClipRgn(4 /* diff */, {{10, 10, 30, 20}}));
             Box(b, EMR_RECTANGLE, {2, 2, 78, 58});
             b.add(EMR_EXTSELECTCLIPRGN, u32s({0, 5 /* copy nothing: no clip */}));
             // Lies outside the earlier clip, so it appears only if the clip really is gone.
             Box(b, EMR_ELLIPSE, {50, 2, 78, 30});
         }},
        {"clip region selected",
         [](EmfBuilder& b) {
             PenAndBrush(b);
             b.add(EMR_EXTSELECTCLIPRGN,
                   extSelectClipRgn(5 /* copy */, {{10, 10, 40, 30}, {50, 20, 70, 50}}));
             Box(b, EMR_RECTANGLE, {2, 2, 78, 58});
         }},
        {"blits with and without a source, stretched",
         [](EmfBuilder& b) {
             addSolidBrush(b, 1, kGreen);
             b.add(EMR_SELECTOBJECT, u32s({1}));
             b.add(EMR_BITBLT, bitBlt({2, 2, 4, 2}, SRCCOPY, {0, 0}, Dib24()));
             // No bitmap goes with this operation; it paints the selected green brush.
             b.add(EMR_BITBLT, bitBlt({10, 2, 30, 12}, PATCOPY, {0, 0}, Dib{}));
             // The source part leaves out the first column: three pixels, green to yellow in the
             // top row, are spread over 40.
             b.add(EMR_STRETCHBLT, stretchBlt({2, 20, 40, 30}, SRCCOPY, {1, 0, 3, 2}, Dib24()));
             b.add(EMR_STRETCHBLT, stretchBlt({44, 20, 32, 36}, SRCCOPY, {0, 0, 8, 8}, Dib1()));
             // Shrunk, where the stretching mode decides which pixels count.
             b.add(EMR_SETSTRETCHBLTMODE, u32s({HALFTONE}));
             b.add(EMR_STRETCHBLT, stretchBlt({2, 52, 4, 4}, SRCCOPY, {0, 0, 8, 8}, Dib1()));
             b.add(EMR_SETSTRETCHBLTMODE, u32s({WHITEONBLACK}));
             b.add(EMR_STRETCHBLT, stretchBlt({10, 52, 4, 4}, SRCCOPY, {0, 0, 8, 8}, Dib1()));
         }},
        {"stretched DIB bits with a source part and a raster operation",
         [](EmfBuilder& b) {
             b.add(EMR_STRETCHDIBITS, stretchDiBits({2, 2, 40, 20}, {0, 0, 4, 2}, SRCCOPY, Dib24()));
             // Two columns from x = 2 and three rows, stretched by 15 across and 10 down. The
             // unequal numbers show a swap of width and height.
             b.add(EMR_STRETCHDIBITS, stretchDiBits({44, 2, 30, 30}, {2, 1, 2, 3}, SRCCOPY, Dib8()));
             // Lands on white, so the bitmap's blue shows as FFFF00 and its yellow as 0023FF.
             b.add(EMR_STRETCHDIBITS, stretchDiBits({2, 30, 40, 28}, {0, 0, 8, 8}, SRCINVERT, Dib1()));
         }},
        {"DIB bits to the device",
         [](EmfBuilder& b) {
             const Dib dib = Dib24();
             Fields f;
             // Bounds, then the target (10, 20), the source corner (1, 0) and a size of 3 x 2.
             f.rect(0, 0, 0, 0).i32(10).i32(20).i32(1).i32(0).i32(3).i32(2);
             // Offsets count from the start of the record: 8 bytes of type and size, 16 of bounds,
             // six numbers and these seven make 76. The pixels follow the bitmap's header at once.
             f.u32(76).u32(std::uint32_t(dib.info.size())).u32(76 + std::uint32_t(dib.info.size()));
             f.u32(std::uint32_t(dib.bits.size())).u32(DIB_RGB_COLORS).u32(0).u32(2);
             f.raw(dib.info.data(), dib.info.size()).raw(dib.bits.data(), dib.bits.size());
             b.add(EMR_SETDIBITSTODEVICE, f);
         }},
        {"pattern brushes, colour and monochrome",
         [](EmfBuilder& b) {
             b.add(EMR_CREATEDIBPATTERNBRUSHPT, dibPatternBrush(1, DIB_RGB_COLORS, Dib8()));
             b.add(EMR_SELECTOBJECT, u32s({1}));
             Box(b, EMR_RECTANGLE, {2, 2, 40, 58});
             // A monochrome brush takes the text and background colours in force when it paints.
             // They are set after it is selected, so the bitmap's own blue and yellow must not
             // appear.
             b.add(EMR_CREATEMONOBRUSH, dibPatternBrush(2, DIB_RGB_COLORS, Dib1()));
             b.add(EMR_SELECTOBJECT, u32s({2}));
             b.add(EMR_SETTEXTCOLOR, u32s({kRed}));
             b.add(EMR_SETBKCOLOR, u32s({kYellow}));
             Box(b, EMR_RECTANGLE, {42, 2, 78, 58});
         }},
        {"palette made, selected and realized",
         [](EmfBuilder& b) {
             Fields palette;
             // Slot, version and count, then the entries with red in the lowest byte.
             palette.u32(1).u16(0x300).u16(2).u32(0x0000FF).u32(0x00A000);
             b.add(EMR_CREATEPALETTE, palette);
             b.add(EMR_SELECTPALETTE, u32s({1}));
             b.add(EMR_REALIZEPALETTE);
             PenAndBrush(b);
             Box(b, EMR_RECTANGLE, {10, 10, 70, 50});
         }},
    };
}

// Windows-format records ----------------------------------------------------------

using wmf_test::Params;
using wmf_test::WmfBuilder;

// A colour the translated records must give a pixel, as 0xRRGGBB.
struct Probe {
    int x, y;
    std::uint32_t colour;
};

struct WindowsRow {
    const char* name;
    // Runs after the test has set a window that makes one unit one pixel.
    std::function<void(WmfBuilder&)> draw;
    // Both sides of the trip start from the translation into enhanced
    // records, so what that translation gets wrong is checked here.
    std::vector<Probe> probes;
};

void WmfPenAndBrush(WmfBuilder& b, int width = 1) {
    // Objects in the Windows format have no slot in their record; each takes the lowest free one.
    // The pen is therefore 0 and the brush 1, and later objects in a row count on from 2.
    b.Pen(0, width, kRed).Select(0).Brush(0, kBlue).Select(1);
}

std::vector<std::uint8_t> WmfDib24() {
    // The list starts with the top row, as the probes of the bitmap row show: red at its first
    // pixel, yellow right below.
    return WmfBuilder::Dib24(
        4, 2, {0xFF0000, 0x00A000, 0x0000FF, 0xFFDC00, 0xFFDC00, 0x0000FF, 0x00A000, 0xFF0000});
}

// A region object: its scans as (top, bottom, left and right pairs).
Params Region(const std::vector<std::pair<std::pair<int, int>, std::vector<int>>>& scans) {
    Params p;
    // 22 is the eleven 16-bit words before the first scan. A scan adds its top, its bottom, its
    // count twice and its x values: with scans of 2 and 4 values the size is 22 + 12 + 16 = 50.
    int bytes = 22, largest = 0;
    for (const auto& scan : scans) {
        bytes += 2 * (4 + int(scan.second.size()));
        // Counts x values, not pairs.
        largest = std::max(largest, int(scan.second.size()));
    }
    p.W(0).W(6).D(0).W(bytes).W(int(scans.size())).W(largest);
    p.W(0).W(0).W(0).W(0); // bounds: not read
    for (const auto& [rows, xs] : scans) {
        p.W(int(xs.size())).W(rows.first).W(rows.second);
        for (int x : xs)
            p.W(x);
        // The count stands at both ends of a scan, so it can be read from either side.
        p.W(int(xs.size()));
    }
    return p;
}

// Raw records mostly give their numbers last argument first, y before x. The helpers of the
// builder take the usual order. Probes sit well inside a shape or on its edge, at places worked
// out from the source records.
std::vector<WindowsRow> WindowsRows() {
    return {
        {"shapes",
         [](WmfBuilder& b) {
             WmfPenAndBrush(b, 3);
             b.Rectangle(2, 2, 30, 20).Ellipse(32, 2, 60, 30);
             // Corner height and width, then bottom, right, top, left: the box is (40, 34)-(78,
             // 58).
             b.Record(0x061C, {10, 20, 58, 78, 34, 40});       // round rect 20 x 10
             // End (2, 30) and start (26, 10) come before the box (2, 34)-(26, 58).
             b.Record(0x0817, {30, 2, 10, 26, 58, 26, 34, 2}); // arc
             b.Record(0x0830, {4, 62, 4, 78, 30, 78, 2, 62});  // chord
         },
         {{15, 10, kBlueRgb}, {2, 10, kRedRgb}, {46, 16, kBlueRgb}, {59, 46, kBlueRgb}}},
        {"pie, polygon, polyline and poly-polygon",
         [](WmfBuilder& b) {
             WmfPenAndBrush(b);
             b.Record(0x081A, {30, 30, 2, 10, 30, 30, 2, 2}); // pie
             b.Polygon({{34, 2}, {60, 10}, {40, 28}});
             // Same fields as a polygon, written under the polyline's number, so it must stay open
             // and unfilled.
             b.Polygon({{2, 40}, {20, 58}, {30, 34}}, 0x0325);
             // Two figures with 3 and 4 points, then the points. These are in x, y order, unlike
             // the other numbers.
             b.Record(0x0538, {2, 3, 4, 40, 34, 60, 34, 50, 58, 62, 34, 78, 34, 78, 50, 70, 58});
         },
         {{45, 13, kBlueRgb}, {50, 42, kBlueRgb}, {73, 42, kBlueRgb}}},
        {"lines and pixels",
         [](WmfBuilder& b) {
             WmfPenAndBrush(b);
             b.MoveTo(2, 2).LineTo(40, 30).LineTo(2, 58);
             // From (4, 40) to (49, 49), the two green probes. The third probe is halfway along
             // the first line.
             for (int i = 0; i < 10; ++i)
                 b.Record(0x041F, Params{}.D(kGreen).W(40 + i).W(4 + 5 * i)); // y, x
         },
         {{4, 40, kGreenRgb}, {49, 49, kGreenRgb}, {21, 16, kRedRgb}}},
        // Moves of the window origin are relative: the origin a restore
        // brings back is where the next move starts.
        {"save and restore to a level counted from the first",
         [](WmfBuilder& b) {
             WmfPenAndBrush(b);
             b.Record(0x001E, {});         // save: level 1
             b.Record(0x020F, {-10, -10}); // window origin moved by (-10, -10)
             b.Record(0x001E, {});         // level 2
             b.Record(0x020F, {-10, -20});
             // The two moves add up to (-30, -20), so the box lands at (30, 20)-(40, 30).
             b.Rectangle(0, 0, 10, 10);
             b.Record(0x0127, {-1}); // back to level 2: origin (-10, -10)
             b.Record(0x020F, {-30, 0});
             // The move started from (-10, -10) and gives (-10, -40): the ellipse is at (10,
             // 40)-(20, 50). Starting from the origin before the restore would put it off the
             // picture.
             b.Ellipse(0, 0, 10, 10);
             b.Record(0x0127, {1}); // back to before the first save
             b.Ellipse(40, 0, 60, 20);
             b.Record(0x001E, {});
             b.Record(0x020F, {-20, 0});
             b.Record(0x0127, {-1});
             // The move by -20 was undone, so the box stays at its own numbers.
             b.Rectangle(50, 40, 70, 56);
         },
         {{35, 25, kBlueRgb}, {15, 45, kBlueRgb}, {50, 10, kBlueRgb}, {60, 48, kBlueRgb}}},
        {"viewport and window moved and scaled",
         [](WmfBuilder& b) {
             WmfPenAndBrush(b);
             b.Record(0x0211, {5, 10}); // viewport origin moved by (10, 5)
             b.Rectangle(0, 0, 10, 10);
             // From the back: x by 3/2, y by 1/2. The next box becomes (40, 5)-(55, 15).
             b.Record(0x0412, {2, 1, 2, 3}); // viewport extent: x by 3/2, y halved
             b.Rectangle(20, 0, 30, 20);
             b.Record(0x0410, {1, 1, 2, 3}); // window extent: x by 3/2
             // The wider window cancels the wider viewport, so x is one to one again and the
             // ellipse lands at (40, 25)-(70, 35).
             b.Ellipse(30, 40, 60, 60);
         },
         {{15, 10, kBlueRgb}, {47, 10, kBlueRgb}, {55, 30, kBlueRgb}}},
        {"clipping rectangles moved",
         [](WmfBuilder& b) {
             WmfPenAndBrush(b);
             b.Record(0x0416, {30, 30, 10, 10}); // intersect (10, 10)-(30, 30)
             b.Record(0x0415, {25, 25, 15, 15}); // exclude
             // The hole moves with its surroundings: (40, 20)-(60, 40) without (45, 25)-(55, 35).
             // The probe at (50, 30) checks the hole and (42, 22) the ring.
             b.Record(0x0220, {10, 30});         // moved by (30, 10)
             b.Rectangle(2, 2, 78, 58);
         },
         {{42, 22, kBlueRgb}, {50, 30, kWhiteRgb}, {20, 20, kWhiteRgb}, {65, 30, kWhiteRgb}}},
        {"text with spacing, opaque and clipped",
         [](WmfBuilder& b) {
             b.Font(-14, 700, "DejaVu Sans").Select(0).TextColor(kBlue);
             b.Record(0x0201, Params{}.D(kYellow));
             b.TextOut(4, 4, "Hi");
             // y, x, length and options, then the rectangle in left, top, right, bottom order, the
             // text and its advances. The probe at (58, 38) is in the opaque rectangle, right of
             // the letters.
             b.Record(0x0A32,
                      Params{}.W(24).W(4).W(3).W(2).W(2).W(22).W(60).W(40).Str("abc").W(12).W(16).W(10));
             // Option 4 clips. The third letter starts at 4 + 16 = 20, the clip's right edge.
             b.Record(0x0A32, Params{}.W(44).W(4).W(3).W(4).W(4).W(44).W(20).W(54).Str("xyz").W(8).W(8).W(8));
         },
         {{58, 38, kYellowRgb}}},
        {"bitmaps: blits, stretches and bits to the device",
         [](WmfBuilder& b) {
             const auto dib = WmfDib24();
             b.Record(0x0940, Params{}.D(SRCCOPY).W(0).W(0).W(2).W(4).W(2).W(2).Bytes(dib)); // DIB blit
             // Source height and width, source y and x, then the target's height, width, y and x.
             // Three columns from x = 1 cover 30 pixels, so (15, 15) is green and (35, 25) the
             // bottom row's red.
             b.Record(0x0B41, Params{}.D(SRCCOPY).W(2).W(3).W(0).W(1).W(20).W(30).W(10).W(10).Bytes(dib));
             b.StretchDib(44, 2, 32, 20, dib, 4, 2);
             // Two scans from scan 0, source corner (1, 0), size 3 x 2, target (10, 40). The first
             // pixel drawn is therefore green, not red.
             b.Record(0x0D33, Params{}.W(0).W(2).W(0).W(0).W(1).W(2).W(3).W(40).W(10).Bytes(dib));
         },
         {{2, 2, kRedRgb},
          {5, 2, kYellowRgb},
          {2, 3, kYellowRgb},
          {15, 15, kGreenRgb},
          {35, 25, kRedRgb},
          {46, 5, kRedRgb},
          {74, 5, kYellowRgb},
          {74, 18, kRedRgb},
          {10, 40, kGreenRgb},
          {12, 41, kRedRgb}}},
        {"regions filled, framed, inverted and painted",
         [](WmfBuilder& b) {
             b.Brush(0, kGreen).Brush(0, kRed).Select(1);                                  // slots 0 and 1
             b.Record(0x06FF, Region({{{2, 20}, {2, 30}}, {{20, 40}, {10, 20, 24, 30}}})); // slot 2
             // Region first, then brush: slot 2 filled with slot 0.
             b.Record(0x0228, {2, 0});                                                     // filled green
             // The height comes before the width.
             b.Record(0x0429, {2, 1, 3, 2});                   // framed red, 2 wide and 3 high
             b.Record(0x06FF, Region({{{10, 50}, {40, 78}}})); // slot 3
             b.Record(0x012B, {3});                            // painted with the selected brush
             b.Record(0x012A, {2});                            // inverted
             b.Delete(2).Delete(3);
         },
         {}},
        {"clip region selected",
         [](WmfBuilder& b) {
             WmfPenAndBrush(b);
             b.Record(0x06FF, Region({{{10, 30}, {10, 40, 50, 70}}, {{30, 50}, {20, 60}}})); // slot 2
             b.Record(0x012C, {2});
             // Selecting a clip region copies it, so deleting the object must not lift the clip.
             b.Delete(2);
             b.Rectangle(2, 2, 78, 58);
         },
         {}},
        {"fixed mapping mode",
         [](WmfBuilder& b) {
             WmfPenAndBrush(b);
             b.Record(0x0103, {MM_LOMETRIC});
             // At one pixel per 0.1 mm the box covers the picture from (10, 10) on, and the probe
             // at (40, 40) lies in it.
             b.Rectangle(10, -10, 300, -200);
             b.Ellipse(310, -100, 700, -500);
         },
         {{40, 40, kBlueRgb}}},
        {"viewport set, and the modes of drawing",
         [](WmfBuilder& b) {
             WmfPenAndBrush(b);
             b.Record(0x020D, {10, 20}); // viewport origin (20, 10)
             b.Record(0x020E, {60, 40}); // viewport extent 40 x 60
             b.Record(0x0106, {2});      // winding fill
             // With 80 units over 40 pixels x is halved, so the probe (31, 16) is the point (22,
             // 6). The outline goes round it twice: it is blue only if winding filling was
             // translated.
             b.Polygon({{0, 0}, {60, 0}, {60, 40}, {20, 40}, {20, 5}, {40, 5}, {40, 50}, {0, 50}});
             // The ellipse begins at y = 10 in these units, below the probed point.
             b.Record(0x0104, {7}); // R2_XORPEN
             b.Ellipse(10, 10, 70, 40);
             // 13 is plain copying again, so that the text is not mixed with what is under it.
             b.Record(0x0104, {13}).BkMode(1).Record(0x012E, {6 | 24}); // centred on the baseline
             b.Font(-12, 400, "DejaVu Sans").Select(2);
             b.TextOut(40, 30, "Mid");
         },
         {{31, 16, kBlueRgb}}},
        {"blits without a source and shrinking stretches",
         [](WmfBuilder& b) {
             b.Brush(0, kGreen).Select(0);
             // After the operation come source y and x, an unused word, then height 10, width 20
             // and the corner (2, 2).
             b.Record(0x0922, Params{}.D(PATCOPY).W(0).W(0).W(0).W(10).W(20).W(2).W(2)); // no source
             // Covers (6, 6)-(36, 26). Green over white gives FF5FFF at (30, 20), and green over
             // the green box gives black at (15, 10).
             b.Record(0x0B23,
                      Params{}.D(PATINVERT).W(0).W(0).W(0).W(0).W(0).W(20).W(30).W(6).W(6)); // no source
             // One colour throughout, so the average of any pixels is that colour and the probe
             // can be exact.
             const auto dib = WmfBuilder::Dib24(4, 4, std::vector<std::uint32_t>(16, 0x0000FF));
             b.Record(0x0107, {HALFTONE});
             b.StretchDib(40, 40, 2, 2, dib, 4, 4);
         },
         {{4, 4, kGreenRgb}, {30, 20, 0xFF5FFF}, {15, 10, 0x000000}, {40, 40, kBlueRgb}}},
        {"bitmaps with a core header and colour tables",
         [](WmfBuilder& b) {
             // 4 x 2 at four bits, a core header and a table of three-byte entries.
             Params dib;
             // The 12-byte header has no count of used colours, so four bits a pixel mean a table
             // of 16 entries.
             dib.D(12).W(4).W(2).W(1).W(4);
             for (std::uint32_t c : {0x0000FFu, 0x00A000u, 0xFF0000u, 0xFFDC00u})
                 dib.B(std::uint8_t(c)).B(std::uint8_t(c >> 8)).B(std::uint8_t(c >> 16));
             // Fills the table up to 16. Without these 36 bytes the pixels would be read as
             // colours.
             for (int i = 4; i < 16; ++i)
                 dib.B(0).B(0).B(0);
             // The bottom row comes first, two pixels a byte and padded to 4 bytes. 0x32 0x10 is
             // the top row: yellow, red, green, blue, each 10 pixels wide when stretched.
             dib.B(0x01).B(0x23).B(0).B(0).B(0x32).B(0x10).B(0).B(0);
             b.StretchDib(2, 2, 40, 20, dib.bytes, 4, 2);
         },
         {{7, 7, kYellowRgb}, {17, 7, kRedRgb}, {7, 17, kBlueRgb}}},
        {"pattern blits and pattern brushes",
         [](WmfBuilder& b) {
             b.Brush(2, kRed, 3).Select(0);
             b.Record(0x061D, Params{}.D(PATCOPY).W(20).W(30).W(2).W(2));
             const auto dib = WmfDib24();
             b.Record(0x0142, Params{}.W(5).W(0).Bytes(dib)).Select(1);
             // The 4 x 2 pattern repeats from the surface's corner: (41, 3) is its pixel (1, 1),
             // which is blue.
             b.Rectangle(40, 2, 78, 30);
             Params mono;
             // Type, width, height, bytes per row, planes, bits and a pointer take 14 bytes. The
             // 18 zeros below bring the pixels to offset 32.
             mono.W(0).W(8).W(8).W(2).B(1).B(1).D(0);
             for (int i = 0; i < 18; ++i)
                 mono.B(0);
             // Rows of this older bitmap are padded to 2 bytes. Set bits take the background
             // colour and clear ones the text colour: (16, 40) is pixel (0, 0), set and so yellow,
             // while (10, 40) is clear and red.
             for (int row = 0; row < 8; ++row)
                 mono.B(std::uint8_t(0x80 >> row)).B(0);
             b.Record(0x01F9, mono).Select(2).TextColor(kRed);
             b.Record(0x0201, Params{}.D(kYellow));
             b.Rectangle(2, 32, 78, 58);
         },
         {{41, 3, kBlueRgb}, {10, 40, kRedRgb}, {16, 40, kYellowRgb}}},
    };
}

// Palettes change no pixel of a 32-bit picture; what must survive is the
// palette in use each time one is realized, entry by entry.
std::vector<std::vector<std::uint32_t>> RealizedPalettes(const std::vector<std::uint8_t>& emf) {
    const auto u32 = [&](std::size_t at) {
        return std::uint32_t(emf[at] | emf[at + 1] << 8 | emf[at + 2] << 16 |
                             std::uint32_t(emf[at + 3]) << 24);
    };
    std::map<std::uint32_t, std::vector<std::uint32_t>> palettes;
    std::uint32_t selected = 0;
    std::vector<std::vector<std::uint32_t>> realized;
    // Eight bytes must be left for type and size, and a size below 8 ends the walk, since a size
    // of zero would repeat the same record for ever. An empty picture yields no palettes.
    for (std::size_t at = 0; at + 8 <= emf.size() && u32(at + 4) >= 8;) {
        const std::uint32_t type = u32(at), size = u32(at + 4);
        if (type == EMR_CREATEPALETTE) {
            std::vector<std::uint32_t>& entries = palettes[u32(at + 8)];
            // A slot may be used again, and the new palette must not add to the old one.
            entries.clear();
            // One 32-bit word holds the version below and the count above: 0x00030300 >> 16 is 3.
            for (std::uint32_t i = 0; i < (u32(at + 12) >> 16); ++i)
                entries.push_back(u32(at + 16 + 4 * i));
        } else if (type == EMR_SELECTPALETTE) {
            selected = u32(at + 8);
        } else if (type == EMR_SETPALETTEENTRIES) {
            std::vector<std::uint32_t>& entries = palettes[u32(at + 8)];
            // Entries past the palette's end are ignored; setting does not make a palette longer.
            for (std::uint32_t i = 0; i < u32(at + 16) && u32(at + 12) + i < entries.size(); ++i)
                entries[u32(at + 12) + i] = u32(at + 20 + 4 * i);
        } else if (type == EMR_RESIZEPALETTE) {
            // Cuts the end off, or adds zero entries.
            palettes[u32(at + 8)].resize(u32(at + 12));
        } else if (type == EMR_REALIZEPALETTE) {
            // Stores a copy, so later changes to the palette leave this snapshot as it was.
            realized.push_back(palettes[selected]);
        }
        at += size;
    }
    return realized;
}

} // namespace

TEST(MetafileRoundTrip, PalettesKeepTheirEntriesThroughBothFormats) {
    auto b = pixelPicture(kWidth, kHeight).handles(4);
    const auto palette = [](std::uint32_t slot, std::vector<std::uint32_t> entries) {
        Fields f;
        f.u32(slot).u16(0x300).u16(std::uint16_t(entries.size()));
        for (std::uint32_t e : entries)
            f.u32(e);
        return f;
    };
    b.add(EMR_CREATEPALETTE, palette(1, {0x0000FF, 0x00FF00, 0xFF0000}));
    b.add(EMR_CREATEPALETTE, palette(2, {0x123456}));
    b.add(EMR_SELECTPALETTE, u32s({1}));
    b.add(EMR_REALIZEPALETTE);
    // Entries of a palette not in use, then of the one in use.
    b.add(EMR_SETPALETTEENTRIES, u32s({2, 0, 1, 0x654321}));
    // Two entries from index 1. The four lists are the first palette as made, then {0000FF,
    // 111111, 222222}, then its first two entries, then {654321}.
    b.add(EMR_SETPALETTEENTRIES, u32s({1, 1, 2, 0x111111, 0x222222}));
    b.add(EMR_REALIZEPALETTE);
    b.add(EMR_RESIZEPALETTE, u32s({1, 2}));
    b.add(EMR_REALIZEPALETTE);
    b.add(EMR_SELECTPALETTE, u32s({2}));
    b.add(EMR_REALIZEPALETTE);
    const auto emf = b.finish();
    const auto expected = RealizedPalettes(emf);
    ASSERT_EQ(expected.size(), 4u);
    // Compares entries, not slots, so the trip is free to number the palettes anew.
    EXPECT_EQ(RealizedPalettes(ThroughWindowsFormat(emf)), expected);

    WmfBuilder w;
    w.Record(0x00F7, Params{0x300, 2}.D(0x0000FF).D(0x00FF00)); // slot 0
    w.Record(0x0234, {0}).Record(0x0035, {});
    // Start and count. The record names no palette, so it acts on the selected one.
    w.Record(0x0037, Params{1, 1}.D(0x333333)).Record(0x0035, {});
    w.Record(0x0139, {3}).Record(0x0035, {});
    const auto fromWindows = ConvertWinMetaFileToEnhanced(w.Bytes(), nullptr, kReference, kLimit);
    const auto windowsExpected = RealizedPalettes(fromWindows);
    ASSERT_EQ(windowsExpected.size(), 3u);
    // The comparison below starts from the translation and would repeat its mistakes, so one list
    // is checked against known numbers first.
    EXPECT_EQ(windowsExpected[1], (std::vector<std::uint32_t>{0x0000FF, 0x333333}));
    EXPECT_EQ(RealizedPalettes(ThroughWindowsFormat(fromWindows)), windowsExpected);
}

// The trip from the 16-bit format starts from its own translation, which the
// comparison cannot see: the region records are checked where they land.
TEST(MetafileRoundTrip, WindowsRegionsFillFrameAndClipWhereTheySay) {
    WmfBuilder b;
    b.Window(0, 0, kWidth - 1, kHeight - 1).Brush(0, kGreen).Brush(0, kRed);    // slots 0, 1
    // The second scan has a gap from 4 to 26, probed at (10, 22).
    b.Record(0x06FF, Region({{{2, 20}, {2, 30}}, {{20, 24}, {2, 4, 26, 30}}})); // slot 2
    b.Record(0x0228, {2, 0});                                                   // filled green
    b.Record(0x0429, {2, 1, 1, 1});                                             // framed red
    b.Record(0x06FF, Region({{{30, 50}, {40, 70}}}));                           // slot 3
    b.Record(0x012C, {3});                                                      // the clip
    b.Select(1).Record(0x012B, Params{3});                                      // painted red
    // Covers almost the whole surface, so anything outside the region (40, 30)-(70, 50) would turn
    // red if the clip were lost.
    b.Rectangle(0, 0, 80, 60);
    PlaybackSurface s(kWidth, kHeight);
    s.play(ConvertWinMetaFileToEnhanced(b.Bytes(), nullptr, kReference, kLimit));
    EXPECT_EQ(s.at(10, 10), 0x00A000u);
    EXPECT_EQ(s.at(2, 10), 0xFF0000u);  // the frame's left edge
    EXPECT_EQ(s.at(10, 22), 0xFFFFFFu); // the gap between the scan's spans
    EXPECT_EQ(s.at(50, 40), 0xFF0000u);
    EXPECT_EQ(s.at(20, 40), 0xFFFFFFu); // outside the clip
    EXPECT_EQ(s.at(50, 55), 0xFFFFFFu);
}

TEST(MetafileRoundTrip, EnhancedDrawingsSurviveTheWindowsFormat) {
    for (const EnhancedRow& row : EnhancedRows()) {
        // Eight handles with slot 0 included leave 1 to 7 for the rows.
        auto b = pixelPicture(kWidth, kHeight).handles(8);
        row.draw(b);
        const auto emf = b.finish();
        // The same bytes are played directly and sent through the trip, so a difference can only
        // come from the conversions.
        ExpectSamePicture(emf, ThroughWindowsFormat(emf), row.reach, row.name);
    }
}

TEST(MetafileRoundTrip, WindowsDrawingsSurviveTheEnhancedFormat) {
    for (const WindowsRow& row : WindowsRows()) {
        WmfBuilder b;
        // Comes before the row's own records, because their relative moves and scalings start from
        // this window.
        b.Window(0, 0, kWidth - 1, kHeight - 1);
        row.draw(b);
        const auto emf = ConvertWinMetaFileToEnhanced(b.Bytes(), nullptr, kReference, kLimit);
        // Ends the whole test, since there would be nothing to play or probe.
        ASSERT_FALSE(emf.empty()) << row.name;
        PlaybackSurface s(kWidth, kHeight);
        s.play(emf);
        for (const Probe& p : row.probes)
            EXPECT_EQ(s.at(p.x, p.y), p.colour) << row.name << " at " << p.x << "," << p.y;
        // Here the trip goes back to the Windows format and forward again. No pixel may move,
        // because these rows hold no curves that need straight pieces.
        ExpectSamePicture(emf, ThroughWindowsFormat(emf), 0, row.name);
    }
}
