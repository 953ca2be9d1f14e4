/*
 * Turns rectangle lists into a normal form of bands and back, and moves regions to and from the
 * words of a 16-bit region object. RegionBands builds the bands; the other functions that take
 * them rely on each band holding at least one span, and RectsOutside and RegionBounds also on
 * bands and spans being sorted. ReadWmfRegion stops at raw rectangles, which still have to pass
 * through RegionBands. No state is shared, and a failure returns nullopt rather than a partial
 * result.
 */
#include "platform/gdi/metafiles/wmf_region.h"

#include <algorithm>

namespace pelorim::gdi {

namespace {

// A region object holds at most 32767 bytes: about 4000 spans.
constexpr std::size_t kMaxRects = 4096, kMaxSpans = 4096;
constexpr std::size_t kRegionHeaderWords = 11;
constexpr std::uint16_t kRegionObjectType = 6;
constexpr std::size_t kMaxRegionBytes = 0x7FFF; // a signed 16-bit size

// Low byte first, the order WmfParams::U16 reads. Only the low 16 bits are kept, so -2 goes out as
// FE FF.
void PutWord(std::vector<std::uint8_t>& out, int v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

} // namespace

std::optional<std::vector<RegionBand>> RegionBands(std::span<const RECT> rects) {
    std::vector<RECT> solid;
    for (const RECT& r : rects)
        if (r.left < r.right && r.top < r.bottom)
            solid.push_back(r);
    if (solid.size() > kMaxRects)
        return std::nullopt;
    // Between two neighbouring edges no rectangle starts or ends, so each strip is covered evenly.
    // Rectangles (0,0,10,10) and (5,5,15,15) give edges 0, 5, 10, 15 and bands 0-5 with span 0-10,
    // 5-10 with 0-15 and 10-15 with 5-15.
    std::vector<LONG> edges;
    for (const RECT& r : solid)
        edges.insert(edges.end(), {r.top, r.bottom});
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

    std::vector<RegionBand> bands;
    std::size_t spanCount = 0;
    for (std::size_t e = 0; e + 1 < edges.size(); ++e) {
        const LONG top = edges[e], bottom = edges[e + 1];
        std::vector<RegionSpan> covered;
        for (const RECT& r : solid)
            if (r.top <= top && r.bottom >= bottom)
                covered.push_back({r.left, r.right});
        std::sort(covered.begin(), covered.end(),
                  [](const RegionSpan& a, const RegionSpan& b) { return a.left < b.left; });
        std::vector<RegionSpan> spans;
        for (const RegionSpan& s : covered) {
            // In order of left edge, a span can only meet the last one kept. Touching counts as
            // meeting, and max keeps the longer end when the new span lies inside the old one.
            if (!spans.empty() && s.left <= spans.back().right)
                spans.back().right = std::max(spans.back().right, s.right);
            else
                spans.push_back(s);
        }
        if (spans.empty())
            continue;
        // The bottom test keeps equal bands apart when an uncovered strip, skipped above, lies
        // between them.
        if (!bands.empty() && bands.back().bottom == top && bands.back().spans == spans) {
            bands.back().bottom = bottom;
            continue;
        }
        spanCount += spans.size();
        if (spanCount > kMaxSpans)
            return std::nullopt;
        bands.push_back({top, bottom, std::move(spans)});
    }
    return bands;
}

std::vector<RECT> RegionRects(const std::vector<RegionBand>& bands) {
    std::vector<RECT> rects;
    for (const RegionBand& band : bands)
        for (const RegionSpan& s : band.spans)
            rects.push_back({s.left, band.top, s.right, band.bottom});
    return rects;
}

std::vector<RECT> RectsOutside(const std::vector<RegionBand>& bands, const RECT& box) {
    std::vector<RECT> outside;
    const auto add = [&](LONG l, LONG t, LONG r, LONG b) {
        l = std::max(l, box.left), t = std::max(t, box.top), r = std::min(r, box.right),
        b = std::min(b, box.bottom);
        if (l < r && t < b)
            outside.push_back({l, t, r, b});
    };
    // y is the first row not yet dealt with, x the first such column inside a band. For a box
    // (0,0,10,10) and a band of rows 2-4 with span 3-5, the pieces are rows 0-2 and 4-10 at full
    // width and columns 0-3 and 5-10 beside the span.
    LONG y = box.top;
    for (const RegionBand& band : bands) {
        add(box.left, y, box.right, band.top); // rows between bands
        LONG x = box.left;
        for (const RegionSpan& s : band.spans) {
            add(x, band.top, s.left, band.bottom);
            x = std::max(x, s.right);
        }
        add(x, band.top, box.right, band.bottom);
        y = std::max(y, band.bottom);
    }
    add(box.left, y, box.right, box.bottom);
    return outside;
}

RECT RegionBounds(const std::vector<RegionBand>& bands) {
    if (bands.empty())
        return {0, 0, 0, 0};
    RECT b{0x7FFFFFFF, bands.front().top, -0x7FFFFFFF, bands.back().bottom};
    for (const RegionBand& band : bands) {
        b.left = std::min(b.left, band.spans.front().left);
        b.right = std::max(b.right, band.spans.back().right);
    }
    return b;
}

std::optional<std::vector<RECT>> ReadWmfRegion(const WmfParams& p) {
    if (p.Words() < kRegionHeaderWords)
        return std::nullopt;
    const std::size_t scans = p.U16(5);
    std::vector<RECT> rects;
    std::size_t word = kRegionHeaderWords;
    for (std::size_t i = 0; i < scans; ++i) {
        // word never passes Words(), so the subtraction cannot wrap; the check below includes the
        // closing count, which keeps this true for the next scan.
        if (p.Words() - word < 3)
            return std::nullopt;
        const std::size_t count = p.U16(word);
        if (count % 2 != 0 || p.Words() - word - 3 < count + 1)
            return std::nullopt;
        const LONG top = p.S16(word + 1), bottom = p.S16(word + 2);
        for (std::size_t pair = 0; pair < count; pair += 2)
            rects.push_back({p.S16(word + 3 + pair), top, p.S16(word + 4 + pair), bottom});
        word += 3 + count + 1;
    }
    return rects;
}

std::optional<std::vector<std::uint8_t>> WriteWmfRegion(const std::vector<RegionBand>& bands) {
    std::size_t bytes = kRegionHeaderWords * 2, largest = 0;
    for (const RegionBand& band : bands) {
        // Besides its x values a scan has four words: top, bottom and the count twice. One band
        // with two spans makes 22 + 16 = 38 bytes.
        bytes += (4 + 2 * band.spans.size()) * 2;
        largest = std::max(largest, band.spans.size() * 2);
    }
    if (bytes > kMaxRegionBytes)
        return std::nullopt;
    const RECT bounds = RegionBounds(bands);
    std::vector<std::uint8_t> out;
    PutWord(out, 0); // nextInChain: unused
    PutWord(out, kRegionObjectType);
    PutWord(out, 0); // object count: unused
    PutWord(out, 0);
    PutWord(out, int(bytes));
    PutWord(out, int(bands.size()));
    PutWord(out, int(largest));
    for (LONG v : {bounds.left, bounds.top, bounds.right, bounds.bottom})
        PutWord(out, int(v));
    for (const RegionBand& band : bands) {
        const int count = int(band.spans.size() * 2);
        PutWord(out, count);
        PutWord(out, int(band.top));
        PutWord(out, int(band.bottom));
        for (const RegionSpan& s : band.spans) {
            PutWord(out, int(s.left));
            PutWord(out, int(s.right));
        }
        PutWord(out, count);
    }
    return out;
}

} // namespace pelorim::gdi
