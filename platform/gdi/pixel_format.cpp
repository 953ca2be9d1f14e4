// Pixel formats and raw pixel access for every depth the layer stores.
#include "platform/gdi/gdi_internal.h"

#include <bit>

namespace pelorim::gdi {

// Shift and width both come from the mask: 0x07E0 has five zero bits below a run of six ones, so
// shift is 5 and bits is 6.
ChannelMask ChannelMask::from(std::uint32_t mask) {
    ChannelMask c;
    c.mask = mask;
    // The trailing-zero count of 0 is 32, and shifting a 32-bit value by 32 is undefined, so an
    // empty mask leaves before the shift.
    if (mask == 0)
        return c;
    c.shift = std::countr_zero(mask);
    c.bits = std::countr_one(mask >> c.shift); // a mask with holes counts its lowest run
    return c;
}

std::uint32_t ChannelMask::extract8(std::uint32_t pixel) const {
    if (bits == 0)
        return 0;
    // The 32-bit case needs its own constant because 1u << 32 is undefined.
    std::uint32_t v = (pixel >> shift) & ((bits >= 32) ? 0xFFFFFFFFu : ((1u << bits) - 1));
    if (bits == 8)
        return v;
    if (bits > 8)
        return v >> (bits - 8);
    std::uint32_t max = (1u << bits) - 1;
    // Scales to 0..255, with half the divisor added to round to nearest: for five bits, 16 becomes
    // (16 * 255 + 15) / 31 = 132, and 31 becomes exactly 255.
    return (v * 255 + max / 2) / max;
}

std::uint32_t ChannelMask::pack8(std::uint32_t value8) const {
    if (bits == 0)
        return 0;
    std::uint32_t v;
    if (bits >= 8)
        v = value8 << (bits - 8);
    else {
        std::uint32_t max = (1u << bits) - 1;
        // The inverse of the scaling in extract8, also rounded: 132 in five bits gives (132 * 31 +
        // 127) / 255 = 16 again.
        v = (value8 * max + 127) / 255;
    }
    // The mask keeps a channel from spilling into its neighbours, which encode relies on when it
    // ORs the three together.
    return (v << shift) & mask;
}

PixelFormat PixelFormat::masked(int bpp, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    PixelFormat f;
    f.bpp = bpp;
    f.red = ChannelMask::from(r);
    f.green = ChannelMask::from(g);
    f.blue = ChannelMask::from(b);
    return f;
}
PixelFormat PixelFormat::bgrx32() {
    return masked(32, 0xFF0000, 0xFF00, 0xFF);
}
PixelFormat PixelFormat::bgr24() {
    return masked(24, 0xFF0000, 0xFF00, 0xFF);
}
PixelFormat PixelFormat::rgb555() {
    return masked(16, 0x7C00, 0x03E0, 0x001F);
}
PixelFormat PixelFormat::rgb565() {
    return masked(16, 0xF800, 0x07E0, 0x001F);
}
PixelFormat PixelFormat::indexed(int bpp, std::vector<std::uint32_t> palette) {
    PixelFormat f;
    f.bpp = bpp;
    // The palette ends up with exactly 2^bpp entries, 16 for 4 bpp: a short one is padded with
    // black, a long one cut. Any index that fits the depth then has a colour.
    palette.resize(std::size_t(1) << bpp, 0);
    f.palette = std::move(palette);
    return f;
}

bool PixelFormat::sameLayout(const PixelFormat& o) const {
    if (bpp != o.bpp)
        return false;
    if (isIndexed())
        return palette == o.palette;
    // Shift and width follow from the mask, so comparing masks is enough; this is what tells 555
    // from 565, both 16 bpp.
    return red.mask == o.red.mask && green.mask == o.green.mask && blue.mask == o.blue.mask;
}

std::uint32_t PixelFormat::decode(std::uint32_t value) const {
    if (isIndexed())
        return value < palette.size() ? palette[value] : 0;
    return (red.extract8(value) << 16) | (green.extract8(value) << 8) | blue.extract8(value);
}

std::uint32_t PixelFormat::encode(std::uint32_t rgb) const {
    if (isIndexed())
        return nearestIndex(palette, rgb);
    return red.pack8((rgb >> 16) & 0xFF) | green.pack8((rgb >> 8) & 0xFF) | blue.pack8(rgb & 0xFF);
}

// Linear search by squared RGB distance, ignoring the top byte. Ties go to the lowest index, and
// an empty palette yields 0.
std::uint32_t nearestIndex(const std::vector<std::uint32_t>& palette, std::uint32_t rgb) {
    int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    std::uint32_t best = 0;
    // Larger than the greatest possible distance, 3 * 255 * 255 = 195075, so the first entry is
    // always accepted.
    int bestDistance = 1 << 30;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        std::uint32_t c = palette[i];
        int dr = int((c >> 16) & 0xFF) - r, dg = int((c >> 8) & 0xFF) - g, db = int(c & 0xFF) - b;
        int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = std::uint32_t(i);
            if (distance == 0)
                break;
        }
    }
    return best;
}

std::uint32_t readValue(const Surface& s, int x, int y) {
    const std::uint8_t* row = s.row(y);
    switch (s.format->bpp) {
    case 1:
        // The leftmost pixel sits in the highest bit: x = 10 reads byte 1, shifted right by 5.
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
        return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    case 8:
        return row[x];
    case 16:
        // Built byte by byte, low byte first, so the result depends on neither the row's alignment
        // nor the host's byte order.
        return std::uint32_t(row[2 * x]) | (std::uint32_t(row[2 * x + 1]) << 8);
    case 24:
        return std::uint32_t(row[3 * x]) | (std::uint32_t(row[3 * x + 1]) << 8) |
               (std::uint32_t(row[3 * x + 2]) << 16);
    default: {
        std::uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        return v;
    }
    }
}

void writeValue(const Surface& s, int x, int y, std::uint32_t value) {
    std::uint8_t* row = s.row(y);
    switch (s.format->bpp) {
    case 1: {
        std::uint8_t bit = std::uint8_t(0x80 >> (x & 7));
        // Pixels below 8 bpp share a byte, so the write reads it back and changes only its own
        // bits.
        row[x >> 3] = (value & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
        break;
    }
    case 4:
        if (x & 1)
            row[x >> 1] = std::uint8_t((row[x >> 1] & 0xF0) | (value & 0xF));
        else
            row[x >> 1] = std::uint8_t((row[x >> 1] & 0x0F) | ((value & 0xF) << 4));
        break;
    case 8:
        row[x] = std::uint8_t(value);
        break;
    case 16:
        row[2 * x] = std::uint8_t(value);
        row[2 * x + 1] = std::uint8_t(value >> 8);
        break;
    case 24:
        row[3 * x] = std::uint8_t(value);
        row[3 * x + 1] = std::uint8_t(value >> 8);
        row[3 * x + 2] = std::uint8_t(value >> 16);
        break;
    default:
        std::memcpy(row + 4 * x, &value, 4);
        break;
    }
}

void readRowValues(const Surface& s, int y, int x0, int count, std::uint32_t* out) {
    if (s.format->bpp == 32) {
        // Stored values are copied unconverted. count must not be negative, since the cast would
        // turn it into a huge length.
        std::memcpy(out, s.row(y) + 4 * std::size_t(x0), 4 * std::size_t(count));
        return;
    }
    for (int i = 0; i < count; ++i)
        out[i] = readValue(s, x0 + i, y);
}

void writeRowValues(const Surface& s, int y, int x0, int count, const std::uint32_t* values) {
    if (s.format->bpp == 32) {
        std::memcpy(s.row(y) + 4 * std::size_t(x0), values, 4 * std::size_t(count));
        return;
    }
    for (int i = 0; i < count; ++i)
        writeValue(s, x0 + i, y, values[i]);
}

void readRowRgb(const Surface& s, int y, int x0, int count, std::uint32_t* out) {
    const PixelFormat& f = *s.format;
    if (f.isStandard32()) {
        // The pixels are copied whole, top byte included, whereas decode builds direct colours
        // with that byte zero.
        std::memcpy(out, s.row(y) + 4 * std::size_t(x0), 4 * std::size_t(count));
        return;
    }
    if (f.bpp == 24 && f.red.mask == 0xFF0000 && f.green.mask == 0xFF00 && f.blue.mask == 0xFF) {
        const std::uint8_t* p = s.row(y) + 3 * std::size_t(x0);
        // Bytes lie blue, green, red, so joining them low byte first already gives 0xRRGGBB
        // without a per-channel decode.
        for (int i = 0; i < count; ++i, p += 3)
            out[i] = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
        return;
    }
    for (int i = 0; i < count; ++i)
        out[i] = f.decode(readValue(s, x0 + i, y));
}

} // namespace pelorim::gdi
