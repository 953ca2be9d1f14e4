// A paint of the image control: a loaded 6000 x 4000 24-bit picture stretched
// over a 1920 x 1080 control, the whole paint event (Qt's paint machinery,
// the canvas draw into the window's pixels) against the raster layer's bare
// stretch of the same pixels into a surface that already exists. The file is
// made in /tmp at start; Qt runs on its off-screen platform.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "bmp_bench_files.h"
#include "ui/application.h"
#include "ui/form.h"
#include "ui/image.h"

namespace {

constexpr int kControlWidth = 1920;
constexpr int kControlHeight = 1080;

const char* const kViewer = R"(object F: TForm
  ClientWidth = 1920
  ClientHeight = 1080
  object Image1: TImage
    Left = 0
    Top = 0
    Width = 1920
    Height = 1080
    Align = alClient
    Stretch = True
  end
end)";

void PaintOurs(benchmark::State& state, const std::string& path) {
    TForm form;
    form.ReadLayoutText(kViewer);
    auto* image = form.Required<TImage>("Image1");
    image->Picture()->LoadFromFile(path);
    form.Show();
    QWidget* widget = image->Widget();
    // A window paints once it has been exposed.
    for (int i = 0; i < 100 && !widget->window()->testAttribute(Qt::WA_Mapped); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (widget->width() != kControlWidth || widget->height() != kControlHeight ||
        !widget->window()->testAttribute(Qt::WA_Mapped)) {
        state.SkipWithError("the control is not shown at the asked size");
        return;
    }
    for (auto _ : state)
        widget->repaint();
    form.Hide();
}

void PaintPeer(benchmark::State& state, const std::string& path) {
    TBitmap bitmap;
    bitmap.LoadFromFile(path);
    std::vector<std::uint32_t> pixels(std::size_t(kControlWidth) * kControlHeight);
    HDC surface = CreateSurfaceDC(pixels.data(), kControlWidth, kControlHeight, kControlWidth * 4);
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(source, bitmap.Handle());
    SetStretchBltMode(surface, COLORONCOLOR);
    for (auto _ : state)
        StretchBlt(surface, 0, 0, kControlWidth, kControlHeight, source, 0, 0, bitmap.Width(),
                   bitmap.Height(), SRCCOPY);
    SelectObject(source, previous);
    DeleteDC(source);
    DeleteDC(surface);
    benchmark::DoNotOptimize(pixels.data());
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication application(argc, argv);
    InitializeBitmapUnit();
    application.Initialize();
    const std::string path = bench_files::MakeUncompressed(24);
    benchmark::RegisterBenchmark("BM_image_paint_1920x1080/ours", PaintOurs, path)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_image_paint_1920x1080/peer", PaintPeer, path)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FinalizeBitmapUnit();
    return 0;
}
