// Objects: every creation record takes the lowest free slot of the table,
// whether or not it can be translated, so that the slot numbers the later
// records use keep pointing at what the writer meant. Selecting or deleting a
// slot that holds nothing is skipped.
#include "platform/gdi/metafiles/wmf_translator.h"

#include <algorithm>

namespace pelorim::gdi {

namespace {

// Slot numbers are 16-bit in the records.
constexpr std::size_t kMaxSlots = 0x10000;
constexpr std::uint32_t kBrushSolid = 0, kBrushNull = 1, kBrushHatched = 2;
constexpr std::size_t kFaceChars = 32;
constexpr std::uint16_t kPaletteVersion = 0x300;

} // namespace

// Returns the slot number, or -1 once all 65536 are in use. With slots 0, 1 and 2 taken and 1
// deleted, the next creation gets 1 and the one after it 3. Callers that cannot translate a record
// still call this, with Unconverted, or the numbering of later objects would shift.
int WmfTranslator::AllocateSlot(WmfSlot kind) {
    if (!freeSlots_.empty()) {
        const int slot = *freeSlots_.begin();
        freeSlots_.erase(freeSlots_.begin());
        slots_[slot] = kind;
        return slot;
    }
    if (slots_.size() >= kMaxSlots)
        return -1;
    slots_.push_back(kind);
    return int(slots_.size() - 1);
}

// Reads a slot number from the given word of the record and accepts it only if that slot holds the
// wanted kind. A short record, a number past the table and a slot of another kind all give
// nullopt.
std::optional<int> WmfTranslator::SlotOf(const WmfParams& p, WmfSlot kind, std::size_t word) const {
    if (p.Words() <= word)
        return std::nullopt;
    const std::size_t slot = p.U16(word);
    if (slot >= slots_.size() || slots_[slot] != kind)
        return std::nullopt;
    return int(slot);
}

// True means the record belongs to this group, even when its handler skipped it as too short or
// pointing at nothing. False leaves it unhandled.
bool WmfTranslator::TranslateObject(const WmfRecord& r) {
    const WmfParams& p = r.params;
    switch (r.function) {
    case META_CREATEPENINDIRECT:
        CreatePen(p);
        return true;
    case META_CREATEBRUSHINDIRECT:
        CreateBrush(p);
        return true;
    case META_CREATEFONTINDIRECT:
        CreateFont(p);
        return true;
    case META_CREATEPALETTE:
        CreatePalette(p);
        return true;
    case META_DIBCREATEPATTERNBRUSH:
        CreateDibPatternBrush(p);
        return true;
    case META_CREATEPATTERNBRUSH:
        CreatePatternBrush(p);
        return true;
    case META_SELECTOBJECT:
        SelectObject(p);
        return true;
    case META_DELETEOBJECT:
        DeleteObject(p);
        return true;
    case META_SELECTPALETTE:
        SelectPalette(p);
        return true;
    case META_REALIZEPALETTE:
        // Carries no handle: realization acts on whichever palette the last SelectPalette record
        // chose.
        out_.Record(emr::RealizePalette, {});
        return true;
    case META_SETPALENTRIES:
        SetPaletteEntries(p);
        return true;
    case META_RESIZEPALETTE:
        ResizePalette(p);
        return true;
    default:
        return false;
    }
}

void WmfTranslator::CreatePen(const WmfParams& p) {
    // style, width (x, y: only x counts), colour
    if (p.Words() < 5) {
        // Five words are needed: one for style, two for the width point, two for the colour. A
        // shorter record still uses up a slot.
        AllocateSlot(WmfSlot::Unconverted);
        return;
    }
    // Output handles are the slot plus one throughout, because index 0 of an enhanced metafile's
    // handle table stands for the metafile itself.
    const int slot = AllocateSlot(WmfSlot::Pen);
    if (slot >= 0)
        out_.Record(emr::CreatePen, {slot + 1, p.U16(0), p.S16(1), 0, std::int32_t(p.U32(3))});
}

void WmfTranslator::CreateBrush(const WmfParams& p) {
    // style, colour, hatch
    if (p.Words() < 4) {
        AllocateSlot(WmfSlot::Unconverted);
        return;
    }
    // Styles other than solid, null and hatched are turned into solid, so the brush keeps the
    // record's colour field.
    std::uint32_t style = p.U16(0);
    // A pattern style needs a bitmap this record cannot carry.
    if (style != kBrushSolid && style != kBrushNull && style != kBrushHatched)
        style = kBrushSolid;
    const int slot = AllocateSlot(WmfSlot::Brush);
    if (slot >= 0)
        out_.Record(emr::CreateBrushIndirect,
                    {slot + 1, std::int32_t(style), std::int32_t(p.U32(1)), p.U16(3)});
}

// Nine words are the fixed part: five 16-bit numbers and eight bytes. The face name may be missing
// altogether, which leaves an all-zero name in the output.
void WmfTranslator::CreateFont(const WmfParams& p) {
    // height, width, escapement, orientation, weight (16-bit each), eight
    // single bytes (italic ... pitch and family), then the face name
    if (p.Words() < 9) {
        AllocateSlot(WmfSlot::Unconverted);
        return;
    }
    const int slot = AllocateSlot(WmfSlot::Font);
    if (slot < 0)
        return;
    const std::size_t rec = out_.Begin(emr::ExtCreateFontIndirectW);
    out_.S32(slot + 1);
    // Height, width, escapement and orientation are signed and widened with their sign; the weight
    // after them is unsigned.
    for (std::size_t w = 0; w < 4; ++w)
        out_.S32(p.S16(w));
    out_.S32(p.U16(4));
    out_.Bytes(p.From(5).first(8));
    const auto face = p.From(9);
    std::size_t chars = 0;
    // Stops at the terminator, at the end of the record, or after 31 characters, so at least one
    // zero always follows the name.
    for (; chars < std::min(face.size(), kFaceChars - 1) && face[chars] != 0; ++chars)
        out_.U16(WesternCharToUtf16(face[chars]));
    // Fills the name up to 32 UTF-16 units: "Arial" writes 10 bytes, then 27 zero units, 64 bytes
    // in all.
    out_.Zeros((kFaceChars - chars) * 2);
    out_.End(rec);
}

void WmfTranslator::CreatePalette(const WmfParams& p) {
    // version, count, entries
    if (p.Words() < 2 || p.Words() - 2 < std::size_t(p.U16(1)) * 2) {
        // An entry is four bytes, or two words, so a count of 16 needs 34 words in total. A record
        // that promises more than it holds keeps its slot but makes no palette.
        AllocateSlot(WmfSlot::Unconverted);
        return;
    }
    const int slot = AllocateSlot(WmfSlot::Palette);
    if (slot < 0)
        return;
    const std::size_t count = p.U16(1);
    const std::size_t rec = out_.Begin(emr::CreatePalette);
    out_.S32(slot + 1);
    out_.U16(kPaletteVersion);
    out_.U16(std::uint16_t(count));
    out_.Bytes(p.From(2).first(count * 4));
    out_.End(rec);
}

void WmfTranslator::SelectObject(const WmfParams& p) {
    if (p.Words() < 1 || p.U16(0) >= slots_.size())
        return;
    const int slot = p.U16(0);
    switch (slots_[slot]) {
    case WmfSlot::Pen:
    case WmfSlot::Brush:
    case WmfSlot::Font:
        out_.Record(emr::SelectObject, {slot + 1});
        break;
    case WmfSlot::Palette:
        // Goes through the palette path so that selectedPalette is updated too; the entry and
        // resize records depend on it.
        SelectPalette(p);
        break;
    default:
        break;
    }
}

void WmfTranslator::DeleteObject(const WmfParams& p) {
    if (p.Words() < 1 || p.U16(0) >= slots_.size())
        return;
    const int slot = p.U16(0);
    const WmfSlot kind = slots_[slot];
    if (kind == WmfSlot::Free)
        return;
    // Regions and unconverted slots never had a creation record in the output, so there is no
    // handle to delete there.
    if (kind == WmfSlot::Region)
        regions_.erase(slot);
    else if (kind != WmfSlot::Unconverted)
        out_.Record(emr::DeleteObject, {slot + 1});
    // Without this, later palette changes would name a deleted handle, or whatever object takes
    // the slot next.
    if (dc_.selectedPalette == slot)
        dc_.selectedPalette = -1;
    // The table and the free list change together: a slot is in freeSlots_ exactly while it is
    // marked Free.
    slots_[slot] = WmfSlot::Free;
    freeSlots_.insert(slot);
}

void WmfTranslator::SelectPalette(const WmfParams& p) {
    const auto slot = SlotOf(p, WmfSlot::Palette);
    if (!slot)
        return;
    // Remembered as the slot, not the output handle, because the 16-bit entry and resize records
    // name no palette while the enhanced ones must.
    dc_.selectedPalette = *slot;
    out_.Record(emr::SelectPalette, {*slot + 1});
}

void WmfTranslator::SetPaletteEntries(const WmfParams& p) {
    // start, count, entries; the 16-bit record changes the selected palette
    if (dc_.selectedPalette < 0 || p.Words() < 2)
        return;
    const std::size_t count = p.U16(1);
    // The two-word check above keeps this subtraction from wrapping.
    if (p.Words() - 2 < count * 2)
        return;
    const std::size_t rec = out_.Begin(emr::SetPaletteEntries);
    out_.S32(dc_.selectedPalette + 1);
    out_.U32(p.U16(0));
    out_.U32(std::uint32_t(count));
    out_.Bytes(p.From(2).first(count * 4));
    out_.End(rec);
}

void WmfTranslator::ResizePalette(const WmfParams& p) {
    if (dc_.selectedPalette >= 0 && p.Words() >= 1)
        out_.Record(emr::ResizePalette, {dc_.selectedPalette + 1, p.U16(0)});
}

} // namespace pelorim::gdi
