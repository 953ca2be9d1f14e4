// Translation of Windows-format records into their 32-bit enhanced-metafile
// equivalents, record by record, keeping the little state the 16-bit format
// leaves implicit: the object table's slot numbers, the selected palette, the
// window and viewport for the relative records, and the picture's own extent.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/metafiles/emf_builder.h"
#include "platform/gdi/metafiles/wmf_records.h"
#include "platform/gdi/metafiles/wmf_region.h"

namespace pelorim::gdi {

// Windows-format objects live in the lowest free slot of a table; the
// enhanced records name them by slot + 1 (index 0 stands for the metafile).
enum class WmfSlot : std::uint8_t { Free, Pen, Brush, Font, Palette, Region, Unconverted };

// A DIB taken apart for the enhanced records: the info header (a core header
// widened to the 40-byte form) with its colour table, and the pixel bits.
struct PackedDib {
    std::vector<std::uint8_t> info;
    std::span<const std::uint8_t> bits;
};
// nullopt when the header is not a DIB header or the table and bits it
// announces do not fit inside the data.
std::optional<PackedDib> SplitPackedDib(std::span<const std::uint8_t> dib, std::uint32_t usage);

// A character of the widely used Western single-byte code page as UTF-16;
// text and face names are stored in it.
std::uint16_t WesternCharToUtf16(std::uint8_t c);

class WmfTranslator {
  public:
    // Refuses to grow the output past this many bytes.
    WmfTranslator(EmfBuilder& out, std::size_t outputLimit) : out_(out), outputLimit_(outputLimit) {}

    // Translates every record; false when the output would exceed its limit.
    bool Run(const WmfFile& file);

    // The extent the records give themselves: the window in effect when the
    // drawing starts, else the right and bottom edges of what they draw.
    bool HasWindow() const { return windowSeen_; }
    POINT WindowOrg() const { return boxOrg_; }
    SIZE WindowExt() const { return boxExt_; }
    POINT DrawingRightBottom() const { return {drawnRight_, drawnBottom_}; }
    // The highest slot used + 2: the enhanced header's handle count.
    std::uint32_t HandleCount() const { return std::uint32_t(slots_.size()) + 1; }

  private:
    struct DcState {
        POINT windowOrg{0, 0};
        SIZE windowExt{1, 1};
        POINT viewportOrg{0, 0};
        SIZE viewportExt{1, 1};
        int selectedPalette = -1;
    };

    void Translate(const WmfRecord& r);
    // State and mapping records; false when the record is not one of them.
    bool TranslateState(const WmfRecord& r);
    bool TranslateMapping(const WmfRecord& r);
    bool TranslateShape(const WmfRecord& r);
    bool TranslateObject(const WmfRecord& r);
    bool TranslateBitmap(const WmfRecord& r);
    bool TranslateRegion(const WmfRecord& r);
    void TranslateText(const WmfRecord& r);
    void TranslateExtText(const WmfRecord& r);
    void WriteText(POINT at, std::uint32_t options, const RECT* clip, std::span<const std::uint8_t> text,
                   const std::vector<std::int32_t>& dx);
    void TranslatePoly(const WmfRecord& r, std::uint32_t emfType);
    void TranslatePolyPolygon(const WmfRecord& r);
    void RestoreDc(int relative);
    void WindowChanged();

    // Objects.
    int AllocateSlot(WmfSlot kind);
    std::optional<int> SlotOf(const WmfParams& p, WmfSlot kind, std::size_t word = 0) const;
    void CreatePen(const WmfParams& p);
    void CreateBrush(const WmfParams& p);
    void CreateFont(const WmfParams& p);
    void CreatePalette(const WmfParams& p);
    void CreateDibPatternBrush(const WmfParams& p);
    void CreatePatternBrush(const WmfParams& p);
    void SelectObject(const WmfParams& p);
    void DeleteObject(const WmfParams& p);
    void SelectPalette(const WmfParams& p);
    void SetPaletteEntries(const WmfParams& p);
    void ResizePalette(const WmfParams& p);

    // Regions: kept here as bands, since the enhanced records carry a
    // region's rectangles in every record that uses it.
    void CreateRegion(const WmfParams& p);
    const std::vector<RegionBand>* RegionAt(const WmfParams& p, std::size_t word) const;
    void PaintRegion(std::uint32_t type, const std::vector<RegionBand>& bands,
                     std::initializer_list<std::int32_t> fields);
    void SelectClipRegion(const std::vector<RegionBand>& bands);

    // Bitmaps.
    void PatternBlt(RECT dest, std::uint32_t rop);
    void DibBitBlt(const WmfParams& p, bool stretch);
    void StretchDib(const WmfParams& p);
    void SetDibToDevice(const WmfParams& p);
    void AppendDib(std::size_t record, std::size_t offsetsField, const PackedDib& dib);

    // Notes a drawing record: fixes the picture's window and grows its edges.
    void Drawn(int x, int y);
    void Drawn(const RECT& r);
    RECT PointBounds(std::span<const std::uint8_t> points, std::size_t count) const;

    EmfBuilder& out_;
    std::size_t outputLimit_;
    std::vector<WmfSlot> slots_;
    std::set<int> freeSlots_; // freed slots below slots_.size(), lowest first
    std::map<int, std::vector<RegionBand>> regions_;
    DcState dc_;
    std::vector<DcState> saved_;

    bool windowSeen_ = false;
    bool windowFixed_ = false;
    POINT boxOrg_{0, 0};
    SIZE boxExt_{0, 0};
    LONG drawnRight_ = 0;
    LONG drawnBottom_ = 0;
};

} // namespace pelorim::gdi
