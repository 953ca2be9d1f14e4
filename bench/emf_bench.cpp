// Metafile playback against drawing the same primitives straight through the
// same rasterizer (QtGui's painter, no anti-aliasing): 100,000 line and
// polygon records onto a 1920 x 1080 surface. The difference is what playing
// costs on top of drawing: reading the parsed records, the object table,
// the mapping of every point and the state kept per record.
#include "platform/gdi/gdi.h"
#include "platform/gdi/metafiles/metafile_player.h"
#include "tests/platform/gdi/metafiles/emf_builder.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kRecords = 100000, kObjects = 8, kRecordsPerSelection = 1000;

struct Primitive {
    // One drawing record in the form the peer needs. pen and brush are object numbers from 0 to 7,
    // not colours: pen i has colours[i], but brush i has colours[7 - i].
    bool polygon;
    QPolygonF points;
    int pen, brush;
};

struct Scene {
    std::vector<Primitive> primitives;
    std::vector<QColor> colours;
    std::vector<std::uint8_t> metafile;
};

COLORREF colourRef(const QColor& c) {
    return RGB(BYTE(c.red()), BYTE(c.green()), BYTE(c.blue()));
}

// Small shapes all over the surface, as charts and diagrams have them, with
// a pen and brush change every thousand records.
const Scene& scene() {
    // Built once and shared by both benchmarks, outside their timed loops. The fixed seed makes
    // the picture the same on every run.
    static const Scene s = [] {
        Scene scene;
        std::mt19937 random(11);
        for (int i = 0; i < kObjects; ++i)
            scene.colours.push_back(QColor::fromRgb(random() & 0xFFFFFF));
        // 1920 pixels go with 192 millimetres, so a pixel is 0.1 mm, or ten of the 0.01 mm units
        // in which a metafile's frame is given. Hence (1920 - 1) * 10 = 19190 for the right edge.
        emf_test::EmfBuilder b(RECTL{0, 0, (kWidth - 1) * 10, (kHeight - 1) * 10}, SIZEL{kWidth, kHeight},
                               SIZEL{kWidth / 10, kHeight / 10});
        // 17 handles: number 0 is reserved for the metafile itself, pens take 1 to 8 and brushes 9
        // to 16.
        b.handles(std::uint16_t(2 * kObjects + 1));
        for (int i = 0; i < kObjects; ++i) {
            b.add(EMR_CREATEPEN,
                  emf_test::Fields().u32(1 + i).u32(0).i32(0).i32(0).u32(colourRef(scene.colours[i])));
            // Colours are handed out in reverse, so brush 0 gets colours[7]; the peer has to
            // repeat this when it sets its brush.
            b.add(EMR_CREATEBRUSHINDIRECT, emf_test::Fields()
                                               .u32(1 + kObjects + i)
                                               .u32(0)
                                               .u32(colourRef(scene.colours[kObjects - 1 - i]))
                                               .u32(0));
        }
        int pen = 0, brush = 0;
        for (int r = 0; r < kRecords; ++r) {
            // True at r = 0 as well, so a pen and a brush are selected before the first shape.
            // That makes 100 changes, or 200 select records on top of the 100,000 drawn.
            if (r % kRecordsPerSelection == 0) {
                pen = int(random() % kObjects), brush = int(random() % kObjects);
                b.add(EMR_SELECTOBJECT, emf_test::Fields().u32(1 + pen));
                b.add(EMR_SELECTOBJECT, emf_test::Fields().u32(1 + kObjects + brush));
            }
            Primitive p{r % 2 == 1, {}, pen, brush};
            // The corner leaves 40 pixels of room: x is at most 1879 and a point adds at most 39,
            // so 1918 is the furthest column and no shape needs clipping.
            const int x = int(random() % (kWidth - 40)), y = int(random() % (kHeight - 40));
            // Odd records are polygons of five points, even ones polylines of four.
            const int count = p.polygon ? 5 : 4;
            emf_test::Fields f;
            f.rect(0, 0, 0, 0).u32(count);
            for (int k = 0; k < count; ++k) {
                const int px = x + int(random() % 40), py = y + int(random() % 40);
                // The same coordinates go into the record and into the primitive, so both sides
                // draw identical points. They also fit the 16-bit form of the records.
                f.i16(std::int16_t(px)).i16(std::int16_t(py));
                p.points.push_back(QPointF(px, py));
            }
            b.add(p.polygon ? EMR_POLYGON16 : EMR_POLYLINE16, f);
            scene.primitives.push_back(std::move(p));
        }
        scene.metafile = b.finish();
        return scene;
    }();
    return s;
}

void BM_emf_playback_ours(benchmark::State& state) {
    const Scene& s = scene();
    std::vector<std::uint32_t> pixels(std::size_t(kWidth) * kHeight, 0xFFFFFFFF);
    HDC dc = CreateSurfaceDC(pixels.data(), kWidth, kHeight, kWidth * 4);
    HENHMETAFILE emf = SetEnhMetaFileBits(UINT(s.metafile.size()), s.metafile.data());
    // 1919 x 1079, the same extent in pixels as the frame given in scene().
    const RECT rect{0, 0, kWidth - 1, kHeight - 1};
    PlayEnhMetaFile(dc, emf, &rect); // the record list is parsed on the first play
    for (auto _ : state) {
        PlayEnhMetaFile(dc, emf, &rect);
        benchmark::DoNotOptimize(pixels.data());
    }
    DeleteEnhMetaFile(emf);
    DeleteDC(dc);
    // Counts shapes only, leaving out the select records, as the peer does, so the two rates
    // compare directly.
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_emf_playback_peer(benchmark::State& state) {
    const Scene& s = scene();
    std::vector<std::uint32_t> pixels(std::size_t(kWidth) * kHeight, 0xFFFFFFFF);
    for (auto _ : state) {
        // Wraps the existing pixels without copying them. Image and painter are made in every
        // round, so setting them up is part of the peer's time.
        QImage image(reinterpret_cast<uchar*>(pixels.data()), kWidth, kHeight, kWidth * 4,
                     QImage::Format_RGB32);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        // -1 matches no object, so the first shape sets both. After that the painter is touched
        // only when a number changes, about as often as the metafile selects.
        int pen = -1, brush = -1;
        for (const Primitive& p : s.primitives) {
            if (p.pen != pen) {
                pen = p.pen;
                QPen q(s.colours[std::size_t(pen)]);
                // A cosmetic pen of width 0 is always one pixel wide, like the zero-width pens
                // created in the metafile.
                q.setCosmetic(true);
                q.setWidth(0);
                q.setCapStyle(Qt::FlatCap);
                painter.setPen(q);
            }
            if (p.brush != brush) {
                brush = p.brush;
                // Undoes the reversed order in which the metafile's brushes got their colours.
                painter.setBrush(s.colours[std::size_t(kObjects - 1 - brush)]);
            }
            // Odd-even filling corresponds to GDI's default alternate mode, and the scene has no
            // record that changes it. The two differ where a random polygon crosses itself.
            if (p.polygon)
                painter.drawPolygon(p.points, Qt::OddEvenFill);
            else
                painter.drawPolyline(p.points);
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

} // namespace

// The shared name with /ours and /peer marks the two as a pair.
BENCHMARK(BM_emf_playback_ours)->Name("BM_emf_playback/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_emf_playback_peer)->Name("BM_emf_playback/peer")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The final 0 leaves a platform already set in the environment alone. It has to come before
    // QGuiApplication, which picks its platform when it is constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    // Done before the benchmarks run, as they go through PlayEnhMetaFile.
    RegisterEnhMetaFilePlayer();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
