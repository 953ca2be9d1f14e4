// Open-to-pixels of large JPEG files: TJPEGImage load plus GetBitmap against a
// plain library decode of the same bytes with the same settings (float inverse
// DCT, fancy upsampling, block smoothing, blue-first rows) into a huge-page
// buffer. The test files are made at start-up, so nothing large is stored.
#include <benchmark/benchmark.h>

#include <sys/mman.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bitmap/bitmap.h"
#include "jpeg/jpeg_image.h"
#include "jpeg/jpeg_thumbnail.h"
#include "platform/rtl/streams.h"
#include "synthetic_jpeg.h"
#include "tests/jpeg_segments.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// The photograph-like picture as a baseline or progressive JPEG, written to
// /tmp and read back.
Bytes MakeTestFile(bool progressive) {
    // Built on the first call and shared by both encodings, so the 72,000,000 bytes of RGB are
    // generated once and stay until exit.
    static const std::vector<unsigned char> rgb = bench_jpeg::SyntheticRgb(kWidth, kHeight);
    Bytes bytes = bench_jpeg::EncodeJpeg(rgb, kWidth, kHeight, progressive);
    std::string path =
        std::string("/tmp/pelorim-bench-") + (progressive ? "progressive" : "baseline") + ".jpg";
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // thumbnail benchmark opens it. The decode benchmarks use the returned bytes.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

const Bytes& Baseline() {
    static const Bytes bytes = MakeTestFile(false);
    return bytes;
}
const Bytes& Progressive() {
    static const Bytes bytes = MakeTestFile(true);
    return bytes;
}
// The baseline picture as a phone held upright stores it: its Exif block
// says to turn it a quarter clockwise.
const Bytes& Sideways() {
    static const Bytes bytes = jpeg_segments::WithOrientation(Baseline(), 6);
    return bytes;
}

// The baseline picture with an embedded colour profile: sRGB, which leaves
// the pixels as decoded, and Adobe RGB (1998), which is converted.
Bytes WithProfileFile(const char* path) {
    return jpeg_segments::WithColourProfile(Baseline(), ReadFile(path));
}
const Bytes& SrgbTagged() {
    static const Bytes bytes = WithProfileFile("/usr/share/color/icc/colord/sRGB.icc");
    return bytes;
}
const Bytes& AdobeTagged() {
    static const Bytes bytes = WithProfileFile("/usr/share/color/icc/colord/AdobeRGB1998.icc");
    return bytes;
}

const Bytes& AboutPhoto() {
    static const Bytes bytes = ReadFile(PELORIM_ABOUT_PHOTO);
    return bytes;
}

void Ours(benchmark::State& state, const Bytes& (*file)()) {
    // Fetched before the loop, which keeps the making or reading of the file out of the timing.
    const Bytes& bytes = file();
    for (auto _ : state) {
        TBytesStream stream(std::as_bytes(std::span(bytes.data(), bytes.size())));
        TJPEGImage image;
        image.LoadFromStream(stream);
        // Load and GetBitmap are both inside the loop, so the decode is timed whichever of them
        // does it.
        TBitmap* bitmap = image.GetBitmap();
        benchmark::DoNotOptimize(bitmap->ScanLine(0));
    }
}

// A buffer backed by transparent huge pages where the kernel offers them.
struct HugePageBuffer {
    unsigned char* data = nullptr;
    std::size_t size = 0;
    // Rounds up to whole 2 MiB pages: 72,000,000 bytes become 35 pages, 73,400,320 bytes. The
    // destructor must unmap this rounded size.
    explicit HugePageBuffer(std::size_t bytes)
        : size((bytes + (2u << 20) - 1) & ~std::size_t((2u << 20) - 1)) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        // Only advice: if the kernel declines, the mapping still works with ordinary pages, so the
        // result is not checked.
        madvise(p, size, MADV_HUGEPAGE);
        data = static_cast<unsigned char*>(p);
    }
    ~HugePageBuffer() { munmap(data, size); }
};

void Peer(benchmark::State& state, const Bytes& (*file)()) {
    const Bytes& bytes = file();
    for (auto _ : state) {
        jpeg_decompress_struct d;
        jpeg_error_mgr err;
        // The error manager must be in place before the decompressor is created, since creation
        // can already report errors. The standard one ends the process on a fatal error.
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, bytes.data(), bytes.size());
        jpeg_read_header(&d, TRUE);
        // Settings belong between the header and the start: reading the header resets them to
        // defaults, and starting fixes them. Fancy upsampling is already on by default.
        d.out_color_space = JCS_EXT_BGR;
        d.dct_method = JDCT_FLOAT;
        d.do_block_smoothing = TRUE;
        jpeg_start_decompress(&d);
        // Rows are padded to 4 bytes as in a DIB; at 6000 pixels, 18,000 bytes need no padding.
        const std::size_t stride = (std::size_t(d.output_width) * 3 + 3) & ~std::size_t(3);
        HugePageBuffer pixels(stride * d.output_height);
        while (d.output_scanline < d.output_height) {
            JSAMPROW rows[16];
            JDIMENSION n = std::min<JDIMENSION>(16, d.output_height - d.output_scanline);
            for (JDIMENSION i = 0; i < n; ++i)
                rows[i] = pixels.data + (d.output_scanline + i) * stride;
            // The library may deliver fewer than n rows, so the loop goes by output_scanline,
            // which it advances, and not by n.
            jpeg_read_scanlines(&d, rows, n);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        benchmark::DoNotOptimize(pixels.data[0]);
    }
}

// A thumbnailer's decode: the file read as it goes, at 1/8 scale for 256.
constexpr int kThumbnailSide = 256;
// Must stay equal to the path MakeTestFile builds for the baseline file, which the thumbnail
// benchmarks open by name.
const char* const kBaselinePath = "/tmp/pelorim-bench-baseline.jpg";

void ThumbnailOurs(benchmark::State& state) {
    // Called for its side effect: it makes sure the file exists before timing starts.
    Baseline();
    for (auto _ : state) {
        TFileStream file(kBaselinePath, fmOpenRead);
        TBitmap bitmap;
        DecodeJpegThumbnail(file, kThumbnailSide, bitmap);
        benchmark::DoNotOptimize(bitmap.ScanLine(0));
    }
}

void ThumbnailPeer(benchmark::State& state) {
    Baseline();
    for (auto _ : state) {
        // The whole file in memory keeps the library on its fast path throughout.
        std::FILE* f = std::fopen(kBaselinePath, "rb");
        std::fseek(f, 0, SEEK_END);
        Bytes file(std::size_t(std::ftell(f)));
        std::rewind(f);
        const std::size_t read = std::fread(file.data(), 1, file.size(), f);
        std::fclose(f);
        // Trims the buffer to what was really read, so the decoder is never given bytes that did
        // not come from the file.
        file.resize(read);
        jpeg_decompress_struct d;
        jpeg_error_mgr err;
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, file.data(), file.size());
        jpeg_read_header(&d, TRUE);
        d.scale_num = 1;
        // At 1/8 scale 6000 x 4000 decodes to 750 x 500, still above 256 on both sides, while far
        // fewer pixels are produced.
        d.scale_denom = 8;
        d.out_color_space = JCS_EXT_BGRX;
        jpeg_start_decompress(&d);
        const std::size_t stride = std::size_t(d.output_width) * 4;
        std::vector<unsigned char> pixels(stride * d.output_height);
        while (d.output_scanline < d.output_height) {
            JSAMPROW row = pixels.data() + d.output_scanline * stride;
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        benchmark::DoNotOptimize(pixels.data());
    }
}

// Holds the getter and not the bytes, so that registering a case does not create its file.
struct Case {
    const char* name;
    const Bytes& (*file)();
};

const bool registered = [] {
    for (Case c : {Case{"baseline", Baseline}, Case{"progressive", Progressive}, Case{"about", AboutPhoto}}) {
        std::string prefix = std::string("BM_jpeg_decode_") + c.name;
        benchmark::RegisterBenchmark((prefix + "/ours").c_str(), Ours, c.file)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((prefix + "/peer").c_str(), Peer, c.file)->Unit(benchmark::kMillisecond);
    }
    // The turn of a photograph against the same decode left as stored.
    benchmark::RegisterBenchmark("BM_jpeg_decode_orientation6/ours", Ours, Sideways)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_jpeg_decode_orientation6/peer", Ours, Baseline)
        ->Unit(benchmark::kMillisecond);
    // Decode plus conversion against the decode alone.
    for (Case c : {Case{"srgb_profile", SrgbTagged}, Case{"adobe_rgb_profile", AdobeTagged}}) {
        std::string prefix = std::string("BM_jpeg_decode_") + c.name;
        benchmark::RegisterBenchmark((prefix + "/ours").c_str(), Ours, c.file)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((prefix + "/peer").c_str(), Ours, Baseline)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_jpeg_thumbnail_baseline/ours", ThumbnailOurs)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_jpeg_thumbnail_baseline/peer", ThumbnailPeer)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace

BENCHMARK_MAIN();
