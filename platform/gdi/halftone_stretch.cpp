// HALFTONE stretching: an area average done as two separable passes with
// 8-bit fixed-point weights (rows first, then columns), then matched to the
// destination's colours.
#include "platform/gdi/blit_engine.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace pelorim::gdi {
namespace {

// For each destination pixel from `base` on, the source pixels it covers and
// how much of each; the weights of one pixel add up to 256. Only the pixels
// that land on the surface get taps: a record may stretch a picture over a
// far larger extent than the surface holds.
struct Taps {
    int base = 0;
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> offset;
    std::vector<std::uint16_t> weights;
};

// Taps for the destination pixels [from, to) of a line dstLength long, or of
// its mirror image when `mirror` is set.
Taps makeTaps(int srcLength, int dstLength, int from, int to, bool mirror) {
    Taps taps;
    taps.base = mirror ? dstLength - to : from;
    const int length = to - from;
    taps.first.resize(length);
    taps.count.resize(length);
    taps.offset.resize(length);
    for (int n = 0; n < length; ++n) {
        const int i = taps.base + n;
        // In units where one source pixel is dstLength wide.
        std::int64_t start = std::int64_t(i) * srcLength, end = start + srcLength;
        int k0 = int(start / dstLength), k1 = int((end - 1) / dstLength);
        taps.first[n] = k0;
        taps.count[n] = k1 - k0 + 1;
        taps.offset[n] = int(taps.weights.size());
        int sum = 0, largest = 0;
        for (int k = k0; k <= k1; ++k) {
            std::int64_t overlap =
                std::min(end, std::int64_t(k + 1) * dstLength) - std::max(start, std::int64_t(k) * dstLength);
            int w = int((overlap * 256 + srcLength / 2) / srcLength);
            taps.weights.push_back(std::uint16_t(w));
            sum += w;
            if (w > taps.weights[taps.offset[n] + largest])
                largest = k - k0;
        }
        taps.weights[taps.offset[n] + largest] =
            std::uint16_t(taps.weights[taps.offset[n] + largest] + 256 - sum);
    }
    return taps;
}

enum class SourceLayout { Bgrx, Bgr, Converted };

using Sum4 = std::uint32_t __attribute__((vector_size(16)));

struct HalftoneJob {
    const BlitRequest& r;
    SourceLayout layout;
    int channels;
    bool directOut;
    int i0, i1;
    Taps xTaps, yTaps;
};

// The two hot loops are built twice, for AVX2 and for the baseline, and the
// loader picks one: AVX2 has the 32-bit multiplies the column sums need.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define PELORIM_HOT_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define PELORIM_HOT_LOOP
#endif

PELORIM_HOT_LOOP void accumulateRow(std::uint16_t* acc, const std::uint8_t* p, std::size_t n,
                                    std::uint16_t w) {
    for (std::size_t x = 0; x < n; ++x)
        acc[x] = std::uint16_t(acc[x] + w * p[x]);
}

// Sums the weighted taps of one destination pixel, all channels at once.
template <int Channels>
[[gnu::always_inline]] inline std::uint32_t sumTaps(const std::uint16_t* a, const std::uint16_t* w,
                                                    int count) {
    Sum4 sum = {32768, 32768, 32768, 32768};
    for (int k = 0; k < count; ++k, a += Channels) {
        Sum4 v = {a[0], a[1], a[2], Channels == 4 ? a[3] : 0u};
        sum += v * std::uint32_t(w[k]);
    }
    sum >>= 16;
    return sum[0] | (sum[1] << 8) | (sum[2] << 16) | (sum[3] << 24);
}

struct ColumnPass {
    const Taps* taps;
    int i0, i1, dw;
    bool mirror;
};

template <int Channels>
[[gnu::always_inline]] inline void sumColumns(const ColumnPass& pass, const std::uint16_t* acc,
                                              std::uint32_t* out) {
    const Taps& t = *pass.taps;
    for (int i = pass.i0; i < pass.i1; ++i) {
        const int k = (pass.mirror ? pass.dw - 1 - i : i) - t.base;
        out[i - pass.i0] =
            sumTaps<Channels>(acc + std::size_t(t.first[k]) * Channels, &t.weights[t.offset[k]], t.count[k]);
    }
}

PELORIM_HOT_LOOP void sumColumns3(const ColumnPass& pass, const std::uint16_t* acc, std::uint32_t* out) {
    sumColumns<3>(pass, acc, out);
}
PELORIM_HOT_LOOP void sumColumns4(const ColumnPass& pass, const std::uint16_t* acc, std::uint32_t* out) {
    sumColumns<4>(pass, acc, out);
}

template <int Channels> void averageRows(const HalftoneJob& job, int jBegin, int jEnd) {
    const BlitRequest& r = job.r;
    const Surface& src = r.src;
    const Surface& dst = r.dst;
    const std::size_t rowValues = std::size_t(r.sw) * Channels;
    std::vector<std::uint16_t> acc(rowValues); // at most 256 * 255: fits 16 bits
    std::vector<std::uint32_t> converted(job.layout == SourceLayout::Converted ? std::size_t(r.sw) : 0);
    std::vector<std::uint32_t> out(std::size_t(job.i1 - job.i0));
    ColorEncoder encoder(dst);
    const bool keepAlpha = job.layout == SourceLayout::Bgrx;

    for (int j = jBegin; j < jEnd; ++j) {
        const int t = (r.mirrorY ? r.dh - 1 - j : j) - job.yTaps.base;
        std::fill(acc.begin(), acc.end(), std::uint16_t(0));
        const std::uint16_t* wy = &job.yTaps.weights[job.yTaps.offset[t]];
        for (int k = 0; k < job.yTaps.count[t]; ++k) {
            const std::uint16_t w = wy[k];
            if (w == 0)
                continue;
            const int sy = r.sy + job.yTaps.first[t] + k;
            const std::uint8_t* p;
            if (job.layout == SourceLayout::Converted) {
                readRowRgb(src, sy, r.sx, r.sw, converted.data());
                p = reinterpret_cast<const std::uint8_t*>(converted.data());
            } else {
                p = src.row(sy) + std::size_t(r.sx) * Channels;
            }
            accumulateRow(acc.data(), p, rowValues, w);
        }
        const ColumnPass pass{&job.xTaps, job.i0, job.i1, r.dw, r.mirrorX};
        if (Channels == 3)
            sumColumns3(pass, acc.data(), out.data());
        else
            sumColumns4(pass, acc.data(), out.data());
        for (std::uint32_t& pixel : out) {
            if (!keepAlpha)
                pixel &= 0xFFFFFF;
            if (!job.directOut)
                pixel = encoder.encode(pixel & 0xFFFFFF);
        }
        writeRowValues(dst, r.dy + j, r.dx + job.i0, job.i1 - job.i0, out.data());
    }
}

} // namespace

bool halftoneStretch(const BlitRequest& r) {
    const Surface& src = r.src;
    const Surface& dst = r.dst;
    if (r.sx < 0 || r.sy < 0 || r.sx + std::int64_t(r.sw) > src.width ||
        r.sy + std::int64_t(r.sh) > src.height || r.sw <= 0 || r.sh <= 0 || r.dw <= 0 || r.dh <= 0 ||
        src.monoDevice || dst.monoDevice)
        return false;
    // The part of the destination on the surface, in 64 bits: an origin may
    // lie anywhere in the int range.
    auto visible = [](int origin, int extent, int surfaceExtent, int& from, int& to) {
        from = int(std::clamp<std::int64_t>(-std::int64_t(origin), 0, extent));
        to = int(std::clamp<std::int64_t>(std::int64_t(surfaceExtent) - origin, 0, extent));
    };
    int i0, i1, j0, j1;
    visible(r.dx, r.dw, dst.width, i0, i1);
    visible(r.dy, r.dh, dst.height, j0, j1);
    if (i1 <= i0 || j1 <= j0)
        return true;

    SourceLayout layout = SourceLayout::Converted;
    if (src.format->isStandard32())
        layout = SourceLayout::Bgrx;
    else if (src.format->bpp == 24 && src.format->red.mask == 0xFF0000 && src.format->green.mask == 0xFF00 &&
             src.format->blue.mask == 0xFF)
        layout = SourceLayout::Bgr;
    const int channels = layout == SourceLayout::Bgr ? 3 : 4;
    const bool directOut = dst.format->isStandard32() && !dst.snapPalette;
    Taps xTaps = makeTaps(r.sw, r.dw, i0, i1, r.mirrorX), yTaps = makeTaps(r.sh, r.dh, j0, j1, r.mirrorY);
    const HalftoneJob job{r, layout, channels, directOut, i0, i1, std::move(xTaps), std::move(yTaps)};
    auto run = [&job](int begin, int end) {
        if (job.channels == 3)
            averageRows<3>(job, begin, end);
        else
            averageRows<4>(job, begin, end);
    };
    // Large pictures are split in two bands of rows, one per core; the bands
    // share nothing but the read-only source.
    const std::uint64_t work = std::uint64_t(r.sw) * r.sh;
    if (work >= (std::uint64_t(1) << 20) && j1 - j0 >= 16 && std::thread::hardware_concurrency() > 1) {
        const int middle = j0 + (j1 - j0) / 2;
        std::thread helper(run, middle, j1);
        run(j0, middle);
        helper.join();
    } else {
        run(j0, j1);
    }
    return true;
}

} // namespace pelorim::gdi
