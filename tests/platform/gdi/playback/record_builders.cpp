/*
 * Turns plain structures into the bodies of metafile records, writing fields strictly in sequence
 * so that each value's position follows from what was written before it. Records with variable
 * data work in two steps: offsets are computed first from the size of the fixed part, then the
 * strings, bitmaps or regions are appended in the same order. The two steps must agree byte for
 * byte, so a field added to a fixed part also changes the constant passed for its size. The
 * builders share no state, and input is written without validation.
 */
#include "record_builders.h"

#include <algorithm>

namespace emf_test {
namespace {

// Offsets inside a record count from its type field, which the builders don't write, so this is
// added to every fixed size.
constexpr std::uint32_t kRecordHead = 8; // Type and Size
constexpr std::uint32_t kEmrTextSize = 40;
constexpr std::uint32_t kRegionHeaderSize = 32;
constexpr std::uint32_t ETO_NO_RECT = 0x100, ETO_SMALL_CHARS = 0x200;

// Rounds up to a multiple of 4: 5 gives 8, and 0 stays 0. It has to predict what pad() adds in
// putTextData.
std::uint32_t paddedLength(std::size_t bytes) {
    return std::uint32_t((bytes + 3) / 4 * 4);
}

Fields& putRect(Fields& f, const RECTL& r) {
    return f.rect(r.left, r.top, r.right, r.bottom);
}

// The string and spacing array of one EmrText, and where each starts in a
// record whose variable part begins at `at`.
struct TextPlace {
    std::uint32_t offString, offDx, end;
};

// Only computes positions; putTextData must later write the same bytes in the same order. Three
// 16-bit characters with three spacings at 76 take 6 bytes padded to 8, so offDx is 84 and end is
// 96. Without spacings offDx is 0 and end is simply where the padded string stops.
TextPlace placeText(const EmrText& text, std::uint32_t at, std::uint32_t unitBytes) {
    const std::uint32_t offString = at;
    const std::uint32_t afterString = offString + paddedLength(text.text.size() * unitBytes);
    const std::uint32_t offDx = text.dx.empty() ? 0 : afterString;
    const std::uint32_t end = afterString + std::uint32_t(text.dx.size()) * 4;
    return TextPlace{offString, offDx, end};
}

// Writes 8 + 4 + 4 + 4 + 16 + 4 bytes, which is kEmrTextSize; placeText's callers rely on that
// sum.
void putEmrText(Fields& f, const EmrText& text, const TextPlace& place) {
    f.point(text.reference.x, text.reference.y).u32(std::uint32_t(text.text.size()));
    f.u32(place.offString).u32(text.options);
    putRect(f, text.rectangle).u32(place.offDx);
}

// The spacings start on a 4-byte boundary after the string. With one-byte units the high byte of
// each character is lost.
void putTextData(Fields& f, const EmrText& text, std::uint32_t unitBytes) {
    for (char16_t c : text.text) {
        if (unitBytes == 2)
            f.u16(std::uint16_t(c));
        else
            f.u8(std::uint8_t(c));
    }
    f.pad();
    for (std::int32_t d : text.dx)
        f.i32(d);
}

Fields& putHead(Fields& f, const TextRecordHead& head) {
    return putRect(f, head.bounds).u32(head.graphicsMode).f32(head.exScale).f32(head.eyScale);
}

Fields singleText(const EmrText& text, const TextRecordHead& head, std::uint32_t unitBytes) {
    // 8 + 28 for the head + 40 for the text fields puts the string at byte 76.
    constexpr std::uint32_t fixed = kRecordHead + 28 + kEmrTextSize;
    Fields f;
    putHead(f, head);
    putEmrText(f, text, placeText(text, fixed, unitBytes));
    putTextData(f, text, unitBytes);
    return f;
}

// offBmi, cbBmi, offBits, cbBits of a bitmap placed right after a record's
// fixed part of `fixed` bytes (type and size included).
// A record without a bitmap has all four 0.
Fields& putDibPlace(Fields& f, const Dib& dib, std::uint32_t fixed) {
    // The info part alone decides whether there is a bitmap. Otherwise the bits follow it without
    // a gap: with a fixed part of 100 and 48 bytes of info, the bits are placed at 148.
    if (dib.info.empty())
        return f.u32(0).u32(0).u32(0).u32(0);
    const std::uint32_t info = std::uint32_t(dib.info.size());
    return f.u32(fixed).u32(info).u32(fixed + info).u32(std::uint32_t(dib.bits.size()));
}

Fields& putDib(Fields& f, const Dib& dib) {
    return f.raw(dib.info.data(), dib.info.size()).raw(dib.bits.data(), dib.bits.size());
}

Fields& putIdentityXform(Fields& f) {
    return f.f32(1).f32(0).f32(0).f32(1).f32(0).f32(0);
}

// xSrc, ySrc, XformSrc, BkColorSrc, UsageSrc and the bitmap's place.
Fields& putBlitSource(Fields& f, POINTL source, const Dib& dib, std::uint32_t fixed) {
    // This part is 8 + 24 + 4 + 4 + 16 = 56 bytes, already included in the `fixed` its callers
    // pass.
    f.point(source.x, source.y);
    putIdentityXform(f).u32(0).u32(DIB_RGB_COLORS);
    return putDibPlace(f, dib, fixed);
}

} // namespace

Fields createPen(std::uint32_t slot, const LogPen& pen) {
    return Fields().u32(slot).u32(pen.style).point(pen.width, 0).u32(pen.colour);
}

Fields extCreatePen(std::uint32_t slot, const LogPenEx& pen) {
    Fields f;
    // The four zeros after the slot are the bitmap's offsets and sizes.
    f.u32(slot).u32(0).u32(0).u32(0).u32(0);
    f.u32(pen.style).u32(pen.width).u32(pen.brushStyle).u32(pen.colour).u32(pen.hatch);
    f.u32(std::uint32_t(pen.styleEntries.size()));
    for (std::uint32_t entry : pen.styleEntries)
        f.u32(entry);
    return f;
}

Fields createBrushIndirect(std::uint32_t slot, const LogBrush& brush) {
    return Fields().u32(slot).u32(brush.style).u32(brush.colour).u32(brush.hatch);
}

// Rows are copied unchanged, so the caller pads each to 4 bytes as the format requires: three
// pixels at 24 bits take 9 bytes, stored as 12.
Dib makeDib(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
            const std::vector<std::uint32_t>& colours, const std::vector<std::uint8_t>& rows) {
    Fields info;
    info.u32(40).i32(width).i32(height).u16(1).u16(bitCount).u32(0 /* BI_RGB */);
    info.u32(std::uint32_t(rows.size())).i32(0).i32(0).u32(std::uint32_t(colours.size())).u32(0);
    // RGBQUAD stores blue first, so 0x00FF8000 becomes the bytes 00 80 FF 00.
    for (std::uint32_t c : colours)
        info.u8(std::uint8_t(c)).u8(std::uint8_t(c >> 8)).u8(std::uint8_t(c >> 16)).u8(0);
    return Dib{info.bytes(), rows};
}

Fields dibPatternBrush(std::uint32_t slot, std::uint32_t usage, const Dib& dib) {
    Fields f;
    f.u32(slot).u32(usage);
    // 24 is the slot, the usage and the four bitmap fields.
    putDibPlace(f, dib, kRecordHead + 24);
    return putDib(f, dib);
}

Fields extCreateFontIndirectW(std::uint32_t slot, const LogFont& font) {
    Fields f;
    f.u32(slot).i32(font.height).i32(font.width).i32(font.escapement).i32(font.orientation).i32(font.weight);
    f.u8(font.italic).u8(font.underline).u8(font.strikeOut).u8(font.charSet);
    f.u8(font.outPrecision).u8(font.clipPrecision).u8(font.quality).u8(font.pitchAndFamily);
    std::u16string face = font.face;
    // The name field has a fixed size: shorter names are filled with nulls, longer ones cut at 32
    // units.
    face.resize(32, u'\0');
    return f.utf16(face);
}

Fields extTextOutW(const EmrText& text, const TextRecordHead& head) {
    return singleText(text, head, 2);
}

Fields extTextOutA(const EmrText& text, const TextRecordHead& head) {
    return singleText(text, head, 1);
}

Fields polyTextOutW(const std::vector<EmrText>& texts, const TextRecordHead& head) {
    Fields f;
    putHead(f, head).u32(std::uint32_t(texts.size()));
    // The first string follows all the text fields, since the array comes before any string data.
    // For two texts that is 8 + 32 + 80 = 120, the 32 being the head and the count.
    std::uint32_t at = kRecordHead + 32 + std::uint32_t(texts.size()) * kEmrTextSize;
    for (const EmrText& text : texts) {
        const TextPlace place = placeText(text, at, 2);
        putEmrText(f, text, place);
        // Each text starts where the previous one's data ends, so the second loop must keep the
        // same order.
        at = place.end;
    }
    for (const EmrText& text : texts)
        putTextData(f, text, 2);
    return f;
}

Fields smallTextOut(POINTL at, const std::u16string& text, std::uint32_t options, RECTL bounds,
                    const TextRecordHead& head) {
    Fields f;
    f.point(at.x, at.y).u32(std::uint32_t(text.size())).u32(options);
    f.u32(head.graphicsMode).f32(head.exScale).f32(head.eyScale);
    // The rectangle comes from the `bounds` parameter; head.bounds is not used in this record.
    if (!(options & ETO_NO_RECT))
        putRect(f, bounds);
    // Carries no spacings, so putTextData writes just the string and its padding.
    EmrText characters;
    characters.text = text;
    putTextData(f, characters, options & ETO_SMALL_CHARS ? 1 : 2);
    return f;
}

std::vector<std::uint8_t> regionData(const std::vector<RECTL>& rects) {
    // Seeded with the first rectangle, since starting from zeros would stretch the bounds to the
    // origin. An empty list gives zero bounds and a header with a count of 0.
    RECTL bounds = rects.empty() ? RECTL{0, 0, 0, 0} : rects.front();
    for (const RECTL& r : rects)
        bounds = RECTL{std::min(bounds.left, r.left), std::min(bounds.top, r.top),
                       std::max(bounds.right, r.right), std::max(bounds.bottom, r.bottom)};
    Fields f;
    // The last field counts the rectangles alone, 16 bytes each, without the 32-byte header.
    f.u32(kRegionHeaderSize).u32(1).u32(std::uint32_t(rects.size())).u32(std::uint32_t(rects.size() * 16));
    putRect(f, bounds);
    for (const RECTL& r : rects)
        putRect(f, r);
    return f.bytes();
}

Fields fillRgn(std::uint32_t brush, const std::vector<RECTL>& rects) {
    const auto data = regionData(rects);
    Fields f;
    // This size covers the header as well: two rectangles give 32 + 32 = 64.
    putRect(f, RECTL{0, 0, 0, 0}).u32(std::uint32_t(data.size())).u32(brush);
    return f.raw(data.data(), data.size());
}

Fields frameRgn(std::uint32_t brush, SIZEL stroke, const std::vector<RECTL>& rects) {
    const auto data = regionData(rects);
    Fields f;
    putRect(f, RECTL{0, 0, 0, 0}).u32(std::uint32_t(data.size())).u32(brush).i32(stroke.cx).i32(stroke.cy);
    return f.raw(data.data(), data.size());
}

Fields paintRgn(const std::vector<RECTL>& rects) {
    const auto data = regionData(rects);
    Fields f;
    putRect(f, RECTL{0, 0, 0, 0}).u32(std::uint32_t(data.size()));
    return f.raw(data.data(), data.size());
}

// Unlike the drawing region records, this one has no bounds in front.
Fields extSelectClipRgn(std::uint32_t mode, const std::vector<RECTL>& rects) {
    const auto data = regionData(rects);
    return Fields().u32(std::uint32_t(data.size())).u32(mode).raw(data.data(), data.size());
}

// `dest` holds x, y, width and height: right and bottom are written as extents, not edges. The 92
// below is 16 + 16 + 4 + 56 for the source part.
Fields bitBlt(RECTL dest, std::uint32_t rop, POINTL source, const Dib& dib) {
    Fields f;
    putRect(f, RECTL{0, 0, 0, 0}).i32(dest.left).i32(dest.top).i32(dest.right).i32(dest.bottom).u32(rop);
    putBlitSource(f, source, dib, kRecordHead + 92);
    return putDib(f, dib);
}

Fields maskBlt(RECTL dest, std::uint32_t rop, POINTL source, const Dib& dib, POINTL maskOrigin,
               const Dib& mask) {
    constexpr std::uint32_t fixed = kRecordHead + 120;
    Fields f;
    putRect(f, RECTL{0, 0, 0, 0}).i32(dest.left).i32(dest.top).i32(dest.right).i32(dest.bottom).u32(rop);
    putBlitSource(f, source, dib, fixed);
    f.point(maskOrigin.x, maskOrigin.y).u32(DIB_RGB_COLORS);
    // The mask's data begins after the source's info and bits, with nothing between them. With 48
    // + 32 bytes of source it starts at 128 + 80 = 208; with no source, at 128. The two putDib
    // calls must keep this order.
    putDibPlace(f, mask, fixed + std::uint32_t(dib.info.size() + dib.bits.size()));
    putDib(f, dib);
    return putDib(f, mask);
}

Fields stretchBlt(RECTL dest, std::uint32_t operation, RECTL source, const Dib& dib) {
    Fields f;
    putRect(f, RECTL{0, 0, 0, 0}).i32(dest.left).i32(dest.top).i32(dest.right).i32(dest.bottom);
    f.u32(operation);
    // The fixed size is 100 rather than 92 because the source extents still come between the
    // bitmap's place and its data.
    putBlitSource(f, POINTL{source.left, source.top}, dib, kRecordHead + 100);
    f.i32(source.right).i32(source.bottom);
    return putDib(f, dib);
}

Fields stretchDiBits(RECTL dest, RECTL source, std::uint32_t rop, const Dib& dib, std::uint32_t usage,
                     RECTL bounds) {
    Fields f;
    putRect(f, bounds).i32(dest.left).i32(dest.top);
    f.i32(source.left).i32(source.top).i32(source.right).i32(source.bottom);
    // 72 also counts the usage, operation and destination extents written after the bitmap's
    // place.
    putDibPlace(f, dib, kRecordHead + 72).u32(usage).u32(rop).i32(dest.right).i32(dest.bottom);
    return putDib(f, dib);
}

Fields gradientFill(std::uint32_t mode, const std::vector<TriVertex>& vertices,
                    const std::vector<std::vector<std::uint32_t>>& meshes) {
    Fields f;
    // The second count is of meshes, not indices: two rectangles give 2, followed by four indices.
    // Mesh lengths and index ranges are left to the caller.
    putRect(f, RECTL{0, 0, 0, 0}).u32(std::uint32_t(vertices.size())).u32(std::uint32_t(meshes.size()));
    f.u32(mode);
    for (const TriVertex& v : vertices)
        f.i32(v.x).i32(v.y).u16(v.red).u16(v.green).u16(v.blue).u16(v.alpha);
    for (const auto& mesh : meshes)
        for (std::uint32_t index : mesh)
            f.u32(index);
    return f;
}

} // namespace emf_test
