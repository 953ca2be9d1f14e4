// Codec pictures: loading a 6000 x 4000 RGB TIFF (uncompressed, LZW with the
// horizontal predictor, Deflate) and drawing it once onto a window-sized
// surface, against the faster of libtiff's RGBA and strip readers decoding the
// same bytes into a huge-page 32-bit buffer and a plain nearest-pixel stretch
// of that (with, unpaired, the strip reader alone and the cost of keeping the
// file's bytes alone); and
// loading a 6000 x 4000 PNG against a plain libpng decode. The files are made
// in /tmp at start, so nothing large is stored.
#include <benchmark/benchmark.h>

#include <sys/mman.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include <png.h>
#include <tiffio.h>

#include "bitmap/bitmap.h"
#include "formats/codec_bytes_stream.h"
#include "formats/picture_units.h"
#include "formats/wic_image.h"
#include "picture/canvas.h"
#include "platform/rtl/streams.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kSurfaceWidth = 1920;
constexpr int kSurfaceHeight = 1080;

// A photograph-like picture: gradients with texture, so the coders have
// realistic work.
const Bytes& SyntheticRgb() {
    // Built on the first call and then handed out by reference, so the file makers share one
    // buffer of 72,000,000 bytes.
    static const Bytes rgb = [] {
        Bytes pixels(std::size_t(kWidth) * kHeight * 3);
        // A fixed seed gives the same noise on every run, which keeps the compressed sizes and
        // timings comparable.
        std::uint32_t seed = 12345;
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t* row = &pixels[std::size_t(y) * kWidth * 3];
            for (int x = 0; x < kWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                // The top four bits give 0 to 15, so the noise runs from -8 to 7.
                const int noise = int(seed >> 28) - 8;
                // Without the clamp, dark pixels would wrap: at x = 0 a noise of -8 would become
                // 248 instead of 0.
                row[3 * x + 0] = std::uint8_t(std::clamp((x * 255) / kWidth + noise, 0, 255));
                row[3 * x + 1] = std::uint8_t(std::clamp((y * 255) / kHeight + noise, 0, 255));
                row[3 * x + 2] = std::uint8_t(std::clamp(((x ^ y) & 0xFF) / 2 + 64 + noise, 0, 255));
            }
        }
        return pixels;
    }();
    return rgb;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Written once to /tmp, where pelorim-render can be measured on it too.
Bytes MakeTiff(const std::string& name, std::uint16_t compression, std::uint16_t predictor) {
    const std::string path = "/tmp/pelorim_bench_" + name + ".tif";
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    // The predictor is a tag of the codec, which libtiff knows only after the compression is set,
    // so it has to follow that call. 0 leaves the tag out.
    if (predictor)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, predictor);
    // The default strip size is worked out from the length of a scanline, so the width, sample and
    // layout tags must be set before it.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    const Bytes& rgb = SyntheticRgb();
    for (int y = 0; y < kHeight; ++y)
        TIFFWriteScanline(tif, const_cast<std::uint8_t*>(&rgb[std::size_t(y) * kWidth * 3]), std::uint32_t(y),
                          0);
    // Closing flushes the last strip and writes the directory; the file is complete only after
    // this, so it must come before ReadFile.
    TIFFClose(tif);
    return ReadFile(path);
}

// libpng's write callback: each piece is appended to the vector that MakePng passed as the I/O
// pointer, so the PNG is built in memory and then both saved and returned.
void AppendPng(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

Bytes MakePng() {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendPng, nullptr);
    png_set_compression_level(png, 3);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The header chunks must be out before the first row is written, and png_write_end must follow
    // the last one.
    png_write_info(png, info);
    const Bytes& rgb = SyntheticRgb();
    for (int y = 0; y < kHeight; ++y)
        png_write_row(png, &rgb[std::size_t(y) * kWidth * 3]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::ofstream("/tmp/pelorim_bench_png.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return out;
}

// A buffer backed by transparent huge pages where the kernel offers them.
struct HugePageBuffer {
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
    // The size is rounded up to a multiple of 2 MiB, the huge page size on x86-64: a 6000 x 4000
    // picture at 4 bytes a pixel needs 96,000,000 bytes and gets 46 * 2,097,152 = 96,468,992.
    explicit HugePageBuffer(std::size_t bytes)
        : size((bytes + (2u << 20) - 1) & ~std::size_t((2u << 20) - 1)) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        // Only advice: the result is not checked, as without huge pages the mapping still works
        // with ordinary ones.
        madvise(p, size, MADV_HUGEPAGE);
        data = static_cast<std::uint8_t*>(p);
    }
    // size holds the rounded length, so the whole mapping is released.
    ~HugePageBuffer() { munmap(data, size); }
};

// A window-sized 32-bit surface as the image control draws into.
struct WindowSurface {
    std::vector<std::uint32_t> pixels =
        std::vector<std::uint32_t>(std::size_t(kSurfaceWidth) * kSurfaceHeight);
    // Must stay declared after pixels: members are initialised in that order, and this one takes
    // the vector's address. The destructor body deletes the DC before the vector is freed. The
    // last argument is the length of a row in bytes.
    HDC dc = CreateSurfaceDC(pixels.data(), kSurfaceWidth, kSurfaceHeight, kSurfaceWidth * 4);
    ~WindowSurface() { DeleteDC(dc); }
};

// Times a full load and draw. The stream and image are made anew in each round, so their
// construction and destruction count too, while the surface and canvas are set up once outside the
// loop.
void LoadAndDrawOurs(benchmark::State& state, const Bytes* file) {
    WindowSurface surface;
    // Declared after the surface, so it is destroyed before the DC it draws on is deleted.
    TCanvas canvas;
    canvas.SetHandle(surface.dc);
    for (auto _ : state) {
        TBytesStream stream(std::as_bytes(std::span(file->data(), file->size())));
        TWICImage image;
        image.LoadFromStream(stream);
        canvas.StretchDraw(TRect{0, 0, kSurfaceWidth, kSurfaceHeight}, &image);
        FreeMemoryContexts();
    }
    benchmark::DoNotOptimize(surface.pixels.data());
}

// Only what keeping the file's bytes costs a codec picture: the share of
// /ours that the peer, decoding bytes it already holds, does not pay.
void KeepBytes(benchmark::State& state, const Bytes* file) {
    for (auto _ : state) {
        TBytesStream stream(std::as_bytes(std::span(file->data(), file->size())));
        TCodecBytesStream kept;
        // The room has to exist before Memory() is handed to ReadBuffer as the target.
        kept.SetSize(stream.Size());
        stream.ReadBuffer(kept.Memory(), stream.Size());
        benchmark::DoNotOptimize(kept.Memory());
    }
}

// libtiff over the bytes in memory, as a program that holds the file would.
struct MemoryTiff {
    // Not owned: the bytes belong to the caller and must outlive the TIFF handle. position is the
    // handle's own read cursor, moved by PeerRead and PeerSeek.
    const Bytes* file;
    toff_t position = 0;
};
// Returns what is left when less than n remains: at position 90 of 100 a request for 20 gives 10.
// The inner min covers a seek past the end, where the unsigned subtraction would otherwise wrap to
// a huge count; there the result is 0.
tmsize_t PeerRead(thandle_t h, void* buffer, tmsize_t n) {
    auto* m = static_cast<MemoryTiff*>(h);
    const toff_t count =
        std::min<toff_t>(toff_t(n), m->file->size() - std::min<toff_t>(m->position, m->file->size()));
    std::memcpy(buffer, m->file->data() + m->position, count);
    m->position += count;
    return tmsize_t(count);
}
// TIFFClientOpen wants a write callback even for reading; this one reports that nothing was
// written.
tmsize_t PeerWrite(thandle_t, void*, tmsize_t) {
    return 0;
}
// off is unsigned, so a backward move arrives as a huge number and the addition wraps round to the
// right place. The position is not limited to the file's size; PeerRead deals with one past the
// end.
toff_t PeerSeek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<MemoryTiff*>(h);
    m->position = (whence == SEEK_CUR ? m->position : whence == SEEK_END ? m->file->size() : 0) + off;
    return m->position;
}
// Nothing to close, as the bytes stay with the caller.
int PeerClose(thandle_t) {
    return 0;
}
toff_t PeerSize(thandle_t h) {
    return static_cast<MemoryTiff*>(h)->file->size();
}
// Lends the vector's own bytes without a copy, which leaves PeerUnmap nothing to release. The M in
// the open mode "rM" turns mapping off in libtiff, so the peers get their data through PeerRead
// instead.
int PeerMap(thandle_t h, void** base, toff_t* size) {
    auto* m = static_cast<MemoryTiff*>(h);
    *base = const_cast<std::uint8_t*>(m->file->data());
    *size = m->file->size();
    return 1;
}
void PeerUnmap(thandle_t, void*, toff_t) {}

// Nearest-pixel stretch of a 32-bit buffer onto the surface.
void StretchOnto(const std::uint32_t* source, int width, int height, WindowSurface& surface) {
    // The source column of each target pixel is worked out once, leaving one lookup per pixel in
    // the row loop. For 6000 columns onto 1920, x = 960 takes column 3000 and the last, x = 1919,
    // takes 5996, so the index stays inside the row.
    std::vector<int> columns(kSurfaceWidth);
    for (int x = 0; x < kSurfaceWidth; ++x)
        columns[std::size_t(x)] = int(std::int64_t(x) * width / kSurfaceWidth);
    for (int y = 0; y < kSurfaceHeight; ++y) {
        // The offset is in pixels, not bytes: for 4000 rows onto 1080, y = 540 starts at 2000 *
        // width.
        const std::uint32_t* row = source + std::size_t(std::int64_t(y) * height / kSurfaceHeight) * width;
        std::uint32_t* out = &surface.pixels[std::size_t(y) * kSurfaceWidth];
        for (int x = 0; x < kSurfaceWidth; ++x)
            out[x] = row[columns[std::size_t(x)]];
    }
}

// Decodes strip by strip into one reused buffer, widens each row to 32 bits and then stretches the
// whole picture. Opening, decoding, stretching and freeing all fall inside the timed round.
void LoadAndDrawPeerStrips(benchmark::State& state, const Bytes* file) {
    WindowSurface surface;
    for (auto _ : state) {
        MemoryTiff memory{file};
        TIFF* tif = TIFFClientOpen("peer", "rM", &memory, PeerRead, PeerWrite, PeerSeek, PeerClose, PeerSize,
                                   PeerMap, PeerUnmap);
        std::uint32_t width = 0, height = 0, rowsPerStrip = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        // The defaulted getter also gives a value when the tag is absent: the largest 32-bit
        // number, meaning one strip for the whole picture. The min below then cuts it to the
        // height.
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        HugePageBuffer pixels(std::size_t(width) * height * 4);
        // TIFFStripSize is the decoded size of a full strip, so the one buffer is large enough for
        // every strip, the last one included.
        std::vector<std::uint8_t> strip(std::size_t(TIFFStripSize(tif)));
        const tmsize_t rowBytes = TIFFScanlineSize(tif);
        // Samples are stored interleaved, so one strip holds all three colours of its rows and s
        // goes up by one for each step of top.
        for (std::uint32_t top = 0, s = 0; top < height; top += rowsPerStrip, ++s) {
            // The last strip is shorter when the height is not a multiple of the strip's rows.
            const std::uint32_t rows = std::min(rowsPerStrip, height - top);
            TIFFReadEncodedStrip(tif, s, strip.data(), rowBytes * rows);
            for (std::uint32_t r = 0; r < rows; ++r) {
                const std::uint8_t* src = &strip[std::size_t(rowBytes) * r];
                std::uint8_t* dst = pixels.data + (std::size_t(top + r) * width) * 4;
                // Turns RGB into blue, green, red and an opaque fourth byte. The steps of 3 and 4
                // hold only for three 8-bit samples per pixel, which is what MakeTiff writes.
                for (std::uint32_t x = 0; x < width; ++x, src += 3, dst += 4) {
                    dst[0] = src[2];
                    dst[1] = src[1];
                    dst[2] = src[0];
                    dst[3] = 255;
                }
            }
        }
        // Closed while memory is still in scope, because the handle's callbacks use it.
        TIFFClose(tif);
        StretchOnto(reinterpret_cast<const std::uint32_t*>(pixels.data), int(width), int(height), surface);
    }
    benchmark::DoNotOptimize(surface.pixels.data());
}

// The library's RGBA reader, the peer: mostly the faster of its two readers
// here. The strip reader runs beside it unpaired, so that the faster of the
// two can be read off each run.
void LoadAndDrawPeerRgba(benchmark::State& state, const Bytes* file) {
    WindowSurface surface;
    for (auto _ : state) {
        MemoryTiff memory{file};
        TIFF* tif = TIFFClientOpen("peer", "rM", &memory, PeerRead, PeerWrite, PeerSeek, PeerClose, PeerSize,
                                   PeerMap, PeerUnmap);
        std::uint32_t width = 0, height = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        HugePageBuffer pixels(std::size_t(width) * height * 4);
        // Top-left orientation puts the picture's first row first, where the plain RGBA call
        // starts with the bottom row; StretchOnto reads from the top. The final 0 tells libtiff to
        // carry on after a decoding error.
        TIFFReadRGBAImageOriented(tif, width, height, reinterpret_cast<std::uint32_t*>(pixels.data),
                                  ORIENTATION_TOPLEFT, 0);
        TIFFClose(tif);
        StretchOnto(reinterpret_cast<const std::uint32_t*>(pixels.data), int(width), int(height), surface);
    }
    benchmark::DoNotOptimize(surface.pixels.data());
}

// Times the load alone, with nothing drawn. Reading the width gives the optimiser a result it must
// keep.
void LoadPngOurs(benchmark::State& state, const Bytes* file) {
    for (auto _ : state) {
        TBytesStream stream(std::as_bytes(std::span(file->data(), file->size())));
        TWICImage image;
        image.LoadFromStream(stream);
        benchmark::DoNotOptimize(image.Width());
    }
}

struct PngSource {
    const Bytes* file;
    std::size_t position = 0;
};
// libpng reads a file strictly forward, so a cursor that only advances is enough and no seek is
// needed.
void PeerPngRead(png_structp png, png_bytep out, png_size_t n) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    std::memcpy(out, source->file->data() + source->position, n);
    source->position += n;
}

void LoadPngPeer(benchmark::State& state, const Bytes* file) {
    for (auto _ : state) {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        PngSource source{file};
        png_set_read_fn(png, &source, PeerPngRead);
        png_read_info(png, info);
        // This and the filler below make each pixel four bytes, blue first and 0xFF last. Both
        // must be set before png_read_update_info, which applies them to the row layout.
        png_set_bgr(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_read_update_info(png, info);
        const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
        HugePageBuffer pixels(std::size_t(width) * height * 4);
        std::vector<png_bytep> rows(height);
        // png_read_image takes one pointer per row; these point into the single block, width * 4
        // bytes apart.
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = pixels.data + std::size_t(y) * width * 4;
        png_read_image(png, rows.data());
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels.data);
    }
}

void Register(const std::string& name, void (*fn)(benchmark::State&, const Bytes*), const Bytes* file) {
    // Wall-clock time is reported, so work done on other threads counts as well. The file pointer
    // is stored with the benchmark and used only when it runs, so the bytes must live until then.
    benchmark::RegisterBenchmark(name.c_str(), fn, file)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The first large mappings of a process cost far more than later ones; one
// untimed round of every case keeps that off whichever case runs first.
void WarmUp(const std::vector<const Bytes*>& tiffs, const Bytes& png) {
    WindowSurface surface;
    TCanvas canvas;
    canvas.SetHandle(surface.dc);
    // Follows the same steps as a round of LoadAndDrawOurs; the PNG after it is only loaded, as in
    // LoadPngOurs.
    for (const Bytes* file : tiffs) {
        TBytesStream stream(std::as_bytes(std::span(file->data(), file->size())));
        TWICImage image;
        image.LoadFromStream(stream);
        canvas.StretchDraw(TRect{0, 0, kSurfaceWidth, kSurfaceHeight}, &image);
        FreeMemoryContexts();
    }
    TBytesStream stream(std::as_bytes(std::span(png.data(), png.size())));
    TWICImage image;
    image.LoadFromStream(stream);
}

} // namespace

int main(int argc, char** argv) {
    // Comes before WarmUp and the benchmarks, which load pictures; the matching call at the end
    // waits until the last of them has run.
    InitializePictureUnits();
    // The benchmarks are registered with the addresses of these vectors, so they have to outlast
    // RunSpecifiedBenchmarks.
    static const Bytes none = MakeTiff("none", COMPRESSION_NONE, 0);
    static const Bytes lzw = MakeTiff("lzw", COMPRESSION_LZW, PREDICTOR_HORIZONTAL);
    static const Bytes deflate = MakeTiff("deflate", COMPRESSION_ADOBE_DEFLATE, 0);
    static const Bytes png = MakePng();
    WarmUp({&none, &lzw, &deflate}, png);
    // The /ours and /peer cases of a format get the same bytes, so their times can be set against
    // each other.
    for (auto [name, file] :
         {std::pair{"none", &none}, std::pair{"lzw", &lzw}, std::pair{"deflate", &deflate}}) {
        Register(std::string("BM_tiff_load_") + name + "/ours", LoadAndDrawOurs, file);
        Register(std::string("BM_tiff_load_") + name + "/peer", LoadAndDrawPeerRgba, file);
        Register(std::string("BM_tiff_load_strip_reader_") + name, LoadAndDrawPeerStrips, file);
        Register(std::string("BM_tiff_keep_bytes_") + name, KeepBytes, file);
    }
    Register("BM_png_load/ours", LoadPngOurs, &png);
    Register("BM_png_load/peer", LoadPngPeer, &png);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FinalizePictureUnits();
    return 0;
}
