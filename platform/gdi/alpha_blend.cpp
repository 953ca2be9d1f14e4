// AlphaBlend: constant and per-pixel (premultiplied) alpha, stretched.
#include "platform/gdi/blit_engine.h"
#include "platform/gdi/shared_source.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace pelorim::gdi {
namespace {

// x / 255 rounded to nearest for x in [0, 255 * 255 * 2].
inline std::uint32_t div255(std::uint32_t x) {
    // Avoids a division: 65025 becomes 65153, plus 254 is 65407, and the shift gives 255. Around
    // the halfway point, 127 gives 0 and 128 gives 1.
    return (x + 128 + ((x + 128) >> 8)) >> 8;
}

inline std::uint32_t channel(std::uint32_t pixel, int shift) {
    return (pixel >> shift) & 0xFF;
}

// The constant runs from 0 to 255 and applies in both modes; straight is looked at only when
// perPixel is set.
struct BlendParams {
    std::uint32_t constant;
    bool perPixel;
    bool straight;
};

// One pixel: source over destination, both as BGRA in a 32-bit value.
inline std::uint32_t blendPixel(std::uint32_t s, std::uint32_t d, const BlendParams& p) {
    std::uint32_t out = 0;
    if (!p.perPixel) {
        // All four channels, alpha included, are mixed with the same weights. With a constant of
        // 128, source 200 over destination 100 gives 38300 / 255, rounded to 150.
        const std::uint32_t ca = p.constant, inv = 255 - ca;
        for (int shift = 0; shift < 32; shift += 8)
            out |= div255(channel(s, shift) * ca + channel(d, shift) * inv) << shift;
        return out;
    }
    std::uint32_t sa = channel(s, 24);
    if (p.straight) { // colours not premultiplied: weight them by their alpha first
        // Alpha goes in unchanged and the loop stops before bit 24; otherwise alpha would be
        // multiplied by itself.
        std::uint32_t premultiplied = sa << 24;
        for (int shift = 0; shift < 24; shift += 8)
            premultiplied |= div255(channel(s, shift) * sa) << shift;
        s = premultiplied;
    }
    // Scaling colour and alpha together keeps the pixel premultiplied. The alpha has to be read
    // again afterwards, because the destination's weight depends on the scaled value.
    if (p.constant != 255) {
        std::uint32_t scaled = 0;
        for (int shift = 0; shift < 32; shift += 8)
            scaled |= div255(channel(s, shift) * p.constant) << shift;
        s = scaled;
        sa = channel(s, 24);
    }
    const std::uint32_t inv = 255 - sa;
    // A source colour larger than its alpha can push the sum past a byte: 200 with alpha 100 over
    // 255 gives 200 + 155 = 355. Without the cap, the extra bit would spill into the next channel.
    for (int shift = 0; shift < 32; shift += 8)
        out |= std::min<std::uint32_t>(255, channel(s, shift) + div255(channel(d, shift) * inv)) << shift;
    return out;
}

#ifdef __SSE2__
// Four premultiplied pixels over four destination pixels at full constant
// alpha: min(255, s + d * (255 - sa) / 255) per channel, as blendPixel.
inline __m128i blendFour(__m128i s, __m128i d) {
    const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi8(-1), half = _mm_set1_epi16(128);
    // Spreads each pixel's alpha over its four bytes, so 0x40 becomes 0x4040 and then 0x40404040,
    // ready to weight every channel.
    __m128i a = _mm_srli_epi32(s, 24);
    a = _mm_or_si128(a, _mm_slli_epi32(a, 8));
    a = _mm_or_si128(a, _mm_slli_epi32(a, 16));
    // Flipping all bits of a byte equals 255 minus it.
    const __m128i inverse = _mm_xor_si128(a, ones);
    // Bytes are widened to 16 bits for the product. Its largest value, 65025, still fits unsigned,
    // so the low half of the multiplication is the whole result.
    __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(inverse, zero));
    __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(inverse, zero));
    lo = _mm_add_epi16(lo, half);
    hi = _mm_add_epi16(hi, half);
    // The same rounding as div255. The largest intermediate sum is 65407, so 16 bits do not
    // overflow, provided the shifts stay logical.
    lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
    hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
    // The saturating add does what the min does in blendPixel.
    return _mm_adds_epu8(s, _mm_packus_epi16(lo, hi));
}
#endif

// Premultiplied source over destination at full constant alpha, the common case.
void blendPremultipliedRow(const std::uint32_t* src, std::uint32_t* dst, int count,
                           const BlendParams& params) {
    // The index is shared by both loops: with ten pixels, the first handles eight in two groups
    // and the second the last two. Without SSE2 the second does them all.
    int i = 0;
#ifdef __SSE2__
    for (; i + 4 <= count; i += 4) {
        // The unaligned load is needed because a row segment can begin at any pixel, not just on a
        // 16-byte boundary.
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i* d = reinterpret_cast<__m128i*>(dst + i);
        _mm_storeu_si128(d, blendFour(s, _mm_loadu_si128(d)));
    }
#endif
    for (; i < count; ++i)
        dst[i] = blendPixel(src[i], dst[i], params);
}

// The same, stretched: each destination pixel reads source pixel xs[i] of
// the row, in the one pass over the destination.
void blendPremultipliedGather(const std::uint32_t* row, const int* xs, std::uint32_t* dst, int count,
                              const BlendParams& params) {
    int i = 0;
#ifdef __SSE2__
    for (; i + 4 <= count; i += 4) {
        // The first argument lands in the lowest lane, which matches the order of the destination
        // pixels in memory.
        const __m128i s =
            _mm_setr_epi32(int(row[xs[i]]), int(row[xs[i + 1]]), int(row[xs[i + 2]]), int(row[xs[i + 3]]));
        __m128i* d = reinterpret_cast<__m128i*>(dst + i);
        _mm_storeu_si128(d, blendFour(s, _mm_loadu_si128(d)));
    }
#endif
    for (; i < count; ++i)
        dst[i] = blendPixel(row[xs[i]], dst[i], params);
}

void readSourceRow(const Surface& src, const AxisMap& xs, int sy, std::vector<std::uint32_t>& out) {
    if (src.format->isStandard32()) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(src.row(sy));
        // An identity map means consecutive source pixels, so one copy from the first column is
        // enough.
        if (xs.identity) {
            std::memcpy(out.data(), row + xs.src[0], std::size_t(xs.count) * 4);
            return;
        }
        for (int i = 0; i < xs.count; ++i)
            out[i] = row[xs.src[i]];
        return;
    }
    const bool wide = src.format->bpp == 32; // other 32-bit layouts keep alpha in the top byte
    for (int i = 0; i < xs.count; ++i) {
        std::uint32_t v = readValue(src, xs.src[i], sy);
        // Formats of other depths get an alpha of zero, which would make them fully transparent in
        // per-pixel mode; AlphaBlend therefore accepts only 32-bit sources there.
        out[i] = (src.format->decode(v) & 0xFFFFFF) | (wide ? (v & 0xFF000000u) : 0);
    }
}

} // namespace

// Returns false only when detaching the source rows fails. An invalid destination or an empty
// mapped area counts as success with nothing drawn.
bool alphaBlendSurfaces(const Surface& dst, int dx, int dy, int dw, int dh, const Surface& source, int sx,
                        int sy, int sw, int sh, BLENDFUNCTION blend, bool straightAlpha) {
    if (!dst.valid())
        return true;
    Surface src = source;
    SourceRows rows;
    // Comes before any source pixel is read, and a failure leaves the destination untouched.
    if (!rows.detach(src, sy, sh, dst))
        return false;
    // For each i, the destination column xs.dstStart + i takes source column xs.src[i]; ys does
    // the same for rows.
    AxisMap xs = mapAxis(dx, dw, dst.width, sx, sw, src.width, false, true);
    AxisMap ys = mapAxis(dy, dh, dst.height, sy, sh, src.height, false, true);
    if (xs.count == 0 || ys.count == 0)
        return true;
    const BlendParams params{blend.SourceConstantAlpha, (blend.AlphaFormat & AC_SRC_ALPHA) != 0,
                             straightAlpha};
    // Direct means that blended values can be stored as they are; other destinations must pass
    // through the encoder.
    const bool direct = dst.format->isStandard32() && !dst.snapPalette;
    // Scratch rows for source and destination, allocated once and reused for every line.
    std::vector<std::uint32_t> line(std::size_t(xs.count)), under(std::size_t(xs.count));
    ColorEncoder encoder(dst);
    // Premultiplied 32-bit pixels over a plain 32-bit destination at full
    // constant alpha are blended straight from the source rows.
    const bool rowPath =
        fastPathsEnabled() && direct && params.perPixel && !params.straight && params.constant == 255;
    const bool fromSource = rowPath && src.format->isStandard32();
    for (int j = 0; j < ys.count; ++j) {
        const int y = ys.dstStart + j;
        // Used only on the direct paths, where a destination pixel really is one 32-bit value.
        auto* d = reinterpret_cast<std::uint32_t*>(dst.row(y)) + xs.dstStart;
        if (fromSource) {
            const auto* s = reinterpret_cast<const std::uint32_t*>(src.row(ys.src[j]));
            if (xs.identity) {
                blendPremultipliedRow(s + xs.src[0], d, xs.count, params);
                continue;
            }
            blendPremultipliedGather(s, xs.src.data(), d, xs.count, params);
            continue;
        }
        // After decoding, the source is in BGRA, so a source in another layout can still use the
        // fast row routine below.
        readSourceRow(src, xs, ys.src[j], line);
        if (direct) {
            if (rowPath)
                blendPremultipliedRow(line.data(), d, xs.count, params);
            else
                for (int i = 0; i < xs.count; ++i)
                    d[i] = blendPixel(line[i], d[i], params);
            continue;
        }
        readRowRgb(dst, y, xs.dstStart, xs.count, under.data());
        // The mask drops the destination's top byte, so its alpha enters the blend as zero before
        // the result is encoded in the destination's own format.
        for (int i = 0; i < xs.count; ++i)
            under[i] = encoder.encode(blendPixel(line[i], under[i] & 0xFFFFFF, params));
        writeRowValues(dst, y, xs.dstStart, xs.count, under.data());
    }
    return true;
}

} // namespace pelorim::gdi

using namespace pelorim::gdi;

BOOL AlphaBlend(HDC dstHandle, int x, int y, int width, int height, HDC srcHandle, int srcX, int srcY,
                int srcWidth, int srcHeight, BLENDFUNCTION blend) {
    // Both handles must resolve before either surface is used; a failed lookup returns FALSE
    // without setting an error here.
    DcObject* dst = lookupDc(dstHandle);
    if (!dst)
        return FALSE;
    DcObject* src = lookupDc(srcHandle);
    if (!src)
        return FALSE;
    Surface source = dcSurface(*src);
    Surface target = dcSurface(*dst);
    const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
    // Arguments are checked before the test for zero sizes, so an unsupported operation or flag
    // fails even when there is nothing to draw.
    if (blend.BlendOp != AC_SRC_OVER || blend.BlendFlags != 0 || (blend.AlphaFormat & ~AC_SRC_ALPHA) != 0 ||
        width < 0 || height < 0 || !source.valid() || (perPixel && source.format->bpp != 32) ||
        !source.holdsArea(srcX, srcY, srcWidth, srcHeight)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (width == 0 || height == 0 || srcWidth == 0 || srcHeight == 0)
        return TRUE;
    // The final false means straight alpha is off: in per-pixel mode the source colours are taken
    // as already multiplied by their alpha.
    return alphaBlendSurfaces(target, x, y, width, height, source, srcX, srcY, srcWidth, srcHeight, blend,
                              false)
               ? TRUE
               : FALSE;
}
