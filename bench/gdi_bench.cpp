// Raster layer against its peers: pixman (nearest stretch, OVER blending),
// Qt's smooth scaling (area average) and memcpy (1:1 copy). Pixel buffers the
// operation produces are allocated inside the timed loop on both sides.
#include "platform/gdi/gdi.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#ifdef PELORIM_BENCH_QT
#include <QImage>
#endif

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Pixels of a DIB section with the layout needed to address them, used by the raster-layer and
// peer sides alike. It is a plain record with no destructor: a copy aliases the same memory, and
// the handle must go to DeleteObject once, after the last use of bits.
struct Section {
    HBITMAP handle;
    std::uint8_t* bits = nullptr;
    int width = 0, height = 0, bpp = 0, stride = 0;
};

// The fixed layout lets the same memory be read through a DC, a pixman image or a QImage. With
// fill off the pixels are left as CreateDIBSection made them, so timed allocations do not pay for
// random data.
Section makeSection(int width, int height, int bpp, bool fill) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows top-down: bits is then the top row, and row y starts at
    // bits + y * stride, as the peers expect.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = WORD(bpp);
    void* bits = nullptr;
    Section s;
    s.handle = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    s.bits = static_cast<std::uint8_t*>(bits);
    s.width = width, s.height = height, s.bpp = bpp;
    // DIB rows are padded to whole 32-bit words: 781 pixels at 24 bits hold 2343 bytes and take
    // 2344.
    s.stride = ((width * bpp + 31) / 32) * 4;
    if (fill && s.bits) {
        // The fixed seed gives sections of equal size and depth equal contents, so both sides of a
        // pair work on the same pixels.
        std::mt19937 random(7);
        auto* words = reinterpret_cast<std::uint32_t*>(s.bits);
        // The stride is a multiple of 4, so this count covers the buffer exactly, row padding
        // included.
        for (std::size_t i = 0; i < std::size_t(s.stride) * height / 4; ++i)
            words[i] = random();
    }
    return s;
}

// Premultiplied alpha everywhere: colour channels never exceed alpha.
void premultiply(Section& s) {
    // Only valid for 32-bit sections, where byte 3 of each pixel is alpha. A channel of 200 under
    // alpha 128 becomes 200 * 128 / 255 = 100; the random fill alone would break the form that
    // both blends expect.
    for (int y = 0; y < s.height; ++y) {
        auto* p = s.bits + std::size_t(y) * s.stride;
        for (int x = 0; x < s.width; ++x, p += 4)
            for (int c = 0; c < 3; ++c)
                p[c] = std::uint8_t(p[c] * p[3] / 255);
    }
}

// The image borrows the section's memory, so the section must outlive it. The format has to match
// the section's depth, and the stride is in bytes.
pixman_image_t* wrap(const Section& s, pixman_format_code_t format) {
    return pixman_image_create_bits(format, s.width, s.height, reinterpret_cast<std::uint32_t*>(s.bits),
                                    s.stride);
}

// Pixman's transform maps destination positions back to the source, hence source over destination:
// 6000 to 1920 gives a step of 3.125. Nearest filtering is the counterpart of COLORONCOLOR.
void setScale(pixman_image_t* image, int sw, int sh, int dw, int dh) {
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(sw) / dw),
                                pixman_double_to_fixed(double(sh) / dh));
    pixman_image_set_transform(image, &t);
    pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0);
}

// ---------------------------------------------------------------------------

void stretchOurs(benchmark::State& state, int sw, int sh, int bpp, int dw, int dh, int mode) {
    // Source and DCs are set up outside the loop, so only the destination's creation, the stretch
    // and the destination's release are timed.
    Section src = makeSection(sw, sh, bpp, true);
    HDC srcDc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldSrc = SelectObject(srcDc, src.handle);
    HDC dstDc = CreateCompatibleDC(nullptr);
    for (auto _ : state) {
        Section dst = makeSection(dw, dh, 32, false);
        HGDIOBJ old = SelectObject(dstDc, dst.handle);
        SetStretchBltMode(dstDc, mode);
        StretchBlt(dstDc, 0, 0, dw, dh, srcDc, 0, 0, sw, sh, SRCCOPY);
        benchmark::DoNotOptimize(dst.bits[0]);
        // The bitmap is taken out of the DC before it is deleted, since GDI does not delete a
        // bitmap that is still selected.
        SelectObject(dstDc, old);
        DeleteObject(dst.handle);
    }
    SelectObject(srcDc, oldSrc);
    DeleteDC(srcDc);
    DeleteDC(dstDc);
    DeleteObject(src.handle);
}

void stretchPixman(benchmark::State& state, int sw, int sh, int bpp, int dw, int dh) {
    Section src = makeSection(sw, sh, bpp, true);
    // The x8 format ignores the random fourth byte, so a 32-bit source counts as opaque.
    pixman_image_t* source = wrap(src, bpp == 32 ? PIXMAN_x8r8g8b8 : PIXMAN_r8g8b8);
    setScale(source, sw, sh, dw, dh);
    for (auto _ : state) {
        // With null bits pixman allocates the pixels itself and frees them at the unref below,
        // matching the section made in each round on the other side.
        pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, dw, dh, nullptr, 0);
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, dst, 0, 0, 0, 0, 0, 0, dw, dh);
        benchmark::DoNotOptimize(pixman_image_get_data(dst)[0]);
        pixman_image_unref(dst);
    }
    pixman_image_unref(source);
    DeleteObject(src.handle);
}

#ifdef PELORIM_BENCH_QT
// The QImage wraps the section's memory without copying it, so the section is deleted only after
// the loop. Each scaled() call returns a new image, which puts the result's allocation inside the
// timing here too.
void smoothQt(benchmark::State& state, int sw, int sh, int dw, int dh) {
    Section src = makeSection(sw, sh, 32, true);
    QImage image(src.bits, sw, sh, src.stride, QImage::Format_RGB32);
    for (auto _ : state) {
        QImage scaled = image.scaled(dw, dh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(scaled.constBits()[0]);
    }
    DeleteObject(src.handle);
}
#endif

void copyOurs(benchmark::State& state, int w, int h, bool allocate) {
    Section src = makeSection(w, h, 32, true);
    Section kept = makeSection(w, h, 32, false);
    HDC srcDc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldSrc = SelectObject(srcDc, src.handle);
    HDC dstDc = CreateCompatibleDC(nullptr);
    for (auto _ : state) {
        // Without allocate, dst is a copy of the record of kept and shares its handle, which is
        // why the loop must then leave it undeleted.
        Section dst = allocate ? makeSection(w, h, 32, false) : kept;
        HGDIOBJ old = SelectObject(dstDc, dst.handle);
        BitBlt(dstDc, 0, 0, w, h, srcDc, 0, 0, SRCCOPY);
        benchmark::DoNotOptimize(dst.bits[0]);
        SelectObject(dstDc, old);
        if (allocate)
            DeleteObject(dst.handle);
    }
    // Counts the bytes written, 8,294,400 for each 1920 x 1080 round, so that the report shows
    // throughput.
    state.SetBytesProcessed(state.iterations() * std::int64_t(w) * h * 4);
    SelectObject(srcDc, oldSrc);
    DeleteDC(srcDc);
    DeleteDC(dstDc);
    DeleteObject(src.handle);
    DeleteObject(kept.handle);
}

void copyMemcpy(benchmark::State& state, int w, int h, bool allocate) {
    Section src = makeSection(w, h, 32, true);
    // Rows of 32-bit pixels have no padding, so one memcpy of this size covers the whole section.
    const std::size_t bytes = std::size_t(w) * h * 4;
    std::vector<std::uint8_t> kept(bytes);
    for (auto _ : state) {
        // A new bitmap's memory starts cleared on both sides.
        std::uint8_t* dst = allocate ? static_cast<std::uint8_t*>(std::calloc(1, bytes)) : kept.data();
        std::memcpy(dst, src.bits, bytes);
        benchmark::DoNotOptimize(dst[0]);
        if (allocate)
            std::free(dst);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes));
    DeleteObject(src.handle);
}

void blendOurs(benchmark::State& state, int sw, int sh, int dw, int dh) {
    Section src = makeSection(sw, sh, 32, true);
    premultiply(src);
    // The destination is filled once and blended over again and again: each round starts from the
    // previous round's result, on both sides.
    Section dst = makeSection(dw, dh, 32, true);
    HDC srcDc = CreateCompatibleDC(nullptr), dstDc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldSrc = SelectObject(srcDc, src.handle), oldDst = SelectObject(dstDc, dst.handle);
    // A constant alpha of 255 leaves the per-pixel alpha unchanged; AC_SRC_ALPHA requires the
    // premultiplied source made above.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    for (auto _ : state) {
        AlphaBlend(dstDc, 0, 0, dw, dh, srcDc, 0, 0, sw, sh, blend);
        benchmark::DoNotOptimize(dst.bits[0]);
    }
    SelectObject(srcDc, oldSrc);
    SelectObject(dstDc, oldDst);
    DeleteDC(srcDc);
    DeleteDC(dstDc);
    DeleteObject(src.handle);
    DeleteObject(dst.handle);
}

void blendPixman(benchmark::State& state, int sw, int sh, int dw, int dh) {
    Section src = makeSection(sw, sh, 32, true);
    premultiply(src);
    Section dst = makeSection(dw, dh, 32, true);
    pixman_image_t* source = wrap(src, PIXMAN_a8r8g8b8);
    pixman_image_t* target = wrap(dst, PIXMAN_a8r8g8b8);
    // At equal sizes no transform is set, so pixman composites without any scaling.
    if (sw != dw || sh != dh)
        setScale(source, sw, sh, dw, dh);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, target, 0, 0, 0, 0, 0, 0, dw, dh);
        benchmark::DoNotOptimize(dst.bits[0]);
    }
    pixman_image_unref(source);
    pixman_image_unref(target);
    DeleteObject(src.handle);
    DeleteObject(dst.handle);
}

// Wall-clock time rather than the main thread's CPU time decides the iteration count and is the
// basis of rates, so work on other threads would count too.
template <class F> void add(const std::string& name, F f) {
    benchmark::RegisterBenchmark(name.c_str(), f)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Each case is registered as a pair whose names differ only in the ending, /ours or /peer, so that
// results can be matched by name.
void registerAll() {
    struct Size {
        const char* name;
        int w, h;
    };
    const Size targets[] = {{"1920x1080", 1920, 1080}, {"781x456", 781, 456}};
    for (const Size& t : targets) {
        for (int bpp : {32, 24}) {
            std::string name = "BM_stretch_" + std::to_string(bpp) + "bit_6000x4000_to_" + t.name;
            // The lambda runs long after this function has returned, so it must capture by value;
            // for the reference t that copies the Size itself.
            add(name + "/ours",
                [=](benchmark::State& s) { stretchOurs(s, 6000, 4000, bpp, t.w, t.h, COLORONCOLOR); });
            add(name + "/peer", [=](benchmark::State& s) { stretchPixman(s, 6000, 4000, bpp, t.w, t.h); });
        }
    }
    // Enlargement, by 19.2 across and 10.8 down, where source pixels are repeated instead of
    // skipped.
    add("BM_stretch_32bit_100x100_to_1920x1080/ours",
        [](benchmark::State& s) { stretchOurs(s, 100, 100, 32, 1920, 1080, COLORONCOLOR); });
    add("BM_stretch_32bit_100x100_to_1920x1080/peer",
        [](benchmark::State& s) { stretchPixman(s, 100, 100, 32, 1920, 1080); });
#ifdef PELORIM_BENCH_QT
    for (const Size& t : targets) {
        std::string name = std::string("BM_halftone_32bit_6000x4000_to_") + t.name;
        add(name + "/ours", [=](benchmark::State& s) { stretchOurs(s, 6000, 4000, 32, t.w, t.h, HALFTONE); });
        add(name + "/peer", [=](benchmark::State& s) { smoothQt(s, 6000, 4000, t.w, t.h); });
    }
#endif
    add("BM_copy_32bit_1920x1080_allocating/ours",
        [](benchmark::State& s) { copyOurs(s, 1920, 1080, true); });
    add("BM_copy_32bit_1920x1080_allocating/peer",
        [](benchmark::State& s) { copyMemcpy(s, 1920, 1080, true); });
    add("BM_copy_32bit_1920x1080/ours", [](benchmark::State& s) { copyOurs(s, 1920, 1080, false); });
    add("BM_copy_32bit_1920x1080/peer", [](benchmark::State& s) { copyMemcpy(s, 1920, 1080, false); });
    add("BM_alphablend_32bit_1920x1080/ours",
        [](benchmark::State& s) { blendOurs(s, 1920, 1080, 1920, 1080); });
    add("BM_alphablend_32bit_1920x1080/peer",
        [](benchmark::State& s) { blendPixman(s, 1920, 1080, 1920, 1080); });
    // The blend also shrinks here, by about 2.46 across and 2.37 down, so scaling and blending are
    // timed together.
    add("BM_alphablend_32bit_1920x1080_to_781x456/ours",
        [](benchmark::State& s) { blendOurs(s, 1920, 1080, 781, 456); });
    add("BM_alphablend_32bit_1920x1080_to_781x456/peer",
        [](benchmark::State& s) { blendPixman(s, 1920, 1080, 781, 456); });
}

} // namespace

int main(int argc, char** argv) {
    // Registration has to come before the run; Initialize then takes out the arguments it knows,
    // and whatever is left is refused.
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
