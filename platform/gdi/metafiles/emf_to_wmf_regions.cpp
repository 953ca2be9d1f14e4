// Regions on the way to 16-bit records: each record that fills, frames,
// inverts or paints a region gets a region object of its own, made for it
// and deleted after it; a clip region is selected from one, or narrowed to
// with clip rectangles.
#include "platform/gdi/metafiles/emf_to_wmf.h"

namespace pelorim::gdi::to_wmf {

std::optional<std::vector<RegionBand>> EmfToWmf::RegionOf(Rec r, std::size_t at, std::size_t bytes,
                                                          bool logical) const {
    // RGNDATA: header size, type, count, size of the rectangles, bounds; the rectangles.
    constexpr std::size_t kHeader = 32;
    if (bytes < kHeader || at > r.size() || bytes > r.size() - at)
        return std::nullopt;
    const std::size_t count = Le32(r, at + 8);
    if (count > (bytes - kHeader) / 16)
        return std::nullopt;
    std::vector<RECT> rects;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t rect = at + kHeader + 16 * i;
        const double l = S32(r, rect), t = S32(r, rect + 4), rr = S32(r, rect + 8), b = S32(r, rect + 12);
        if (!(l < rr && t < b))
            continue;
        const auto [x0, y0] = logical ? Map(l, t) : MapDevice(l, t);
        const auto [x1, y1] = logical ? Map(rr, b) : MapDevice(rr, b);
        rects.push_back({std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)});
    }
    return RegionBands(rects);
}

int EmfToWmf::CreateRegion(const std::vector<RegionBand>& bands) {
    const auto region = WriteWmfRegion(bands);
    if (!region)
        return -1;
    const int slot = AllocateSlot();
    out_.Record(META_CREATEREGION, *region);
    return slot;
}

bool EmfToWmf::Regions(std::uint32_t type, Rec r) {
    constexpr std::int32_t kRgnAnd = 1, kRgnDiff = 4, kRgnCopy = 5;
    switch (type) {
    case 71: // FILLRGN: bounds, size, brush, data
    case 72: // FRAMERGN: bounds, size, brush, width, height, data
    case 73: // INVERTRGN: bounds, size, data
    case 74: // PAINTRGN
    {
        const std::size_t dataAt = type == 72 ? 40 : type == 71 ? 32 : 28;
        if (r.size() < dataAt)
            return true;
        const auto bands = RegionOf(r, dataAt, Le32(r, 24), true);
        if (!bands)
            return true;
        bool madeBrush = false;
        const int brush = type <= 72 ? BrushFor(Le32(r, 28), madeBrush) : 0;
        const int region = brush >= 0 ? CreateRegion(*bands) : -1;
        if (region >= 0) {
            if (type == 71) {
                out_.Words(META_FILLREGION, {region, brush});
            } else if (type == 72) {
                const auto [x0, y0] = Map(0, 0);
                const auto [x1, y1] = Map(S32(r, 32), S32(r, 36));
                out_.Words(META_FRAMEREGION, {region, brush, std::abs(y1 - y0), std::abs(x1 - x0)});
            } else {
                out_.Words(type == 73 ? META_INVERTREGION : META_PAINTREGION, {region});
            }
            FreeSlot(region);
        }
        if (madeBrush)
            FreeSlot(brush);
        return true;
    }
    case 75: // EXTSELECTCLIPRGN: size, mode, data in device units
    {
        if (r.size() < 16)
            return true;
        const std::size_t bytes = Le32(r, 8);
        const std::int32_t mode = S32(r, 12);
        if (bytes == 0 && mode == kRgnCopy) {
            // No clipping: a region over the whole of the 16-bit plane.
            const int region = CreateRegion({{-32768, 32767, {{-32768, 32767}}}});
            out_.Words(META_SELECTCLIPREGION, {region});
            FreeSlot(region);
            return true;
        }
        const auto bands = RegionOf(r, 16, bytes, false);
        if (!bands)
            return true;
        if (mode == kRgnCopy) {
            const int region = CreateRegion(*bands);
            if (region >= 0) {
                out_.Words(META_SELECTCLIPREGION, {region});
                FreeSlot(region);
            }
        } else if (mode == kRgnAnd) {
            // The region's bounds, less the gaps inside them.
            const RECT b = RegionBounds(*bands);
            out_.Words(META_INTERSECTCLIPRECT, {int(b.bottom), int(b.right), int(b.top), int(b.left)});
            for (const RECT& gap : RectsOutside(*bands, b))
                out_.Words(META_EXCLUDECLIPRECT,
                           {int(gap.bottom), int(gap.right), int(gap.top), int(gap.left)});
        } else if (mode == kRgnDiff) {
            for (const RECT& part : RegionRects(*bands))
                out_.Words(META_EXCLUDECLIPRECT,
                           {int(part.bottom), int(part.right), int(part.top), int(part.left)});
        }
        // Uniting with the clip, or taking their difference both ways, has no
        // 16-bit form.
        return true;
    }
    default:
        return false;
    }
}

} // namespace pelorim::gdi::to_wmf
