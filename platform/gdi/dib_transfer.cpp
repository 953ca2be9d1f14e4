// GetDIBits, SetDIBits and CreateDIBitmap: moving pixels between a bitmap
// and a caller's DIB in any format, through the blit engine.
#include "platform/gdi/gdi_internal.h"

namespace pelorim::gdi {
namespace {

// Copies pixels between bitmaps and DIBs in caller memory by wrapping both sides as Surfaces and
// letting executeBlit convert formats. describeDib validates the caller's header first, dibSurface
// then hides the row order behind a signed pitch, and copyPixels issues a plain copy. SetDIBits
// and CreateDIBitmap share putDibRows for writing, while GetDIBits goes the other way and also
// fills in header fields and the colour table. A scan line range counts in the DIB's own order, so
// it is converted to a top-down bitmap row before copying.
bool fail(DWORD code) {
    SetLastError(code);
    return false;
}

// The colour table a DIB of `bpp` bits gets when read from `bitmap`.
std::vector<std::uint32_t> tableFor(const BitmapObject& bitmap, int bpp) {
    const PixelFormat& f = bitmap.format;
    // At equal depth the bitmap's own palette is used, so indices keep their meaning; otherwise a
    // fixed table for the requested depth is used.
    if (f.isIndexed() && f.bpp == bpp)
        return f.palette;
    switch (bpp) {
    case 1:
        return {0, 0xFFFFFF};
    case 4:
        return vga16Colors();
    default:
        return halftonePaletteColors();
    }
}

void writeColorTable(BITMAPINFO* info, UINT usage, const std::vector<std::uint32_t>& table) {
    // The table starts right after the header. That holds because bit-field masks occur only at 16
    // and 32 bits, where no table is written.
    auto* out = reinterpret_cast<std::uint8_t*>(info) + info->bmiHeader.biSize;
    for (std::size_t i = 0; i < table.size(); ++i) {
        // For palette usage the table is simply 0, 1, 2 and so on, and the colours themselves are
        // not passed on.
        if (usage == DIB_PAL_COLORS) {
            WORD index = WORD(i);
            std::memcpy(out + 2 * i, &index, 2);
        } else {
            RGBQUAD q = rgbToQuad(table[i]);
            std::memcpy(out + 4 * i, &q, 4);
        }
    }
}

void fillOwnHeader(const BitmapObject& bitmap, BITMAPINFOHEADER& h) {
    h.biWidth = bitmap.width;
    // A DIB section reports its header's signed height, so a top-down one stays recognisable.
    h.biHeight = bitmap.isDib ? bitmap.header.biHeight : bitmap.height;
    h.biPlanes = 1;
    h.biBitCount = WORD(bitmap.format.bpp);
    h.biCompression = bitmap.isDib ? bitmap.header.biCompression : BI_RGB;
    h.biSizeImage = DWORD(dibStride(bitmap.width, bitmap.format.bpp) * bitmap.height);
    h.biClrUsed = 0;
    h.biClrImportant = 0;
}

// A view of caller memory as a surface in DIB layout; `rows` rows from `bits`.
Surface dibSurface(const std::uint8_t* bits, const DibDescription& d, const PixelFormat& format, int rows) {
    Surface s;
    s.width = d.width;
    s.height = rows;
    s.format = &format;
    auto* base = const_cast<std::uint8_t*>(bits);
    if (d.topDown) {
        s.top = base;
        s.pitch = std::ptrdiff_t(d.stride);
    } else {
        // Bottom-up rows are walked backwards from the last one in memory: with a stride of 16 and
        // 3 rows, top is base + 32 and the pitch is -16. This needs rows to be at least 1.
        s.top = base + d.stride * std::size_t(rows - 1);
        s.pitch = -std::ptrdiff_t(d.stride);
    }
    return s;
}

bool copyPixels(const Surface& src, int sy, const Surface& dst, int dy, int width, int rows) {
    BlitRequest request;
    request.src = src;
    request.dst = dst;
    request.src.monoDevice = request.dst.monoDevice = false; // plain colour matching, no DC colours
    request.src.snapPalette = request.dst.snapPalette = nullptr;
    request.dx = 0, request.dy = dy, request.dw = width, request.dh = rows;
    request.sx = 0, request.sy = sy, request.sw = width, request.sh = rows;
    // 0xCC is the SRCCOPY raster operation, so no brush is involved.
    request.rop = 0xCC;
    return executeBlit(request);
}

// Writes DIB scan lines [start, start + lines) from `bits` into the bitmap.
int putDibRows(BitmapObject& bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
               UINT usage, HDC dc) {
    DibDescription d;
    // The comma expressions here and below set the error and still return 0, meaning no lines were
    // written.
    if (!bits || !describeDib(info, usage, dc, false, d))
        return bits ? 0 : (SetLastError(ERROR_INVALID_PARAMETER), 0);
    const PixelFormat format = d.format();
    Surface target = bitmap.surface();
    if (d.compression == BI_RLE8 || d.compression == BI_RLE4) {
        // Without a size the stream's end is unknown; reading on would overrun.
        DWORD size = info->bmiHeader.biSizeImage;
        if (size == 0)
            return fail(ERROR_INVALID_PARAMETER), 0;
        std::vector<std::uint8_t> indices;
        // The decoded picture takes one byte per pixel whatever the stream's size, so the limit is
        // tested on the dimensions before decoding.
        if (std::size_t(d.width) * d.height > MaxPictureBytes())
            return fail(ERROR_NOT_ENOUGH_MEMORY), 0;
        if (!decodeRle(static_cast<const std::uint8_t*>(bits), size, d.bpp, d.width, d.height, true, indices))
            return fail(ERROR_INVALID_DATA), 0;
        // Decoding yields one index per byte even for 4-bit data, so the pixels are described as
        // 8-bit while keeping the DIB's palette.
        PixelFormat expanded = PixelFormat::indexed(8, format.palette);
        Surface src;
        src.top = indices.data();
        src.pitch = d.width;
        src.width = d.width;
        src.height = d.height;
        src.format = &expanded;
        // Run-length data cannot be entered midway, so start and lines are ignored: the whole
        // picture is written and its full height returned.
        copyPixels(src, 0, target, 0, d.width, d.height);
        return d.height;
    }
    if (start >= UINT(d.height))
        return 0;
    int rows = int(std::min<std::uint64_t>(lines, std::uint64_t(d.height) - start));
    if (rows <= 0)
        return 0;
    // bits points at the first line of the band, not of the whole DIB, so start is not added to
    // the address.
    Surface src = dibSurface(static_cast<const std::uint8_t*>(bits), d, format, rows);
    // The band's first row in top-down order.
    int top = d.topDown ? int(start) : d.height - int(start) - rows;
    // In a bottom-up DIB of height 10, start 2 with 3 lines lands on bitmap rows 5 to 7, since 10
    // - 2 - 3 = 5.
    copyPixels(src, 0, target, top, d.width, rows);
    return rows;
}

PixelFormat compatibleFormat(HDC dc) {
    auto* dcObject = static_cast<DcObject*>(findObject(dc));
    // Only a memory DC holding a monochrome device bitmap gives a 1-bit format; anything else
    // falls back to the screen's.
    if (dcObject && dcObject->kind == ObjectKind::DC && dcObject->type == DcType::Memory) {
        auto* selected = static_cast<BitmapObject*>(findObject(dcObject->bitmap));
        if (selected && selected->kind == ObjectKind::Bitmap && selected->monochromeDevice)
            return PixelFormat::indexed(1, {0, 0xFFFFFF});
    }
    return screenDeviceFormat();
}

} // namespace
} // namespace pelorim::gdi

using namespace pelorim::gdi;

int GetDIBits(HDC dc, HBITMAP handle, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
    if (!lookupDc(dc))
        return 0;
    BitmapObject* bitmap = lookupBitmap(handle);
    if (!bitmap)
        return 0;
    // The 12-byte core header is refused because the code below reads and writes BITMAPINFOHEADER
    // fields, which it lacks.
    if (!info || (info->bmiHeader.biSize != 40 && info->bmiHeader.biSize < 52) ||
        info->bmiHeader.biSize > 124 || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biBitCount == 0) { // describe the bitmap in its own terms
        if (bits) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        fillOwnHeader(*bitmap, h);
        return bitmap->height;
    }
    if (h.biCompression == BI_BITFIELDS) {
        auto* masks =
            reinterpret_cast<std::uint8_t*>(info) + 40; // after a 40-byte header or inside a longer one
        std::uint32_t m[3];
        std::memcpy(m, masks, sizeof m);
        // Masks left at zero are filled with defaults, 5-6-5 at 16 bits and 8-8-8 otherwise,
        // because describeDib rejects zero masks. The caller can read back which layout was used.
        if (m[0] == 0 && m[1] == 0 && m[2] == 0) {
            const std::uint32_t d16[3] = {0xF800, 0x07E0, 0x001F}, d32[3] = {0xFF0000, 0xFF00, 0xFF};
            std::memcpy(masks, h.biBitCount == 16 ? d16 : d32, sizeof m);
        }
    }
    DibDescription d;
    // Passing true for forCreation refuses run-length formats, so output is never compressed.
    if (!describeDib(info, DIB_RGB_COLORS, dc, true, d))
        return 0;
    std::vector<std::uint32_t> table;
    // This has to precede tableFor, which copies the bitmap's palette as it stands.
    Surface source = bitmap->surface(); // also refreshes a colour table that follows the system palette
    if (d.bpp <= 8) {
        table = tableFor(*bitmap, d.bpp);
        table.resize(std::size_t(1) << d.bpp, 0);
        writeColorTable(info, usage, table);
        // Zero declares a full table, matching the resize above to every index of the depth.
        h.biClrUsed = 0;
    }
    h.biSizeImage = DWORD(d.imageSize);
    // Without a buffer the call is a query: header fields and colour table are already filled in,
    // and the full height is returned.
    if (!bits)
        return d.height;
    if (start >= UINT(d.height))
        return 0;
    int rows = int(std::min<std::uint64_t>(lines, std::uint64_t(d.height) - start));
    // The palette in d was read from the caller's buffer before the table was written, so an
    // indexed format is built from table instead.
    PixelFormat format = d.bpp <= 8 ? PixelFormat::indexed(d.bpp, table) : d.format();
    Surface out = dibSurface(static_cast<std::uint8_t*>(bits), d, format, rows);
    // Rows beyond the bitmap and pixels right of it read as zero.
    for (int y = 0; y < rows; ++y)
        std::memset(out.row(y), 0, d.stride);
    int top = d.topDown ? int(start) : d.height - int(start) - rows; // bitmap row of the band's top
    Surface band = source;
    if (top >= 0) {
        // A DIB may be taller than the bitmap; a band wholly below the bitmap stays zero but still
        // counts as read.
        if (top >= source.height)
            return rows;
        // The band is a view into the same pixels, moved down so that its row 0 is the first row
        // wanted.
        band.top = source.row(top);
        band.height = source.height - top;
        copyPixels(band, 0, out, 0, std::min(d.width, source.width), rows);
    } else {
        copyPixels(source, 0, out, -top, std::min(d.width, source.width), rows + top);
    }
    return rows;
}

int SetDIBits(HDC dc, HBITMAP handle, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage) {
    if (dc && !lookupDc(dc))
        return 0;
    BitmapObject* bitmap = lookupBitmap(handle);
    if (!bitmap)
        return 0;
    // A null dc is accepted; palette indices are then resolved against the 20 static colours.
    return putDibRows(*bitmap, start, lines, bits, info, usage, dc);
}

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
    if (dc && !lookupDc(dc))
        return nullptr;
    if (!header) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    int width, height;
    if (header->biSize == 12) {
        BITMAPCOREHEADER core;
        std::memcpy(&core, header, sizeof core);
        width = core.bcWidth, height = core.bcHeight;
    } else if (header->biSize >= 40) {
        width = header->biWidth;
        // The sign is dropped, since a device bitmap has no row order of its own. The minimum
        // value has no positive twin, so it becomes 0 and is refused below.
        height = header->biHeight == INT32_MIN ? 0 : std::abs(header->biHeight);
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (width <= 0 || height <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // header supplies only the size; the pixel format comes from the DC, and info separately
    // describes the initial bits.
    PixelFormat format = compatibleFormat(dc);
    bool mono = format.bpp == 1;
    auto bitmap = makeDeviceBitmap(width, height, format, mono);
    if (!bitmap)
        return nullptr;
    if ((init & CBM_INIT) && bits) {
        if (!info) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        DibDescription d;
        if (!describeDib(info, usage, dc, false, d))
            return nullptr;
        // The bitmap has no handle yet, so on failure it is simply destroyed on return and nothing
        // has to be unregistered.
        if (putDibRows(*bitmap, 0, UINT(d.height), bits, info, usage, dc) == 0)
            return nullptr;
    }
    return HBITMAP(addObject(std::move(bitmap)));
}
