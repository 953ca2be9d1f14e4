// HALFTONE stretching: an area average done as two separable passes with
// 8-bit fixed-point weights (rows first, then columns), then matched to the
// destination's colours.
#include "platform/gdi/blit_engine.h"

namespace pelorim::gdi {
namespace {

// For each destination pixel, the source pixels it covers and how much of
// each; the weights of one pixel add up to 256.
struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> offset;
    std::vector<std::uint16_t> weights;
};

Taps makeTaps(int srcLength, int dstLength) {
    Taps taps;
    taps.first.resize(dstLength);
    taps.count.resize(dstLength);
    taps.offset.resize(dstLength);
    for (int i = 0; i < dstLength; ++i) {
        // In units where one source pixel is dstLength wide.
        std::int64_t start = std::int64_t(i) * srcLength, end = start + srcLength;
        int k0 = int(start / dstLength), k1 = int((end - 1) / dstLength);
        taps.first[i] = k0;
        taps.count[i] = k1 - k0 + 1;
        taps.offset[i] = int(taps.weights.size());
        int sum = 0, largest = 0;
        for (int k = k0; k <= k1; ++k) {
            std::int64_t overlap = std::min(end, std::int64_t(k + 1) * dstLength) -
                                   std::max(start, std::int64_t(k) * dstLength);
            int w = int((overlap * 256 + srcLength / 2) / srcLength);
            taps.weights.push_back(std::uint16_t(w));
            sum += w;
            if (w > taps.weights[taps.offset[i] + largest])
                largest = k - k0;
        }
        taps.weights[taps.offset[i] + largest] = std::uint16_t(taps.weights[taps.offset[i] + largest] + 256 - sum);
    }
    return taps;
}

enum class SourceLayout { Bgrx, Bgr, Converted };

} // namespace

bool halftoneStretch(const BlitRequest& r) {
    const Surface& src = r.src;
    const Surface& dst = r.dst;
    if (r.sx < 0 || r.sy < 0 || r.sx + std::int64_t(r.sw) > src.width || r.sy + std::int64_t(r.sh) > src.height ||
        r.sw <= 0 || r.sh <= 0 || r.dw <= 0 || r.dh <= 0 || src.monoDevice || dst.monoDevice)
        return false;
    const int i0 = std::max(0, -r.dx), i1 = std::min(r.dw, dst.width - r.dx);
    const int j0 = std::max(0, -r.dy), j1 = std::min(r.dh, dst.height - r.dy);
    if (i1 <= i0 || j1 <= j0)
        return true;

    SourceLayout layout = SourceLayout::Converted;
    if (src.format->isStandard32())
        layout = SourceLayout::Bgrx;
    else if (src.format->bpp == 24 && src.format->red.mask == 0xFF0000 && src.format->blue.mask == 0xFF)
        layout = SourceLayout::Bgr;
    const int channels = layout == SourceLayout::Bgr ? 3 : 4;
    const bool directOut = dst.format->isStandard32() && !dst.snapPalette;

    const Taps xTaps = makeTaps(r.sw, r.dw), yTaps = makeTaps(r.sh, r.dh);
    const std::size_t rowValues = std::size_t(r.sw) * channels;
    std::vector<std::uint16_t> acc(rowValues); // at most 256 * 255: fits 16 bits
    std::vector<std::uint32_t> converted(layout == SourceLayout::Converted ? std::size_t(r.sw) : 0);
    std::vector<std::uint32_t> out(std::size_t(i1 - i0));
    ColorEncoder encoder(dst);

    for (int j = j0; j < j1; ++j) {
        const int t = r.mirrorY ? r.dh - 1 - j : j;
        std::fill(acc.begin(), acc.end(), std::uint16_t(0));
        const std::uint16_t* wy = &yTaps.weights[yTaps.offset[t]];
        for (int k = 0; k < yTaps.count[t]; ++k) {
            const std::uint16_t w = wy[k];
            if (w == 0)
                continue;
            const int sy = r.sy + yTaps.first[t] + k;
            const std::uint8_t* p;
            if (layout == SourceLayout::Converted) {
                readRowRgb(src, sy, r.sx, r.sw, converted.data());
                p = reinterpret_cast<const std::uint8_t*>(converted.data());
            } else {
                p = src.row(sy) + std::size_t(r.sx) * channels;
            }
            std::uint16_t* a = acc.data();
            for (std::size_t x = 0; x < rowValues; ++x)
                a[x] = std::uint16_t(a[x] + w * p[x]);
        }
        for (int i = i0; i < i1; ++i) {
            const int t2 = r.mirrorX ? r.dw - 1 - i : i;
            const std::uint16_t* wx = &xTaps.weights[xTaps.offset[t2]];
            const std::uint16_t* a = acc.data() + std::size_t(xTaps.first[t2]) * channels;
            std::uint32_t sum[4] = {0, 0, 0, 0};
            for (int k = 0; k < xTaps.count[t2]; ++k, a += channels)
                for (int ch = 0; ch < channels; ++ch)
                    sum[ch] += std::uint32_t(wx[k]) * a[ch];
            std::uint32_t pixel = ((sum[0] + 32768) >> 16) | (((sum[1] + 32768) >> 16) << 8) |
                                  (((sum[2] + 32768) >> 16) << 16);
            if (channels == 4 && layout == SourceLayout::Bgrx)
                pixel |= ((sum[3] + 32768) >> 16) << 24;
            out[i - i0] = directOut ? pixel : encoder.encode(pixel & 0xFFFFFF);
        }
        writeRowValues(dst, r.dy + j, r.dx + i0, i1 - i0, out.data());
    }
    return true;
}

} // namespace pelorim::gdi
