#include "../gdi_test_support.h"
#include "playback_test_support.h"

#include <cmath>
#include <functional>
#include <string>

using namespace emf_test;

namespace {

constexpr std::uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00, kWhite = 0xFFFFFF, kBlack = 0;
constexpr COLORREF kRedRef = RGB(255, 0, 0), kBlueRef = RGB(0, 0, 255), kGreenRef = RGB(0, 255, 0),
                   kBlackRef = RGB(0, 0, 0);
constexpr std::uint32_t kNullPen = 0x80000008, kNullBrush = 0x80000005;

void expectRect(const RECT& actual, const RECT& expected, const char* what) {
    EXPECT_EQ(actual.left, expected.left) << what;
    EXPECT_EQ(actual.top, expected.top) << what;
    EXPECT_EQ(actual.right, expected.right) << what;
    EXPECT_EQ(actual.bottom, expected.bottom) << what;
}

TEST(Playback, FrameCornersLandOnTheRectangleCornersBothIncluded) {
    // Frame 0..99 x 0..49 reference pixels; rectangle (10, 5)-(190, 95):
    // x stretches by 180/99, y by 90/49, each on its own.
    EmfBuilder b(RECTL{0, 0, 990, 490});
    for (POINTL p : {POINTL{0, 0}, POINTL{99, 0}, POINTL{0, 49}, POINTL{99, 49}})
        b.add(EMR_SETPIXELV, Fields().point(p.x, p.y).u32(kRedRef));
    PlaybackSurface s(200, 100);
    s.play(b.finish(), RECT{10, 5, 190, 95});
    EXPECT_EQ(s.count(kRed), 4);
    for (POINT p : {POINT{10, 5}, POINT{190, 5}, POINT{10, 95}, POINT{190, 95}})
        EXPECT_EQ(s.at(p.x, p.y), kRed) << p.x << "," << p.y;
}

TEST(Playback, FrameFillsAnyRectangleWithoutKeepingProportions) {
    // A picture-wide fill covers the rectangle given, including its last row and column.
    auto b = pixelPicture(100, 100);
    addOpaqueRect(b, RECTL{0, 0, 100, 100}, kBlueRef);
    PlaybackSurface s(120, 60);
    s.play(b.finish(), RECT{0, 0, 80, 40});
    // 100 units of a 99-unit frame end at 80.8 and 40.4: right and bottom excluded after rounding.
    expectRect(s.boundsOf(kBlue), RECT{0, 0, 80, 39}, "stretched fill");
}

struct MappingCase {
    const char* name;
    std::function<void(EmfBuilder&)> setUp;
    RECTL logical;
    RECT expected; // device pixels, inclusive
};

TEST(Playback, MappingModesExtentsOriginsAndWorldTransforms) {
    const std::vector<MappingCase> table = {
        {"text mode", [](EmfBuilder&) {}, {10, 20, 30, 25}, {10, 20, 29, 24}},
        {"window origin",
         [](EmfBuilder& b) { b.add(EMR_SETWINDOWORGEX, Fields().point(10, 10)); },
         {10, 10, 20, 20},
         {0, 0, 9, 9}},
        {"window origin, x and y apart",
         [](EmfBuilder& b) { b.add(EMR_SETWINDOWORGEX, Fields().point(10, 30)); },
         {10, 30, 20, 40},
         {0, 0, 9, 9}},
        {"viewport origin",
         [](EmfBuilder& b) { b.add(EMR_SETVIEWPORTORGEX, Fields().point(50, 60)); },
         {0, 0, 10, 10},
         {50, 60, 59, 69}},
        {"anisotropic, x and y apart",
         [](EmfBuilder& b) {
             b.add(EMR_SETMAPMODE, u32s({MM_ANISOTROPIC}));
             b.add(EMR_SETWINDOWEXTEX, Fields().point(100, 100));
             b.add(EMR_SETVIEWPORTEXTEX, Fields().point(200, 50));
         },
         {0, 0, 50, 100},
         {0, 0, 99, 49}},
        {"negative extent flips y",
         [](EmfBuilder& b) {
             b.add(EMR_SETMAPMODE, u32s({MM_ANISOTROPIC}));
             b.add(EMR_SETWINDOWEXTEX, Fields().point(100, -100));
             b.add(EMR_SETVIEWPORTEXTEX, Fields().point(100, 100));
             b.add(EMR_SETWINDOWORGEX, Fields().point(0, 100));
         },
         {0, 100, 10, 90},
         {0, 0, 9, 9}},
        {"isotropic keeps the smaller scale",
         [](EmfBuilder& b) {
             b.add(EMR_SETMAPMODE, u32s({MM_ISOTROPIC}));
             b.add(EMR_SETWINDOWEXTEX, Fields().point(100, 100));
             b.add(EMR_SETVIEWPORTEXTEX, Fields().point(200, 50));
         },
         {0, 0, 40, 40},
         {0, 0, 19, 19}},
        // Extents scaled by xNum / xDenom and yNum / yDenom.
        {"scaled viewport extent",
         [](EmfBuilder& b) {
             b.add(EMR_SETMAPMODE, u32s({MM_ANISOTROPIC}));
             b.add(EMR_SETWINDOWEXTEX, Fields().point(100, 100));
             b.add(EMR_SETVIEWPORTEXTEX, Fields().point(100, 100));
             b.add(EMR_SCALEVIEWPORTEXTEX, Fields().i32(3).i32(1).i32(1).i32(2));
         },
         {0, 0, 10, 40},
         {0, 0, 29, 19}},
        {"scaled window extent",
         [](EmfBuilder& b) {
             b.add(EMR_SETMAPMODE, u32s({MM_ANISOTROPIC}));
             b.add(EMR_SETWINDOWEXTEX, Fields().point(100, 100));
             b.add(EMR_SETVIEWPORTEXTEX, Fields().point(100, 100));
             b.add(EMR_SCALEWINDOWEXTEX, Fields().i32(1).i32(2).i32(4).i32(1));
         },
         {0, 0, 10, 40},
         {0, 0, 19, 9}},
        {"extents ignored in text mode",
         [](EmfBuilder& b) { b.add(EMR_SETWINDOWEXTEX, Fields().point(1, 1)); },
         {0, 0, 10, 10},
         {0, 0, 9, 9}},
        // The reference device has 10 pixels per millimetre.
        {"lometric, y up",
         [](EmfBuilder& b) { b.add(EMR_SETMAPMODE, u32s({MM_LOMETRIC})); },
         {0, 0, 20, -10},
         {0, 0, 19, 9}},
        {"himetric",
         [](EmfBuilder& b) { b.add(EMR_SETMAPMODE, u32s({MM_HIMETRIC})); },
         {0, 0, 200, -100},
         {0, 0, 19, 9}},
        {"twips",
         [](EmfBuilder& b) { b.add(EMR_SETMAPMODE, u32s({MM_TWIPS})); },
         {0, 0, 1440, -576},
         {0, 0, 253, 101}},
        {"world transform",
         [](EmfBuilder& b) {
             b.add(EMR_SETWORLDTRANSFORM, Fields().f32(2).f32(0).f32(0).f32(2).f32(5).f32(5));
         },
         {0, 0, 10, 10},
         {5, 5, 24, 24}},
        {"modified world transform",
         [](EmfBuilder& b) {
             b.add(EMR_SETWORLDTRANSFORM, Fields().f32(2).f32(0).f32(0).f32(2).f32(0).f32(0));
             b.add(EMR_MODIFYWORLDTRANSFORM, Fields().f32(1).f32(0).f32(0).f32(1).f32(10).f32(0).u32(2));
         },
         {0, 0, 10, 10},
         {20, 0, 39, 19}},
        {"loenglish",
         [](EmfBuilder& b) { b.add(EMR_SETMAPMODE, u32s({MM_LOENGLISH})); },
         {0, 0, 100, -50},
         {0, 0, 253, 126}},
        {"hienglish",
         [](EmfBuilder& b) { b.add(EMR_SETMAPMODE, u32s({MM_HIENGLISH})); },
         {0, 0, 1000, -500},
         {0, 0, 253, 126}},
        // x' = x * M11 + y * M21 + Dx, y' = x * M12 + y * M22 + Dy: a shear along
        // y makes the box's bounds taller, one along x wider.
        {"sheared world transform, M12",
         [](EmfBuilder& b) {
             b.add(EMR_SETWORLDTRANSFORM, Fields().f32(1).f32(0.5f).f32(0).f32(1).f32(3).f32(7));
         },
         {0, 0, 10, 10},
         {3, 7, 12, 21}},
        {"sheared world transform, M21",
         [](EmfBuilder& b) {
             b.add(EMR_SETWORLDTRANSFORM, Fields().f32(1).f32(0).f32(0.5f).f32(1).f32(3).f32(7));
         },
         {0, 0, 10, 10},
         {3, 7, 17, 16}},
        {"right-multiplied world transform",
         [](EmfBuilder& b) {
             b.add(EMR_SETWORLDTRANSFORM, Fields().f32(2).f32(0).f32(0).f32(2).f32(0).f32(0));
             b.add(EMR_MODIFYWORLDTRANSFORM, Fields().f32(1).f32(0).f32(0).f32(1).f32(10).f32(0).u32(3));
         },
         {0, 0, 10, 10},
         {10, 0, 29, 19}},
        {"world transform reset by its mode",
         [](EmfBuilder& b) {
             b.add(EMR_SETWORLDTRANSFORM, Fields().f32(2).f32(0).f32(0).f32(2).f32(0).f32(0));
             b.add(EMR_MODIFYWORLDTRANSFORM, Fields().f32(3).f32(0).f32(0).f32(3).f32(10).f32(0).u32(1));
         },
         {0, 0, 10, 10},
         {0, 0, 9, 9}},
        {"restored to a numbered level",
         [](EmfBuilder& b) {
             b.add(EMR_SETVIEWPORTORGEX, Fields().point(5, 6));
             b.add(EMR_SAVEDC);
             b.add(EMR_SETVIEWPORTORGEX, Fields().point(50, 60));
             b.add(EMR_SAVEDC);
             b.add(EMR_SETVIEWPORTORGEX, Fields().point(90, 90));
             b.add(EMR_RESTOREDC, u32s({1}));
         },
         {0, 0, 10, 10},
         {5, 6, 14, 15}},
        {"restored mapping",
         [](EmfBuilder& b) {
             b.add(EMR_SAVEDC);
             b.add(EMR_SETMAPMODE, u32s({MM_ANISOTROPIC}));
             b.add(EMR_SETVIEWPORTEXTEX, Fields().point(7, 7));
             b.add(EMR_RESTOREDC, u32s({std::uint32_t(-1)}));
         },
         {0, 0, 10, 10},
         {0, 0, 9, 9}},
    };
    for (const MappingCase& c : table) {
        auto b = pixelPicture(300, 300);
        c.setUp(b);
        addOpaqueRect(b, c.logical, kRedRef);
        PlaybackSurface s(300, 300);
        s.play(b.finish());
        expectRect(s.boundsOf(kRed), c.expected, c.name);
    }
}

TEST(Playback, ObjectTableSelectionDeletionAndStockObjects) {
    auto b = pixelPicture(100, 20).handles(3);
    b.add(EMR_SELECTOBJECT, u32s({kNullPen}));
    addSolidBrush(b, 1, kRedRef);
    b.add(EMR_SELECTOBJECT, u32s({1}));
    b.add(EMR_RECTANGLE, Fields().rect(0, 0, 11, 11)); // red
    b.add(EMR_DELETEOBJECT, u32s({1}));                // still selected: keeps drawing red
    b.add(EMR_RECTANGLE, Fields().rect(20, 0, 31, 11));
    addSolidBrush(b, 1, kBlueRef); // the slot is free again; red is still the one selected
    b.add(EMR_RECTANGLE, Fields().rect(40, 0, 51, 11));
    b.add(EMR_SELECTOBJECT, u32s({1}));
    b.add(EMR_RECTANGLE, Fields().rect(60, 0, 71, 11)); // blue
    b.add(EMR_SELECTOBJECT, u32s({kNullBrush}));
    b.add(EMR_RECTANGLE, Fields().rect(80, 0, 91, 11)); // nothing
    // Indices past the table, slot 0 and unknown stock objects change nothing.
    b.add(EMR_SELECTOBJECT, u32s({7}));
    b.add(EMR_SELECTOBJECT, u32s({0}));
    b.add(EMR_SELECTOBJECT, u32s({0x80000063}));
    addSolidBrush(b, 9, kGreenRef);
    b.add(EMR_DELETEOBJECT, u32s({0xFFFF}));
    PlaybackSurface s(100, 20);
    s.play(b.finish());
    // A null pen leaves out the right and bottom edge: 10 x 10 pixels each.
    expectRect(s.boundsOf(kRed), RECT{0, 0, 49, 9}, "red");
    EXPECT_EQ(s.count(kRed), 300);
    expectRect(s.boundsOf(kBlue), RECT{60, 0, 69, 9}, "blue");
    EXPECT_EQ(s.at(55, 5), kWhite);
    EXPECT_EQ(s.at(85, 5), kWhite);
    EXPECT_EQ(s.count(kGreen), 0);
}

TEST(Playback, ABrushMadeWhereADeletedOneWasDrawsInItsOwnColour) {
    // Writers change colours by deleting a brush and making the next one in
    // its slot; the new brush may well take the old one's memory.
    auto b = pixelPicture(40, 20).handles(2);
    b.add(EMR_SELECTOBJECT, u32s({kNullPen}));
    addSolidBrush(b, 1, kRedRef);
    b.add(EMR_SELECTOBJECT, u32s({1}));
    b.add(EMR_RECTANGLE, Fields().rect(0, 0, 11, 11));
    b.add(EMR_SELECTOBJECT, u32s({kNullBrush}));
    b.add(EMR_DELETEOBJECT, u32s({1}));
    addSolidBrush(b, 1, kBlueRef);
    b.add(EMR_SELECTOBJECT, u32s({1}));
    b.add(EMR_RECTANGLE, Fields().rect(20, 0, 31, 11));
    PlaybackSurface s(40, 20);
    s.play(b.finish());
    EXPECT_EQ(s.count(kRed), 100);
    expectRect(s.boundsOf(kBlue), RECT{20, 0, 29, 9}, "blue");
}

TEST(Playback, PenOutlinesAndScalesWithTheTransform) {
    auto b = pixelPicture(100, 100).handles(2);
    b.add(EMR_CREATEPEN, u32s({1, 0 /* PS_SOLID */, 4, 0, kRedRef}));
    b.add(EMR_SELECTOBJECT, u32s({1}));
    b.add(EMR_SELECTOBJECT, u32s({kNullBrush}));
    b.add(EMR_SETMAPMODE, u32s({MM_ANISOTROPIC}));
    b.add(EMR_SETWINDOWEXTEX, Fields().point(10, 10));
    b.add(EMR_SETVIEWPORTEXTEX, Fields().point(20, 20));
    b.add(EMR_MOVETOEX, Fields().point(5, 20));
    b.add(EMR_LINETO, Fields().point(45, 20));
    PlaybackSurface s(100, 100);
    s.play(b.finish());
    // A 4-unit pen at scale 2 is 8 pixels thick around y = 40.
    const RECT line = s.boundsOf(kRed);
    EXPECT_NEAR(line.bottom - line.top + 1, 8, 1);
    EXPECT_NEAR((line.top + line.bottom) / 2.0, 40, 1);
}

// Pens drawn on a picture 200 units square shown at several sizes: only
// width 0 is the one-pixel pen; other widths are logical lengths that follow
// the x scale, never thinner than one pixel.
TEST(Playback, PenWidthsFollowThePictureScale) {
    struct Pen {
        const char* name;
        Fields record;
        double width; // logical units; 0: one pixel at any scale
    };
    const Pen pens[] = {
        {"CREATEPEN width 0", u32s({1, 0 /* PS_SOLID */, 0, 0, kRedRef}), 0},
        {"CREATEPEN width 1", u32s({1, 0, 1, 0, kRedRef}), 1},
        {"CREATEPEN width 2", u32s({1, 0, 2, 0, kRedRef}), 2},
        {"EXTCREATEPEN geometric width 4",
         u32s({1, 0, 0, 0, 0, 0x10000 /* PS_GEOMETRIC */ | 0x200 /* PS_ENDCAP_FLAT */, 4, 0 /* BS_SOLID */,
               kRedRef, 0, 0}),
         4},
    };
    struct Scale {
        double x, y;
    };
    for (const Pen& pen : pens)
        for (Scale scale : {Scale{0.5, 0.5}, Scale{1, 1}, Scale{5, 5}, Scale{5, 1}}) {
            const bool extended = pen.record.size() > 20;
            auto b = pixelPicture(201, 201).handles(2);
            b.add(extended ? EMR_EXTCREATEPEN : EMR_CREATEPEN, pen.record);
            b.add(EMR_SELECTOBJECT, u32s({1}));
            b.add(EMR_MOVETOEX, Fields().point(20, 100));
            b.add(EMR_LINETO, Fields().point(180, 100));
            const int width = int(200 * scale.x) + 1, height = int(200 * scale.y) + 1;
            PlaybackSurface s(width, height);
            s.play(b.finish());
            int thickness = 0;
            for (int y = 0; y < height; ++y)
                thickness += s.at(width / 2, y) == kRed;
            const double expected = std::max(1.0, std::round(pen.width * scale.x));
            EXPECT_NEAR(thickness, expected, expected >= 5 ? 1 : 0)
                << pen.name << " at " << scale.x << " x " << scale.y;
        }
}

TEST(Playback, AnOldStyleDashedPenWiderThanAPixelIsSolid) {
    // Dashes belong to pens one device pixel wide; width 1 shown five times
    // larger is five pixels wide, and solid.
    auto b = pixelPicture(41, 41).handles(2);
    b.add(EMR_CREATEPEN, u32s({1, 1 /* PS_DASH */, 1, 0, kRedRef}));
    b.add(EMR_SELECTOBJECT, u32s({1}));
    b.add(EMR_MOVETOEX, Fields().point(4, 20));
    b.add(EMR_LINETO, Fields().point(36, 20));
    PlaybackSurface s(201, 201);
    s.play(b.finish());
    int gaps = 0;
    for (int x = 25; x < 175; ++x)
        gaps += s.at(x, 100) != kRed;
    EXPECT_EQ(gaps, 0);
}

// What does not scale with the picture: a hatch is a pattern of 8 x 8 device
// pixels, and a font of width 0 keeps its designed width when the picture is
// stretched in x only.
TEST(Playback, HatchesAndDesignedFontWidthsStayUnderAStretch) {
    auto b = pixelPicture(41, 41).handles(2);
    b.add(EMR_CREATEBRUSHINDIRECT, u32s({1, 2 /* BS_HATCHED */, kRedRef, 0 /* HS_HORIZONTAL */}));
    b.add(EMR_SELECTOBJECT, u32s({1}));
    b.add(EMR_SELECTOBJECT, u32s({kNullPen}));
    b.add(EMR_RECTANGLE, Fields().rect(0, 0, 41, 41));
    PlaybackSurface hatched(201, 201);
    hatched.play(b.finish());
    std::vector<int> rows;
    for (int y = 0; y < 200; ++y)
        if (hatched.at(100, y) == kRed)
            rows.push_back(y);
    ASSERT_EQ(rows.size(), 25u);
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_EQ(rows[i] - rows[i - 1], 8);

    const auto inkWidth = [](int stretch) {
        auto t = pixelPicture(101, 41).handles(2);
        addFont(t, 1, -24, u"Arial");
        t.add(EMR_SELECTOBJECT, u32s({1}));
        t.add(EMR_SETBKMODE, u32s({1 /* TRANSPARENT */}));
        addText(t, POINTL{10, 5}, u"H");
        PlaybackSurface s(100 * stretch + 1, 41);
        s.play(t.finish());
        const RECT ink = s.boundsExcept({kWhite});
        return ink.right - ink.left + 1;
    };
    EXPECT_NEAR(inkWidth(4), inkWidth(1), 1);
}

TEST(Playback, APenWiderThanAnyPictureCoversItAll) {
    auto b = pixelPicture(40, 40).handles(2);
    b.add(EMR_CREATEPEN, u32s({1, 0 /* PS_SOLID */, 100000, 0, kRedRef}));
    b.add(EMR_SELECTOBJECT, u32s({1}));
    b.add(EMR_MOVETOEX, Fields().point(0, 20));
    b.add(EMR_LINETO, Fields().point(40, 20));
    PlaybackSurface s(40, 40);
    s.play(b.finish());
    EXPECT_EQ(s.count(kRed), 40 * 40);
}

TEST(Playback, TextAlignsToTheReferencePoint) {
    struct Case {
        std::uint32_t align;
        const char* name;
    };
    for (const Case& c :
         {Case{0, "left top"}, Case{6 | 24, "centre baseline"}, Case{2 | 8, "right bottom"}}) {
        auto b = pixelPicture(300, 100).handles(2);
        addFont(b, 1, -40, u"Arial");
        b.add(EMR_SELECTOBJECT, u32s({1}));
        b.add(EMR_SETBKMODE, u32s({1}));
        b.add(EMR_SETTEXTALIGN, u32s({c.align}));
        b.add(EMR_SETTEXTCOLOR, u32s({kBlueRef}));
        addText(b, POINTL{150, 50}, u"HHHH");
        PlaybackSurface s(300, 100);
        s.play(b.finish());
        const RECT ink = s.boundsExcept({kWhite});
        ASSERT_LE(ink.left, ink.right) << c.name;
        // Capital H sits on the baseline and reaches about 0.72 em up.
        const int capHeight = ink.bottom - ink.top + 1;
        EXPECT_NEAR(capHeight, 29, 3) << c.name;
        switch (c.align) {
        case 0:
            EXPECT_NEAR(ink.left, 153, 3) << c.name;
            EXPECT_GT(ink.top, 50) << c.name;
            break;
        case 6 | 24:
            EXPECT_NEAR((ink.left + ink.right) / 2.0, 150, 2) << c.name;
            EXPECT_NEAR(ink.bottom, 49, 1) << c.name;
            break;
        default:
            EXPECT_LE(ink.right, 150) << c.name;
            EXPECT_GT(ink.right, 140) << c.name;
            EXPECT_LT(ink.bottom, 50) << c.name;
            EXPECT_GT(ink.bottom, 38) << c.name;
        }
    }
}

TEST(Playback, OpaqueTextBackgroundAndSpacingArray) {
    auto b = pixelPicture(300, 100).handles(2);
    addFont(b, 1, -20, u"Courier New");
    b.add(EMR_SELECTOBJECT, u32s({1}));
    b.add(EMR_SETBKCOLOR, u32s({kGreenRef}));
    b.add(EMR_SETTEXTCOLOR, u32s({kBlackRef}));
    addText(b, POINTL{10, 10}, u"ii", 0, RECTL{0, 0, 0, 0}, {100, 100});
    PlaybackSurface s(300, 100);
    s.play(b.finish());
    // The default background mode is opaque: the text cell is green, 200 wide.
    const RECT cell = s.boundsOf(kGreen);
    EXPECT_EQ(cell.left, 10);
    EXPECT_NEAR(cell.right, 209, 1);
    EXPECT_EQ(cell.top, 10);
    // The second glyph starts 100 pixels after the first.
    const RECT ink = s.boundsExcept({kWhite, kGreen});
    EXPECT_GT(ink.right - ink.left, 95);
    EXPECT_LT(ink.right - ink.left, 115);
}

TEST(Playback, GlyphIndexTextPaintsItsRectangleButNoCharacters) {
    // Glyph numbers belong to the writer's font, not to the face that stands
    // in for it here: read as characters they would draw the wrong ones.
    auto b = pixelPicture(100, 40).handles(2);
    addFont(b, 1, -20, u"Arial");
    b.add(EMR_SELECTOBJECT, u32s({1}));
    b.add(EMR_SETBKCOLOR, u32s({kGreenRef}));
    addText(b, POINTL{10, 10}, u"$%&", 0x10 /* ETO_GLYPH_INDEX */ | 2 /* ETO_OPAQUE */, RECTL{5, 5, 60, 35});
    PlaybackSurface s(100, 40);
    s.play(b.finish());
    expectRect(s.boundsOf(kGreen), RECT{5, 5, 59, 34}, "opaque rectangle");
    EXPECT_EQ(s.count(kGreen), 55 * 30);
}

TEST(Playback, ArcDirectionHoldsOnTheDevice) {
    // A pie from the right-hand radial to the one at logical y 0 (the top
    // with y down) or 40 (the top under a y-up window): its direction is the
    // one seen on screen, whichever way the mapping turns the y axis.
    struct Case {
        const char* what;
        bool yUp;
        std::uint32_t direction;
        bool topRightFilled; // else the other three quarters are
    } cases[] = {
        {"y down, counter-clockwise", false, 1, true},
        {"y up, counter-clockwise", true, 1, true},
        {"y up, clockwise", true, 2, false},
    };
    for (const Case& c : cases) {
        auto b = pixelPicture(40, 40).handles(2);
        if (c.yUp) {
            b.add(EMR_SETMAPMODE, u32s({MM_ANISOTROPIC}));
            b.add(EMR_SETWINDOWORGEX, Fields().point(0, 40));
            b.add(EMR_SETWINDOWEXTEX, Fields().point(40, -40));
            b.add(EMR_SETVIEWPORTEXTEX, Fields().point(40, 40));
        }
        b.add(EMR_SETARCDIRECTION, u32s({c.direction}));
        b.add(EMR_SELECTOBJECT, u32s({kNullPen}));
        addSolidBrush(b, 1, kRedRef);
        b.add(EMR_SELECTOBJECT, u32s({1}));
        b.add(EMR_PIE, Fields().rect(0, 0, 40, 40).point(40, 20).point(20, c.yUp ? 40 : 0));
        PlaybackSurface s(40, 40);
        s.play(b.finish());
        EXPECT_EQ(s.at(30, 10), c.topRightFilled ? kRed : kWhite) << c.what;
        EXPECT_EQ(s.at(10, 30), c.topRightFilled ? kWhite : kRed) << c.what;
    }
}

TEST(Playback, PathFillFollowsTheFillMode) {
    auto b = pixelPicture(100, 100).handles(2);
    addSolidBrush(b, 1, kRedRef);
    b.add(EMR_SELECTOBJECT, u32s({1}));
    b.add(EMR_SELECTOBJECT, u32s({kNullPen}));
    b.add(EMR_BEGINPATH);
    b.add(EMR_MOVETOEX, Fields().point(10, 10));
    b.add(EMR_LINETO, Fields().point(90, 10));
    b.add(EMR_LINETO, Fields().point(10, 90));
    b.add(EMR_CLOSEFIGURE);
    b.add(EMR_ENDPATH);
    b.add(EMR_FILLPATH, Fields().rect(0, 0, 100, 100));
    b.add(EMR_FILLPATH, Fields().rect(0, 0, 100, 100)); // the path is gone after use
    PlaybackSurface s(100, 100);
    s.play(b.finish());
    EXPECT_EQ(s.at(20, 20), kRed);
    EXPECT_EQ(s.at(80, 80), kWhite);
    EXPECT_EQ(s.at(60, 60), kWhite);
    EXPECT_EQ(s.at(45, 45), kRed);
    const int area = s.count(kRed);
    EXPECT_NEAR(area, 80 * 80 / 2, 120);
}

// One figure in a 30 x 30 square at (x, y), begun by a move to its top-left
// corner and drawn by one kind of record that goes on from the current
// position. `closing` is a point of the edge CLOSEFIGURE adds.
struct FigureRecord {
    const char* name;
    std::function<void(EmfBuilder&, int x, int y)> draw;
    POINT closing;
};

const std::vector<FigureRecord>& figureRecords() {
    static const std::vector<FigureRecord> records = {
        {"LINETO",
         [](EmfBuilder& b, int x, int y) {
             for (POINTL p : {POINTL{x + 30, y}, POINTL{x + 30, y + 30}, POINTL{x, y + 30}})
                 b.add(EMR_LINETO, Fields().point(p.x, p.y));
         },
         {0, 15}},
        {"POLYLINETO16",
         [](EmfBuilder& b, int x, int y) {
             b.add(EMR_POLYLINETO16, Fields()
                                         .rect(0, 0, 0, 0)
                                         .u32(3)
                                         .i16(std::int16_t(x + 30))
                                         .i16(std::int16_t(y))
                                         .i16(std::int16_t(x + 30))
                                         .i16(std::int16_t(y + 30))
                                         .i16(std::int16_t(x))
                                         .i16(std::int16_t(y + 30)));
         },
         {0, 15}},
        {"POLYBEZIERTO16",
         [](EmfBuilder& b, int x, int y) {
             // Each side a straight curve: its control points on its ends.
             Fields f;
             f.rect(0, 0, 0, 0).u32(9);
             const POINTL corners[4] = {{x, y}, {x + 30, y}, {x + 30, y + 30}, {x, y + 30}};
             for (int side = 1; side < 4; ++side)
                 for (POINTL p : {corners[side - 1], corners[side], corners[side]})
                     f.i16(std::int16_t(p.x)).i16(std::int16_t(p.y));
             b.add(EMR_POLYBEZIERTO16, f);
         },
         {0, 15}},
        {"POLYDRAW",
         [](EmfBuilder& b, int x, int y) {
             Fields f;
             f.rect(0, 0, 0, 0).u32(3).point(x + 30, y).point(x + 30, y + 30).point(x, y + 30);
             f.u8(2).u8(2).u8(2); // PT_LINETO
             b.add(EMR_POLYDRAW, f);
         },
         {0, 15}},
        {"ARCTO",
         [](EmfBuilder& b, int x, int y) {
             // Down the left side to the circle's left end, then three
             // quarters of it round to its top: closing runs back along the top.
             b.add(EMR_ARCTO, Fields().rect(x, y, x + 30, y + 30).point(x, y + 15).point(x + 15, y));
         },
         {7, 0}},
    };
    return records;
}

TEST(Playback, FiguresOfAPathAreFilledAndStrokedEachOnItsOwn) {
    const POINT origins[4] = {{10, 10}, {60, 10}, {10, 60}, {60, 60}};
    const auto inSquares = [&](int px, int py, int margin) {
        for (POINT o : origins)
            if (px >= o.x - margin && px <= o.x + 30 + margin && py >= o.y - margin &&
                py <= o.y + 30 + margin)
                return true;
        return false;
    };
    for (std::uint32_t fillMode : {1u /* ALTERNATE */, 2u /* WINDING */})
        for (bool closed : {false, true})
            for (const FigureRecord& record : figureRecords())
                for (DWORD op : {DWORD(EMR_FILLPATH), DWORD(EMR_STROKEPATH), DWORD(EMR_STROKEANDFILLPATH)}) {
                    const bool fills = op != EMR_STROKEPATH, strokes = op != EMR_FILLPATH;
                    auto b = pixelPicture(100, 100).handles(3);
                    addSolidBrush(b, 1, kRedRef);
                    b.add(EMR_SELECTOBJECT, u32s({1}));
                    b.add(EMR_CREATEPEN, u32s({2, 0 /* PS_SOLID */, 0, 0, kBlueRef}));
                    b.add(EMR_SELECTOBJECT, u32s({2}));
                    b.add(EMR_SETPOLYFILLMODE, u32s({fillMode}));
                    b.add(EMR_BEGINPATH);
                    for (POINT o : origins) {
                        b.add(EMR_MOVETOEX, Fields().point(o.x, o.y));
                        record.draw(b, o.x, o.y);
                        if (closed)
                            b.add(EMR_CLOSEFIGURE);
                    }
                    b.add(EMR_ENDPATH);
                    b.add(op, Fields().rect(0, 0, 100, 100));
                    PlaybackSurface s(100, 100);
                    s.play(b.finish());
                    const std::string what = std::string(record.name) + (closed ? " closed" : " open") +
                                             " fill mode " + std::to_string(fillMode) + " record " +
                                             std::to_string(op);
                    int between = 0;
                    for (int py = 0; py < 100; ++py)
                        for (int px = 0; px < 100; ++px)
                            between += !inSquares(px, py, 1) && s.at(px, py) != kWhite;
                    EXPECT_EQ(between, 0) << what << ": painted between the figures";
                    for (POINT o : origins) {
                        EXPECT_EQ(s.at(o.x + 15, o.y + 15), fills ? kRed : kWhite) << what << " centre";
                        if (!strokes)
                            continue;
                        EXPECT_EQ(s.at(o.x + 30, o.y + 15), kBlue) << what << " right side";
                        EXPECT_EQ(s.at(o.x + record.closing.x, o.y + record.closing.y) == kBlue, closed)
                            << what << " closing edge";
                    }
                }
}

TEST(Playback, ClipRectanglesAndRegions) {
    auto b = pixelPicture(100, 100);
    b.add(EMR_INTERSECTCLIPRECT, Fields().rect(20, 20, 80, 80));
    b.add(EMR_EXCLUDECLIPRECT, Fields().rect(40, 40, 60, 60));
    addOpaqueRect(b, RECTL{0, 0, 100, 100}, kRedRef);
    // A copied empty region lifts the clip again.
    b.add(EMR_EXTSELECTCLIPRGN, u32s({0, 5 /* RGN_COPY */}));
    addOpaqueRect(b, RECTL{0, 95, 100, 100}, kBlueRef);
    PlaybackSurface s(100, 100);
    s.play(b.finish());
    expectRect(s.boundsOf(kRed), RECT{20, 20, 79, 79}, "clipped");
    EXPECT_EQ(s.count(kRed), 60 * 60 - 20 * 20);
    EXPECT_EQ(s.at(50, 50), kWhite);
    expectRect(s.boundsOf(kBlue), RECT{0, 95, 99, 99}, "unclipped");
}

std::vector<std::uint8_t> twoByTwoDib() {
    // Bottom-up 24-bit rows: the first row stored is the bottom one.
    Fields dib;
    dib.u32(40).i32(2).i32(2).u16(1).u16(24).u32(0).u32(16).i32(0).i32(0).u32(0).u32(0);
    dib.u8(0).u8(0).u8(255).u8(0).u8(255).u8(0).u16(0); // bottom: red, green
    dib.u8(255).u8(0).u8(0).u8(0).u8(0).u8(0).u16(0);   // top: blue, black
    return dib.bytes();
}

Fields stretchDibits(RECTL dest, const std::vector<std::uint8_t>& dib, std::uint32_t bitsBytes) {
    const std::uint32_t infoAt = 80, infoSize = 40, bitsAt = infoAt + infoSize;
    Fields f;
    f.rect(0, 0, 0, 0).i32(dest.left).i32(dest.top).i32(0).i32(0).i32(2).i32(2);
    f.u32(infoAt).u32(infoSize).u32(bitsAt).u32(bitsBytes).u32(DIB_RGB_COLORS).u32(SRCCOPY);
    f.i32(dest.right).i32(dest.bottom);
    f.raw(dib.data(), dib.size());
    return f;
}

TEST(Playback, ClipPathKeepsThePixelsInsideItsShape) {
    // A small triangle, and one whose corners lie a hundred million units
    // away but whose edge crosses the picture on its diagonal.
    struct Case {
        const char* what;
        std::vector<POINTL> corners;
        POINT inside, outside;
    } cases[] = {
        {"small", {{0, 0}, {40, 0}, {0, 40}}, {5, 5}, {35, 35}},
        {"far corners",
         {{-100000000, -100000000}, {100000000, 100000000}, {-100000000, 100000000}},
         {5, 35},
         {35, 5}},
    };
    for (const Case& c : cases) {
        auto b = pixelPicture(40, 40);
        b.add(EMR_BEGINPATH);
        Fields polygon;
        polygon.rect(0, 0, 0, 0).u32(std::uint32_t(c.corners.size()));
        for (POINTL p : c.corners)
            polygon.point(p.x, p.y);
        b.add(EMR_POLYGON, polygon);
        b.add(EMR_ENDPATH);
        b.add(EMR_SELECTCLIPPATH, u32s({5 /* RGN_COPY */}));
        addOpaqueRect(b, RECTL{0, 0, 40, 40}, kRedRef);
        PlaybackSurface s(40, 40);
        s.play(b.finish());
        EXPECT_EQ(s.at(c.inside.x, c.inside.y), kRed) << c.what;
        EXPECT_EQ(s.at(c.outside.x, c.outside.y), kWhite) << c.what;
        EXPECT_GT(s.count(kRed), 600) << c.what; // about half of the 1600 pixels
        EXPECT_LT(s.count(kRed), 1000) << c.what;
    }
}

// The clip a later record selects cuts its drawing whatever was drawn
// before it: drawing with a clip, lifting it and drawing again unclipped
// must leave nothing switched off for the next clip.
TEST(Playback, AClipSelectedAfterUnclippedDrawingCutsTheNextDrawing) {
    const auto polygon = [](std::vector<POINTL> corners) {
        Fields f;
        f.rect(0, 0, 0, 0).u32(std::uint32_t(corners.size()));
        for (POINTL p : corners)
            f.point(p.x, p.y);
        return f;
    };
    struct Drawing {
        const char* what;
        std::function<void(EmfBuilder&)> add;
    };
    const Drawing between[] = {
        {"nothing", [](EmfBuilder&) {}},
        {"a stroked path",
         [](EmfBuilder& b) {
             b.add(EMR_BEGINPATH);
             b.add(EMR_MOVETOEX, Fields().point(2, 2));
             b.add(EMR_LINETO, Fields().point(6, 2));
             b.add(EMR_ENDPATH);
             b.add(EMR_STROKEPATH, Fields().rect(0, 0, 0, 0));
         }},
        {"a polygon",
         [&](EmfBuilder& b) {
             b.add(EMR_POLYGON, polygon({{2, 2}, {6, 2}, {2, 6}}));
         }},
    };
    const Drawing clipped[] = {
        {"STRETCHDIBITS",
         [](EmfBuilder& b) {
             b.add(EMR_STRETCHDIBITS, stretchDibits(RECTL{0, 0, 60, 60}, twoByTwoDib(), 16));
         }},
        {"POLYGON",
         [&](EmfBuilder& b) {
             b.add(EMR_SELECTOBJECT, u32s({kNullPen}));
             b.add(EMR_POLYGON, polygon({{0, 0}, {61, 0}, {61, 61}, {0, 61}}));
         }},
    };
    for (const Drawing& before : between)
        for (const Drawing& drawing : clipped) {
            const std::string what = std::string(drawing.what) + " after " + before.what;
            auto b = pixelPicture(60, 60).handles(2);
            addSolidBrush(b, 1, kRedRef);
            b.add(EMR_SELECTOBJECT, u32s({1}));
            b.add(EMR_SAVEDC);
            b.add(EMR_INTERSECTCLIPRECT, Fields().rect(50, 50, 60, 60));
            b.add(EMR_POLYGON, polygon({{50, 50}, {59, 50}, {59, 59}}));
            b.add(EMR_RESTOREDC, u32s({0xFFFFFFFF}));
            before.add(b);
            b.add(EMR_SAVEDC);
            b.add(EMR_BEGINPATH);
            b.add(EMR_ELLIPSE, Fields().rect(10, 10, 50, 50));
            b.add(EMR_ENDPATH);
            b.add(EMR_SELECTCLIPPATH, u32s({1 /* RGN_AND */}));
            drawing.add(b);
            b.add(EMR_RESTOREDC, u32s({0xFFFFFFFF}));
            PlaybackSurface s(60, 60);
            s.play(b.finish());
            EXPECT_NE(s.at(30, 30), kWhite) << what << ": inside";
            EXPECT_EQ(s.at(12, 12), kWhite) << what << ": outside the ellipse, inside its box";
            EXPECT_EQ(s.at(30, 5), kWhite) << what << ": outside the box";
        }
}

TEST(Playback, StretchDibitsOfASmallBitmap) {
    auto b = pixelPicture(100, 100);
    b.add(EMR_STRETCHDIBITS, stretchDibits(RECTL{10, 10, 20, 20}, twoByTwoDib(), 16));
    // The same bitmap claiming more bits than its record holds is skipped.
    b.add(EMR_STRETCHDIBITS, stretchDibits(RECTL{50, 50, 20, 20}, twoByTwoDib(), 4000));
    PlaybackSurface s(100, 100);
    s.play(b.finish());
    expectRect(s.boundsOf(kBlue), RECT{10, 10, 19, 19}, "top left");
    expectRect(s.boundsOf(kBlack), RECT{20, 10, 29, 19}, "top right");
    expectRect(s.boundsOf(kRed), RECT{10, 20, 19, 29}, "bottom left");
    expectRect(s.boundsOf(kGreen), RECT{20, 20, 29, 29}, "bottom right");
    EXPECT_EQ(s.at(60, 60), kWhite);
}

// The layout ALPHABLEND and TRANSPARENTBLT share with STRETCHBLT: the
// destination, a 32-bit operation (here the blend function or the colour
// left out), the source's place, its size, then its bitmap.
Fields stretchedBlit(RECTL dest, std::uint32_t operation, const std::vector<std::uint8_t>& dib, int width,
                     int height) {
    const std::uint32_t infoAt = 108, infoSize = 40, bitsAt = infoAt + infoSize;
    Fields f;
    f.rect(0, 0, 0, 0).i32(dest.left).i32(dest.top).i32(dest.right).i32(dest.bottom).u32(operation);
    f.i32(0).i32(0).f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u32(0).u32(DIB_RGB_COLORS);
    f.u32(infoAt).u32(infoSize).u32(bitsAt).u32(std::uint32_t(dib.size() - infoSize)).i32(width).i32(height);
    f.raw(dib.data(), dib.size());
    return f;
}

// A bottom-up 32-bit DIB of one row, pixels as stored (0xAARRGGBB).
std::vector<std::uint8_t> oneRowDib32(const std::vector<std::uint32_t>& pixels) {
    Fields dib;
    dib.u32(40)
        .i32(std::int32_t(pixels.size()))
        .i32(1)
        .u16(1)
        .u16(32)
        .u32(0)
        .u32(0)
        .i32(0)
        .i32(0)
        .u32(0)
        .u32(0);
    for (std::uint32_t p : pixels)
        dib.u32(p);
    return dib.bytes();
}

TEST(Playback, AlphaBlendWithPerPixelAndConstantAlpha) {
    // One row of four premultiplied pixels: opaque blue, green at half
    // alpha, fully transparent, opaque white.
    const auto dib = oneRowDib32({0xFF0000FF, 0x80008000, 0x00000000, 0xFFFFFFFF});
    struct Case {
        BYTE constant, format;
        std::uint32_t expected[4]; // 0xRRGGBB over red
    } cases[] = {
        {255, AC_SRC_ALPHA, {0x0000FF, 0x7F8000, 0xFF0000, 0xFFFFFF}},
        {128, AC_SRC_ALPHA, {0x7F0080, 0xBF4000, 0xFF0000, 0xFF8080}},
        {128, 0, {0x7F0080, 0x7F4000, 0x7F0000, 0xFF8080}}, // the alpha channel is not looked at
    };
    auto b = pixelPicture(40, 30);
    addOpaqueRect(b, RECTL{0, 0, 40, 30}, kRedRef);
    for (int row = 0; row < 3; ++row) {
        const std::uint32_t blend =
            AC_SRC_OVER | cases[row].constant << 16 | std::uint32_t(cases[row].format) << 24;
        b.add(EMR_ALPHABLEND, stretchedBlit(RECTL{0, row * 10, 40, 10}, blend, dib, 4, 1));
    }
    PlaybackSurface s(40, 30);
    s.play(b.finish());
    for (int row = 0; row < 3; ++row) {
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t got = s.at(i * 10 + 5, row * 10 + 5), want = cases[row].expected[i];
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(int((got >> shift) & 0xFF), int((want >> shift) & 0xFF), 1)
                    << "row " << row << " pixel " << i << std::hex << " got " << got;
        }
    }
}

TEST(Playback, TransparentAndMaskedBlitsLeaveTheirHolesAlone) {
    auto b = pixelPicture(20, 20);
    addOpaqueRect(b, RECTL{0, 0, 20, 20}, kBlueRef);
    // TRANSPARENTBLT of red and magenta, magenta left out, stretched ten times.
    b.add(EMR_TRANSPARENTBLT,
          stretchedBlit(RECTL{0, 0, 20, 10}, RGB(255, 0, 255), oneRowDib32({0xFF0000, 0xFF00FF}), 2, 1));
    // MASKBLT of red and green through a mask of 1 and 0: the source where
    // the mask is 1, the destination kept where it is 0. It copies without
    // stretching in logical units; the world transform makes them ten pixels.
    b.add(EMR_SETWORLDTRANSFORM, Fields().f32(10).f32(0).f32(0).f32(10).f32(0).f32(0));
    const auto source = oneRowDib32({0xFF0000, 0x00FF00});
    Fields mask;
    mask.u32(40).i32(2).i32(1).u16(1).u16(1).u32(0).u32(0).i32(0).i32(0).u32(2).u32(0);
    mask.u32(0).u32(0x00FFFFFF).u8(0x80).u8(0).u16(0);
    const std::uint32_t sourceAt = 128, maskAt = sourceAt + std::uint32_t(source.size());
    Fields blit;
    blit.rect(0, 0, 0, 0).i32(0).i32(1).i32(2).i32(1).u32(0xAACC0020); // background operation: keep
    blit.i32(0).i32(0).f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u32(0).u32(DIB_RGB_COLORS);
    blit.u32(sourceAt).u32(40).u32(sourceAt + 40).u32(std::uint32_t(source.size() - 40));
    blit.i32(0).i32(0).u32(DIB_RGB_COLORS).u32(maskAt).u32(48).u32(maskAt + 48).u32(4);
    blit.raw(source.data(), source.size()).raw(mask.bytes().data(), mask.size());
    b.add(EMR_MASKBLT, blit);
    PlaybackSurface s(20, 20);
    s.play(b.finish());
    expectRect(s.boundsOf(kRed), RECT{0, 0, 9, 19}, "copied");
    expectRect(s.boundsOf(kBlue), RECT{10, 0, 19, 19}, "left alone");
}

TEST(Playback, ParallelogramBlitLandsOnItsThreeCorners) {
    // Red and green, mirrored: the source's upper-left corner on the right.
    const auto source = oneRowDib32({0xFF0000, 0x00FF00});
    Fields blit;
    blit.rect(0, 0, 0, 0).point(20, 0).point(0, 0).point(20, 20).i32(0).i32(0).i32(2).i32(1);
    blit.f32(1).f32(0).f32(0).f32(1).f32(0).f32(0).u32(0).u32(DIB_RGB_COLORS);
    blit.u32(140).u32(40).u32(180).u32(std::uint32_t(source.size() - 40));
    blit.i32(0).i32(0).u32(DIB_RGB_COLORS).u32(0).u32(0).u32(0).u32(0); // no mask
    blit.raw(source.data(), source.size());
    auto b = pixelPicture(20, 20);
    b.add(EMR_PLGBLT, blit);
    PlaybackSurface s(20, 20);
    s.play(b.finish());
    expectRect(s.boundsOf(kGreen), RECT{0, 0, 9, 19}, "left");
    expectRect(s.boundsOf(kRed), RECT{10, 0, 19, 19}, "right");
}

// EMR_SETDIBITSTODEVICE whose bits hold `scans` scan lines from `firstScan`
// of a 2-pixel-wide 24-bit bitmap of `height` rows (bottom-up when positive).
Fields setDibitsToDevice(POINTL dest, int height, int firstScan, int scans,
                         const std::vector<std::uint32_t>& rows) {
    const std::uint32_t infoAt = 76, infoSize = 40, bitsAt = infoAt + infoSize, stride = 8;
    Fields f;
    f.rect(0, 0, 0, 0).i32(dest.x).i32(dest.y).i32(0).i32(0).i32(2).i32(std::abs(height));
    f.u32(infoAt).u32(infoSize).u32(bitsAt).u32(stride * std::uint32_t(rows.size())).u32(DIB_RGB_COLORS);
    f.u32(std::uint32_t(firstScan)).u32(std::uint32_t(scans));
    f.u32(40).i32(2).i32(height).u16(1).u16(24).u32(0).u32(0).i32(0).i32(0).u32(0).u32(0);
    for (std::uint32_t colour : rows) // as stored: both pixels of a row in one colour
        f.u8(std::uint8_t(colour))
            .u8(std::uint8_t(colour >> 8))
            .u8(std::uint8_t(colour >> 16))
            .u8(std::uint8_t(colour))
            .u8(std::uint8_t(colour >> 8))
            .u8(std::uint8_t(colour >> 16))
            .u16(0);
    return f;
}

TEST(Playback, SetDibitsToDeviceDrawsTheBandItsRecordCarries) {
    // A 4-row bitmap at (10, 10): rows land on y 10..13. Each record holds
    // two of its scan lines; scan lines count from the bottom of a bottom-up
    // bitmap and from the top of a top-down one.
    struct Case {
        int height, firstScan;
        int paintedY[2]; // where the band's first and second stored rows land
        int blankY[2];
    } cases[] = {
        {4, 1, {12, 11}, {10, 13}},  // bottom-up, scan lines 1 and 2
        {4, 2, {11, 10}, {12, 13}},  // bottom-up, the top two
        {-4, 1, {11, 12}, {10, 13}}, // top-down, rows 1 and 2
        {4, 0, {13, 12}, {10, 11}},  // bottom-up, the bottom two
        {2, 0, {11, 10}, {12, 13}},  // a whole bitmap of two rows
    };
    for (const Case& c : cases) {
        auto b = pixelPicture(20, 20);
        b.add(EMR_SETDIBITSTODEVICE,
              setDibitsToDevice(POINTL{10, 10}, c.height, c.firstScan, 2, {kRed, kBlue}));
        PlaybackSurface s(20, 20);
        s.play(b.finish());
        EXPECT_EQ(s.at(10, c.paintedY[0]), kRed) << c.height << " from " << c.firstScan;
        EXPECT_EQ(s.at(11, c.paintedY[1]), kBlue) << c.height << " from " << c.firstScan;
        for (int y : c.blankY)
            EXPECT_EQ(s.at(10, y), kWhite) << c.height << " from " << c.firstScan << " y " << y;
    }
}

TEST(Playback, PatternBlitsAndHatchedBrushes) {
    auto b = pixelPicture(64, 32).handles(3);
    b.add(EMR_CREATEBRUSHINDIRECT, u32s({1, 2 /* BS_HATCHED */, kRedRef, 4 /* HS_CROSS */}));
    b.add(EMR_SELECTOBJECT, u32s({1}));
    b.add(EMR_SETBKCOLOR, u32s({kGreenRef}));
    // A blit without a source: PATCOPY with the hatched brush, opaque background.
    Fields blit;
    blit.rect(0, 0, 0, 0).i32(0).i32(0).i32(32).i32(32).u32(PATCOPY);
    for (int i = 0; i < 15; ++i)
        blit.u32(0);
    b.add(EMR_BITBLT, blit);
    addSolidBrush(b, 2, kBlueRef);
    b.add(EMR_SELECTOBJECT, u32s({2}));
    Fields solid;
    solid.rect(0, 0, 0, 0).i32(32).i32(0).i32(32).i32(32).u32(PATCOPY);
    for (int i = 0; i < 15; ++i)
        solid.u32(0);
    b.add(EMR_BITBLT, solid);
    PlaybackSurface s(64, 32);
    s.play(b.finish());
    EXPECT_EQ(s.count(kRed), 4 * 4 * 15); // one row and one column per 8 x 8 cell
    EXPECT_EQ(s.count(kGreen), 32 * 32 - 4 * 4 * 15);
    expectRect(s.boundsOf(kBlue), RECT{32, 0, 63, 31}, "solid");
}

// Records whose rectangles map thousands of millions of pixels past the
// canvas on both sides: each covers the whole canvas, as the same rectangle
// within range would.
TEST(Playback, RectanglesMappedFarPastTheCanvasCoverIt) {
    struct Case {
        const char* what;
        std::function<void(EmfBuilder&, RECTL)> draw;
    } cases[] = {
        {"pattern blit",
         [](EmfBuilder& b, RECTL r) {
             addSolidBrush(b, 1, kRedRef);
             b.add(EMR_SELECTOBJECT, u32s({1}));
             Fields blit;
             blit.rect(0, 0, 0, 0).i32(r.left).i32(r.top).i32(r.right - r.left).i32(r.bottom - r.top);
             blit.u32(PATCOPY);
             for (int i = 0; i < 15; ++i)
                 blit.u32(0);
             b.add(EMR_BITBLT, blit);
         }},
        {"opaque text rectangle", [](EmfBuilder& b, RECTL r) { addOpaqueRect(b, r, kRedRef); }},
        {"clip rectangle",
         [](EmfBuilder& b, RECTL r) {
             b.add(EMR_INTERSECTCLIPRECT, Fields().rect(r.left, r.top, r.right, r.bottom));
             addOpaqueRect(b, RECTL{0, 0, 8, 8}, kRedRef);
         }},
    };
    for (const Case& c : cases) {
        auto b = pixelPicture(8, 8).handles(2);
        b.add(EMR_SETMAPMODE, u32s({MM_ANISOTROPIC}));
        b.add(EMR_SETWINDOWEXTEX, Fields().point(1, 1));
        b.add(EMR_SETVIEWPORTEXTEX, Fields().point(1000, 1000));
        c.draw(b, RECTL{-3000000, -3000000, 3000000, 3000000});
        PlaybackSurface s(8, 8);
        s.play(b.finish());
        EXPECT_EQ(s.count(kRed), 64) << c.what;
    }
}

TEST(Playback, AClipRegionMovedOutOfRangeDoesNotWrapBack) {
    // 2048 moves of 2^21 pixels add up to 2^32: in 32-bit arithmetic the
    // region would come back where it started.
    auto b = pixelPicture(8, 8);
    b.add(EMR_INTERSECTCLIPRECT, Fields().rect(0, 0, 8, 8));
    for (int i = 0; i < 2048; ++i)
        b.add(EMR_OFFSETCLIPRGN, Fields().point(1 << 21, 0));
    addOpaqueRect(b, RECTL{0, 0, 8, 8}, kRedRef);
    PlaybackSurface s(8, 8);
    s.play(b.finish());
    EXPECT_EQ(s.count(kRed), 0);
}

TEST(Playback, DrawsOntoBottomUpAndPalettedTargetsAlike) {
    auto b = pixelPicture(40, 40).handles(2);
    addOpaqueRect(b, RECTL{5, 5, 15, 35}, kRedRef);
    addSolidBrush(b, 1, kBlueRef);
    b.add(EMR_SELECTOBJECT, u32s({1}));
    b.add(EMR_ELLIPSE, Fields().rect(20, 5, 38, 35));
    const auto bytes = b.finish();
    for (int bpp : {32, 24, 8}) {
        gdi_test::DibInfo info = gdi_test::DibInfo::make(40, 40, bpp);
        if (bpp == 8) {
            info.colors[0] = RGBQUAD{255, 255, 255, 0};
            info.colors[1] = RGBQUAD{0, 0, 255, 0};
            info.colors[2] = RGBQUAD{255, 0, 0, 0};
            info.colors[3] = RGBQUAD{0, 0, 0, 0};
        }
        gdi_test::Dib dib = gdi_test::makeDib(info);
        {
            gdi_test::MemoryDc dc(dib.handle);
            RECT all{0, 0, 40, 40};
            FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
            HENHMETAFILE emf = SetEnhMetaFileBits(UINT(bytes.size()), bytes.data());
            RECT rect{0, 0, 39, 39};
            EXPECT_TRUE(PlayEnhMetaFile(dc, emf, &rect));
            EXPECT_EQ(GetPixel(dc, 10, 20), RGB(255, 0, 0)) << bpp;
            EXPECT_EQ(GetPixel(dc, 10, 36), RGB(255, 255, 255)) << bpp;
            EXPECT_EQ(GetPixel(dc, 29, 20), RGB(0, 0, 255)) << bpp;
            EXPECT_EQ(GetPixel(dc, 20, 6), RGB(255, 255, 255)) << bpp;
            DeleteEnhMetaFile(emf);
        }
        DeleteObject(dib.handle);
    }
}

} // namespace

namespace {

// Records that lie about their contents are skipped one by one; the picture
// around them still plays.
TEST(Playback, MalformedRecordsAreSkippedAndPlaybackGoesOn) {
    auto b = pixelPicture(64, 64).handles(4);
    b.add(EMR_SAVEDC);
    b.add(EMR_POLYGON16, u32s({0, 0, 0, 0, 1000}).i16(1).i16(1).i16(5).i16(5)); // more points than it holds
    b.add(EMR_POLYPOLYGON16, u32s({0, 0, 0, 0, 2, 3, 9, 9}));                   // counts past the points
    b.add(EMR_POLYLINE, u32s({0, 0, 0, 0, 0x20000000}));
    b.add(EMR_SELECTOBJECT, u32s({0xFFFFFF}));
    b.add(EMR_DELETEOBJECT, u32s({0x7FFFFFFF}));
    b.add(EMR_CREATEPEN, u32s({0xFFFF, 0, 5, 0, 0}));
    b.add(EMR_EXTCREATEPEN, u32s({2, 0, 0, 0, 0, 7 /* user style */, 1, 0, 0, 0, 0xFFFFFFFF}));
    addText(b, POINTL{0, 0}, u"x");
    b.add(EMR_EXTTEXTOUTW, u32s({0, 0, 0, 0, 1, 0, 0, 0, 0, 0x40000000, 76, 0, 0, 0, 0, 0, 0}));
    b.add(EMR_SMALLTEXTOUT, u32s({0, 0, 0xFFFFFFF0, 0x100, 1, 0, 0}));
    // Bitmaps: a header larger than its place, offsets outside, a lying size.
    b.add(EMR_STRETCHDIBITS, u32s({0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 80, 40, 120, 16, 0, SRCCOPY, 9, 9}));
    b.add(EMR_STRETCHDIBITS,
          u32s({0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0xFFFFFF00, 40, 0xFFFFFFF0, 16, 0, SRCCOPY, 9, 9}));
    Fields rle;
    rle.rect(0, 0, 0, 0).i32(0).i32(0).i32(0).i32(0).i32(1).i32(1);
    rle.u32(80).u32(40).u32(120).u32(4).u32(0).u32(SRCCOPY).i32(10).i32(10);
    rle.u32(40).i32(60000).i32(60000).u16(1).u16(8).u32(BI_RLE8).u32(4).i32(0).i32(0).u32(0).u32(0);
    rle.u32(0x00010000);
    b.add(EMR_STRETCHDIBITS, rle);
    b.add(EMR_EXTSELECTCLIPRGN, u32s({0x7FFFFFF0, 5, 32, 1, 0xFFFFFF, 0}));
    b.add(EMR_GRADIENTFILL, u32s({0, 0, 0, 0, 0x10000000, 1, 2}));
    b.add(EMR_GRADIENTFILL, u32s({0, 0, 0, 0, 1, 1, 2, 0, 0, 0, 0, 0, 0, 5, 6}));
    b.add(EMR_FILLRGN, u32s({0, 0, 0, 0, 32, 0x80000004, 32, 1, 0x10000000, 0}));
    b.add(EMR_RESTOREDC, u32s({0}));
    b.add(EMR_RESTOREDC, u32s({5}));
    b.add(EMR_RESTOREDC, u32s({std::uint32_t(-100)}));
    // Absurd mapping: zero and huge extents, a transform of infinities.
    b.add(EMR_SETMAPMODE, u32s({MM_ANISOTROPIC}));
    b.add(EMR_SETWINDOWEXTEX, Fields().point(0, 0));
    b.add(EMR_SETVIEWPORTEXTEX, Fields().point(0x7FFFFFFF, -0x7FFFFFFF));
    b.add(EMR_SETWORLDTRANSFORM, Fields().f32(INFINITY).f32(NAN).f32(1e30f).f32(-1e30f).f32(0).f32(0));
    b.add(EMR_ELLIPSE, Fields().rect(-0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF));
    b.add(EMR_ARC, Fields().rect(-5, -5, 0x7FFFFFFF, 9).point(0, 0).point(0, 0));
    b.add(EMR_RESTOREDC, u32s({std::uint32_t(-1)}));
    for (int i = 0; i < 5000; ++i)
        b.add(EMR_SAVEDC);
    b.add(EMR_RESTOREDC, u32s({1}));
    addOpaqueRect(b, RECTL{8, 8, 16, 16}, kRedRef);
    PlaybackSurface s(64, 64);
    s.play(b.finish());
    expectRect(s.boundsOf(kRed), RECT{8, 8, 15, 15}, "after the bad records");
    EXPECT_EQ(s.count(kRed), 64);
}

} // namespace
