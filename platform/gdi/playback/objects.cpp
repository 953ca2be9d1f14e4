// Pens, brushes, fonts and palettes made from their records, and the stock
// objects every playback starts from.
#include "platform/gdi/playback/objects.h"

#include "platform/gdi/metafiles/stock_fonts.h"
#include "platform/gdi/playback/record_dib.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace pelorim::gdi::playback {
namespace {

ObjectRef make(ObjectDef def) {
    return std::make_shared<const ObjectDef>(std::move(def));
}

ObjectRef solidBrush(COLORREF color) {
    BrushDef b;
    b.color = color;
    return make(b);
}

ObjectRef hollowBrush() {
    BrushDef b;
    b.kind = BrushDef::Kind::Hollow;
    return make(b);
}

ObjectRef pen(int style, COLORREF color) {
    PenDef p;
    p.style = style;
    p.color = color;
    return make(p);
}

ObjectRef stockFont(const StockFont& stock) {
    FontDef f;
    f.face = QString::fromLatin1(stock.face);
    f.height = stock.height;
    f.weight = stock.weight;
    return make(f);
}

// Widths and lengths past this are not pictures any more; capping them keeps
// stroking bounded.
constexpr double kMaxLogicalWidth = 1e6;

double clampLength(double v) {
    return std::clamp(std::fabs(v), 0.0, kMaxLogicalWidth);
}

ObjectRef brushFrom(DWORD style, COLORREF color, DWORD hatch) {
    BrushDef b;
    b.color = color & 0xFFFFFF;
    switch (style) {
    case BS_NULL:
        b.kind = BrushDef::Kind::Hollow;
        break;
    case BS_HATCHED:
        b.kind = hatch <= 5 ? BrushDef::Kind::Hatched : BrushDef::Kind::Solid;
        b.hatch = int(hatch);
        break;
    default: // solid, and pattern styles without their bitmap
        break;
    }
    return make(b);
}

} // namespace

ObjectRef stockObject(DWORD index) {
    // Made once: the same object may be selected by every playback.
    static const std::vector<ObjectRef> stock = [] {
        std::vector<ObjectRef> objects(20);
        objects[0] = solidBrush(RGB(255, 255, 255));
        objects[1] = solidBrush(RGB(192, 192, 192));
        objects[2] = solidBrush(RGB(128, 128, 128));
        objects[3] = solidBrush(RGB(64, 64, 64));
        objects[4] = solidBrush(RGB(0, 0, 0));
        objects[5] = hollowBrush();
        objects[6] = pen(PS_SOLID, RGB(255, 255, 255));
        objects[7] = pen(PS_SOLID, RGB(0, 0, 0));
        objects[8] = pen(PS_NULL, 0);
        for (const StockFont& font : kStockFonts)
            objects[font.index] = stockFont(font);
        objects[15] = make(PaletteDef{});
        objects[18] = solidBrush(RGB(255, 255, 255)); // DC_BRUSH
        objects[19] = pen(PS_SOLID, RGB(0, 0, 0));    // DC_PEN
        return objects;
    }();
    return index < stock.size() ? stock[index] : nullptr;
}

ObjectRef defaultPen() {
    return stockObject(7);
}
ObjectRef defaultBrush() {
    return stockObject(0);
}
ObjectRef defaultFont() {
    return stockObject(13);
}

// CREATEPEN: ihPen, LOGPEN { style, width (POINTL, x used), colour }.
ObjectRef penFromCreatePen(const RecordReader& r) {
    PenDef p;
    const DWORD style = r.u32(12);
    p.style = int(style & PS_STYLE_MASK);
    p.width = clampLength(r.i32(16));
    // Only width 0 is the one-pixel pen; any other width is a logical length
    // (wide old-style pens are drawn solid with round ends).
    p.geometric = p.width > 0;
    p.solidWhenWide = true;
    p.color = r.u32(24) & 0xFFFFFF;
    return make(p);
}

// EXTCREATEPEN: ihPen, offBmi, cbBmi, offBits, cbBits, then EXTLOGPEN32
// { style, width, brush style, colour, hatch, number of style entries, entries }.
ObjectRef penFromExtCreatePen(const RecordReader& r) {
    PenDef p;
    const DWORD style = r.u32(28);
    p.style = int(style & PS_STYLE_MASK);
    p.endCap = style & PS_ENDCAP_MASK;
    p.join = style & PS_JOIN_MASK;
    p.geometric = (style & PS_GEOMETRIC) != 0;
    p.width = clampLength(r.u32(32));
    p.color = r.u32(40) & 0xFFFFFF;
    if (r.u32(36) == BS_NULL)
        p.style = PS_NULL;
    if (p.style == PS_USERSTYLE) {
        const std::uint32_t entries = std::min<std::uint32_t>(r.u32(48), 16);
        if (r.contains(52, std::uint64_t(entries) * 4))
            for (std::uint32_t i = 0; i < entries; ++i)
                p.userStyle.push_back(clampLength(r.u32(52 + 4 * i)));
    }
    return make(p);
}

// CREATEBRUSHINDIRECT: ihBrush, LOGBRUSH32 { style, colour, hatch }.
ObjectRef brushFromLogBrush(const RecordReader& r) {
    return brushFrom(r.u32(12), r.u32(16), r.u32(20));
}

// CREATEMONOBRUSH / CREATEDIBPATTERNBRUSHPT: ihBrush, iUsage, offBmi, cbBmi, offBits, cbBits.
// A monochrome brush keeps its bits: its colours are those in force where it
// is drawn, which may be set after it is made or selected.
ObjectRef brushFromDibPattern(const RecordReader& r, bool monochrome) {
    const DibPlace place = readDibPlace(r, 16, 12);
    const QList<QRgb> blackAndWhite = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    const COLORREF bits[2] = {RGB(0, 0, 0), RGB(255, 255, 255)};
    auto dib = RecordDib::make(r, place, nullptr, monochrome ? bits : nullptr);
    if (!dib)
        return nullptr;
    BrushDef b;
    b.kind = BrushDef::Kind::Pattern;
    b.monochrome = dib->tookMonochromeColors();
    b.pattern =
        b.monochrome ? dib->image().convertToFormat(QImage::Format_Mono, blackAndWhite) : dib->image();
    return make(b);
}

// EXTCREATEFONTINDIRECTW: ihFont, then a LOGFONTW.
ObjectRef fontFromLogFont(const RecordReader& r) {
    const auto at = [](std::size_t field) { return EMR_LOGFONT_OFFSET + std::uint32_t(field); };
    FontDef f;
    f.height = std::clamp(r.i32(at(offsetof(LOGFONTW, lfHeight))), -100000, 100000);
    f.width = std::clamp(r.i32(at(offsetof(LOGFONTW, lfWidth))), -100000, 100000);
    f.escapement = r.i32(at(offsetof(LOGFONTW, lfEscapement))) % 3600;
    f.weight = std::clamp(r.i32(at(offsetof(LOGFONTW, lfWeight))), 0, 1000);
    f.italic = r.u8(at(offsetof(LOGFONTW, lfItalic))) != 0;
    f.underline = r.u8(at(offsetof(LOGFONTW, lfUnderline))) != 0;
    f.strikeOut = r.u8(at(offsetof(LOGFONTW, lfStrikeOut))) != 0;
    f.charset = r.u8(at(offsetof(LOGFONTW, lfCharSet)));
    char16_t face[LF_FACESIZE];
    int length = 0;
    while (length < int(LF_FACESIZE) &&
           (face[length] = char16_t(r.u16(at(offsetof(LOGFONTW, lfFaceName)) + 2 * length))) != 0)
        ++length;
    f.face = QString::fromUtf16(face, length);
    return make(f);
}

// CREATEPALETTE: ihPal, LOGPALETTE { version, count, entries }.
ObjectRef paletteFromRecord(const RecordReader& r) {
    PaletteDef p;
    const std::uint32_t count = r.u16(14);
    if (!r.contains(16, std::uint64_t(count) * 4))
        return nullptr;
    for (std::uint32_t i = 0; i < count; ++i)
        p.entries.push_back(
            PALETTEENTRY{r.u8(16 + 4 * i), r.u8(17 + 4 * i), r.u8(18 + 4 * i), r.u8(19 + 4 * i)});
    return make(p);
}

} // namespace pelorim::gdi::playback
