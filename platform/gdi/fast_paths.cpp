// Fast paths of the blit engine, keyed by (operation, source format,
// destination format). Each must give exactly what the generic path gives;
// a randomised test holds them to that.
#include "platform/gdi/blit_engine.h"

namespace pelorim::gdi {
namespace {

enum class Kind { None, Bgrx32, Bgr24, Index8, Mono };

Kind kindOf(const Surface& s) {
    if (!s.valid())
        return Kind::None;
    if (s.format->isStandard32() && !s.snapPalette)
        return Kind::Bgrx32;
    if (s.format->bpp == 24 && s.format->red.mask == 0xFF0000 && s.format->green.mask == 0xFF00 &&
        s.format->blue.mask == 0xFF)
        return Kind::Bgr24;
    if (s.monoDevice)
        return Kind::Mono;
    if (s.format->bpp == 8 && s.format->isIndexed())
        return Kind::Index8;
    return Kind::None;
}

std::uint32_t* dstRow(const BlitContext& c, int j) {
    return reinterpret_cast<std::uint32_t*>(c.request.dst.row(c.ys.dstStart + j)) + c.xs.dstStart;
}

// Rows run bottom to top when a blit moves pixels down inside one bitmap.
int rowAt(const BlitContext& c, int k) {
    return c.reverseRows ? c.ys.count - 1 - k : k;
}

void copy32(const BlitContext& c) {
    const Surface& src = c.request.src;
    const std::size_t bytes = std::size_t(c.xs.count) * 4;
    const int* xs = c.xs.src.data();
    int previous = -1;
    for (int k = 0; k < c.ys.count; ++k) {
        const int j = rowAt(c, k);
        std::uint32_t* d = dstRow(c, j);
        // A row that reads the same source row as the one before is a copy of it.
        if (previous >= 0 && c.ys.src[j] == c.ys.src[previous]) {
            std::memcpy(d, dstRow(c, previous), bytes);
            previous = j;
            continue;
        }
        previous = j;
        const auto* s = reinterpret_cast<const std::uint32_t*>(src.row(c.ys.src[j]));
        if (c.xs.identity) {
            std::memmove(d, s + xs[0], bytes);
            continue;
        }
        // The next source row is usually far away in memory: ask for its lines
        // while this row is gathered.
        const std::uint32_t* next = nullptr;
        if (k + 1 < c.ys.count && c.ys.src[rowAt(c, k + 1)] != c.ys.src[j])
            next = reinterpret_cast<const std::uint32_t*>(src.row(c.ys.src[rowAt(c, k + 1)]));
        int i = 0;
        if (next)
            for (; i + 8 <= c.xs.count; i += 8) {
                __builtin_prefetch(next + xs[i]);
                for (int u = 0; u < 8; ++u)
                    d[i + u] = s[xs[i + u]];
            }
        for (; i < c.xs.count; ++i)
            d[i] = s[xs[i]];
    }
}

inline std::uint32_t load24(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
}

// Converting copies onto 32 bits from another buffer: gatherRow(source row,
// next source row or null, destination row) converts one row and may ask for
// the next row's bytes ahead (it is usually far away in memory); a destination
// row that reads the same source row as the one before is a copy of it.
template <class GatherRow> void convertRows32(const BlitContext& c, GatherRow gatherRow) {
    const Surface& src = c.request.src;
    const std::size_t bytes = std::size_t(c.xs.count) * 4;
    int previous = -1;
    for (int j = 0; j < c.ys.count; ++j) {
        std::uint32_t* d = dstRow(c, j);
        if (previous >= 0 && c.ys.src[j] == c.ys.src[previous]) {
            std::memcpy(d, dstRow(c, previous), bytes);
            continue;
        }
        previous = j;
        const bool nextDiffers = j + 1 < c.ys.count && c.ys.src[j + 1] != c.ys.src[j];
        gatherRow(src.row(c.ys.src[j]), nextDiffers ? src.row(c.ys.src[j + 1]) : nullptr, d);
    }
}

void copy24to32(const BlitContext& c) {
    const int n = c.xs.count;
    std::vector<std::uint32_t> offsets(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        offsets[i] = std::uint32_t(c.xs.src[i]) * 3;
    // Four-byte loads, except where the fourth byte could lie past the row.
    const std::int64_t lastSafe = std::int64_t(c.request.src.width) * 3 - 4;
    auto pixel = [&](const std::uint8_t* s, int i) {
        std::uint32_t o = offsets[i];
        if (std::int64_t(o) <= lastSafe) {
            std::uint32_t v;
            std::memcpy(&v, s + o, 4);
            return v & 0xFFFFFF;
        }
        return load24(s + o);
    };
    convertRows32(c, [&](const std::uint8_t* s, const std::uint8_t* next, std::uint32_t* d) {
        int i = 0;
        if (next)
            for (; i + 8 <= n; i += 8) {
                __builtin_prefetch(next + offsets[i]);
                for (int u = 0; u < 8; ++u)
                    d[i + u] = pixel(s, i + u);
            }
        for (; i < n; ++i)
            d[i] = pixel(s, i);
    });
}

// 8-bit indexed pictures (and decoded RLE data) onto 32 bits: one table look-up a pixel.
void copy8to32(const BlitContext& c) {
    const std::vector<std::uint32_t>& palette = c.request.src.format->palette;
    std::uint32_t table[256];
    for (std::size_t i = 0; i < 256; ++i)
        table[i] = i < palette.size() ? palette[i] : 0;
    const int n = c.xs.count;
    const int* xs = c.xs.src.data();
    convertRows32(c, [&](const std::uint8_t* s, const std::uint8_t*, std::uint32_t* d) {
        for (int i = 0; i < n; ++i)
            d[i] = table[s[xs[i]]];
    });
}

template <class Op> void combine32(const BlitContext& c, Op op) {
    const Surface& src = c.request.src;
    const int* xs = c.xs.src.data();
    std::vector<std::uint32_t> line(static_cast<std::size_t>(c.xs.count));
    for (int k = 0; k < c.ys.count; ++k) {
        const int j = rowAt(c, k);
        std::uint32_t* d = dstRow(c, j);
        const auto* s = reinterpret_cast<const std::uint32_t*>(src.row(c.ys.src[j]));
        for (int i = 0; i < c.xs.count; ++i) // the source row is read whole before it may be overwritten
            line[i] = s[xs[i]];
        for (int i = 0; i < c.xs.count; ++i)
            d[i] = op(line[i], d[i]);
    }
}

void and32(const BlitContext& c) {
    combine32(c, [](std::uint32_t s, std::uint32_t d) { return s & d; });
}
void xor32(const BlitContext& c) {
    combine32(c, [](std::uint32_t s, std::uint32_t d) { return s ^ d; });
}
void or32(const BlitContext& c) {
    combine32(c, [](std::uint32_t s, std::uint32_t d) { return s | d; });
}
void erase32(const BlitContext& c) {
    combine32(c, [](std::uint32_t s, std::uint32_t d) { return s & ~d; });
}

void fill32(const BlitContext& c, std::uint32_t value) {
    for (int j = 0; j < c.ys.count; ++j) {
        std::uint32_t* d = dstRow(c, j);
        std::fill(d, d + c.xs.count, value);
    }
}
void patcopy32(const BlitContext& c) {
    fill32(c, c.patternValue);
}
void blackness32(const BlitContext& c) {
    fill32(c, 0);
}
void whiteness32(const BlitContext& c) {
    fill32(c, 0xFFFFFFFFu);
}

// BLACKNESS and WHITENESS on any byte-aligned format set every bit of the
// pixel values to 0 or 1: one memset per row. New bitmaps are cleared this way,
// so it must not go through the per-pixel path.
void fillRowBytes(const BlitContext& c, int value) {
    const Surface& dst = c.request.dst;
    const int bytesPerPixel = dst.format->bpp / 8;
    const std::size_t bytes = std::size_t(c.xs.count) * std::size_t(bytesPerPixel);
    for (int j = 0; j < c.ys.count; ++j)
        std::memset(dst.row(c.ys.dstStart + j) + std::ptrdiff_t(c.xs.dstStart) * bytesPerPixel, value, bytes);
}
void blacknessBytes(const BlitContext& c) {
    fillRowBytes(c, 0x00);
}
void whitenessBytes(const BlitContext& c) {
    fillRowBytes(c, 0xFF);
}

// Mono mask operation CCAA0029: the source where the mask is 0, the
// destination kept where it is 1.
void maskCopy32(const BlitContext& c) {
    const BlitRequest& r = c.request;
    const Surface& src = r.src;
    const int* xs = c.xs.src.data();
    const int mx0 = r.mx + (c.xs.dstStart - r.dx);
    std::vector<std::uint32_t> line(static_cast<std::size_t>(c.xs.count));
    for (int k = 0; k < c.ys.count; ++k) {
        const int j = rowAt(c, k);
        std::uint32_t* d = dstRow(c, j);
        const auto* s = reinterpret_cast<const std::uint32_t*>(src.row(c.ys.src[j]));
        for (int i = 0; i < c.xs.count; ++i)
            line[i] = s[xs[i]];
        const std::uint8_t* m = r.mask->row(r.my + (c.ys.dstStart + j - r.dy));
        for (int i = 0; i < c.xs.count; ++i) {
            int mx = mx0 + i;
            if (!((m[mx >> 3] >> (7 - (mx & 7))) & 1))
                d[i] = line[i];
        }
    }
}

struct Entry {
    std::uint8_t rop;
    std::uint8_t backRop; // only for mask operations
    bool masked;
    Kind src;
    Kind dst;
    FastPath path;
};

const Entry kFastPaths[] = {
    {0xCC, 0, false, Kind::Bgrx32, Kind::Bgrx32, copy32},
    {0xCC, 0, false, Kind::Bgr24, Kind::Bgrx32, copy24to32},
    {0xCC, 0, false, Kind::Index8, Kind::Bgrx32, copy8to32},
    {0x88, 0, false, Kind::Bgrx32, Kind::Bgrx32, and32},     // SRCAND
    {0x66, 0, false, Kind::Bgrx32, Kind::Bgrx32, xor32},     // SRCINVERT
    {0xEE, 0, false, Kind::Bgrx32, Kind::Bgrx32, or32},      // SRCPAINT
    {0x44, 0, false, Kind::Bgrx32, Kind::Bgrx32, erase32},   // SRCERASE
    {0xF0, 0, false, Kind::None, Kind::Bgrx32, patcopy32},   // PATCOPY
    {0x00, 0, false, Kind::None, Kind::Bgrx32, blackness32}, // BLACKNESS
    {0xFF, 0, false, Kind::None, Kind::Bgrx32, whiteness32}, // WHITENESS
    {0xAA, 0xCC, true, Kind::Bgrx32, Kind::Bgrx32, maskCopy32},
};

} // namespace

FastPath findFastPath(const BlitContext& c) {
    const BlitRequest& r = c.request;
    const bool masked = r.mask != nullptr;
    const int dstBpp = r.dst.valid() ? r.dst.format->bpp : 0;
    if (!masked && (r.rop == 0x00 || r.rop == 0xFF) && dstBpp >= 8 && dstBpp % 8 == 0 && !r.dst.snapPalette &&
        !r.dst.monoDevice)
        return r.rop == 0x00 ? blacknessBytes : whitenessBytes;
    const bool withSource = ropUsesSource(r.rop) || (masked && ropUsesSource(r.backRop));
    const Kind src = withSource ? kindOf(r.src) : Kind::None;
    const Kind dst = kindOf(r.dst);
    for (const Entry& e : kFastPaths) {
        if (e.rop != r.rop || e.masked != masked || (masked && e.backRop != r.backRop))
            continue;
        if (e.src == src && e.dst == dst)
            return e.path;
    }
    return nullptr;
}

} // namespace pelorim::gdi
