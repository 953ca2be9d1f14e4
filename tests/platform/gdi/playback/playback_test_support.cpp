/*
 * Reads colours back from the surface after a picture has been played, and appends drawing and
 * object records to a builder beforehand. The bounds queries share one scan that takes a
 * predicate, and opaque boxes are written as text records with an empty string. Objects are only
 * created in their slot here; selecting them takes a further record.
 */
#include "playback_test_support.h"

#include "record_builders.h"

#include <algorithm>

namespace emf_test {

RECT PlaybackSurface::boundsOf(std::uint32_t colour) const {
    return boundsWhere([&](std::uint32_t p) { return p == colour; });
}

RECT PlaybackSurface::boundsExcept(std::initializer_list<std::uint32_t> colours) const {
    return boundsWhere(
        [&](std::uint32_t p) { return std::find(colours.begin(), colours.end(), p) == colours.end(); });
}

RECT PlaybackSurface::boundsWhere(const std::function<bool(std::uint32_t)>& wanted) const {
    // Starts inverted, so the first match sets all four edges. With no match a 10 x 5 surface
    // gives {10, 5, -1, -1}.
    RECT r{width_, height_, -1, -1};
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            if (wanted(at(x, y))) {
                r.left = std::min<LONG>(r.left, x), r.top = std::min<LONG>(r.top, y);
                r.right = std::max<LONG>(r.right, x), r.bottom = std::max<LONG>(r.bottom, y);
            }
    return r;
}

int PlaybackSurface::count(std::uint32_t colour) const {
    int n = 0;
    // The top byte is dropped as in at(), so a colour with any of its top eight bits set counts
    // nothing.
    for (std::uint32_t p : pixels_)
        n += (p & 0xFFFFFF) == colour;
    return n;
}

void addOpaqueRect(EmfBuilder& b, RECTL rect, COLORREF colour) {
    // A COLORREF keeps red in its low byte, whereas the pixel queries take 0xRRGGBB: red is
    // 0x0000FF here and 0xFF0000 there. The background colour stays set for later records.
    b.add(EMR_SETBKCOLOR, u32s({colour}));
    addText(b, POINTL{rect.left, rect.top}, u"", 2 /* ETO_OPAQUE */, rect);
}

void addSolidBrush(EmfBuilder& b, std::uint32_t slot, COLORREF colour) {
    b.add(EMR_CREATEBRUSHINDIRECT, u32s({slot, 0 /* BS_SOLID */, colour, 0}));
}

void addText(EmfBuilder& b, POINTL at, const std::u16string& text, std::uint32_t options, RECTL box,
             const std::vector<std::int32_t>& dx) {
    // Offsets count from the record's start: 8 bytes of type and size, 28 up to the scales and 40
    // of text fields make 76.
    const std::uint32_t stringAt = 76;
    // Rounded up to 4 bytes to match pad() below: 3 characters take 6 bytes, padded to 8, so the
    // spacing array starts at 84.
    const std::uint32_t textBytes = std::uint32_t((text.size() * 2 + 3) / 4 * 4);
    Fields f;
    f.rect(0, 0, -1, -1).u32(1).f32(1).f32(1); // bounds, graphics mode, scales
    f.point(at.x, at.y).u32(std::uint32_t(text.size())).u32(stringAt).u32(options);
    f.rect(box.left, box.top, box.right, box.bottom);
    f.u32(dx.empty() ? 0 : stringAt + textBytes);
    f.utf16(text).pad();
    for (std::int32_t d : dx)
        f.i32(d);
    b.add(EMR_EXTTEXTOUTW, f);
}

void addFont(EmfBuilder& b, std::uint32_t slot, std::int32_t height, const std::u16string& face,
             std::int32_t escapement) {
    b.add(EMR_EXTCREATEFONTINDIRECTW,
          extCreateFontIndirectW(
              slot, {.height = height, .escapement = escapement, .orientation = escapement, .face = face}));
}

} // namespace emf_test
