// Converted Windows metafiles played into a surface: the picture's window
// fills the rectangle it is drawn into, and what it does not paint stays.
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/metafile.h"
#include "picture/canvas.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/streams.h"
#include "tests/formats/metafile_test_support.h"
#include "tests/test_surface.h"

using namespace metafile_test;
using wmf_test::Params;
using wmf_test::WmfBuilder;

namespace {

constexpr std::uint32_t kGrey = 0x00808080; // BGRX as stored, 0x00RRGGBB read back

// A grey surface to draw metafiles on.
class Surface : public TestSurface {
  public:
    Surface(int width, int height) : TestSurface(width, height, kGrey) {}
    void Draw(TMetafile& m, const TRect& r) { StretchDraw(r, m); }
};

TEST(MetafileDraw, WindowFillsTheRectangleWithBothEdgesIncluded) {
    TMetafile m;
    LoadBytes(m, RedRectangle().Placeable(0, 0, 100, 50, 96));
    Surface s(800, 500);
    s.Draw(m, Rect(0, 0, 781, 456));
    EXPECT_EQ(s.At(0, 0), 0xFF0000u);
    EXPECT_EQ(s.At(390, 228), 0xFF0000u);
    // The window's far corner lands on the rectangle's last pixel.
    EXPECT_EQ(s.At(780, 455), 0xFF0000u);
}

TEST(MetafileDraw, ShapesLandWhereTheirWindowPutsThem) {
    // A window running upwards: y 100 is the top. A blue square in the
    // lower-left quarter, a green one in the upper-right, nothing elsewhere.
    WmfBuilder b;
    b.Window(0, 100, 100, -100)
        .Pen(5, 0, 0)
        .Select(0)
        .Brush(0, 0xFF0000)
        .Select(1)
        .Rectangle(0, 0, 51, 51)
        .Brush(0, 0x00FF00)
        .Select(2)
        .Rectangle(50, 100, 101, 49);
    TMetafile m;
    LoadBytes(m, b.Placeable(0, 0, 100, 100, 96));
    Surface s(200, 200);
    s.Draw(m, Rect(0, 0, 200, 200));
    EXPECT_EQ(s.At(20, 180), 0x0000FFu); // lower left: blue
    EXPECT_EQ(s.At(180, 20), 0x00FF00u); // upper right: green
    EXPECT_EQ(s.At(20, 20), kGrey);
    EXPECT_EQ(s.At(180, 180), kGrey);
}

TEST(MetafileDraw, RecordsWithoutAWindowMapThroughThePlaceableBox) {
    // The drawing stops short of the box's far corner; the box, not the
    // drawing's edges, is what fills the rectangle.
    WmfBuilder b;
    b.Brush(0, 0x0000FF).Select(0).Pen(5, 0, 0).Select(1).Rectangle(0, 0, 51, 51);
    struct Case {
        int left, top, right, bottom;
        int redX, redY, greyX, greyY;
    } cases[] = {
        {0, 0, 100, 100, 90, 90, 120, 120},   // the top-left quarter
        {-100, 0, 100, 100, 140, 90, 60, 90}, // the box starts left of the drawing
        {0, 0, 200, 100, 40, 90, 60, 90},     // a wider box: a narrower square
    };
    for (const Case& c : cases) {
        TMetafile m;
        LoadBytes(m, b.Placeable(c.left, c.top, c.right, c.bottom, 96));
        Surface s(200, 200);
        s.Draw(m, Rect(0, 0, 200, 200));
        EXPECT_EQ(s.At(c.redX, c.redY), 0xFF0000u) << c.left << "," << c.right;
        EXPECT_EQ(s.At(c.greyX, c.greyY), kGrey) << c.left << "," << c.right;
    }
}

TEST(MetafileDraw, StretchedDibKeepsItsRowsTheRightWayUp) {
    // Top row red, bottom row blue, stretched over the whole picture.
    const auto dib = WmfBuilder::Dib24(2, 2, {0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF});
    TMetafile m;
    LoadBytes(
        m, WmfBuilder().Window(0, 0, 40, 40).StretchDib(0, 0, 40, 40, dib, 2, 2).Placeable(0, 0, 40, 40, 96));
    Surface s(80, 80);
    s.Draw(m, Rect(0, 0, 80, 80));
    EXPECT_EQ(s.At(40, 10), 0xFF0000u);
    EXPECT_EQ(s.At(40, 70), 0x0000FFu);
}

TEST(MetafileDraw, SampleDrawingsLoadAndPaint) {
    const std::filesystem::path dir = PELORIM_METAFILE_FIXTURES;
    struct Case {
        const char* file;
        int mmWidth, mmHeight;
        int x, y;             // a pixel of a 400 x 300 drawing
        std::uint32_t colour; // expected there
    } cases[] = {
        {"chart.wmf", 15240, 10160, 1, 1, 0xFFFFFF},     // the white background
        {"clipart.wmf", 10160, 7620, 20, 280, 0x3C963C}, // a hill at the bottom left
    };
    for (const Case& c : cases) {
        TMetafile m;
        TFileStream file((dir / c.file).string(), fmOpenRead);
        m.LoadFromStream(file);
        EXPECT_EQ(m.MMWidth(), c.mmWidth) << c.file;
        EXPECT_EQ(m.MMHeight(), c.mmHeight) << c.file;
        Surface s(400, 300);
        s.Draw(m, Rect(0, 0, 400, 300));
        EXPECT_EQ(s.At(c.x, c.y), c.colour) << c.file;
    }
}

} // namespace

namespace {

// Every input the fuzzer ever tripped on: it may be refused, but loading,
// measuring, drawing and writing it must all come back.
TEST(MetafileDraw, FuzzFindingsFailOrDrawCleanly) {
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(PELORIM_METAFILE_FIXTURES)) {
        if (entry.path().filename().string().rfind("fuzz_", 0) != 0)
            continue;
        ++seen;
        TMetafile m;
        try {
            TFileStream file(entry.path().string(), fmOpenRead);
            m.LoadFromStream(file);
        } catch (const Exception&) {
            continue;
        }
        m.Width();
        m.Height();
        // The fuzz targets' rectangles, mirrored one included: a finding may
        // depend on the scale and direction.
        Surface s(48, 32);
        for (const TRect& r :
             {Rect(0, 0, 40, 30), Rect(0, 0, 48, 32), Rect(0, 0, 20, 12), Rect(40, -3, 2, 30)})
            s.Draw(m, r);
        TMemoryStream out;
        try {
            m.SaveToStream(out);
        } catch (const Exception&) {
        }
    }
    EXPECT_GT(seen, 0);
}

} // namespace
