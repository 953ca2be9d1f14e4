// The blit engine: one generic scanline path for every ternary operation,
// stretch mode and format pair, with a table of fast paths in front of it.
#include "platform/gdi/blit_engine.h"

#include "platform/gdi/shared_source.h"

#include <atomic>
#include <optional>

namespace pelorim::gdi {
namespace {

// Carries out blits of any ternary operation between surfaces of differing formats. executeBlit
// checks the surfaces and detaches a source that the blit would overwrite, then runBlit clips both
// axes with mapAxis and picks the halftone stretch, a fast path or genericBlit. genericBlit works
// row by row: it converts source pixels with SourceConverter, reads the destination row, combines
// them through applyRop and writes the row back. ropUsesSource decides at each stage whether the
// source matters at all. This switch is the state that separate blits share; converters and caches
// live for one blit.
std::atomic<bool> fastPathsOn{true};

} // namespace

void setFastPathsEnabled(bool enabled) {
    fastPathsOn = enabled;
}
bool fastPathsEnabled() {
    return fastPathsOn;
}

// Compares the result bits for S = 1 (k = 2, 3, 6, 7) with those for S = 0 (k = 0, 1, 4, 5); if
// they agree, the source has no influence. 0xCC gives 0x33 against 0x00 and uses it, while 0x55
// gives 0x11 on both sides and does not.
bool ropUsesSource(std::uint8_t rop) {
    return ((rop >> 2) & 0x33) != (rop & 0x33);
}
// Same test for P: the high half holds the results for P = 1, the low half those for P = 0. 0xF0
// gives 0x0F against 0x00; 0xCC gives 0x0C twice.
bool ropUsesPattern(std::uint8_t rop) {
    return ((rop >> 4) & 0x0F) != (rop & 0x0F);
}

// Bit k of the operation code is the result for pattern, source and
// destination bits (k = P*4 + S*2 + D); every bit of the values is independent.
std::uint32_t applyRop(std::uint8_t rop, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
    std::uint32_t result = 0;
    for (int k = 0; k < 8; ++k) {
        if (!(rop & (1 << k)))
            continue;
        // Each set bit k adds the positions where P, S and D equal k's bits. For 0x88, k = 3 and k
        // = 7 differ only in P, so together they give s & d. Complements also set bits above the
        // pixel depth, which the caller masks off.
        result |= ((k & 4) ? p : ~p) & ((k & 2) ? s : ~s) & ((k & 1) ? d : ~d);
    }
    return result;
}

AxisMap mapAxis(int dstOrigin, int dstLength, int dstLimit, int srcOrigin, int srcLength, int srcLimit,
                bool mirror, bool withSource) {
    AxisMap map;
    // [lo, hi) is the visible part, counted from the unclipped origin. Origin -3, length 10 and
    // limit 5 give lo = 3 and hi = 8, so 5 pixels starting at 0.
    std::int64_t lo = std::max<std::int64_t>(0, -std::int64_t(dstOrigin));
    std::int64_t hi = std::min<std::int64_t>(dstLength, std::int64_t(dstLimit) - dstOrigin);
    if (hi <= lo || dstLength <= 0)
        return map;
    if (!withSource) {
        map.dstStart = int(dstOrigin + lo);
        map.count = int(hi - lo);
        return map;
    }
    if (srcLength <= 0)
        return map;
    // x(i) = floor((2i + 1) * srcLength / (2 * dstLength)), stepped without division.
    const std::int64_t denominator = 2 * std::int64_t(dstLength);
    const std::int64_t increment = 2 * std::int64_t(srcLength);
    const std::int64_t wholeStep = increment / denominator, partStep = increment % denominator;
    // Starts at lo, not 0, so clipping never shifts which source pixel a destination pixel
    // samples.
    std::int64_t numerator = (2 * lo + 1) * std::int64_t(srcLength);
    std::int64_t x = numerator / denominator, remainder = numerator % denominator;
    std::vector<int> src;
    src.reserve(std::size_t(hi - lo));
    std::int64_t firstValid = -1, lastValid = -1;
    for (std::int64_t i = lo; i < hi; ++i) {
        const std::int64_t s = mirror ? std::int64_t(srcOrigin) + srcLength - 1 - x : srcOrigin + x;
        if (s >= 0 && s < srcLimit) {
            if (firstValid < 0)
                firstValid = i;
            lastValid = i;
        }
        src.push_back(int(s));
        x += wholeStep;
        remainder += partStep;
        // With srcLength 3 and dstLength 2 the denominator is 4 and the steps are 1 and 2. i = 0
        // gives x = 0, remainder 3; the next step reaches x = 1, remainder 5, which carries to x =
        // 2, remainder 1.
        if (remainder >= denominator) {
            remainder -= denominator;
            ++x;
        }
    }
    // No sampled pixel lies inside the source, so the count stays 0 and runBlit treats the blit as
    // done.
    if (firstValid < 0)
        return map;
    map.dstStart = int(dstOrigin + firstValid);
    map.count = int(lastValid - firstValid + 1);
    // src[0] belongs to i = lo, hence the offset. Source positions run in one direction, so the
    // valid ones form a single run and trimming both ends removes each invalid entry.
    map.src.assign(src.begin() + (firstValid - lo), src.begin() + (lastValid - lo + 1));
    map.identity = !mirror && srcLength == dstLength;
    return map;
}

ColorEncoder::ColorEncoder(const Surface& dst)
    : dst_(dst), cached_(dst.format->isIndexed() || dst.snapPalette != nullptr) {
    // Only encodings that may need a nearest-colour search are cached; other formats are computed
    // directly. Entries are not invalidated, so an encoder must not be kept across a palette
    // change.
    if (cached_)
        cache_.assign(4096, 0);
}

std::uint32_t ColorEncoder::encode(std::uint32_t rgb) {
    rgb &= 0xFFFFFF;
    if (!cached_)
        return dst_.format->encode(rgb);
    std::uint32_t slot = ((rgb >> 12) ^ rgb ^ (rgb >> 20)) & 4095;
    std::uint64_t entry = cache_[slot];
    // The top bit marks a filled slot. Without it, black (rgb 0) would match a zeroed entry and
    // return 0 without being looked up.
    std::uint32_t key = rgb | 0x80000000u;
    if (std::uint32_t(entry >> 32) == key)
        return std::uint32_t(entry);
    std::uint32_t target = rgb;
    if (dst_.snapPalette && !dst_.snapPalette->empty())
        target = (*dst_.snapPalette)[nearestIndex(*dst_.snapPalette, rgb)];
    std::uint32_t value = dst_.format->encode(target);
    // Colours that share a slot simply replace each other; the full key in the upper half keeps
    // one from being taken for the other.
    cache_[slot] = (std::uint64_t(key) << 32) | value;
    return value;
}

SourceConverter::SourceConverter(const Surface& src, const DcObject* srcDc, const Surface& dst,
                                 const DcObject* dstDc)
    : mode_(Mode::Encode), srcFormat_(*src.format), encoder_(dst) {
    // The monochrome cases come first because they follow the DC colours, which a comparison of
    // formats would ignore.
    if (src.monoDevice && dst.monoDevice) {
        mode_ = Mode::Raw;
    } else if (src.monoDevice) {
        // 0 takes the destination's text colour, 1 its background colour.
        monoValues_[0] = colorToValue(dst, dstDc ? dstDc->textColor : RGB(0, 0, 0));
        monoValues_[1] = colorToValue(dst, dstDc ? dstDc->bkColor : RGB(255, 255, 255));
        mode_ = Mode::MonoToColor;
    } else if (dst.monoDevice) {
        // Pixels of the source's background colour become 1, all others 0;
        // the colour is compared as the source format stores it.
        COLORREF bk = srcDc ? srcDc->bkColor : RGB(255, 255, 255);
        backgroundRgb_ = src.format->decode(colorToValue(src, bk)) & 0xFFFFFF;
        mode_ = Mode::ColorToMono;
    } else if (src.format->sameLayout(*dst.format) && !dst.snapPalette) {
        mode_ = Mode::Raw;
    } else if (src.format->isIndexed()) {
        // Encodes each palette entry once up front, so converting an indexed pixel is just a table
        // read.
        lookup_.resize(src.format->palette.size());
        for (std::size_t i = 0; i < lookup_.size(); ++i)
            lookup_[i] = encoder_.encode(src.format->palette[i]);
        mode_ = Mode::Lookup;
    }
}

std::uint32_t SourceConverter::convert(std::uint32_t value) {
    switch (mode_) {
    case Mode::Raw:
        return value;
    case Mode::MonoToColor:
        return monoValues_[value & 1];
    case Mode::ColorToMono:
        return (srcFormat_.decode(value) & 0xFFFFFF) == backgroundRgb_ ? 1 : 0;
    case Mode::Lookup:
        // An index past the end of the source palette takes the colour of entry 0.
        return value < lookup_.size() ? lookup_[value] : lookup_[0];
    case Mode::Encode:
        return encoder_.encode(srcFormat_.decode(value));
    }
    return value;
}

namespace {

// Shrinking along one axis is enough. In the other stretch modes genericBlit reads the single
// pixel that mapAxis sampled.
bool shrinksWithCombining(const BlitRequest& r) {
    return (r.stretchMode == BLACKONWHITE || r.stretchMode == WHITEONBLACK) && (r.sw > r.dw || r.sh > r.dh);
}

// Source pixels [first, last) that destination pixel i covers when shrinking.
std::pair<int, int> coveredSpan(int i, int dstLength, int srcOrigin, int srcLength, bool mirror) {
    // An axis that does not shrink uses the same centre sampling as mapAxis, as a span of one
    // pixel.
    if (srcLength <= dstLength) {
        int x = int((2 * std::int64_t(i) + 1) * srcLength / (2 * std::int64_t(dstLength)));
        int s = mirror ? srcOrigin + srcLength - 1 - x : srcOrigin + x;
        return {s, s + 1};
    }
    // Neighbouring spans meet without gaps: 5 source pixels on 2 destination pixels give [0, 2)
    // and [2, 5). Mirrored, the first pixel covers [3, 5) instead.
    int a = int(std::int64_t(i) * srcLength / dstLength);
    int b = std::max(a + 1, int((std::int64_t(i) + 1) * srcLength / dstLength));
    if (mirror)
        return {srcOrigin + srcLength - b, srcOrigin + srcLength - a};
    return {srcOrigin + a, srcOrigin + b};
}

void genericBlit(const BlitContext& c) {
    const BlitRequest& r = c.request;
    const bool withSource = ropUsesSource(r.rop) || (r.mask && ropUsesSource(r.backRop));
    const bool combine = withSource && shrinksWithCombining(r);
    const bool combineWithAnd = r.stretchMode == BLACKONWHITE;
    const std::uint32_t valueMask = r.dst.format->valueMask();
    std::optional<SourceConverter> converter;
    if (withSource)
        converter.emplace(r.src, r.srcDc, r.dst, r.dstDc);
    ColorEncoder snapper(r.dst);
    const bool snap = r.dst.snapPalette && !r.dst.format->isIndexed();

    // Both start at zero. When the operation ignores the source, srcValues stays that way and
    // cannot affect the result.
    std::vector<std::uint32_t> srcValues(std::size_t(c.xs.count)), dstValues(std::size_t(c.xs.count));
    // The source rows the combined values were taken from: rows of an
    // enlargement that cover the same ones combine to the same values, and
    // each combination reads its whole span of the source.
    std::pair<int, int> combinedRows{0, 0};
    for (int k = 0; k < c.ys.count; ++k) {
        const int j = c.reverseRows ? c.ys.count - 1 - k : k;
        const int dy = c.ys.dstStart + j;
        const int row = dy - r.dy;
        if (withSource && !combine) {
            for (int i = 0; i < c.xs.count; ++i)
                srcValues[i] = converter->convert(readValue(r.src, c.xs.src[i], c.ys.src[j]));
        } else if (combine) {
            const auto [y0, y1] = coveredSpan(row, r.dh, r.sy, r.sh, r.mirrorY);
            if (k == 0 || std::pair(y0, y1) != combinedRows) {
                for (int i = 0; i < c.xs.count; ++i) {
                    // Subtracting r.dx gives the index within the unclipped rectangle, so a
                    // clipped blit combines the same spans as a full one.
                    auto [x0, x1] = coveredSpan(c.xs.dstStart + i - r.dx, r.dw, r.sx, r.sw, r.mirrorX);
                    // The seed is neutral for its operator: all ones for AND, zero for OR. Source
                    // pixels outside the surface are skipped and leave it unchanged.
                    std::uint32_t v = combineWithAnd ? 0xFFFFFFFFu : 0;
                    for (int y = std::max(y0, 0); y < std::min(y1, r.src.height); ++y)
                        for (int x = std::max(x0, 0); x < std::min(x1, r.src.width); ++x) {
                            std::uint32_t s = converter->convert(readValue(r.src, x, y));
                            v = combineWithAnd ? (v & s) : (v | s);
                        }
                    srcValues[i] = v;
                }
                combinedRows = {y0, y1};
            }
        }
        readRowValues(r.dst, dy, c.xs.dstStart, c.xs.count, dstValues.data());
        for (int i = 0; i < c.xs.count; ++i) {
            std::uint8_t rop = r.rop;
            if (r.mask) {
                int mx = r.mx + (c.xs.dstStart + i - r.dx), my = r.my + row;
                rop = readValue(*r.mask, mx, my) ? r.rop : r.backRop;
            }
            // Masking drops the bits that complements set above the destination's depth.
            std::uint32_t v = applyRop(rop, c.patternValue, srcValues[i], dstValues[i]) & valueMask;
            // Combining two palette colours can yield one that is not in the palette, so
            // direct-colour results are snapped again.
            if (snap)
                v = snapper.encode(v);
            dstValues[i] = v;
        }
        // The row is written only after its source and destination values are buffered, so a
        // sideways move within a row is correct in either direction; only the row order matters.
        writeRowValues(r.dst, dy, c.xs.dstStart, c.xs.count, dstValues.data());
    }
}

// A blit whose source shares memory with its destination, other than one
// that moves pixels unscaled within one bitmap (rows and pixels then run in
// an order that reads each before it is overwritten).
bool readsWhatItWrites(const BlitRequest& r) {
    const bool inPlaceMove = r.src.top == r.dst.top && r.src.pitch == r.dst.pitch && r.sw == r.dw &&
                             r.sh == r.dh && !r.mirrorX && !r.mirrorY;
    return !inPlaceMove && sharesMemory(r.src, r.dst);
}

bool runBlit(const BlitRequest& r);

} // namespace

bool executeBlit(const BlitRequest& r) {
    // Nothing to draw on counts as success, whereas an invalid source fails, but only if the
    // operation reads it.
    if (!r.dst.valid())
        return true;
    const bool withSource = ropUsesSource(r.rop) || (r.mask && ropUsesSource(r.backRop));
    if (withSource && !r.src.valid()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!withSource || !readsWhatItWrites(r))
        return runBlit(r);
    // The request is const, so the source is swapped in a copy. Detaching finishes before the
    // first destination write.
    BlitRequest detached = r;
    SourceRows rows;
    if (!rows.detach(detached.src, detached.sy, detached.sh, detached.dst))
        return false;
    return runBlit(detached);
}

namespace {

bool runBlit(const BlitRequest& r) {
    const bool withSource = ropUsesSource(r.rop) || (r.mask && ropUsesSource(r.backRop));
    // Only a plain, unmasked, scaled copy qualifies; if halftoneStretch declines, the blit
    // continues with the sampling below.
    if (withSource && r.stretchMode == HALFTONE && r.rop == 0xCC && !r.mask &&
        (r.sw != r.dw || r.sh != r.dh) && halftoneStretch(r))
        return true;
    BlitContext context{r, {}, {}, 0, false};
    context.xs =
        mapAxis(r.dx, r.dw, r.dst.width, r.sx, r.sw, withSource ? r.src.width : 0, r.mirrorX, withSource);
    context.ys =
        mapAxis(r.dy, r.dh, r.dst.height, r.sy, r.sh, withSource ? r.src.height : 0, r.mirrorY, withSource);
    if (context.xs.count == 0 || context.ys.count == 0)
        return true;
    if (r.mask) {
        // The mask origin moves along with the clipping, so only the visible part must be covered.
        // With mx 0, dx -5 and 10 visible columns from 0, columns 5 to 14 are needed.
        const std::int64_t mx0 = std::int64_t(r.mx) + (context.xs.dstStart - r.dx),
                           my0 = std::int64_t(r.my) + (context.ys.dstStart - r.dy);
        if (mx0 < 0 || my0 < 0 || mx0 + context.xs.count > r.mask->width ||
            my0 + context.ys.count > r.mask->height) {
            SetLastError(ERROR_INVALID_PARAMETER); // the mask must cover the whole blit
            return false;
        }
    }
    // Must follow the empty check, as front() needs an entry. Moving 5 rows from row 0 to row 2
    // top first would overwrite rows 2 to 4 before they are read, so such moves run bottom up.
    if (withSource && r.src.top == r.dst.top && r.src.pitch == r.dst.pitch)
        context.reverseRows = context.ys.src.front() < context.ys.dstStart;
    if (r.hasPattern)
        context.patternValue = colorToValue(r.dst, r.patternColor);
    // Combining shrinks skip the table and go to genericBlit, which merges the covered spans.
    if (fastPathsOn && !(withSource && shrinksWithCombining(r)))
        if (FastPath path = findFastPath(context)) {
            path(context);
            return true;
        }
    genericBlit(context);
    return true;
}

} // namespace
} // namespace pelorim::gdi
