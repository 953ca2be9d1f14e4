// DIB sections and device bitmaps: creation, description and deletion.
#include "platform/gdi/gdi_internal.h"

#include <cstddef>

namespace pelorim::gdi {

// Builds bitmaps as reference-counted-free plain objects that own their pixel buffer, hands them
// out as handles, and answers queries about them. Device bitmaps come from makeDeviceBitmap and
// DIB sections from CreateDIBSection; both end in addObject, which takes over the object and
// yields the handle. Later calls look the handle up again and check the object's kind before using
// its fields. surface() gives a view of the pixels whose first row is the top one, whatever the
// storage order, and GetBitmapBits reads through it. The colour table calls edit the palette that
// this view points to.
Surface BitmapObject::surface() {
    Surface s;
    if (!pixels)
        return s;
    // After the screen leaves palette mode the last system palette stays.
    if (paletteFollowsSystem && systemPaletteColors().size() == 256) {
        // Refreshed on each call, so asking for a surface can change the object. At 8 bits per
        // pixel the resize gives 1 << 8 = 256 entries.
        format.palette = systemPaletteColors();
        format.palette.resize(std::size_t(1) << format.bpp, 0);
    }
    s.width = width;
    s.height = height;
    // Points into this object, so the surface must not outlive the bitmap, and later palette
    // changes show through it.
    s.format = &format;
    s.monoDevice = monochromeDevice;
    if (topDown) {
        s.top = pixels->data();
        s.pitch = stride;
    } else {
        // Bottom-up storage keeps the bottom row first. With height 3 and stride 8, top is at
        // offset 16 and a pitch of -8 leads to offsets 8 and 0.
        s.top = pixels->data() + std::size_t(stride) * (height - 1);
        s.pitch = -std::ptrdiff_t(stride);
    }
    return s;
}

std::unique_ptr<BitmapObject> makeDeviceBitmap(int width, int height, const PixelFormat& format, bool mono) {
    std::size_t stride = deviceStride(width, format.bpp);
    // Needs a width that gives a nonzero stride, because the stride is a divisor here; the public
    // creators replace zero sizes with 1x1 beforehand. Dividing instead of multiplying keeps the
    // test itself from overflowing: a stride of 4096 admits at most 524289 rows.
    if (stride > (std::size_t(1) << 31) || std::size_t(height) > (std::size_t(1) << 31) / stride + 1) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto pixels = PixelBuffer::allocate(stride * height);
    if (!pixels)
        return nullptr;
    auto bitmap = std::make_unique<BitmapObject>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->isDib = false;
    bitmap->topDown = true;
    bitmap->monochromeDevice = mono;
    // Only a default for 8-bit colour bitmaps; CreateBitmap replaces it after this returns.
    bitmap->paletteFollowsSystem = !mono && format.bpp == 8;
    bitmap->stride = int(stride);
    bitmap->format = format;
    bitmap->pixels = std::move(pixels);
    return bitmap;
}

namespace {

PixelFormat monoFormat() {
    return PixelFormat::indexed(1, {0, 0xFFFFFF});
}

// Accepts null so that a failed makeDeviceBitmap can be passed straight through as a null handle.
HBITMAP addBitmap(std::unique_ptr<BitmapObject> bitmap) {
    if (!bitmap)
        return nullptr;
    return HBITMAP(addObject(std::move(bitmap)));
}

HBITMAP createMonochrome(int width, int height) {
    return addBitmap(makeDeviceBitmap(width, height, monoFormat(), true));
}

bool isMonochromeDevice(HGDIOBJ handle) {
    auto* bitmap = static_cast<BitmapObject*>(findObject(handle));
    // The kind test has to come before monochromeDevice is read, since the handle may name an
    // object that is not a bitmap.
    return bitmap && bitmap->kind == ObjectKind::Bitmap && bitmap->monochromeDevice;
}

// Common gate for both colour table calls: the DC must hold a DIB section of at most 8 bits per
// pixel, as deeper ones are refused with ERROR_INVALID_PARAMETER.
BitmapObject* selectedDibSection(HDC handle) {
    DcObject* dc = lookupDc(handle);
    if (!dc)
        return nullptr;
    auto* bitmap = static_cast<BitmapObject*>(findObject(dc->bitmap));
    if (!bitmap || bitmap->kind != ObjectKind::Bitmap || !bitmap->isDib || bitmap->format.bpp > 8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return bitmap;
}

} // namespace

HBITMAP stockMonoBitmap() {
    // The static initializer runs once, even with several threads calling, so each call returns
    // the same handle. The stock flag is set before ownership moves to addObject, and it makes
    // DeleteObject report success without removing the bitmap.
    static HBITMAP stock = [] {
        auto bitmap = makeDeviceBitmap(1, 1, monoFormat(), true);
        bitmap->stock = true;
        return HBITMAP(addObject(std::move(bitmap)));
    }();
    return stock;
}

} // namespace pelorim::gdi

using namespace pelorim::gdi;

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
    // Cleared before the first check, so each failing return leaves the caller with a null
    // pointer.
    if (bits)
        *bits = nullptr;
    if (dc && !lookupDc(dc))
        return nullptr;
    if (section) {
        SetLastError(ERROR_INVALID_PARAMETER); // file-mapping sections are not supported
        return nullptr;
    }
    DibDescription d;
    if (!describeDib(info, usage, dc, true, d))
        return nullptr;
    auto pixels = PixelBuffer::allocate(d.imageSize);
    if (!pixels)
        return nullptr;
    auto bitmap = std::make_unique<BitmapObject>();
    bitmap->width = d.width;
    bitmap->height = d.height;
    bitmap->isDib = true;
    bitmap->topDown = d.topDown;
    bitmap->stride = int(d.stride);
    bitmap->format = d.format();
    BITMAPINFOHEADER& h = bitmap->header;
    // The header is rebuilt from the parsed description, not copied, so GetObject reports a
    // 40-byte header whatever size the caller passed in.
    h.biSize = 40;
    h.biWidth = d.width;
    // The sign carries the row order: a top-down section of 100 rows is stored as -100.
    h.biHeight = d.topDown ? -d.height : d.height;
    h.biPlanes = 1;
    h.biBitCount = WORD(d.bpp);
    h.biCompression = d.compression == BI_ALPHABITFIELDS ? BI_BITFIELDS : d.compression;
    h.biSizeImage = DWORD(d.imageSize);
    // Shorter headers end before these fields, so reading them from info would pick up other data.
    if (d.headerSize >= 40) {
        h.biXPelsPerMeter = info->bmiHeader.biXPelsPerMeter;
        h.biYPelsPerMeter = info->bmiHeader.biYPelsPerMeter;
        h.biClrUsed = info->bmiHeader.biClrUsed;
        h.biClrImportant = info->bmiHeader.biClrImportant;
    }
    if (d.bpp == 16 || d.bpp == 32)
        std::memcpy(bitmap->bitfields, d.masks, sizeof d.masks);
    // Fetched before the move, which leaves pixels empty. The address is published only once a
    // handle exists.
    void* data = pixels->data();
    bitmap->pixels = std::move(pixels);
    HBITMAP handle(addObject(std::move(bitmap)));
    if (handle && bits)
        *bits = data;
    return handle;
}

HBITMAP CreateTopDownSection32(int width, int height, void** bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height requests top-down rows, so *bits addresses the top row.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(HDC{}, &info, DIB_RGB_COLORS, bits, HANDLE{}, 0);
}

HBITMAP CreateCompatibleBitmap(HDC handle, int width, int height) {
    DcObject* dc = lookupDc(handle);
    if (!dc)
        return nullptr;
    if (width < 0 || height < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A zero dimension is not an error: the result is a 1x1 monochrome bitmap.
    if (width == 0 || height == 0)
        return createMonochrome(1, 1);
    // A fresh memory DC still holds its 1x1 monochrome bitmap, and what is
    // compatible with it is monochrome too.
    if (dc->type == DcType::Memory && isMonochromeDevice(dc->bitmap))
        return createMonochrome(width, height);
    if (screen().bpp == 1)
        return createMonochrome(width, height);
    return addBitmap(makeDeviceBitmap(width, height, screenDeviceFormat(), false));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    // Limiting both factors to 32 keeps their product at 1024 or less, so it cannot wrap around to
    // a supported depth.
    if (width < 0 || height < 0 || planes == 0 || planes > 32 || bitsPerPixel > 32) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (width == 0 || height == 0)
        return createMonochrome(1, 1);
    std::unique_ptr<BitmapObject> bitmap;
    // Only the total depth counts: 4 planes of 1 bit give the same bitmap as 1 plane of 4 bits. A
    // bitsPerPixel of 0 ends in the default case.
    switch (planes * bitsPerPixel) {
    case 1:
        bitmap = makeDeviceBitmap(width, height, monoFormat(), true);
        break;
    case 4:
        bitmap = makeDeviceBitmap(width, height, PixelFormat::indexed(4, vga16Colors()), false);
        break;
    case 8:
        bitmap = makeDeviceBitmap(width, height, PixelFormat::indexed(8, systemPaletteColors()), false);
        // On a screen without a palette the bitmap keeps the system colours captured at creation.
        if (bitmap)
            bitmap->paletteFollowsSystem = screenIsPaletted();
        break;
    case 16:
        bitmap = makeDeviceBitmap(width, height, PixelFormat::rgb565(), false);
        break;
    case 24:
        bitmap = makeDeviceBitmap(width, height, PixelFormat::bgr24(), false);
        break;
    case 32:
        bitmap = makeDeviceBitmap(width, height, PixelFormat::bgrx32(), false);
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The caller's buffer must hold stride * height bytes. The straight copy works because
    // makeDeviceBitmap stores rows top-down.
    if (bitmap && bits) // rows are word-aligned, top row first
        std::memcpy(bitmap->pixels->data(), bits, std::size_t(bitmap->stride) * height);
    return addBitmap(std::move(bitmap));
}

int GetObject(HGDIOBJ handle, int size, void* out) {
    GdiObject* object = findObject(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (object->kind == ObjectKind::Palette) {
        if (!out)
            return int(sizeof(WORD));
        // Unlike the bitmap branch, a buffer that is too small returns 0 here without setting an
        // error.
        if (size < int(sizeof(WORD)))
            return 0;
        WORD count = WORD(static_cast<PaletteObject*>(object)->entries.size());
        std::memcpy(out, &count, sizeof count);
        return int(sizeof(WORD));
    }
    if (object->kind != ObjectKind::Bitmap) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto* bitmap = static_cast<BitmapObject*>(object);
    int wanted = bitmap->isDib ? int(sizeof(DIBSECTION)) : int(sizeof(BITMAP));
    if (!out)
        return wanted;
    // Sizes written for 32-bit pointers (24 for a BITMAP, 84 for a
    // DIBSECTION) still get every field that fits; only the trailing pointer
    // or section handle is left out.
    constexpr int kBitmapFields = int(offsetof(BITMAP, bmBits));
    // With 64-bit pointers this is 32 + 40 + 12 = 84, exactly the size a caller with 32-bit
    // pointers passes for a whole DIBSECTION.
    constexpr int kDibSectionFields =
        int(offsetof(DIBSECTION, dsBitfields) + sizeof(DIBSECTION::dsBitfields));
    if (size < kBitmapFields) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BITMAP bm{};
    bm.bmWidth = bitmap->width;
    bm.bmHeight = bitmap->height;
    bm.bmWidthBytes = bitmap->stride;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = WORD(bitmap->format.bpp);
    bm.bmBits = bitmap->isDib ? bitmap->pixels->data() : nullptr;
    // A DIB section queried with a buffer too short for these fields is described as a plain
    // BITMAP, and the return value tells how many bytes were written.
    if (!bitmap->isDib || size < kDibSectionFields) {
        int n = std::min(size, int(sizeof bm));
        std::memcpy(out, &bm, std::size_t(n));
        return n;
    }
    DIBSECTION ds{};
    ds.dsBm = bm;
    ds.dsBmih = bitmap->header;
    std::memcpy(ds.dsBitfields, bitmap->bitfields, sizeof ds.dsBitfields);
    int n = std::min(size, int(sizeof ds));
    std::memcpy(out, &ds, std::size_t(n));
    return n;
}

DWORD GetObjectType(HGDIOBJ handle) {
    GdiObject* object = findObject(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    switch (object->kind) {
    case ObjectKind::Bitmap:
        return OBJ_BITMAP;
    case ObjectKind::Palette:
        return OBJ_PAL;
    case ObjectKind::Brush:
        return OBJ_BRUSH;
    case ObjectKind::DC:
        return static_cast<DcObject*>(object)->type == DcType::Memory ? OBJ_MEMDC : OBJ_DC;
    case ObjectKind::EnhMetafile:
        return OBJ_ENHMETAFILE;
    // An existing object of a kind without a case, such as an icon, is answered like an unknown
    // handle.
    default:
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
}

BOOL DeleteObject(HGDIOBJ handle) {
    GdiObject* object = findObject(handle);
    if (!object || object->kind == ObjectKind::DC || object->kind == ObjectKind::Icon) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Tested before the selection check, so a stock object reports success even while it is
    // selected.
    if (object->stock)
        return TRUE;
    if (object->kind == ObjectKind::Bitmap && static_cast<BitmapObject*>(object)->selectedIn != 0) {
        SetLastError(ERROR_INVALID_PARAMETER); // still selected in a memory DC
        return FALSE;
    }
    return removeObject(handle) ? TRUE : FALSE;
}

LONG GetBitmapBits(HBITMAP handle, LONG bytes, void* out) {
    BitmapObject* bitmap = lookupBitmap(handle);
    if (!bitmap)
        return 0;
    // Output rows use the device stride, not the stored one, because DIB rows are padded further:
    // 3 pixels at 24 bits take 10 bytes here but 12 in a DIB section.
    std::size_t rowBytes = deviceStride(bitmap->width, bitmap->format.bpp);
    std::size_t total = rowBytes * bitmap->height;
    if (!out)
        return LONG(total);
    // Negative counts must stop here, as the conversion to size_t below would make them huge.
    if (bytes <= 0)
        return 0;
    std::size_t wanted = std::min(total, std::size_t(bytes));
    Surface s = bitmap->surface();
    auto* dst = static_cast<std::uint8_t*>(out);
    std::size_t copied = 0;
    for (int y = 0; y < bitmap->height && copied < wanted; ++y) {
        // The last row may be cut short: 25 bytes wanted at 10 per row are copied as 10, 10 and 5.
        std::size_t n = std::min(rowBytes, wanted - copied);
        std::memcpy(dst + copied, s.row(y), n); // n <= rowBytes <= the stored stride
        copied += n;
    }
    return LONG(copied);
}

UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colors) {
    BitmapObject* bitmap = selectedDibSection(dc);
    if (!bitmap || !colors)
        return 0;
    UINT size = UINT(bitmap->format.palette.size());
    if (start >= size)
        return 0;
    // start is below size here, so the subtraction cannot wrap. With 256 entries, start 250 and
    // count 20, 6 are copied.
    UINT n = std::min(count, size - start);
    for (UINT i = 0; i < n; ++i)
        colors[i] = rgbToQuad(bitmap->format.palette[start + i]);
    return n;
}

UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colors) {
    BitmapObject* bitmap = selectedDibSection(dc);
    if (!bitmap || !colors)
        return 0;
    UINT size = UINT(bitmap->format.palette.size());
    if (start >= size)
        return 0;
    UINT n = std::min(count, size - start);
    // Only the table changes; stored pixel indexes stay as they are and take on the new colours.
    for (UINT i = 0; i < n; ++i)
        bitmap->format.palette[start + i] = quadToRgb(colors[i]);
    return n;
}
