// AlphaBlend: constant and per-pixel (premultiplied) alpha, stretched.
#include "platform/gdi/blit_engine.h"

namespace pelorim::gdi {
namespace {

// x / 255 rounded to nearest for x in [0, 255 * 255 * 2].
inline std::uint32_t div255(std::uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

inline std::uint32_t channel(std::uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

struct BlendParams {
    std::uint32_t constant;
    bool perPixel;
    bool straight;
};

// One pixel: source over destination, both as BGRA in a 32-bit value.
inline std::uint32_t blendPixel(std::uint32_t s, std::uint32_t d, const BlendParams& p) {
    std::uint32_t out = 0;
    if (!p.perPixel) {
        const std::uint32_t ca = p.constant, inv = 255 - ca;
        for (int shift = 0; shift < 32; shift += 8)
            out |= div255(channel(s, shift) * ca + channel(d, shift) * inv) << shift;
        return out;
    }
    std::uint32_t sa = channel(s, 24);
    if (p.straight) { // colours not premultiplied: weight them by their alpha first
        std::uint32_t premultiplied = sa << 24;
        for (int shift = 0; shift < 24; shift += 8)
            premultiplied |= div255(channel(s, shift) * sa) << shift;
        s = premultiplied;
    }
    if (p.constant != 255) {
        std::uint32_t scaled = 0;
        for (int shift = 0; shift < 32; shift += 8)
            scaled |= div255(channel(s, shift) * p.constant) << shift;
        s = scaled;
        sa = channel(s, 24);
    }
    const std::uint32_t inv = 255 - sa;
    for (int shift = 0; shift < 32; shift += 8)
        out |= std::min<std::uint32_t>(255, channel(s, shift) + div255(channel(d, shift) * inv)) << shift;
    return out;
}

void readSourceRow(const Surface& src, const AxisMap& xs, int sy, std::vector<std::uint32_t>& out,
                   std::vector<std::uint32_t>& scratch) {
    if (src.format->isStandard32()) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(src.row(sy));
        for (int i = 0; i < xs.count; ++i)
            out[i] = row[xs.src[i]];
        return;
    }
    const bool wide = src.format->bpp == 32; // other 32-bit layouts keep alpha in the top byte
    for (int i = 0; i < xs.count; ++i) {
        std::uint32_t v = readValue(src, xs.src[i], sy);
        scratch.clear();
        out[i] = (src.format->decode(v) & 0xFFFFFF) | (wide ? (v & 0xFF000000u) : 0);
    }
}

} // namespace

bool alphaBlendSurfaces(const Surface& dst, int dx, int dy, int dw, int dh, const Surface& src, int sx, int sy,
                        int sw, int sh, BLENDFUNCTION blend, bool straightAlpha) {
    if (!dst.valid())
        return true;
    AxisMap xs = mapAxis(dx, dw, dst.width, sx, sw, src.width, false, true);
    AxisMap ys = mapAxis(dy, dh, dst.height, sy, sh, src.height, false, true);
    if (xs.count == 0 || ys.count == 0)
        return true;
    const BlendParams params{blend.SourceConstantAlpha, (blend.AlphaFormat & AC_SRC_ALPHA) != 0, straightAlpha};
    const bool direct = dst.format->isStandard32() && !dst.snapPalette;
    std::vector<std::uint32_t> line(std::size_t(xs.count)), under(std::size_t(xs.count)), scratch;
    ColorEncoder encoder(dst);
    for (int j = 0; j < ys.count; ++j) {
        const int y = ys.dstStart + j;
        readSourceRow(src, xs, ys.src[j], line, scratch);
        if (direct) {
            auto* d = reinterpret_cast<std::uint32_t*>(dst.row(y)) + xs.dstStart;
            for (int i = 0; i < xs.count; ++i)
                d[i] = blendPixel(line[i], d[i], params);
            continue;
        }
        readRowRgb(dst, y, xs.dstStart, xs.count, under.data());
        for (int i = 0; i < xs.count; ++i)
            under[i] = encoder.encode(blendPixel(line[i], under[i] & 0xFFFFFF, params));
        writeRowValues(dst, y, xs.dstStart, xs.count, under.data());
    }
    return true;
}

} // namespace pelorim::gdi

using namespace pelorim::gdi;

BOOL AlphaBlend(HDC dstHandle, int x, int y, int width, int height, HDC srcHandle, int srcX, int srcY, int srcWidth,
                int srcHeight, BLENDFUNCTION blend) {
    DcObject* dst = lookupDc(dstHandle);
    if (!dst)
        return FALSE;
    DcObject* src = lookupDc(srcHandle);
    if (!src)
        return FALSE;
    Surface source = dcSurface(*src);
    Surface target = dcSurface(*dst);
    const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
    if (blend.BlendOp != AC_SRC_OVER || blend.BlendFlags != 0 || (blend.AlphaFormat & ~AC_SRC_ALPHA) != 0 ||
        width < 0 || height < 0 || srcWidth < 0 || srcHeight < 0 || !source.valid() ||
        (perPixel && source.format->bpp != 32) || srcX < 0 || srcY < 0 ||
        std::int64_t(srcX) + srcWidth > source.width || std::int64_t(srcY) + srcHeight > source.height) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (width == 0 || height == 0 || srcWidth == 0 || srcHeight == 0)
        return TRUE;
    return alphaBlendSurfaces(target, x, y, width, height, source, srcX, srcY, srcWidth, srcHeight, blend, false)
               ? TRUE
               : FALSE;
}
