// Region records. A 16-bit region is an object of its own; the enhanced
// records carry the rectangles in each record that fills, frames, inverts or
// paints one, in logical units. A region selected for clipping becomes a
// clip of no limits, narrowed to the region's bounds with the gaps inside
// them excluded: the enhanced record that selects a region takes it in
// device units, which only the mapping of the finished picture knows.
#include "platform/gdi/metafiles/wmf_translator.h"

namespace pelorim::gdi {

namespace {

constexpr std::uint32_t kRegionDataHeaderBytes = 32, kRectBytes = 16;
constexpr std::int32_t kRgnCopy = 5;

} // namespace

bool WmfTranslator::TranslateRegion(const WmfRecord& r) {
    const WmfParams& p = r.params;
    switch (r.function) {
    case META_CREATEREGION:
        CreateRegion(p);
        return true;
    case META_FILLREGION: // region, brush
        if (const auto* bands = RegionAt(p, 0)) {
            if (const auto brush = SlotOf(p, WmfSlot::Brush, 1))
                PaintRegion(emr::FillRgn, *bands, {*brush + 1});
        }
        return true;
    case META_FRAMEREGION: // region, brush, height, width
        if (const auto* bands = RegionAt(p, 0); bands && p.Words() >= 4) {
            if (const auto brush = SlotOf(p, WmfSlot::Brush, 1))
                PaintRegion(emr::FrameRgn, *bands, {*brush + 1, p.S16(3), p.S16(2)});
        }
        return true;
    case META_INVERTREGION:
    case META_PAINTREGION:
        if (const auto* bands = RegionAt(p, 0))
            PaintRegion(r.function == META_INVERTREGION ? emr::InvertRgn : emr::PaintRgn, *bands, {});
        return true;
    case META_SELECTCLIPREGION:
        if (const auto* bands = RegionAt(p, 0))
            SelectClipRegion(*bands);
        return true;
    default:
        return false;
    }
}

void WmfTranslator::CreateRegion(const WmfParams& p) {
    const int slot = AllocateSlot(WmfSlot::Region);
    if (slot < 0)
        return;
    const auto rects = ReadWmfRegion(p);
    auto bands = rects ? RegionBands(*rects) : std::nullopt;
    if (bands)
        regions_[slot] = std::move(*bands);
    else
        slots_[std::size_t(slot)] = WmfSlot::Unconverted; // holds its slot, draws nothing
}

const std::vector<RegionBand>* WmfTranslator::RegionAt(const WmfParams& p, std::size_t word) const {
    if (p.Words() <= word)
        return nullptr;
    const auto it = regions_.find(p.U16(word));
    return it == regions_.end() ? nullptr : &it->second;
}

void WmfTranslator::PaintRegion(std::uint32_t type, const std::vector<RegionBand>& bands,
                                std::initializer_list<std::int32_t> fields) {
    const std::vector<RECT> rects = RegionRects(bands);
    const RECT bounds = RegionBounds(bands);
    if (!rects.empty())
        Drawn(bounds);
    const std::uint32_t dataBytes = kRegionDataHeaderBytes + std::uint32_t(rects.size()) * kRectBytes;
    const std::size_t rec = out_.Begin(type);
    out_.Rect(bounds);
    out_.U32(dataBytes);
    for (std::int32_t v : fields)
        out_.S32(v);
    out_.U32(kRegionDataHeaderBytes);
    out_.U32(1); // rectangles
    out_.U32(std::uint32_t(rects.size()));
    out_.U32(std::uint32_t(rects.size()) * kRectBytes);
    out_.Rect(bounds);
    for (const RECT& rc : rects)
        out_.Rect(rc);
    out_.End(rec);
}

void WmfTranslator::SelectClipRegion(const std::vector<RegionBand>& bands) {
    const RECT bounds = RegionBounds(bands);
    out_.Record(emr::ExtSelectClipRgn, {0, kRgnCopy});
    out_.Record(emr::IntersectClipRect, {bounds.left, bounds.top, bounds.right, bounds.bottom});
    for (const RECT& gap : RectsOutside(bands, bounds))
        out_.Record(emr::ExcludeClipRect, {gap.left, gap.top, gap.right, gap.bottom});
}

} // namespace pelorim::gdi
