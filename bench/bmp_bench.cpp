// Loading large BMP files: ours (TBitmap::LoadFromFile, pixels read straight
// into the DIB section) against the floor of reading the file's bytes into a
// freshly allocated huge-page buffer; an RLE8 file, whose bytes are a small
// part of its pixels, against Qt's own BMP reader of the same file. Files are
// made in /tmp at start.
// Drawing: a loaded bitmap stretched onto a window-sized surface through the
// canvas, against the raster layer's bare StretchBlt of the same pixels.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QImageReader>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "bmp_bench_files.h"
#include "huge_page_buffer.h"

namespace {

void LoadOurs(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        TBitmap bitmap;
        bitmap.LoadFromFile(path);
        benchmark::DoNotOptimize(bitmap.Width());
    }
}

// The floor: the file's bytes in a fresh huge-page buffer.
void LoadPeer(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        struct stat st {};
        ::fstat(fd, &st);
        const std::size_t size = std::size_t(st.st_size);
        HugePageBuffer<char> memory(size);
        char* buffer = memory.data();
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::read(fd, buffer + done, size - done);
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer);
    }
}

// Qt's BMP reader as shipped, decoding the file to pixels.
void LoadQt(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        QImageReader reader(QString::fromStdString(path), "bmp");
        const QImage image = reader.read();
        if (image.isNull()) {
            state.SkipWithError("Qt's reader refused the file");
            break;
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}

constexpr int kSurfaceWidth = 1920;
constexpr int kSurfaceHeight = 1080;

// A window-sized 32-bit surface as the image control draws into.
struct WindowSurface {
    std::vector<std::uint32_t> pixels =
        std::vector<std::uint32_t>(std::size_t(kSurfaceWidth) * kSurfaceHeight);
    HDC dc = CreateSurfaceDC(pixels.data(), kSurfaceWidth, kSurfaceHeight, kSurfaceWidth * 4);
    ~WindowSurface() { DeleteDC(dc); }
};

// Both sides draw the same loaded pixels, so that where the memory happens to
// lie does not decide the comparison. An empty path only asks for it (to let
// it go at the end, whether or not a draw ran).
TBitmap& DrawnBitmap(const std::string& path) {
    static TBitmap bitmap;
    if (bitmap.Empty() && !path.empty())
        bitmap.LoadFromFile(path);
    return bitmap;
}

// What a paint costs: palette, stretch mode, the bitmap's own DC (given back
// after the message, as the window procedure does) and the blit.
void DrawOurs(benchmark::State& state, const std::string& path) {
    TBitmap& bitmap = DrawnBitmap(path);
    WindowSurface surface;
    TCanvas canvas;
    canvas.SetHandle(surface.dc);
    for (auto _ : state) {
        canvas.StretchDraw(Rect(0, 0, kSurfaceWidth, kSurfaceHeight), &bitmap);
        FreeMemoryContexts();
    }
    benchmark::DoNotOptimize(surface.pixels.data());
}

void DrawPeer(benchmark::State& state, const std::string& path) {
    TBitmap& bitmap = DrawnBitmap(path);
    FreeMemoryContexts();
    HBITMAP section = bitmap.Handle();
    WindowSurface surface;
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(source, section);
    SetStretchBltMode(surface.dc, COLORONCOLOR);
    for (auto _ : state)
        StretchBlt(surface.dc, 0, 0, kSurfaceWidth, kSurfaceHeight, source, 0, 0, bitmap.Width(),
                   bitmap.Height(), SRCCOPY);
    SelectObject(source, previous);
    DeleteDC(source);
    benchmark::DoNotOptimize(surface.pixels.data());
}

void RegisterPair(const std::string& name, const std::string& path,
                  void (*peer)(benchmark::State&, const std::string&) = LoadPeer) {
    benchmark::RegisterBenchmark(("BM_bmp_load_" + name + "/ours").c_str(), LoadOurs, path)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("BM_bmp_load_" + name + "/peer").c_str(), peer, path)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

} // namespace

int main(int argc, char** argv) {
    InitializeBitmapUnit();
    using namespace bench_files;
    RegisterPair("24", MakeUncompressed(24));
    RegisterPair("32", MakeUncompressed(32));
    RegisterPair("8", MakeUncompressed(8));
    RegisterPair("rle8", MakeRle8(), LoadQt);
    const std::string drawn = "/tmp/pelorim_bench_24.bmp";
    benchmark::RegisterBenchmark("BM_bmp_draw_24_to_1920x1080/ours", DrawOurs, drawn)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_bmp_draw_24_to_1920x1080/peer", DrawPeer, drawn)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DrawnBitmap("").Assign(nullptr);
    FinalizeBitmapUnit();
    return 0;
}
