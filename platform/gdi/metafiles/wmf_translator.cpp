// The drawing, state and text records. Windows-format parameters come in
// reverse order (y before x, bottom before top); the enhanced records take
// them in reading order. A record too short for what it announces is skipped:
// it cannot be drawn, but the records after it still can.
#include "platform/gdi/metafiles/wmf_translator.h"

#include <algorithm>
#include <array>

namespace pelorim::gdi {

namespace {

// Single-byte values that are written with the widely used Western code page;
// 0x80..0x9F differ from Latin-1.
constexpr std::array<std::uint16_t, 32> kWesternHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// State records that carry a single value and need only a new type number. TranslateState searches
// this table before its own switch.
struct ValueRecord {
    std::uint16_t function;
    std::uint32_t emfType;
    bool wide; // a 32-bit value (colours, flags) rather than a 16-bit mode
};
constexpr std::array<ValueRecord, 9> kValueRecords = {{
    {META_SETBKMODE, emr::SetBkMode, false},
    {META_SETMAPMODE, emr::SetMapMode, false},
    {META_SETROP2, emr::SetRop2, false},
    {META_SETPOLYFILLMODE, emr::SetPolyFillMode, false},
    {META_SETSTRETCHBLTMODE, emr::SetStretchBltMode, false},
    {META_SETTEXTALIGN, emr::SetTextAlign, false},
    {META_SETBKCOLOR, emr::SetBkColor, true},
    {META_SETTEXTCOLOR, emr::SetTextColor, true},
    {META_SETMAPPERFLAGS, emr::SetMapperFlags, true},
}};

// Rectangles come as bottom, right, top, left.
RECT ReversedRect(const WmfParams& p, std::size_t first) {
    // The flip gives RECT order: words 10, 20, 1, 2 become left 2, top 1, right 20, bottom 10.
    // Callers check first that four words are there.
    return {p.S16(first + 3), p.S16(first + 2), p.S16(first + 1), p.S16(first)};
}

// Multiplies in 64 bits before dividing, so the product cannot overflow and 300 scaled by 2/3
// gives exactly 200. Fractions are cut toward zero, and the clamp keeps an extent that grows with
// repeated scaling inside LONG. den must not be 0.
LONG ScaledExtent(LONG ext, LONG num, LONG den) {
    return LONG(std::clamp<std::int64_t>(std::int64_t(ext) * num / den, -0x7FFFFFFF, 0x7FFFFFFF));
}

} // namespace

// Only the 32 bytes 0x80-0x9F need the table; the others equal their Unicode value. 0x80 becomes
// 0x20AC, while 0xE9 stays 0xE9.
std::uint16_t WesternCharToUtf16(std::uint8_t c) {
    return c >= 0x80 && c < 0xA0 ? kWesternHigh[c - 0x80] : c;
}

// Records run in file order because later ones depend on the state earlier ones left. The limit is
// tested after a record is translated, so the output can already be past it when false comes back.
bool WmfTranslator::Run(const WmfFile& file) {
    for (const WmfRecord& r : file.records) {
        Translate(r);
        if (out_.Size() > outputLimit_)
            return false;
    }
    return true;
}

void WmfTranslator::Translate(const WmfRecord& r) {
    // The first handler to return true ends the search. State, mapping and shape records return
    // true for a function they know even when the record is too short and nothing was written, so
    // a skipped record does not reach the later handlers.
    if (TranslateState(r) || TranslateMapping(r) || TranslateShape(r) || TranslateObject(r) ||
        TranslateBitmap(r) || TranslateRegion(r))
        return;
    switch (r.function) {
    case META_TEXTOUT:
        TranslateText(r);
        break;
    case META_EXTTEXTOUT:
        TranslateExtText(r);
        break;
    default:
        // Escapes, the device-dependent bitmap forms and records with no
        // enhanced equivalent draw nothing here.
        break;
    }
}

bool WmfTranslator::TranslateState(const WmfRecord& r) {
    const WmfParams& p = r.params;
    for (const ValueRecord& v : kValueRecords) {
        if (v.function != r.function)
            continue;
        // A mode fills one word and is widened without sign; a wide value needs two, so a colour
        // record with one word writes nothing.
        if (p.Words() >= (v.wide ? 2u : 1u))
            out_.Record(v.emfType, {std::int32_t(v.wide ? p.U32(0) : p.U16(0))});
        return true;
    }
    switch (r.function) {
    case META_SAVEDC:
        // saved_ mirrors the save stack that playing the output builds up, so this push and the
        // SaveDC record belong together.
        saved_.push_back(dc_);
        out_.Record(emr::SaveDC, {});
        return true;
    case META_RESTOREDC:
        if (p.Words() >= 1)
            RestoreDc(p.S16(0));
        return true;
    case META_EXCLUDECLIPRECT:
    case META_INTERSECTCLIPRECT:
        if (p.Words() >= 4) {
            const RECT rc = ReversedRect(p, 0);
            out_.Record(r.function == META_EXCLUDECLIPRECT ? emr::ExcludeClipRect : emr::IntersectClipRect,
                        {rc.left, rc.top, rc.right, rc.bottom});
        }
        return true;
    case META_OFFSETCLIPRGN:
        if (p.Words() >= 2)
            out_.Record(emr::OffsetClipRgn, {p.S16(1), p.S16(0)});
        return true;
    case META_MOVETO:
        if (p.Words() >= 2)
            out_.Record(emr::MoveToEx, {p.S16(1), p.S16(0)});
        return true;
    default:
        return false;
    }
}

// Returns to a save, dropping it and those made after it. With three saves, level -1 pops one and
// restores saved_[2]; level 1 pops 3 - 1 + 1 = 3, restores saved_[0] and is written as -3. Level
// 0, or one that reaches outside the stack, changes nothing and writes nothing, so saved_ and the
// output keep the same depth.
void WmfTranslator::RestoreDc(int level) {
    // Positive levels count from the first save; the enhanced record only
    // takes the relative form.
    const int saves = int(saved_.size());
    const int pops = level < 0 ? -level : saves - level + 1;
    if (level == 0 || pops <= 0 || pops > saves)
        return;
    dc_ = saved_[saves - pops];
    saved_.resize(saves - pops);
    out_.Record(emr::RestoreDC, {-pops});
}

bool WmfTranslator::TranslateMapping(const WmfRecord& r) {
    const WmfParams& p = r.params;
    const std::size_t words =
        r.function == META_SCALEWINDOWEXT || r.function == META_SCALEVIEWPORTEXT ? 4 : 2;
    switch (r.function) {
    case META_SETWINDOWORG:
    case META_SETWINDOWEXT:
    case META_SETVIEWPORTORG:
    case META_SETVIEWPORTEXT:
    case META_OFFSETWINDOWORG:
    case META_OFFSETVIEWPORTORG:
    case META_SCALEWINDOWEXT:
    case META_SCALEVIEWPORTEXT:
        break;
    default:
        return false;
    }
    if (p.Words() < words)
        return true;
    // In the scale records these two words are yNum and yDen instead; their case reads its own
    // values.
    const LONG x = p.S16(1), y = p.S16(0);
    switch (r.function) {
    case META_SETWINDOWORG:
        dc_.windowOrg = {x, y};
        out_.Record(emr::SetWindowOrgEx, {x, y});
        break;
    case META_OFFSETWINDOWORG:
        // The enhanced format has no offset record, so the tracked origin is moved and written as
        // an absolute one: origin (100, 50) with offset (-20, 10) becomes (80, 60).
        dc_.windowOrg = {dc_.windowOrg.x + x, dc_.windowOrg.y + y};
        out_.Record(emr::SetWindowOrgEx, {dc_.windowOrg.x, dc_.windowOrg.y});
        break;
    case META_SETWINDOWEXT:
        dc_.windowExt = {x, y};
        out_.Record(emr::SetWindowExtEx, {x, y});
        break;
    case META_SETVIEWPORTORG:
        dc_.viewportOrg = {x, y};
        out_.Record(emr::SetViewportOrgEx, {x, y});
        break;
    case META_OFFSETVIEWPORTORG:
        dc_.viewportOrg = {dc_.viewportOrg.x + x, dc_.viewportOrg.y + y};
        out_.Record(emr::SetViewportOrgEx, {dc_.viewportOrg.x, dc_.viewportOrg.y});
        break;
    case META_SETVIEWPORTEXT:
        dc_.viewportExt = {x, y};
        out_.Record(emr::SetViewportExtEx, {x, y});
        break;
    case META_SCALEWINDOWEXT:
    case META_SCALEVIEWPORTEXT: {
        // yDenom, yNum, xDenom, xNum
        const LONG yDen = p.S16(0), yNum = p.S16(1), xDen = p.S16(2), xNum = p.S16(3);
        const bool window = r.function == META_SCALEWINDOWEXT;
        // The tracked extent follows the scaling so that WindowChanged sees the new size. The zero
        // test protects the division in ScaledExtent.
        SIZE& ext = window ? dc_.windowExt : dc_.viewportExt;
        if (xDen != 0 && yDen != 0)
            ext = {ScaledExtent(ext.cx, xNum, xDen), ScaledExtent(ext.cy, yNum, yDen)};
        out_.Record(window ? emr::ScaleWindowExtEx : emr::ScaleViewportExtEx, {xNum, xDen, yNum, yDen});
        break;
    }
    }
    // Viewport changes are left out because the picture's box is kept in window units.
    if (r.function == META_SETWINDOWORG || r.function == META_OFFSETWINDOWORG ||
        r.function == META_SETWINDOWEXT || r.function == META_SCALEWINDOWEXT)
        WindowChanged();
    return true;
}

void WmfTranslator::WindowChanged() {
    // The picture's extent is the window set up before the first drawing
    // record; later changes only move parts of the drawing around.
    if (windowFixed_)
        return;
    boxOrg_ = dc_.windowOrg;
    // An extent with a zero side gives no usable size, and 1 by 1 is merely the default of a
    // device context. Either one leaves boxExt_ as it was, though the origin above is still taken.
    if (dc_.windowExt.cx != 0 && dc_.windowExt.cy != 0 && !(dc_.windowExt.cx == 1 && dc_.windowExt.cy == 1)) {
        boxExt_ = dc_.windowExt;
        windowSeen_ = true;
    }
}

// Drawing before a usable extent has been seen does not fix the window, so an extent set later can
// still become the picture's. Of the drawn area only the right and bottom limits are kept.
void WmfTranslator::Drawn(int x, int y) {
    if (windowSeen_)
        windowFixed_ = true;
    drawnRight_ = std::max<LONG>(drawnRight_, x);
    drawnBottom_ = std::max<LONG>(drawnBottom_, y);
}

// Passing both corners keeps the limits right even when the record gives them swapped, with right
// less than left.
void WmfTranslator::Drawn(const RECT& r) {
    Drawn(r.left, r.top);
    Drawn(r.right, r.bottom);
}

bool WmfTranslator::TranslateShape(const WmfRecord& r) {
    const WmfParams& p = r.params;
    switch (r.function) {
    case META_LINETO:
        if (p.Words() >= 2) {
            // Only the end point is noted. The start comes from an earlier record, and META_MOVETO
            // by itself draws nothing and does not fix the window.
            Drawn(p.S16(1), p.S16(0));
            out_.Record(emr::LineTo, {p.S16(1), p.S16(0)});
        }
        return true;
    case META_RECTANGLE:
    case META_ELLIPSE:
        if (p.Words() >= 4) {
            const RECT rc = ReversedRect(p, 0);
            Drawn(rc);
            out_.Record(r.function == META_RECTANGLE ? emr::Rectangle : emr::Ellipse,
                        {rc.left, rc.top, rc.right, rc.bottom});
        }
        return true;
    case META_ROUNDRECT:
        // height, width, bottom, right, top, left
        if (p.Words() >= 6) {
            const RECT rc = ReversedRect(p, 2);
            Drawn(rc);
            // The record has height before width, the enhanced one width before height, hence word
            // 1 and then word 0.
            out_.Record(emr::RoundRect, {rc.left, rc.top, rc.right, rc.bottom, p.S16(1), p.S16(0)});
        }
        return true;
    case META_ARC:
    case META_CHORD:
    case META_PIE:
        // yEnd, xEnd, yStart, xStart, bottom, right, top, left
        if (p.Words() >= 8) {
            const RECT rc = ReversedRect(p, 4);
            Drawn(rc);
            const std::uint32_t type = r.function == META_ARC     ? emr::Arc
                                       : r.function == META_CHORD ? emr::Chord
                                                                  : emr::Pie;
            out_.Record(type, {rc.left, rc.top, rc.right, rc.bottom, p.S16(3), p.S16(2), p.S16(1), p.S16(0)});
        }
        return true;
    case META_SETPIXEL:
        if (p.Words() >= 4) {
            Drawn(p.S16(3), p.S16(2));
            out_.Record(emr::SetPixelV, {p.S16(3), p.S16(2), std::int32_t(p.U32(0))});
        }
        return true;
    case META_FLOODFILL:
        // A plain flood fill is the extended one with mode 0, which fills up to a border of the
        // given colour. The colour takes words 0 and 1, then come y and x.
        if (p.Words() >= 4)
            out_.Record(emr::ExtFloodFill, {p.S16(3), p.S16(2), std::int32_t(p.U32(0)), 0});
        return true;
    case META_EXTFLOODFILL:
        // The mode in word 0 moves colour, y and x one word further than in META_FLOODFILL.
        if (p.Words() >= 5)
            out_.Record(emr::ExtFloodFill, {p.S16(4), p.S16(3), std::int32_t(p.U32(1)), p.U16(0)});
        return true;
    case META_POLYGON:
        TranslatePoly(r, emr::Polygon16);
        return true;
    case META_POLYLINE:
        TranslatePoly(r, emr::Polyline16);
        return true;
    case META_POLYPOLYGON:
        TranslatePolyPolygon(r);
        return true;
    default:
        return false;
    }
}

RECT WmfTranslator::PointBounds(std::span<const std::uint8_t> points, std::size_t count) const {
    // Starts inside out at the 16-bit limits, so the first point replaces all four sides. Callers
    // make sure that count is not 0 and that points holds four bytes for each point.
    RECT b{0x7FFF, 0x7FFF, -0x8000, -0x8000};
    const WmfParams pts(points);
    for (std::size_t i = 0; i < count; ++i) {
        const LONG x = pts.S16(2 * i), y = pts.S16(2 * i + 1);
        b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x), std::max(b.bottom, y)};
    }
    return b;
}

void WmfTranslator::TranslatePoly(const WmfRecord& r, std::uint32_t emfType) {
    const WmfParams& p = r.params;
    if (p.Words() < 1)
        return;
    const std::size_t count = p.U16(0);
    // A point is two words, so 3 points need 6 words after the count. Words() is at least 1 here,
    // which keeps the subtraction from wrapping, and a count of 0 is refused because its bounds
    // would stay inside out.
    if (count == 0 || p.Words() - 1 < count * 2)
        return;
    const auto points = p.From(1).first(count * 4);
    const RECT bounds = PointBounds(points, count);
    Drawn(bounds);
    const std::size_t rec = out_.Begin(emfType);
    out_.Rect(bounds);
    out_.U32(std::uint32_t(count));
    out_.Bytes(points); // x, y pairs of 16-bit values in both formats
    out_.End(rec);
}

void WmfTranslator::TranslatePolyPolygon(const WmfRecord& r) {
    const WmfParams& p = r.params;
    if (p.Words() < 1)
        return;
    const std::size_t polygons = p.U16(0);
    if (polygons == 0 || p.Words() - 1 < polygons)
        return;
    // The point counts of all polygons come first, then the points in one run. Counts 3 and 4 make
    // a total of 7, so 14 words must follow the counts.
    std::size_t total = 0;
    for (std::size_t i = 0; i < polygons; ++i)
        total += p.U16(1 + i);
    if (total == 0 || (p.Words() - 1 - polygons) < total * 2)
        return;
    const auto points = p.From(1 + polygons).first(total * 4);
    const RECT bounds = PointBounds(points, total);
    Drawn(bounds);
    const std::size_t rec = out_.Begin(emr::PolyPolygon16);
    out_.Rect(bounds);
    out_.U32(std::uint32_t(polygons));
    out_.U32(std::uint32_t(total));
    // The counts widen to 32 bits in the enhanced record, while the points are copied as they are.
    for (std::size_t i = 0; i < polygons; ++i)
        out_.U32(p.U16(1 + i));
    out_.Bytes(points);
    out_.End(rec);
}

void WmfTranslator::TranslateText(const WmfRecord& r) {
    // length, string (padded to a word), y, x
    const WmfParams& p = r.params;
    if (p.Words() < 1)
        return;
    const std::size_t length = p.U16(0), stringWords = (length + 1) / 2;
    if (p.Words() < 1 + stringWords + 2)
        return;
    // The position lies behind the string, so it moves with the length: 5 bytes take 3 words,
    // which puts y in word 4 and x in word 5.
    const POINT at{p.S16(1 + stringWords + 1), p.S16(1 + stringWords)};
    WriteText(at, 0, nullptr, p.From(1).first(length), {});
}

void WmfTranslator::TranslateExtText(const WmfRecord& r) {
    // y, x, length, options, [rectangle], string (padded to a word), [dx]
    constexpr std::uint16_t kOpaque = 0x0002, kClipped = 0x0004;
    const WmfParams& p = r.params;
    if (p.Words() < 4)
        return;
    const POINT at{p.S16(1), p.S16(0)};
    const std::size_t length = p.U16(2);
    const std::uint16_t options = p.U16(3);
    std::size_t word = 4;
    RECT clip{};
    // The rectangle is present only when one of these flags is set; otherwise the string already
    // starts at word 4.
    const bool hasRect = (options & (kOpaque | kClipped)) != 0;
    if (hasRect) {
        if (p.Words() < 8)
            return;
        // Unlike the shape records, this rectangle is stored left, top, right, bottom, so
        // ReversedRect would swap its corners.
        clip = {p.S16(4), p.S16(5), p.S16(6), p.S16(7)};
        word = 8;
    }
    const std::size_t stringWords = (length + 1) / 2;
    if (p.Words() < word + stringWords)
        return;
    const auto text = p.From(word).first(length);
    word += stringWords;
    std::vector<std::int32_t> dx;
    // The spacing values are optional, and an array with fewer than length entries counts as
    // absent. One value per string byte stays right after conversion, since each byte becomes
    // exactly one UTF-16 unit.
    if (length > 0 && p.Words() >= word + length) {
        dx.reserve(length);
        for (std::size_t i = 0; i < length; ++i)
            dx.push_back(p.S16(word + i));
    }
    WriteText(at, options, hasRect ? &clip : nullptr, text, dx);
}

void WmfTranslator::WriteText(POINT at, std::uint32_t options, const RECT* clip,
                              std::span<const std::uint8_t> text, const std::vector<std::int32_t>& dx) {
    constexpr std::uint32_t kFixedBytes = 76; // record header through offDx
    constexpr std::int32_t kCompatibleMode = 1;
    Drawn(at.x, at.y);
    if (clip)
        Drawn(*clip);
    // The offset of dx is written before the string, so this size must match what PadTo4 produces
    // below. Three characters take 6 bytes, padded to 8, and dx then starts at 76 + 8 = 84.
    const std::uint32_t stringBytes = std::uint32_t((text.size() * 2 + 3) & ~std::size_t(3));
    const std::size_t rec = out_.Begin(emr::ExtTextOutW);
    out_.Rect({at.x, at.y, at.x, at.y});
    out_.S32(kCompatibleMode);
    out_.F32(0.0f);
    out_.F32(0.0f);
    out_.S32(at.x);
    out_.S32(at.y);
    out_.U32(std::uint32_t(text.size()));
    out_.U32(kFixedBytes);
    out_.U32(options);
    // Without a clip rectangle an empty one is written, its right and bottom below its left and
    // top, because the field itself has to be there.
    out_.Rect(clip ? *clip : RECT{0, 0, -1, -1});
    out_.U32(dx.empty() ? 0 : kFixedBytes + stringBytes);
    for (std::uint8_t c : text)
        out_.U16(WesternCharToUtf16(c));
    out_.PadTo4();
    for (std::int32_t d : dx)
        out_.S32(d);
    out_.End(rec);
}

} // namespace pelorim::gdi
