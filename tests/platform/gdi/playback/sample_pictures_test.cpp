// Pictures like the ones real writers make (a chart with text, a diagram
// with paths and hatched brushes, a bitmap inside), played whole. With
// PELORIM_EMF_SAMPLES set to a folder, each one is written there as .emf
// and as the .png of its playback, to look at.
#include "playback_test_support.h"

#include <QImage>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using namespace emf_test;

namespace {

constexpr std::uint32_t kNullPen = 0x80000008;

void addPen(EmfBuilder& b, std::uint32_t slot, std::uint32_t style, std::int32_t width, COLORREF colour) {
    b.add(EMR_CREATEPEN, u32s({slot, style, std::uint32_t(width), 0, colour}));
}

void addPolygon16(EmfBuilder& b, DWORD type, const std::vector<POINTS>& points) {
    Fields f;
    f.rect(0, 0, 0, 0).u32(std::uint32_t(points.size()));
    for (POINTS p : points)
        f.i16(p.x).i16(p.y);
    b.add(type, f);
}

// A bar chart in MM_ANISOTROPIC with a y axis pointing up, labels and a title.
std::vector<std::uint8_t> chartPicture() {
    EmfBuilder b(RECTL{0, 0, 16000, 12000}, SIZEL{1280, 1024}, SIZEL{320, 256},
                 std::u16string(u"Pelorim tests\0Bar chart\0\0", 25));
    b.handles(12);
    b.add(EMR_SETMAPMODE, u32s({MM_ANISOTROPIC}));
    b.add(EMR_SETWINDOWORGEX, Fields().point(0, 1000));
    b.add(EMR_SETWINDOWEXTEX, Fields().point(1000, -1000));
    b.add(EMR_SETVIEWPORTEXTEX, Fields().point(640, 480));
    addOpaqueRect(b, RECTL{0, 1000, 1000, 0}, RGB(245, 245, 235));
    addPen(b, 1, 0, 0, RGB(0, 0, 0));
    b.add(EMR_SELECTOBJECT, u32s({1}));
    b.add(EMR_MOVETOEX, Fields().point(100, 900));
    b.add(EMR_LINETO, Fields().point(100, 100));
    b.add(EMR_LINETO, Fields().point(950, 100));
    const COLORREF colours[] = {RGB(200, 40, 40), RGB(40, 120, 200), RGB(60, 170, 60), RGB(230, 160, 30)};
    const int values[] = {620, 410, 760, 300};
    addFont(b, 2, -30, u"Arial");
    b.add(EMR_SELECTOBJECT, u32s({2}));
    b.add(EMR_SETBKMODE, u32s({1}));
    b.add(EMR_SETTEXTALIGN, u32s({6 | 0})); // centre, top
    for (int i = 0; i < 4; ++i) {
        addSolidBrush(b, 3 + i, colours[i]);
        b.add(EMR_SELECTOBJECT, u32s({3 + std::uint32_t(i)}));
        const int left = 160 + i * 200;
        b.add(EMR_RECTANGLE, Fields().rect(left, 100 + values[i], left + 120, 100));
        const std::u16string label = std::u16string(u"Q") + char16_t(u'1' + i);
        addText(b, POINTL{left + 60, 90}, label);
    }
    addFont(b, 7, -44, u"Times New Roman");
    b.add(EMR_SELECTOBJECT, u32s({7}));
    b.add(EMR_SETTEXTCOLOR, u32s({RGB(20, 20, 90)}));
    b.add(EMR_SETTEXTALIGN, u32s({6 | 24})); // centre, baseline
    addText(b, POINTL{500, 950}, u"Vendas por trimestre");
    addFont(b, 8, -26, u"Courier New", 900);
    b.add(EMR_SELECTOBJECT, u32s({8}));
    b.add(EMR_SETTEXTALIGN, u32s({0}));
    addText(b, POINTL{40, 300}, u"unidades");
    return b.finish();
}

// Shapes, a Bezier path with a dashed outline, hatched fills, a pie and a
// clip region, in MM_TEXT with a world transform.
std::vector<std::uint8_t> diagramPicture() {
    EmfBuilder b(RECTL{0, 0, 6390, 4790}, SIZEL{1000, 1000}, SIZEL{100, 100});
    b.handles(12);
    b.add(EMR_CREATEBRUSHINDIRECT, u32s({1, 2, RGB(0, 90, 160), 5})); // diagonal cross
    b.add(EMR_CREATEBRUSHINDIRECT, u32s({2, 2, RGB(160, 40, 0), 0})); // horizontal
    addPen(b, 3, 1 /* dash */, 0, RGB(0, 0, 0));
    b.add(EMR_EXTCREATEPEN, u32s({4, 0, 0, 0, 0, 0x10000 | 0x2000 | 0x200, 6, 0, RGB(30, 140, 60), 0, 0}));
    addSolidBrush(b, 5, RGB(255, 230, 120));
    b.add(EMR_SELECTOBJECT, u32s({1}));
    b.add(EMR_SETBKCOLOR, u32s({RGB(230, 240, 255)}));
    b.add(EMR_ROUNDRECT, Fields().rect(20, 20, 300, 200).point(40, 40));
    b.add(EMR_SELECTOBJECT, u32s({2}));
    b.add(EMR_SETBKMODE, u32s({1}));
    b.add(EMR_ELLIPSE, Fields().rect(340, 20, 620, 200));
    b.add(EMR_SELECTOBJECT, u32s({5}));
    b.add(EMR_SELECTOBJECT, u32s({3}));
    b.add(EMR_PIE, Fields().rect(30, 230, 230, 430).point(230, 330).point(130, 230));
    b.add(EMR_SELECTOBJECT, u32s({4}));
    b.add(EMR_BEGINPATH);
    b.add(EMR_MOVETOEX, Fields().point(280, 420));
    addPolygon16(b, EMR_POLYBEZIERTO16, {{330, 220}, {480, 220}, {520, 420}});
    b.add(EMR_LINETO, Fields().point(600, 300));
    b.add(EMR_CLOSEFIGURE);
    b.add(EMR_ENDPATH);
    b.add(EMR_STROKEANDFILLPATH, Fields().rect(0, 0, 0, 0));
    // A rotated square through the world transform, clipped to a band.
    b.add(EMR_SAVEDC);
    b.add(EMR_INTERSECTCLIPRECT, Fields().rect(0, 240, 640, 300));
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    b.add(EMR_SETWORLDTRANSFORM, Fields().f32(c).f32(s).f32(-s).f32(c).f32(560).f32(200));
    b.add(EMR_SELECTOBJECT, u32s({kNullPen}));
    b.add(EMR_SELECTOBJECT, u32s({1}));
    b.add(EMR_RECTANGLE, Fields().rect(-50, -50, 50, 50));
    b.add(EMR_RESTOREDC, u32s({std::uint32_t(-1)}));
    b.add(EMR_SETROP2, u32s({7})); // XOR
    b.add(EMR_SELECTOBJECT, u32s({0x80000004}));
    b.add(EMR_RECTANGLE, Fields().rect(500, 20, 620, 120));
    return b.finish();
}

// A 16 x 16 8-bit bitmap with a colour table, stretched into a frame.
std::vector<std::uint8_t> bitmapPicture() {
    EmfBuilder b(RECTL{0, 0, 3190, 2390}, SIZEL{1000, 1000}, SIZEL{100, 100});
    addOpaqueRect(b, RECTL{0, 0, 320, 240}, RGB(40, 40, 40));
    Fields dib;
    dib.u32(40).i32(16).i32(16).u16(1).u16(8).u32(0).u32(256).i32(0).i32(0).u32(16).u32(0);
    for (int i = 0; i < 16; ++i)
        dib.u8(BYTE(i * 16)).u8(BYTE(255 - i * 16)).u8(BYTE(i % 2 ? 255 : 64)).u8(0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            dib.u8(BYTE((x / 4 + y / 4 * 4) % 16));
    Fields f;
    const std::uint32_t infoAt = 80, infoSize = 40 + 16 * 4, bitsAt = infoAt + infoSize;
    f.rect(0, 0, 0, 0).i32(20).i32(20).i32(0).i32(0).i32(16).i32(16);
    f.u32(infoAt).u32(infoSize).u32(bitsAt).u32(256).u32(DIB_RGB_COLORS).u32(SRCCOPY).i32(280).i32(200);
    f.raw(dib.bytes().data(), dib.size());
    b.add(EMR_STRETCHDIBITS, f);
    // A gradient band under it.
    Fields g;
    g.rect(0, 0, 0, 0).u32(2).u32(1).u32(0);
    g.i32(20).i32(222).u16(0xFF00).u16(0).u16(0).u16(0);
    g.i32(300).i32(236).u16(0).u16(0).u16(0xFF00).u16(0);
    g.u32(0).u32(1);
    b.add(EMR_GRADIENTFILL, g);
    return b.finish();
}

// Every pixel of the 16 x 16 block at (x, y) is one of the two colours, and both are there.
void expectTwoColourBlock(const PlaybackSurface& s, int x, int y, std::uint32_t a, std::uint32_t b,
                          const char* what) {
    int countA = 0, countB = 0;
    for (int j = y; j < y + 16; ++j)
        for (int i = x; i < x + 16; ++i) {
            countA += s.at(i, j) == a;
            countB += s.at(i, j) == b;
        }
    EXPECT_EQ(countA + countB, 256) << what;
    EXPECT_GT(countA, 0) << what;
    EXPECT_GT(countB, 0) << what;
}

void expectPixel(const PlaybackSurface& s, int x, int y, std::uint32_t rgb, const char* what) {
    EXPECT_EQ(s.at(x, y), rgb) << what << " at " << x << "," << y << std::hex << ": " << s.at(x, y);
}

// The bars in their brushes' colours, on the background; the title in its text colour.
void checkChart(const PlaybackSurface& s) {
    const POINT centres[] = {{140, 282}, {268, 333}, {396, 249}, {524, 359}};
    const std::uint32_t colours[] = {0xC82828, 0x2878C8, 0x3CAA3C, 0xE6A01E};
    for (int i = 0; i < 4; ++i)
        expectPixel(s, centres[i].x, centres[i].y, colours[i], "bar");
    expectPixel(s, 5, 5, 0xF5F5EB, "background");
    EXPECT_GT(s.count(0x14145A), 20) << "title";
}

// Hatches in their colours over the background colour or over the page,
// the pie and the path in their solid brush.
void checkDiagram(const PlaybackSurface& s) {
    expectTwoColourBlock(s, 100, 100, 0x005AA0, 0xE6F0FF, "diagonal cross over the background colour");
    expectTwoColourBlock(s, 420, 100, 0xA02800, 0xFFFFFF, "transparent horizontal hatch");
    expectPixel(s, 170, 290, 0xFFE678, "pie");
    expectPixel(s, 400, 330, 0xFFE678, "path");
}

// Each 4 x 4 block of the bitmap in its palette colour, the bitmap stretched to
// 280 x 200 logical units at (20, 20), two pixels each; the gradient from red
// to blue below it.
void checkBitmap(const PlaybackSurface& s) {
    for (int by = 0; by < 4; ++by)
        for (int bx = 0; bx < 4; ++bx) {
            const int i = bx + (3 - by) * 4; // rows are stored bottom-up
            const std::uint32_t colour = std::uint32_t(i % 2 ? 255 : 64) << 16 |
                                         std::uint32_t(255 - i * 16) << 8 | std::uint32_t(i * 16);
            expectPixel(s, 2 * (20 + 70 * bx + 35), 2 * (20 + 50 * by + 25), colour, "bitmap block");
        }
    expectPixel(s, 5, 5, 0x282828, "background");
    for (int shift : {16, 8, 0}) {
        EXPECT_NEAR(int(s.at(42, 458) >> shift & 0xFF), int(0xFF0000u >> shift & 0xFF), 8)
            << "gradient start";
        EXPECT_NEAR(int(s.at(597, 458) >> shift & 0xFF), int(0x0000FFu >> shift & 0xFF), 8) << "gradient end";
    }
}

struct Sample {
    const char* name;
    std::vector<std::uint8_t> (*build)();
    void (*check)(const PlaybackSurface&);
};

TEST(SamplePictures, PlayWholeAndPaintWhereTheyShould) {
    const char* folder = std::getenv("PELORIM_EMF_SAMPLES");
    for (const Sample& sample :
         {Sample{"chart", chartPicture, checkChart}, Sample{"diagram", diagramPicture, checkDiagram},
          Sample{"bitmap", bitmapPicture, checkBitmap}}) {
        SCOPED_TRACE(sample.name);
        const auto bytes = sample.build();
        PlaybackSurface s(640, 480);
        s.play(bytes);
        sample.check(s);
        if (folder) {
            const std::string base = std::string(folder) + "/" + sample.name;
            std::ofstream(base + ".emf", std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            QImage image(640, 480, QImage::Format_RGB32);
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x)
                    image.setPixel(x, y, 0xFF000000u | s.at(x, y));
            image.save(QString::fromStdString(base + ".png"));
        }
    }
}

// A diagram program's front view of a server: knobs and handles are
// gradient bitmaps cut by clip paths selected after much other drawing.
// Outside their shapes, inside the bitmaps' boxes, the white page or the
// dark grille beneath stays.
TEST(SamplePictures, BitmapsOfAWrittenDiagramAreCutByTheirClipPaths) {
    std::ifstream file(std::string(PELORIM_SOURCE_DIR) +
                           "/tests/fixtures/metafile/server_front_clipped_bitmaps.emf",
                       std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    ASSERT_FALSE(bytes.empty());
    PlaybackSurface s(800, 600);
    s.play(bytes);
    const struct {
        int x, y;
        std::uint32_t rgb;
        const char* what;
    } pixels[] = {
        {22, 72, 0xFFFFFF, "left knob, outside its corner"},
        {30, 60, 0xFFFFFF, "left knob, above its shape"},
        {764, 60, 0xFFFFFF, "right knob, outside its corner"},
        {763, 480, 0xFFFFFF, "lower right knob, beside its shape"},
        {120, 161, 0x1A1A1A, "grille above a handle"},
        {98, 528, 0x1A1A1A, "grille beside a lower handle"},
        {34, 100, 0xC0C0C0, "left knob, inside"},
        {778, 100, 0xC0C0C0, "right knob, inside"},
    };
    for (const auto& p : pixels)
        expectPixel(s, p.x, p.y, p.rgb, p.what);
}

} // namespace
