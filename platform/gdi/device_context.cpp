// Device contexts: the screen, memory DCs and surfaces over a caller's buffer.
#include "platform/gdi/gdi_internal.h"

namespace pelorim::gdi {
namespace {

// Surfaces keep a pointer to their format, so it has to be a static object that outlives each of
// them rather than a temporary.
const PixelFormat& surfaceFormat() {
    static const PixelFormat format = PixelFormat::bgrx32();
    return format;
}

// Wraps memory owned elsewhere: nothing is copied, and row 0 is at `pixels` with later rows at
// rising addresses. Both the screen and the callers' buffers come through here.
Surface bufferSurface(std::uint8_t* pixels, int width, int height, int stride) {
    Surface s;
    s.top = pixels;
    s.pitch = stride;
    s.width = width;
    s.height = height;
    s.format = &surfaceFormat();
    // On a palette screen the pixels stay 32-bit but carry the live system palette. A set
    // snapPalette also stops kindOf from classing the surface as Bgrx32, which keeps the plain
    // 32-bit fast paths away from it.
    if (screenIsPaletted())
        s.snapPalette = &screen().systemPalette;
    return s;
}

// A Surface DC leaves here without its buffer; CreateSurfaceDC fills that in. The stock bitmap is
// not marked as selected, so many memory DCs can hold it at once.
HDC makeDc(DcType type) {
    auto dc = std::make_unique<DcObject>();
    dc->type = type;
    dc->brush = HBRUSH(GetStockObject(WHITE_BRUSH));
    dc->palette = defaultPalette();
    if (type == DcType::Memory)
        dc->bitmap = stockMonoBitmap();
    return HDC(addObject(std::move(dc)));
}

} // namespace

// Built afresh on each call, so a newly selected bitmap takes effect at the next drawing call. An
// empty Surface means the DC has no pixels to work on.
Surface dcSurface(DcObject& dc) {
    switch (dc.type) {
    case DcType::Surface:
        return bufferSurface(dc.surfacePixels, dc.surfaceWidth, dc.surfaceHeight, dc.surfaceStride);
    case DcType::Screen: {
        ScreenState& s = screen();
        // Screen memory is allocated on first use and shared by all screen DCs. A failed
        // allocation leaves the pointer null, so the next call tries again.
        if (!s.pixels)
            s.pixels = PixelBuffer::allocate(std::size_t(s.width) * s.height * 4);
        if (!s.pixels)
            return {};
        return bufferSurface(s.pixels->data(), s.width, s.height, s.width * 4);
    }
    case DcType::Memory: {
        auto* bitmap = static_cast<BitmapObject*>(findObject(dc.bitmap));
        if (!bitmap || bitmap->kind != ObjectKind::Bitmap)
            return {};
        return bitmap->surface();
    }
    }
    return {};
}

// The mask drops the flag byte: PALETTERGB(255, 0, 0) is 0x020000FF and gives the same value as
// RGB(255, 0, 0). Snapping works on colours, so it must come before the format's encoding.
std::uint32_t colorToValue(const Surface& s, COLORREF color) {
    std::uint32_t rgb = colorrefToRgb(color & 0xFFFFFF);
    if (s.snapPalette && !s.snapPalette->empty())
        rgb = (*s.snapPalette)[nearestIndex(*s.snapPalette, rgb)];
    return s.format->encode(rgb);
}

} // namespace pelorim::gdi

using namespace pelorim::gdi;

HDC GetDC(HWND) {
    return makeDc(DcType::Screen);
}

int ReleaseDC(HWND, HDC dc) {
    DcObject* object = lookupDc(dc);
    if (!object || object->type != DcType::Screen)
        return 0;
    removeObject(dc);
    return 1;
}

// The argument is only checked; the new DC takes nothing from it, and null is accepted.
HDC CreateCompatibleDC(HDC dc) {
    if (dc && !lookupDc(dc))
        return nullptr;
    return makeDc(DcType::Memory);
}

HDC CreateSurfaceDC(void* pixels, int width, int height, int strideBytes) {
    // A width of 5 needs a stride of at least 20, and 22 is refused: rows are accessed as 32-bit
    // words, so each must start a multiple of 4 bytes after the last.
    if (!pixels || width <= 0 || height <= 0 || strideBytes < width * 4 || strideBytes % 4 != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HDC handle = makeDc(DcType::Surface);
    DcObject* dc = lookupDc(handle);
    if (!dc)
        return nullptr;
    dc->surfacePixels = static_cast<std::uint8_t*>(pixels);
    dc->surfaceWidth = width;
    dc->surfaceHeight = height;
    dc->surfaceStride = strideBytes;
    return handle;
}

BOOL GetSurfaceDCPixels(HDC handle, void** pixels, int* width, int* height, int* strideBytes) {
    const DcObject* dc = lookupDc(handle);
    if (!dc || dc->type != DcType::Surface)
        return FALSE;
    *pixels = dc->surfacePixels;
    *width = dc->surfaceWidth;
    *height = dc->surfaceHeight;
    *strideBytes = dc->surfaceStride;
    return TRUE;
}

// The selected bitmap outlives the DC. Its mark is cleared first, or it could not be selected into
// another memory DC afterwards.
BOOL DeleteDC(HDC handle) {
    DcObject* dc = lookupDc(handle);
    if (!dc)
        return FALSE;
    if (dc->type == DcType::Memory) {
        auto* bitmap = static_cast<BitmapObject*>(findObject(dc->bitmap));
        if (bitmap && bitmap->kind == ObjectKind::Bitmap && bitmap->selectedIn == handle.value)
            bitmap->selectedIn = 0;
    }
    removeObject(handle);
    return TRUE;
}

// Brushes go into any type of DC and carry no mark, so several DCs may share one. Bitmaps go into
// memory DCs only.
HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
    DcObject* dc = lookupDc(handle);
    if (!dc)
        return nullptr;
    GdiObject* target = findObject(object);
    if (!target) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (target->kind == ObjectKind::Brush) {
        HGDIOBJ previous = dc->brush;
        dc->brush = HBRUSH(object);
        return previous;
    }
    if (target->kind != ObjectKind::Bitmap || dc->type != DcType::Memory) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* bitmap = static_cast<BitmapObject*>(target);
    if (!bitmap->stock && bitmap->selectedIn != 0 && bitmap->selectedIn != handle.value) {
        SetLastError(ERROR_INVALID_PARAMETER); // a bitmap lives in one memory DC at a time
        return nullptr;
    }
    HGDIOBJ previous = dc->bitmap;
    // The old bitmap is released before the new one is claimed. When the same bitmap is selected
    // again, the reverse order would wipe the mark just set and let a second DC take it.
    if (auto* old = static_cast<BitmapObject*>(findObject(previous));
        old && old->kind == ObjectKind::Bitmap && old->selectedIn == handle.value)
        old->selectedIn = 0;
    if (!bitmap->stock)
        bitmap->selectedIn = handle.value;
    dc->bitmap = HBITMAP(object);
    return previous;
}

HGDIOBJ GetCurrentObject(HDC handle, UINT type) {
    DcObject* dc = lookupDc(handle);
    if (!dc)
        return nullptr;
    switch (type) {
    case OBJ_BITMAP:
        return dc->bitmap;
    case OBJ_BRUSH:
        return dc->brush;
    case OBJ_PAL:
        return dc->palette;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

BOOL GdiFlush() {
    return TRUE;
} // drawing is synchronous: nothing is ever pending

// Depth and palette answers describe the screen, whatever bitmap the DC holds; only the size of a
// Surface DC comes from its own buffer.
int GetDeviceCaps(HDC handle, int index) {
    DcObject* dc = lookupDc(handle);
    if (!dc)
        return 0;
    const ScreenState& s = screen();
    switch (index) {
    case BITSPIXEL:
        return s.bpp;
    case PLANES:
        return 1;
    case NUMCOLORS:
        // 8 bits gives 20, 4 bits gives 16, 1 bit gives 2, and deeper screens give -1.
        return s.bpp == 8 ? 20 : s.bpp < 8 ? (1 << s.bpp) : -1;
    case SIZEPALETTE:
        return s.bpp <= 8 ? int(s.systemPalette.size()) : 0;
    case NUMRESERVED:
        return s.bpp == 8 ? 20 : 0;
    case RASTERCAPS:
        return s.bpp == 8 ? RC_PALETTE : 0;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    case HORZRES:
        return dc->type == DcType::Surface ? dc->surfaceWidth : s.width;
    case VERTRES:
        return dc->type == DcType::Surface ? dc->surfaceHeight : s.height;
    default:
        return 0;
    }
}

// The colour is stored as given, flag byte included, and comes back unchanged from the getter.
COLORREF SetBkColor(HDC handle, COLORREF color) {
    DcObject* dc = lookupDc(handle);
    if (!dc)
        return CLR_INVALID;
    COLORREF previous = dc->bkColor;
    dc->bkColor = color;
    return previous;
}

COLORREF GetBkColor(HDC handle) {
    DcObject* dc = lookupDc(handle);
    return dc ? dc->bkColor : CLR_INVALID;
}

COLORREF SetTextColor(HDC handle, COLORREF color) {
    DcObject* dc = lookupDc(handle);
    if (!dc)
        return CLR_INVALID;
    COLORREF previous = dc->textColor;
    dc->textColor = color;
    return previous;
}

COLORREF GetTextColor(HDC handle) {
    DcObject* dc = lookupDc(handle);
    return dc ? dc->textColor : CLR_INVALID;
}

int SetStretchBltMode(HDC handle, int mode) {
    DcObject* dc = lookupDc(handle);
    if (!dc)
        return 0;
    // The modes run from 1 to 4 without gaps, which leaves 0 free as the failure result. The blit
    // calls read the mode from the destination DC.
    if (mode < BLACKONWHITE || mode > HALFTONE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int previous = dc->stretchMode;
    dc->stretchMode = mode;
    return previous;
}

int GetStretchBltMode(HDC handle) {
    DcObject* dc = lookupDc(handle);
    return dc ? dc->stretchMode : 0;
}

BOOL SetBrushOrgEx(HDC handle, int x, int y, POINT* previous) {
    DcObject* dc = lookupDc(handle);
    if (!dc)
        return FALSE;
    // The old origin must be handed out before it is overwritten; null means the caller does not
    // want it.
    if (previous)
        *previous = dc->brushOrigin;
    dc->brushOrigin = POINT{x, y};
    return TRUE;
}

BOOL GetBrushOrgEx(HDC handle, POINT* origin) {
    DcObject* dc = lookupDc(handle);
    if (!dc || !origin) {
        // Set only when the DC was found, so a bad handle is not reported as a bad parameter.
        if (dc)
            SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *origin = dc->brushOrigin;
    return TRUE;
}
