// Objects on the way to 16-bit records: every enhanced object takes the
// lowest free slot of the 16-bit table; stock objects, which the 16-bit
// records cannot name, and pens and fonts at a new size are objects made for
// the occasion, one of each kind at a time. Pen widths and font heights are
// written at the scales in force where they draw.
#include "platform/gdi/metafiles/emf_to_wmf.h"
#include "platform/gdi/metafiles/stock_fonts.h"

namespace pelorim::gdi::to_wmf {

namespace {

constexpr std::uint32_t kGeometricPen = 0x10000;
constexpr std::uint32_t kStockNullBrush = 5;

// The record of a brush like the stock brush: white, light grey, grey, dark
// grey, black, hollow.
std::vector<std::uint8_t> StockBrushParams(std::uint32_t stock) {
    constexpr std::uint32_t kGreys[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
    return Params().W(stock == kStockNullBrush ? 1 : 0).D(stock < kStockNullBrush ? kGreys[stock] : 0).W(0).b;
}

// A pen's 16-bit record: style, width (x, then an unused y), colour. Width 0
// is one pixel whatever the mapping.
std::vector<std::uint8_t> PenParams(std::uint32_t style, std::int32_t width, std::uint32_t colour,
                                    double sx) {
    const int written = width == 0 ? 0 : std::max<int>(1, std::abs(Clamp16(width * sx)));
    return Params().W(int(style)).W(written).W(0).D(colour).b;
}

// A font's 16-bit record from an EXTCREATEFONTINDIRECTW: the LOGFONT with
// 16-bit sizes and a single-byte face name.
std::vector<std::uint8_t> FontParams(std::span<const std::uint8_t> r, double sx, double sy) {
    constexpr std::size_t at = EMR_LOGFONT_OFFSET, faceAt = at + offsetof(LOGFONTW, lfFaceName);
    Params p;
    p.W(Clamp16(S32(r, at + offsetof(LOGFONTW, lfHeight)) * sy))
        .W(Clamp16(S32(r, at + offsetof(LOGFONTW, lfWidth)) * sx));
    p.W(S32(r, at + offsetof(LOGFONTW, lfEscapement)))
        .W(S32(r, at + offsetof(LOGFONTW, lfOrientation)))
        .W(S32(r, at + offsetof(LOGFONTW, lfWeight)));
    p.Bytes(r.subspan(at + offsetof(LOGFONTW, lfItalic), 8)); // italic ... pitch and family
    std::vector<std::uint8_t> face;
    for (std::size_t i = 0; i + 1 < LF_FACESIZE; ++i) {
        const std::uint16_t c = std::uint16_t(r[faceAt + 2 * i] | (r[faceAt + 1 + 2 * i] << 8));
        if (c == 0)
            break;
        face.push_back(WesternByte(c));
    }
    face.push_back(0);
    return p.Bytes(face).b;
}

} // namespace

int EmfToWmf::AllocateSlot() {
    if (!freeSlots_.empty()) {
        const int s = *freeSlots_.begin();
        freeSlots_.erase(freeSlots_.begin());
        return s;
    }
    return slotCount_++;
}

void EmfToWmf::FreeSlot(int slot) {
    out_.Words(META_DELETEOBJECT, {slot});
    freeSlots_.insert(slot);
}

void EmfToWmf::Created(std::uint32_t index, Kind kind) {
    auto old = objects_.find(index);
    if (old != objects_.end())
        FreeSlot(old->second.slot);
    objects_[index] = {AllocateSlot(), kind, {}};
}

SizedSelection EmfToWmf::CreateSized(std::uint32_t index, Kind kind, SizedParams params) {
    Created(index, kind);
    SizedSelection sized{std::move(params), {}};
    sized.written = sized.params(ScaleX(), ScaleY());
    out_.Record(kind == Kind::Pen ? META_CREATEPENINDIRECT : META_CREATEFONTINDIRECT, sized.written);
    objects_[index].sized = sized;
    return sized;
}

void EmfToWmf::SelectOwn(Kind kind, std::uint16_t createFunction, const std::vector<std::uint8_t>& params) {
    const int slot = AllocateSlot();
    out_.Record(createFunction, params);
    out_.Words(META_SELECTOBJECT, {slot});
    auto previous = ownSlots_.find(kind);
    if (previous != ownSlots_.end())
        FreeSlot(previous->second);
    ownSlots_[kind] = slot;
}

void EmfToWmf::Resize(SizedSelection& selection, Kind kind) {
    if (!selection.params)
        return;
    auto now = selection.params(ScaleX(), ScaleY());
    if (now == selection.written)
        return;
    SelectOwn(kind, kind == Kind::Pen ? META_CREATEPENINDIRECT : META_CREATEFONTINDIRECT, now);
    selection.written = std::move(now);
}

void EmfToWmf::SelectStock(std::uint32_t stock) {
    // The 16-bit format cannot name stock objects: an equivalent is made.
    if (stock <= kStockNullBrush) {
        SelectOwn(Kind::Brush, META_CREATEBRUSHINDIRECT, StockBrushParams(stock));
    } else if (stock >= 6 && stock <= 8) {
        dc_.pen = {};
        SelectOwn(Kind::Pen, META_CREATEPENINDIRECT,
                  Params().W(stock == 8 ? 5 : 0).W(0).W(0).D(stock == 6 ? 0xFFFFFF : 0).b);
    } else if (const StockFont* font = FindStockFont(stock)) {
        dc_.font.params = [font](double, double sy) {
            Params p;
            p.W(Clamp16(font->height * sy)).W(0).W(0).W(0).W(font->weight).D(0).D(0);
            return p
                .Bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(font->face),
                                                     std::strlen(font->face) + 1))
                .b;
        };
        dc_.font.written = dc_.font.params(ScaleX(), ScaleY());
        SelectOwn(Kind::Font, META_CREATEFONTINDIRECT, dc_.font.written);
    }
}

// A one-bit brush draws in the text and background colours where it is
// used; the 16-bit format says so with a monochrome device bitmap: type,
// width, height, bytes per row (even), planes and bits per pixel, a 4-byte
// pointer, 18 unused bytes, then the rows top first. False when the bitmap is
// not an uncompressed one-bit one, which then keeps its colour table.
bool EmfToWmf::MonochromeBrush(std::uint32_t index, Rec info, Rec bits) {
    if (info.size() < 40 || Le32(info, 0) < 40 || readLe16(info.data(), 14) != 1 || Le32(info, 16) != 0)
        return false;
    const std::int64_t width = S32(info, 4), height = S32(info, 8);
    const std::int64_t rows = height < 0 ? -height : height;
    if (width <= 0 || width > 0x7FFF || rows == 0 || rows > 0x7FFF)
        return false;
    const std::size_t stride = std::size_t((width + 31) / 32 * 4),
                      rowBytes = std::size_t((width + 15) / 16 * 2);
    if (std::uint64_t(stride) * std::uint64_t(rows) > bits.size())
        return false;
    Created(index, Kind::Brush);
    Params p;
    p.W(0).W(int(width)).W(int(rows)).W(int(rowBytes)).W(1 | (1 << 8)).D(0);
    p.b.resize(p.b.size() + 18, 0);
    for (std::int64_t row = 0; row < rows; ++row) {
        const std::int64_t stored = height > 0 ? rows - 1 - row : row;
        p.Bytes(bits.subspan(std::size_t(stored) * stride, rowBytes));
    }
    out_.Record(META_CREATEPATTERNBRUSH, p.b);
    return true;
}

bool EmfToWmf::Objects(std::uint32_t type, Rec r) {
    switch (type) {
    case 38: // CREATEPEN: ih, style, width (x, y), colour
        if (r.size() >= 28)
            CreateSized(Le32(r, 8), Kind::Pen,
                        [style = Le32(r, 12), width = S32(r, 16), colour = Le32(r, 24)](double sx, double) {
                            return PenParams(style, width, colour, sx);
                        });
        return true;
    case 95: // EXTCREATEPEN: ih, offBmi, cbBmi, offBits, cbBits, style, width, brush style, colour, hatch
        if (r.size() >= 52) {
            // A cosmetic pen is one pixel wide whatever the mapping.
            const bool geometric = (Le32(r, 28) & kGeometricPen) != 0;
            CreateSized(
                Le32(r, 8), Kind::Pen,
                [style = Le32(r, 28) & 0x0F, width = geometric ? S32(r, 32) : 0,
                 colour = Le32(r, 40)](double sx, double) { return PenParams(style, width, colour, sx); });
        }
        return true;
    case 39: // CREATEBRUSHINDIRECT: ih, style, colour, hatch
        if (r.size() >= 24) {
            Created(Le32(r, 8), Kind::Brush);
            const std::uint32_t style = Le32(r, 12);
            out_.Record(META_CREATEBRUSHINDIRECT,
                        Params().W(style <= 2 ? int(style) : 0).D(Le32(r, 16)).W(int(Le32(r, 20))).b);
        }
        return true;
    case 93: // CREATEMONOBRUSH
    case 94: // CREATEDIBPATTERNBRUSHPT: ih, usage, offBmi, cbBmi, offBits, cbBits
        if (r.size() >= 32) {
            const std::uint32_t offBmi = Le32(r, 16), cbBmi = Le32(r, 20), offBits = Le32(r, 24),
                                cbBits = Le32(r, 28);
            if (std::uint64_t(offBmi) + cbBmi > r.size() || std::uint64_t(offBits) + cbBits > r.size())
                return true;
            if (type == 93 &&
                MonochromeBrush(Le32(r, 8), r.subspan(offBmi, cbBmi), r.subspan(offBits, cbBits)))
                return true;
            Created(Le32(r, 8), Kind::Brush);
            out_.Record(META_DIBCREATEPATTERNBRUSH, Params()
                                                        .W(5)
                                                        .W(int(Le32(r, 12)))
                                                        .Bytes(r.subspan(offBmi, cbBmi))
                                                        .Bytes(r.subspan(offBits, cbBits))
                                                        .b);
        }
        return true;
    case 82: // EXTCREATEFONTINDIRECTW: ih, LOGFONTW
        if (r.size() >= EMR_LOGFONT_OFFSET + sizeof(LOGFONTW))
            CreateSized(Le32(r, 8), Kind::Font, [r](double sx, double sy) { return FontParams(r, sx, sy); });
        return true;
    case 49: // CREATEPALETTE: ih, version, count, entries
        if (r.size() >= 16) {
            const std::size_t count = std::uint16_t(r[14] | (r[15] << 8));
            if (16 + count * 4 > r.size())
                return true;
            Created(Le32(r, 8), Kind::Palette);
            out_.Record(META_CREATEPALETTE,
                        Params().W(0x300).W(int(count)).Bytes(r.subspan(16, count * 4)).b);
        }
        return true;
    case 37: // SELECTOBJECT
    case 48: // SELECTPALETTE
        if (r.size() >= 12) {
            const std::uint32_t index = Le32(r, 8);
            if (index & kStockObject) {
                if (type == 37)
                    SelectStock(index & ~kStockObject);
                return true;
            }
            auto it = objects_.find(index);
            if (it == objects_.end())
                return true;
            const Written& object = it->second;
            out_.Words(object.kind == Kind::Palette ? META_SELECTPALETTE : META_SELECTOBJECT, {object.slot});
            if (object.kind == Kind::Palette)
                dc_.palette = index;
            else if (object.kind == Kind::Pen)
                dc_.pen = object.sized;
            else if (object.kind == Kind::Font)
                dc_.font = object.sized;
            auto own = ownSlots_.find(object.kind);
            if (own != ownSlots_.end()) {
                FreeSlot(own->second);
                ownSlots_.erase(own);
            }
        }
        return true;
    case 50: // SETPALETTEENTRIES: ih, start, count, entries
    case 51: // RESIZEPALETTE: ih, entries
        if (r.size() >= (type == 50 ? 20u : 16u)) {
            const std::size_t count = type == 50 ? Le32(r, 16) : 0;
            if (type == 50 && (count > 0xFFFF || count > (r.size() - 20) / 4))
                return true;
            const Params change =
                type == 50 ? Params().W(int(Le32(r, 12))).W(int(count)).Bytes(r.subspan(20, count * 4))
                           : Params().W(int(std::min<std::uint32_t>(Le32(r, 12), 0xFFFF)));
            OnPalette(Le32(r, 8), type == 50 ? META_SETPALENTRIES : META_RESIZEPALETTE, change.b);
        }
        return true;
    case 40: // DELETEOBJECT
        if (r.size() >= 12) {
            auto it = objects_.find(Le32(r, 8));
            if (it != objects_.end()) {
                FreeSlot(it->second.slot);
                objects_.erase(it);
            }
        }
        return true;
    default:
        return false;
    }
}

int EmfToWmf::BrushFor(std::uint32_t index, bool& made) {
    made = false;
    if (index & kStockObject) {
        if ((index & ~kStockObject) > kStockNullBrush)
            return -1;
        made = true;
        const int slot = AllocateSlot();
        out_.Record(META_CREATEBRUSHINDIRECT, StockBrushParams(index & ~kStockObject));
        return slot;
    }
    const auto it = objects_.find(index);
    return it != objects_.end() && it->second.kind == Kind::Brush ? it->second.slot : -1;
}

void EmfToWmf::OnPalette(std::uint32_t index, std::uint16_t function,
                         const std::vector<std::uint8_t>& params) {
    const auto it = objects_.find(index);
    if (it == objects_.end() || it->second.kind != Kind::Palette)
        return;
    const bool selected = dc_.palette == index;
    if (!selected)
        out_.Words(META_SELECTPALETTE, {it->second.slot});
    out_.Record(function, params);
    if (selected)
        return;
    const auto previous = objects_.find(dc_.palette);
    if (previous != objects_.end() && previous->second.kind == Kind::Palette)
        out_.Words(META_SELECTPALETTE, {previous->second.slot});
}

} // namespace pelorim::gdi::to_wmf
