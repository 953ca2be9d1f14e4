// State one record leaves for the next: saved levels, meta regions, the path
// between its records, and the current position lines and text move on.
// Each case is a sequence of records; single records are tested beside
// their fields.
#include "playback_test_support.h"

#include <functional>
#include <string>
#include <vector>

using namespace emf_test;

namespace {

constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
constexpr COLORREF kBlueRef = RGB(0, 0, 255);
constexpr std::uint32_t kNullPen = 0x80000008;
constexpr std::uint32_t kBack1 = 0xFFFFFFFF, kBack2 = 0xFFFFFFFE, kBack3 = 0xFFFFFFFD; // relative levels

Fields polygon(std::initializer_list<POINTL> corners) {
    Fields f;
    f.rect(0, 0, 0, 0).u32(std::uint32_t(corners.size()));
    for (POINTL p : corners)
        f.point(p.x, p.y);
    return f;
}

void clipTo(EmfBuilder& b, RECTL r) {
    b.add(EMR_INTERSECTCLIPRECT, Fields().rect(r.left, r.top, r.right, r.bottom));
}

// A 40 x 20 picture with brushes 1, 2 and 3 red, green and blue, brush 1
// selected, and a one-pixel blue pen as slot 4, not selected.
EmfBuilder picture() {
    auto b = pixelPicture(40, 20).handles(5);
    addSolidBrush(b, 1, RGB(255, 0, 0));
    addSolidBrush(b, 2, RGB(0, 255, 0));
    addSolidBrush(b, 3, RGB(0, 0, 255));
    b.add(EMR_CREATEPEN, u32s({4, 0 /* PS_SOLID */, 0, 0, kBlueRef}));
    b.add(EMR_SELECTOBJECT, u32s({1}));
    b.add(EMR_SELECTOBJECT, u32s({kNullPen}));
    return b;
}

void fillAll(EmfBuilder& b) {
    b.add(EMR_POLYGON, polygon({{0, 0}, {41, 0}, {41, 21}, {0, 21}}));
}

struct Pixel {
    int x, y;
    std::uint32_t rgb;
};

struct Sequence {
    const char* what;
    std::function<void(EmfBuilder&)> records;
    std::vector<Pixel> pixels;
};

void playAndCheck(const std::vector<Sequence>& sequences) {
    for (const Sequence& sequence : sequences) {
        auto b = picture();
        sequence.records(b);
        PlaybackSurface s(40, 20);
        s.play(b.finish());
        for (const Pixel& p : sequence.pixels)
            EXPECT_EQ(s.at(p.x, p.y), p.rgb) << sequence.what << " at " << p.x << "," << p.y;
    }
}

// The left and right halves in one colour each.
std::vector<Pixel> halves(std::uint32_t left, std::uint32_t right) {
    return {{10, 10, left}, {30, 10, right}};
}

// Saves with red, then green selected; blue selected last; the restores
// run, with `selectBetween` selected between each two, then the whole
// picture is filled.
std::function<void(EmfBuilder&)> twoLevels(std::initializer_list<std::uint32_t> restores,
                                           std::uint32_t selectBetween = 0) {
    const std::vector<std::uint32_t> levels(restores);
    return [levels, selectBetween](EmfBuilder& b) {
        b.add(EMR_SAVEDC);
        b.add(EMR_SELECTOBJECT, u32s({2}));
        b.add(EMR_SAVEDC);
        b.add(EMR_SELECTOBJECT, u32s({3}));
        for (std::size_t i = 0; i < levels.size(); ++i) {
            if (i > 0 && selectBetween)
                b.add(EMR_SELECTOBJECT, u32s({selectBetween}));
            b.add(EMR_RESTOREDC, u32s({levels[i]}));
        }
        fillAll(b);
    };
}

TEST(RecordSequences, SavedStatesComeBackByAbsoluteAndRelativeLevels) {
    playAndCheck({
        {"one back", twoLevels({kBack1}), halves(kGreen, kGreen)},
        {"two back", twoLevels({kBack2}), halves(kRed, kRed)},
        {"to level 1", twoLevels({1}), halves(kRed, kRed)},
        {"to level 2", twoLevels({2}), halves(kGreen, kGreen)},
        {"above the top level", twoLevels({3}), halves(kBlue, kBlue)},
        {"below the bottom", twoLevels({kBack3}), halves(kBlue, kBlue)},
        {"level 0", twoLevels({0}), halves(kBlue, kBlue)},
        {"one back twice", twoLevels({kBack1, kBack1}), halves(kRed, kRed)},
        // A level restored is gone, and so are those above it.
        {"to level 2, then one back", twoLevels({2, kBack1}, 3), halves(kRed, kRed)},
        {"to level 2 twice", twoLevels({2, 2}, 3), halves(kBlue, kBlue)},
        {"to level 1, then one back", twoLevels({1, kBack1}, 3), halves(kBlue, kBlue)},
        {"two back, then to level 1", twoLevels({kBack2, 1}, 3), halves(kBlue, kBlue)},
        // The clip is saved state: a restore lifts one that has already cut a
        // drawing, and brings back one lifted after the save.
        {"a clip lifted by a restore",
         [](EmfBuilder& b) {
             b.add(EMR_SAVEDC);
             clipTo(b, {0, 0, 20, 20});
             b.add(EMR_SELECTOBJECT, u32s({3}));
             fillAll(b);
             b.add(EMR_RESTOREDC, u32s({kBack1}));
             fillAll(b);
         },
         halves(kRed, kRed)},
        {"a clip brought back by a restore",
         [](EmfBuilder& b) {
             clipTo(b, {0, 0, 20, 20});
             b.add(EMR_SAVEDC);
             b.add(EMR_EXTSELECTCLIPRGN, u32s({0, 5 /* RGN_COPY */}));
             fillAll(b);
             b.add(EMR_RESTOREDC, u32s({kBack1}));
             b.add(EMR_SELECTOBJECT, u32s({3}));
             fillAll(b);
         },
         halves(kBlue, kRed)},
        // Lifted without a restore, after it has cut a fill, the clip cuts
        // nothing more, though nothing else changes before the next fill.
        {"a clip lifted by a copied empty region",
         [](EmfBuilder& b) {
             clipTo(b, {0, 0, 20, 20});
             fillAll(b);
             b.add(EMR_EXTSELECTCLIPRGN, u32s({0, 5 /* RGN_COPY */}));
             fillAll(b);
         },
         halves(kRed, kRed)},
    });
}

TEST(RecordSequences, MetaRegionsNarrowEachOtherAndTheClipsWithinThem) {
    const auto columns = [](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        return std::vector<Pixel>{{5, 10, a}, {15, 10, b}, {25, 10, c}, {35, 10, d}};
    };
    playAndCheck({
        {"a clip inside the meta region",
         [](EmfBuilder& b) {
             clipTo(b, {0, 0, 30, 20});
             b.add(EMR_SETMETARGN);
             clipTo(b, {10, 0, 40, 20});
             fillAll(b);
         },
         columns(kWhite, kRed, kRed, kWhite)},
        {"a second meta region inside the first, the clip lifted",
         [](EmfBuilder& b) {
             clipTo(b, {0, 0, 30, 20});
             b.add(EMR_SETMETARGN);
             clipTo(b, {10, 0, 40, 20});
             b.add(EMR_SETMETARGN);
             b.add(EMR_EXTSELECTCLIPRGN, u32s({0, 5 /* RGN_COPY */}));
             fillAll(b);
         },
         columns(kWhite, kRed, kRed, kWhite)},
        {"a second meta region with no clip between",
         [](EmfBuilder& b) {
             clipTo(b, {0, 0, 30, 20});
             b.add(EMR_SETMETARGN);
             b.add(EMR_SETMETARGN);
             fillAll(b);
         },
         columns(kRed, kRed, kRed, kWhite)},
        // SETMETARGN leaves no clip of its own behind to be moved.
        {"a clip offset after the meta region",
         [](EmfBuilder& b) {
             clipTo(b, {0, 0, 20, 20});
             b.add(EMR_SETMETARGN);
             b.add(EMR_OFFSETCLIPRGN, Fields().point(10, 0));
             fillAll(b);
         },
         columns(kRed, kRed, kWhite, kWhite)},
        {"a meta region set after a save, restored",
         [](EmfBuilder& b) {
             b.add(EMR_SAVEDC);
             clipTo(b, {0, 0, 20, 20});
             b.add(EMR_SETMETARGN);
             b.add(EMR_RESTOREDC, u32s({kBack1}));
             fillAll(b);
         },
         columns(kRed, kRed, kRed, kRed)},
        {"a clip offset down and right",
         [](EmfBuilder& b) {
             clipTo(b, {0, 0, 20, 10});
             b.add(EMR_OFFSETCLIPRGN, Fields().point(20, 10));
             fillAll(b);
         },
         {{10, 5, kWhite}, {30, 5, kWhite}, {10, 15, kWhite}, {30, 15, kRed}}},
    });
}

TEST(RecordSequences, PathsCarryTheirFiguresFromRecordToRecord) {
    const auto strokeWithPen = [](EmfBuilder& b) { b.add(EMR_SELECTOBJECT, u32s({4})); };
    playAndCheck({
        // Drawing on after CLOSEFIGURE starts a figure of its own at the
        // current position: joined to the closed one, its fill would take
        // the lower-left triangle too.
        {"a figure closed, then drawn on",
         [](EmfBuilder& b) {
             b.add(EMR_BEGINPATH);
             b.add(EMR_MOVETOEX, Fields().point(5, 2));
             b.add(EMR_LINETO, Fields().point(35, 2));
             b.add(EMR_LINETO, Fields().point(35, 18));
             b.add(EMR_CLOSEFIGURE);
             b.add(EMR_LINETO, Fields().point(5, 18));
             b.add(EMR_ENDPATH);
             b.add(EMR_FILLPATH, Fields().rect(0, 0, 0, 0));
         },
         {{30, 5, kRed}, {8, 15, kWhite}}},
        {"a move between lines",
         [&](EmfBuilder& b) {
             strokeWithPen(b);
             b.add(EMR_BEGINPATH);
             b.add(EMR_MOVETOEX, Fields().point(5, 5));
             b.add(EMR_LINETO, Fields().point(15, 5));
             b.add(EMR_MOVETOEX, Fields().point(25, 15));
             b.add(EMR_LINETO, Fields().point(35, 15));
             b.add(EMR_ENDPATH);
             b.add(EMR_STROKEPATH, Fields().rect(0, 0, 0, 0));
         },
         {{10, 5, kBlue}, {30, 15, kBlue}, {20, 10, kWhite}}},
        {"a path abandoned, then filled",
         [](EmfBuilder& b) {
             b.add(EMR_BEGINPATH);
             b.add(EMR_POLYGON, polygon({{0, 0}, {40, 0}, {40, 20}, {0, 20}}));
             b.add(EMR_ABORTPATH);
             b.add(EMR_FILLPATH, Fields().rect(0, 0, 0, 0));
         },
         halves(kWhite, kWhite)},
        {"a path begun again",
         [](EmfBuilder& b) {
             b.add(EMR_BEGINPATH);
             b.add(EMR_POLYGON, polygon({{0, 0}, {20, 0}, {20, 20}, {0, 20}}));
             b.add(EMR_BEGINPATH);
             b.add(EMR_POLYGON, polygon({{20, 0}, {40, 0}, {40, 20}, {20, 20}}));
             b.add(EMR_ENDPATH);
             b.add(EMR_FILLPATH, Fields().rect(0, 0, 0, 0));
         },
         halves(kWhite, kRed)},
        {"a path filled before it is ended, then after",
         [](EmfBuilder& b) {
             b.add(EMR_BEGINPATH);
             b.add(EMR_POLYGON, polygon({{0, 0}, {20, 0}, {20, 20}, {0, 20}}));
             b.add(EMR_FILLPATH, Fields().rect(0, 0, 0, 0));
             b.add(EMR_SELECTOBJECT, u32s({2}));
             b.add(EMR_ENDPATH);
             b.add(EMR_FILLPATH, Fields().rect(0, 0, 0, 0));
         },
         halves(kGreen, kWhite)},
        // A clip path uses the path up: a fill after it has nothing to fill,
        // while a drawing after it is cut to the path's shape.
        {"a path made the clip, then filled",
         [](EmfBuilder& b) {
             b.add(EMR_BEGINPATH);
             b.add(EMR_POLYGON, polygon({{0, 0}, {20, 0}, {20, 20}, {0, 20}}));
             b.add(EMR_ENDPATH);
             b.add(EMR_SELECTCLIPPATH, u32s({5 /* RGN_COPY */}));
             b.add(EMR_FILLPATH, Fields().rect(0, 0, 0, 0));
             b.add(EMR_SELECTOBJECT, u32s({2}));
             b.add(EMR_POLYGON, polygon({{0, 0}, {41, 0}, {41, 10}, {0, 10}}));
         },
         {{10, 5, kGreen}, {10, 15, kWhite}, {30, 5, kWhite}}},
        {"a filled path is gone",
         [](EmfBuilder& b) {
             b.add(EMR_BEGINPATH);
             b.add(EMR_POLYGON, polygon({{0, 0}, {20, 0}, {20, 20}, {0, 20}}));
             b.add(EMR_ENDPATH);
             b.add(EMR_FILLPATH, Fields().rect(0, 0, 0, 0));
             b.add(EMR_SELECTOBJECT, u32s({2}));
             b.add(EMR_SELECTCLIPPATH, u32s({1 /* RGN_AND */}));
             fillAll(b);
         },
         halves(kRed, kWhite)},
    });
}

TEST(RecordSequences, LinesGoOnFromWhereTheLastEnded) {
    const auto lines = [](std::function<void(EmfBuilder&)> first) {
        return [first](EmfBuilder& b) {
            b.add(EMR_SELECTOBJECT, u32s({4}));
            b.add(EMR_MOVETOEX, Fields().point(2, 5));
            first(b);
            b.add(EMR_LINETO, Fields().point(35, 15));
        };
    };
    playAndCheck({
        {"LINETO, LINETO",
         lines([](EmfBuilder& b) {
             b.add(EMR_LINETO, Fields().point(20, 5));
             b.add(EMR_LINETO, Fields().point(20, 15));
         }),
         {{10, 5, kBlue}, {20, 10, kBlue}, {28, 15, kBlue}, {28, 11, kWhite}}},
        {"POLYLINETO16, LINETO",
         lines([](EmfBuilder& b) {
             b.add(EMR_POLYLINETO16, Fields().rect(0, 0, 0, 0).u32(2).i16(20).i16(5).i16(20).i16(15));
         }),
         {{10, 5, kBlue}, {20, 10, kBlue}, {28, 15, kBlue}, {28, 11, kWhite}}},
        {"POLYBEZIERTO16, LINETO",
         lines([](EmfBuilder& b) {
             // A straight curve: its control points on its ends.
             b.add(EMR_POLYBEZIERTO16,
                   Fields().rect(0, 0, 0, 0).u32(3).i16(2).i16(5).i16(20).i16(15).i16(20).i16(15));
         }),
         {{28, 15, kBlue}, {28, 11, kWhite}}},
    });
}

// With TA_UPDATECP each string starts where the one before left the current
// position: after a left-aligned string at its end, after a right-aligned
// one at its start, and a centred one leaves it where it was. Two strings in
// a row and a line from where they leave it must match the same drawing
// with the reference points given outright.
TEST(RecordSequences, TextMovesTheCurrentPositionInEveryAlignment) {
    constexpr UINT kUpdateCp = 1, kRight = 2, kCentre = 6, kBottom = 8, kBaseline = 24;
    const std::vector<std::int32_t> advances{15, 15}; // each string 30 units wide
    for (UINT horizontal : {0u, kCentre, kRight})
        for (UINT vertical : {0u, kBaseline, kBottom}) {
            const int step = horizontal == kRight ? -30 : horizontal == kCentre ? 0 : 30;
            const auto draw = [&](PlaybackSurface& s, bool updateCp) {
                auto b = pixelPicture(200, 60).handles(3);
                addFont(b, 1, -20, u"Arial");
                b.add(EMR_SELECTOBJECT, u32s({1}));
                b.add(EMR_CREATEPEN, u32s({2, 0, 0, 0, kBlueRef}));
                b.add(EMR_SELECTOBJECT, u32s({2}));
                b.add(EMR_SETBKMODE, u32s({1 /* TRANSPARENT */}));
                b.add(EMR_SETTEXTALIGN, u32s({horizontal | vertical | (updateCp ? kUpdateCp : 0)}));
                b.add(EMR_MOVETOEX, Fields().point(100, 30));
                // With TA_UPDATECP the records' own reference points are not used.
                addText(b, updateCp ? POINTL{7, 7} : POINTL{100, 30}, u"AB", 0, {0, 0, 0, 0}, advances);
                addText(b, updateCp ? POINTL{7, 7} : POINTL{100 + step, 30}, u"CD", 0, {0, 0, 0, 0},
                        advances);
                if (!updateCp)
                    b.add(EMR_MOVETOEX, Fields().point(100 + 2 * step, 30));
                b.add(EMR_LINETO, Fields().point(100 + 2 * step, 58));
                s.play(b.finish());
            };
            PlaybackSurface moved(200, 60), placed(200, 60);
            draw(moved, true);
            draw(placed, false);
            const std::string what = "alignment " + std::to_string(horizontal | vertical);
            int differing = 0;
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 200; ++x)
                    differing += moved.at(x, y) != placed.at(x, y);
            EXPECT_EQ(differing, 0) << what;
            EXPECT_GT(placed.count(0) + 60 * 200 - placed.count(kWhite) - placed.count(kBlue), 40)
                << what << ": no text drawn";
        }
}

} // namespace
