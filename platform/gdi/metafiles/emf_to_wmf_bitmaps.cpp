// Bitmap records on the way to 16-bit records: every blit with a bitmap
// becomes a stretched DIB blit, a blit without one a pattern blit.
#include "platform/gdi/metafiles/emf_to_wmf.h"

namespace pelorim::gdi::to_wmf {

// Turns enhanced bitmap blits into 16-bit records that carry the DIB inside them. Bitmaps picks
// the case by record type, maps the destination and builds the parameters last argument first;
// WriteDibBlt then appends the bitmap header and bits, found through four offset and size fields.
// If either range runs past the source record, nothing is written.
void EmfToWmf::WriteDibBlt(std::uint16_t function, Params head, Rec r, std::size_t offsets, bool) {
    const std::uint32_t offBmi = Le32(r, offsets), cbBmi = Le32(r, offsets + 4),
                        offBits = Le32(r, offsets + 8), cbBits = Le32(r, offsets + 12);
    // Summed in 64 bits: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits and pass.
    if (std::uint64_t(offBmi) + cbBmi > r.size() || std::uint64_t(offBits) + cbBits > r.size())
        return;
    head.Bytes(r.subspan(offBmi, cbBmi)).Bytes(r.subspan(offBits, cbBits));
    out_.Record(function, head.b);
}

bool EmfToWmf::Bitmaps(std::uint32_t type, Rec r) {
    switch (type) {
    case 76: // BITBLT
    case 77: // STRETCHBLT
    {
        const bool stretch = type == 77;
        if (r.size() < (stretch ? 108u : 100u))
            return true;
        const std::int32_t xd = S32(r, 24), yd = S32(r, 28), cx = S32(r, 32), cy = S32(r, 36);
        auto [x0, y0] = Map(xd, yd);
        // Mapping the far corner rather than the size lets x1 - x0 turn negative when the mapping
        // flips.
        auto [x1, y1] = Map(double(xd) + cx, double(yd) + cy);
        const std::uint32_t rop = Le32(r, 40);
        // An empty header could pass the range checks in WriteDibBlt and give a blit without a
        // DIB.
        if (Le32(r, 88) == 0) { // no source bitmap
            out_.Record(META_PATBLT, Params().D(rop).W(y1 - y0).W(x1 - x0).W(y0).W(x0).b);
            return true;
        }
        const int srcW = stretch ? S32(r, 100) : cx, srcH = stretch ? S32(r, 104) : cy;
        Params head;
        head.D(rop).W(srcH).W(srcW).W(S32(r, 48)).W(S32(r, 44)).W(y1 - y0).W(x1 - x0).W(y0).W(x0);
        WriteDibBlt(META_DIBSTRETCHBLT, head, r, 84, false);
        return true;
    }
    case 81: // STRETCHDIBITS
    {
        if (r.size() < 80)
            return true;
        const std::int32_t xd = S32(r, 24), yd = S32(r, 28), cx = S32(r, 72), cy = S32(r, 76);
        auto [x0, y0] = Map(xd, yd);
        auto [x1, y1] = Map(double(xd) + cx, double(yd) + cy);
        Params head;
        head.D(Le32(r, 68)).W(int(Le32(r, 64))).W(S32(r, 44)).W(S32(r, 40)).W(S32(r, 36)).W(S32(r, 32));
        head.W(y1 - y0).W(x1 - x0).W(y0).W(x0);
        WriteDibBlt(META_STRETCHDIB, head, r, 48, true);
        return true;
    }
    case 80: // SETDIBITSTODEVICE: the size is in device pixels
    {
        if (r.size() < 76)
            return true;
        auto [x0, y0] = Map(S32(r, 24), S32(r, 28));
        // The size skips Map and takes scale_ alone: 10 pixels at scale 2 become 20.
        const int w = Clamp16(S32(r, 40) * scale_), h = Clamp16(S32(r, 44) * scale_);
        Params head;
        head.D(0x00CC0020).W(int(Le32(r, 64))).W(S32(r, 44)).W(S32(r, 40)).W(S32(r, 36)).W(S32(r, 32));
        head.W(h).W(w).W(y0).W(x0);
        WriteDibBlt(META_STRETCHDIB, head, r, 48, true);
        return true;
    }
    default:
        // False means the type is not handled here; a record dropped as too short still returns
        // true.
        return false;
    }
}

} // namespace pelorim::gdi::to_wmf
