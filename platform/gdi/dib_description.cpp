// Reading a BITMAPINFO: header sizes, depths, compressions, bit-field masks
// and colour tables, each checked before anything is allocated.
#include "platform/gdi/gdi_internal.h"

#include <limits>

namespace pelorim::gdi {
namespace {

// Turns a caller's BITMAPINFO into a DibDescription with size, row order, masks, palette and byte
// counts. describeDib works front to back: header size, dimensions, depth, compression with its
// masks, then the colour table, whose position depends on the header and masks before it. Each
// failure sets the last error through fail and returns false, and the output may then be partly
// filled, so callers must use it only on success.
bool fail(DWORD code) {
    SetLastError(code);
    return false;
}

bool validHeaderSize(DWORD size) {
    switch (size) {
    case 12:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124:
        return true;
    default:
        return false;
    }
}

// Copies the bytes because a mask in caller memory need not be aligned for a 32-bit read.
std::uint32_t readDword(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// With DIB_PAL_COLORS the table holds 16-bit indices into the DC's logical palette, which are
// resolved to colours here. If no palette is found or it is empty, the 20 static colours stand in;
// an index past the end gives black.
std::vector<std::uint32_t> paletteFromDcIndices(const std::uint8_t* table, std::size_t count, HDC dc) {
    std::vector<std::uint32_t> logical;
    if (auto* dcObject = static_cast<DcObject*>(findObject(dc)); dcObject && dcObject->kind == ObjectKind::DC)
        if (auto* p = static_cast<PaletteObject*>(findObject(dcObject->palette));
            p && p->kind == ObjectKind::Palette)
            logical = p->rgb();
    if (logical.empty())
        logical = staticColors20();
    std::vector<std::uint32_t> colors(count);
    for (std::size_t i = 0; i < count; ++i) {
        WORD index;
        std::memcpy(&index, table + 2 * i, 2);
        colors[i] = index < logical.size() ? logical[index] : 0;
    }
    return colors;
}

} // namespace

// Rows are padded to 32 bits here and to 16 bits in deviceStride. Nine pixels of 1 bit take (9 +
// 31) / 32 * 4 = 4 bytes here, but (9 + 15) / 16 * 2 = 2 bytes there.
std::size_t dibStride(int width, int bpp) {
    return ((std::size_t(width) * bpp + 31) / 32) * 4;
}
std::size_t deviceStride(int width, int bpp) {
    return ((std::size_t(width) * bpp + 15) / 16) * 2;
}

PixelFormat DibDescription::format() const {
    if (bpp <= 8)
        return PixelFormat::indexed(bpp, palette);
    return PixelFormat::masked(bpp, masks[0], masks[1], masks[2]);
}

bool describeDib(const BITMAPINFO* info, UINT usage, HDC dc, bool forCreation, DibDescription& out) {
    if (!info || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS))
        return fail(ERROR_INVALID_PARAMETER);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(info);
    DWORD headerSize = info->bmiHeader.biSize;
    if (!validHeaderSize(headerSize))
        return fail(ERROR_INVALID_PARAMETER);
    out = DibDescription{};
    out.headerSize = headerSize;
    std::int64_t height;
    std::size_t colorEntrySize = usage == DIB_PAL_COLORS ? 2 : 4;
    // The 12-byte header has 16-bit dimensions and no compression field, so it is read through its
    // own type, and its RGB colour entries take 3 bytes instead of 4.
    if (headerSize == 12) {
        BITMAPCOREHEADER core;
        std::memcpy(&core, info, sizeof core);
        out.width = core.bcWidth;
        height = core.bcHeight;
        out.bpp = core.bcBitCount;
        out.compression = BI_RGB;
        if (usage == DIB_RGB_COLORS)
            colorEntrySize = 3;
    } else {
        const BITMAPINFOHEADER& h = info->bmiHeader;
        out.width = h.biWidth;
        height = h.biHeight;
        out.bpp = h.biBitCount;
        out.compression = h.biCompression;
    }
    // The minimum LONG is refused because its positive twin does not fit the int height below.
    if (out.width <= 0 || height == 0 || height == std::numeric_limits<LONG>::min())
        return fail(ERROR_INVALID_PARAMETER);
    // A negative height marks rows stored top first: -200 becomes topDown with height 200.
    out.topDown = height < 0;
    out.height = int(height < 0 ? -height : height);
    switch (out.bpp) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return fail(ERROR_INVALID_PARAMETER);
    }

    const std::uint8_t* afterHeader = bytes + headerSize;
    switch (out.compression) {
    case BI_RGB:
        if (out.bpp == 16) {
            // Uncompressed 16-bit pixels are 5-5-5, with the top bit unused.
            out.masks[0] = 0x7C00, out.masks[1] = 0x03E0, out.masks[2] = 0x001F;
        } else if (out.bpp > 16) {
            out.masks[0] = 0xFF0000, out.masks[1] = 0xFF00, out.masks[2] = 0xFF;
        }
        break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS: {
        if (out.bpp != 16 && out.bpp != 32)
            return fail(ERROR_INVALID_PARAMETER);
        // A 40-byte header is followed by the masks; longer ones hold them.
        const std::uint8_t* maskBytes = headerSize == 40 ? afterHeader : bytes + 40;
        for (int i = 0; i < 3; ++i)
            out.masks[i] = readDword(maskBytes + 4 * i);
        std::uint32_t limit = out.bpp == 16 ? 0xFFFFu : 0xFFFFFFFFu;
        // Each mask must be non-zero and fit the pixel: at 16 bits, 0x1F0000 is refused because it
        // has bits above 0xFFFF.
        for (int i = 0; i < 3; ++i)
            if (out.masks[i] == 0 || (out.masks[i] & ~limit))
                return fail(ERROR_INVALID_PARAMETER);
        if ((out.masks[0] & out.masks[1]) || (out.masks[0] & out.masks[2]) || (out.masks[1] & out.masks[2]))
            return fail(ERROR_INVALID_PARAMETER);
        // The colour table pointer moves past the masks, three dwords or four with alpha; the
        // alpha mask itself is not read.
        if (headerSize == 40)
            afterHeader += out.compression == BI_ALPHABITFIELDS ? 16 : 12;
        break;
    }
    case BI_RLE8:
    case BI_RLE4:
        // Run-length data is only decoded into a bitmap, never kept as a section.
        if (forCreation || out.topDown || out.bpp != (out.compression == BI_RLE8 ? 8 : 4))
            return fail(ERROR_INVALID_PARAMETER);
        break;
    default:
        return fail(ERROR_INVALID_PARAMETER);
    }

    if (out.bpp <= 8) {
        std::size_t maxColors = std::size_t(1) << out.bpp;
        std::size_t count = maxColors;
        // biClrUsed can only shorten the table; zero, or a value at or above the maximum, means a
        // full one. A 4-bit DIB with biClrUsed 10 reads 10 entries.
        if (headerSize >= 40 && info->bmiHeader.biClrUsed != 0 && info->bmiHeader.biClrUsed < maxColors)
            count = info->bmiHeader.biClrUsed;
        if (usage == DIB_PAL_COLORS) {
            out.palette = paletteFromDcIndices(afterHeader, count, dc);
        } else {
            out.palette.resize(count);
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t* e = afterHeader + i * colorEntrySize;
                // Entries are stored blue, green, red; a fourth byte, where there is one, is
                // skipped.
                out.palette[i] = (std::uint32_t(e[2]) << 16) | (std::uint32_t(e[1]) << 8) | e[0];
            }
        }
        // Padding with black gives every index the depth can express an entry, so a pixel value
        // beyond the supplied colours still finds one.
        out.palette.resize(maxColors, 0);
    }

    out.stride = dibStride(out.width, out.bpp);
    // The stride must fit an int, and dividing instead of multiplying tests stride times height
    // without overflowing.
    if (out.stride > std::size_t(std::numeric_limits<int>::max()) ||
        out.stride > std::numeric_limits<std::size_t>::max() / std::size_t(out.height))
        return fail(ERROR_NOT_ENOUGH_MEMORY);
    out.imageSize = out.stride * std::size_t(out.height);
    return true;
}

} // namespace pelorim::gdi
