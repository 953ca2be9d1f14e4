// Loading large BMP files: ours (TBitmap::LoadFromFile, pixels read straight
// into the DIB section) against the floor of reading the file's bytes into a
// freshly allocated huge-page buffer. Files are made in /tmp at start.
// Drawing: a loaded bitmap stretched onto a window-sized surface through the
// canvas, against the raster layer's bare StretchBlt of the same pixels.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

void PutBytes(std::ofstream& out, const void* p, std::size_t n) {
    out.write(static_cast<const char*>(p), std::streamsize(n));
}

void WriteHeaders(std::ofstream& out, int bits, DWORD compression, DWORD pixelBytes, int colors) {
    const DWORD offBits = 14 + 40 + DWORD(colors) * 4;
    BITMAPFILEHEADER bmf{0x4D42, offBits + pixelBytes, 0, 0, offBits};
    BITMAPINFOHEADER bi{40, kWidth, kHeight, 1, WORD(bits), compression, pixelBytes, 0, 0, DWORD(colors), 0};
    PutBytes(out, &bmf, sizeof(bmf));
    PutBytes(out, &bi, sizeof(bi));
    for (int i = 0; i < colors; ++i) {
        const RGBQUAD q{BYTE(i), BYTE(255 - i), BYTE(i * 7), 0};
        PutBytes(out, &q, sizeof(q));
    }
}

std::string MakeUncompressed(int bits) {
    const std::string path = "/tmp/pelorim_bench_" + std::to_string(bits) + ".bmp";
    const std::size_t stride = ((std::size_t(kWidth) * bits + 31) / 32) * 4;
    std::ofstream out(path, std::ios::binary);
    WriteHeaders(out, bits, BI_RGB, DWORD(stride * kHeight), bits == 8 ? 256 : 0);
    std::vector<std::uint8_t> row(stride);
    for (int y = 0; y < kHeight; ++y) {
        for (std::size_t i = 0; i < stride; ++i)
            row[i] = std::uint8_t(i * 3 + y);
        PutBytes(out, row.data(), row.size());
    }
    return path;
}

std::string MakeRle8() {
    const std::string path = "/tmp/pelorim_bench_rle8.bmp";
    std::vector<std::uint8_t> data;
    for (int y = 0; y < kHeight; ++y) {
        // Runs of varying length with an absolute stretch, like a scanned drawing.
        int x = 0;
        while (x < kWidth) {
            const int run = std::min(kWidth - x, 40 + (x + y) % 200);
            data.push_back(std::uint8_t(std::min(run, 255)));
            data.push_back(std::uint8_t((x / 7 + y) & 0xFF));
            x += std::min(run, 255);
            if (x + 8 <= kWidth && (y + x) % 5 == 0) {
                data.insert(data.end(), {0, 8, 1, 2, 3, 4, 5, 6, 7, 8});
                x += 8;
            }
        }
        data.insert(data.end(), {0, 0});
    }
    data.insert(data.end(), {0, 1});
    std::ofstream out(path, std::ios::binary);
    WriteHeaders(out, 8, BI_RLE8, DWORD(data.size()), 256);
    PutBytes(out, data.data(), data.size());
    return path;
}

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
        void* buffer = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ::madvise(buffer, size, MADV_HUGEPAGE);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, size - done);
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer);
        ::munmap(buffer, size);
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
// lie does not decide the comparison.
TBitmap& DrawnBitmap(const std::string& path) {
    static TBitmap bitmap;
    if (bitmap.Empty())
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

void RegisterPair(const std::string& name, const std::string& path) {
    benchmark::RegisterBenchmark(("BM_bmp_load_" + name + "/ours").c_str(), LoadOurs, path)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("BM_bmp_load_" + name + "/peer").c_str(), LoadPeer, path)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

} // namespace

int main(int argc, char** argv) {
    InitializeBitmapUnit();
    RegisterPair("24", MakeUncompressed(24));
    RegisterPair("32", MakeUncompressed(32));
    RegisterPair("8", MakeUncompressed(8));
    RegisterPair("rle8", MakeRle8());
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
