// Regions as bands of spans, the way the 16-bit region object keeps them:
// made from any rectangles, the parts of a box they leave out, and the
// object written and read back.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/gdi/metafiles/wmf_region.h"

using namespace pelorim::gdi;

namespace {

constexpr int kGrid = 24;

bool Holds(const RECT& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

bool AnyHolds(const std::vector<RECT>& rects, int x, int y) {
    for (const RECT& r : rects)
        if (Holds(r, x, y))
            return true;
    return false;
}

std::string Describe(const std::vector<RECT>& rects) {
    std::string text;
    for (const RECT& r : rects)
        text += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
                "," + std::to_string(r.bottom) + ") ";
    return text;
}

// Bands from the top, none overlapping or empty; spans from the left, none
// touching; touching bands never with the same spans, which would be one.
void ExpectWellFormed(const std::vector<RegionBand>& bands, const std::string& what) {
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const RegionBand& band = bands[i];
        EXPECT_LT(band.top, band.bottom) << what;
        ASSERT_FALSE(band.spans.empty()) << what;
        for (std::size_t k = 0; k < band.spans.size(); ++k) {
            EXPECT_LT(band.spans[k].left, band.spans[k].right) << what;
            if (k > 0) {
                EXPECT_LT(band.spans[k - 1].right, band.spans[k].left) << what;
            }
        }
        if (i > 0) {
            EXPECT_LE(bands[i - 1].bottom, band.top) << what;
            if (bands[i - 1].bottom == band.top) {
                EXPECT_FALSE(bands[i - 1].spans == band.spans) << what << ": touching bands not joined";
            }
        }
    }
}

// Rectangles of every kind on a small grid: empty and turned ones among
// them, and some that repeat, touch or sit on another's edge.
std::vector<RECT> RandomRects(std::mt19937& random) {
    std::uniform_int_distribution<int> coordinate(0, kGrid), count(0, 7);
    std::vector<RECT> rects;
    for (int n = count(random); n > 0; --n) {
        RECT r{coordinate(random), coordinate(random), coordinate(random), coordinate(random)};
        if (random() % 4 != 0) { // mostly the right way round
            if (r.left > r.right)
                std::swap(r.left, r.right);
            if (r.top > r.bottom)
                std::swap(r.top, r.bottom);
        }
        rects.push_back(r);
        if (random() % 5 == 0)
            rects.push_back(rects[random() % rects.size()]);
        if (random() % 5 == 0) { // just below the last one, the same width
            const RECT last = rects.back();
            rects.push_back({last.left, last.bottom, last.right, last.bottom + 3});
        }
    }
    return rects;
}

} // namespace

// Whatever the rectangles, the bands cover exactly the points they cover,
// and the rectangles of the bands again give the same bands.
TEST(WmfRegion, BandsCoverWhatTheRectanglesCover) {
    std::mt19937 random(31);
    for (int trial = 0; trial < 400; ++trial) {
        const std::vector<RECT> rects = RandomRects(random);
        const std::string what = Describe(rects);
        const auto bands = RegionBands(rects);
        ASSERT_TRUE(bands) << what;
        ExpectWellFormed(*bands, what);
        const std::vector<RECT> parts = RegionRects(*bands);
        for (int y = -1; y <= kGrid + 3; ++y)
            for (int x = -1; x <= kGrid; ++x)
                ASSERT_EQ(AnyHolds(parts, x, y), AnyHolds(rects, x, y)) << what << "at " << x << "," << y;
        const auto again = RegionBands(parts);
        ASSERT_TRUE(again);
        ASSERT_EQ(again->size(), bands->size()) << what;
        for (std::size_t i = 0; i < bands->size(); ++i) {
            EXPECT_EQ((*again)[i].top, (*bands)[i].top) << what;
            EXPECT_EQ((*again)[i].spans, (*bands)[i].spans) << what;
        }
    }
}

// Bands that touch are one band when their spans are the same, two when
// they differ; a gap of rows keeps the same spans apart.
TEST(WmfRegion, TouchingBandsWithTheSameSpansAreJoined) {
    const struct {
        const char* what;
        std::vector<RECT> rects;
        std::vector<std::pair<LONG, LONG>> bands; // top, bottom
    } cases[] = {
        {"touching, the same spans", {{0, 0, 10, 5}, {0, 5, 10, 9}}, {{0, 9}}},
        {"touching, listed upside down", {{0, 5, 10, 9}, {0, 0, 10, 5}}, {{0, 9}}},
        {"touching, other spans", {{0, 0, 10, 5}, {0, 5, 11, 9}}, {{0, 5}, {5, 9}}},
        {"a gap of a row", {{0, 0, 10, 5}, {0, 6, 10, 9}}, {{0, 5}, {6, 9}}},
        {"overlapping, the same spans", {{2, 0, 8, 6}, {2, 3, 8, 9}}, {{0, 9}}},
        // The middle rows hold both rectangles, which touch: one span there too.
        {"side by side, offset", {{0, 0, 4, 6}, {4, 3, 8, 9}}, {{0, 3}, {3, 6}, {6, 9}}},
        {"empty ones add nothing", {{5, 5, 5, 9}, {0, 0, 3, 0}, {4, 4, 2, 8}}, {}},
    };
    for (const auto& c : cases) {
        const auto bands = RegionBands(c.rects);
        ASSERT_TRUE(bands) << c.what;
        std::vector<std::pair<LONG, LONG>> got;
        for (const RegionBand& band : *bands)
            got.emplace_back(band.top, band.bottom);
        EXPECT_EQ(got, c.bands) << c.what;
    }
}

// The parts of a box the bands leave out cover, with the bands' own parts
// inside the box, the whole box once: for the bands' own bounds, a box past
// them, one cutting through them and one wholly outside them.
TEST(WmfRegion, ThePartsOutsideFillTheBoxAroundTheBands) {
    std::mt19937 random(37);
    for (int trial = 0; trial < 300; ++trial) {
        const std::vector<RECT> rects = RandomRects(random);
        const auto bands = RegionBands(rects);
        ASSERT_TRUE(bands);
        const RECT bounds = RegionBounds(*bands);
        const std::string what = Describe(rects);
        if (bands->empty()) {
            EXPECT_EQ(Describe({bounds}), Describe({{0, 0, 0, 0}})) << what;
        } else {
            // The smallest rectangle that holds them.
            const std::vector<RECT> parts = RegionRects(*bands);
            for (int y = -1; y <= kGrid + 3; ++y)
                for (int x = -1; x <= kGrid; ++x)
                    if (AnyHolds(parts, x, y)) {
                        ASSERT_TRUE(Holds(bounds, x, y)) << what;
                    }
            for (LONG x : {bounds.left, bounds.right - 1}) {
                bool edgeHeld = false;
                for (int y = bounds.top; y < bounds.bottom; ++y)
                    edgeHeld = edgeHeld || AnyHolds(parts, int(x), y);
                EXPECT_TRUE(edgeHeld) << what;
            }
        }
        for (const RECT& box : {bounds, RECT{-3, -2, kGrid + 5, kGrid + 6}, RECT{5, 4, 15, 13},
                                RECT{kGrid + 8, 0, kGrid + 12, 4}, RECT{9, 9, 9, 12}}) {
            const std::vector<RECT> outside = RectsOutside(*bands, box);
            for (const RECT& r : outside)
                ASSERT_TRUE(r.left < r.right && r.top < r.bottom)
                    << what << "an empty part " << Describe({r});
            const std::vector<RECT> inside = RegionRects(*bands);
            for (int y = box.top - 1; y <= box.bottom; ++y)
                for (int x = box.left - 1; x <= box.right; ++x) {
                    int holders = 0;
                    for (const RECT& r : outside)
                        holders += Holds(r, x, y) ? 1 : 0;
                    const bool inBox = Holds(box, x, y);
                    const int expected = inBox && !AnyHolds(inside, x, y) ? 1 : 0;
                    ASSERT_EQ(holders, expected)
                        << what << "box " << Describe({box}) << "at " << x << "," << y;
                }
        }
    }
}

// The object holds its header (its size, scan count, widest scan and
// bounds) and every band, and reading it gives the bands back.
TEST(WmfRegion, TheRegionObjectIsReadBackAsWritten) {
    std::mt19937 random(41);
    for (int trial = 0; trial < 200; ++trial) {
        const std::vector<RECT> rects = RandomRects(random);
        const auto bands = RegionBands(rects);
        ASSERT_TRUE(bands);
        const auto object = WriteWmfRegion(*bands);
        ASSERT_TRUE(object);
        const WmfParams params(*object);
        std::size_t spans = 0, widest = 0;
        for (const RegionBand& band : *bands) {
            spans += band.spans.size();
            widest = std::max(widest, 2 * band.spans.size());
        }
        const std::string what = Describe(rects);
        ASSERT_EQ(params.Bytes(), 22 + 8 * bands->size() + 4 * spans) << what;
        EXPECT_EQ(params.U16(1), 6) << what; // the region object's type
        EXPECT_EQ(params.U16(4), params.Bytes()) << what;
        EXPECT_EQ(params.U16(5), bands->size()) << what;
        EXPECT_EQ(params.U16(6), widest) << what;
        const RECT bounds = RegionBounds(*bands);
        EXPECT_EQ(Describe({{params.S16(7), params.S16(8), params.S16(9), params.S16(10)}}),
                  Describe({bounds}))
            << what;
        const auto read = ReadWmfRegion(params);
        ASSERT_TRUE(read) << what;
        EXPECT_EQ(Describe(*read), Describe(RegionRects(*bands))) << what;
    }
}

// More than the object can say is refused, not cut short: rectangles or
// spans past the few thousand it holds, bytes past its 16-bit size.
TEST(WmfRegion, RegionsTooLargeForTheObjectAreRefused) {
    std::vector<RECT> columns, many;
    for (LONG i = 0; i < 4096; ++i)
        columns.push_back({2 * i, 0, 2 * i + 1, 1}); // 4096 spans in one band
    EXPECT_TRUE(RegionBands(columns));
    // 2048 columns two rows high, cut in two bands by a rectangle beside them
    // in the lower row: 4097 spans from 2049 rectangles.
    columns.resize(2048);
    for (RECT& column : columns)
        column.bottom = 2;
    columns.push_back({-3, 1, -2, 2});
    EXPECT_FALSE(RegionBands(columns)) << "4097 spans";
    for (LONG i = 0; i < 4097; ++i)
        many.push_back({0, 0, 1, 1});
    EXPECT_FALSE(RegionBands(many)) << "4097 rectangles";
    many.pop_back();
    EXPECT_TRUE(RegionBands(many)) << "4096 rectangles";

    // 11 header words, then 4 words a band and 2 a span: 8184 spans in one
    // band take 32766 bytes.
    std::vector<RegionBand> bands{{0, 1, {}}};
    for (LONG i = 0; i < 8184; ++i)
        bands.front().spans.push_back({2 * i, 2 * i + 1});
    const auto largest = WriteWmfRegion(bands);
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->size(), 32766u);
    bands.front().spans.push_back({20000, 20001});
    EXPECT_FALSE(WriteWmfRegion(bands));
}

// A scan whose count of x values is odd, or that runs past the data, makes
// the object unreadable; the scan count says how many are read.
TEST(WmfRegion, ABrokenRegionObjectIsNotRead) {
    const auto object = [](int scans, std::vector<int> words) {
        std::vector<std::uint8_t> bytes;
        for (int w : std::vector<int>{0, 6, 0, 0, 0, scans, 0, 0, 0, 0, 0})
            bytes.insert(bytes.end(), {std::uint8_t(w), std::uint8_t(w >> 8)});
        for (int w : words)
            bytes.insert(bytes.end(), {std::uint8_t(w), std::uint8_t(w >> 8)});
        return bytes;
    };
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::optional<std::vector<RECT>> rects;
    } cases[] = {
        {"two scans", object(2, {2, 0, 4, 1, 3, 2, 2, 4, 6, 0, 5, 2}), {{{1, 0, 3, 4}, {0, 4, 5, 6}}}},
        {"the first of two scans read", object(1, {2, 0, 4, 1, 3, 2, 2, 4, 6, 0, 5, 2}), {{{1, 0, 3, 4}}}},
        {"no scan", object(0, {}), {std::vector<RECT>{}}},
        {"an odd count", object(1, {3, 0, 4, 1, 3, 5, 3}), std::nullopt},
        {"a scan past the end", object(2, {2, 0, 4, 1, 3, 2, 2, 4, 6, 0}), std::nullopt},
        {"a scan without its closing count", object(1, {2, 0, 4, 1, 3}), std::nullopt},
        {"a header cut short", std::vector<std::uint8_t>(20, 0), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto rects = ReadWmfRegion(WmfParams(c.bytes));
        ASSERT_EQ(rects.has_value(), c.rects.has_value()) << c.what;
        if (rects) {
            EXPECT_EQ(Describe(*rects), Describe(*c.rects)) << c.what;
        }
    }
}
