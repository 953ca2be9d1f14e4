// Icons: a monochrome AND mask and an optional colour image, drawn with the
// mask ANDed and the colour XORed, or alpha-blended when the colour image
// carries alpha.
#include "platform/gdi/gdi_internal.h"

namespace pelorim::gdi {
namespace {

// A device-bitmap copy of any bitmap, same format and pixels (alpha kept).
HBITMAP copyBitmap(BitmapObject& source) {
    Surface from = source.surface();
    auto copy = makeDeviceBitmap(source.width, source.height, source.format, source.format.bpp == 1);
    if (!copy)
        return nullptr;
    copy->paletteFollowsSystem = source.paletteFollowsSystem;
    Surface to = copy->surface();
    // Only the bytes that hold pixels are copied, rounded up to whole bytes: 33 pixels at 1 bpp
    // take 5. Padding is left out because source and copy may have different strides, and going
    // through row() also turns a bottom-up DIB the right way round.
    std::size_t rowBytes = (std::size_t(source.width) * source.format.bpp + 7) / 8;
    for (int y = 0; y < source.height; ++y)
        std::memcpy(to.row(y), from.row(y), rowBytes);
    return HBITMAP(addObject(std::move(copy)));
}

HBITMAP copyBitmap(HBITMAP handle) {
    BitmapObject* bitmap = lookupBitmap(handle);
    return bitmap ? copyBitmap(*bitmap) : HBITMAP();
}

HICON addIcon(std::unique_ptr<IconObject> icon) {
    return HICON(addObject(std::move(icon)));
}

// Leaves the handles in the icon as they were, so the caller must drop or remove the icon straight
// afterwards. Null handles are skipped, which lets half-built icons be passed in.
void releaseIconBitmaps(IconObject& icon) {
    if (icon.mask)
        removeObject(icon.mask);
    if (icon.color)
        removeObject(icon.color);
}

// Looks for a single pixel with a non-zero fourth byte and stops there. A 32-bit image whose
// fourth bytes are all 0 counts as having no alpha; otherwise it would blend as fully transparent
// instead of being drawn through its mask.
bool hasAlpha(BitmapObject& color) {
    if (color.format.bpp != 32)
        return false;
    Surface s = color.surface();
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (readValue(s, x, y) >> 24)
                return true;
    return false;
}

// Draws one part of an icon with a raster operation, stretched with nearest
// pixels; monochrome parts take black for 0 and white for 1.
void drawPart(DcObject& dc, const Surface& target, int x, int y, int w, int h, const Surface& part, int partY,
              int partH, std::uint8_t rop) {
    // A temporary DC object supplies black and white for the monochrome conversion, so the text
    // and background colours of the caller's DC neither affect the icon nor get changed.
    DcObject colors;
    colors.textColor = RGB(0, 0, 0);
    colors.bkColor = RGB(255, 255, 255);
    BlitRequest request;
    request.dst = target;
    request.dstDc = &colors;
    request.src = part;
    request.srcDc = &dc;
    request.dx = x, request.dy = y, request.dw = w, request.dh = h;
    // partY picks the half of a double-height mask: 0 for the AND rows, the icon's height for the
    // XOR rows.
    request.sx = 0, request.sy = partY, request.sw = part.width, request.sh = partH;
    request.rop = rop;
    request.stretchMode = COLORONCOLOR;
    executeBlit(request);
}

// The built-in application icon: a framed landscape with a sun, drawn here.
std::vector<std::uint32_t> applicationIconPixels() {
    std::vector<std::uint32_t> px(32 * 32, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            std::uint32_t c;
            bool frame = x < 2 || x > 29 || y < 2 || y > 29;
            // Rows count downwards, so the green starts at row 22 in the middle (x = 16) and at
            // row 18 beside the frame (x = 2: 196 / 40 = 4).
            int hill = 22 - (x - 16) * (x - 16) / 40;
            int sunDx = x - 22, sunDy = y - 9;
            // The first match wins: frame, sun disc of radius 4, ground, then sky. Sky rows end at
            // 21, so the green channel grows from 0xB4 (180) to at most 201 and never carries into
            // red.
            if (frame)
                c = 0x5A3A1E; // wood
            else if (sunDx * sunDx + sunDy * sunDy <= 16)
                c = 0xFFD23C;
            else if (y >= hill)
                c = 0x3C9A3C;
            else
                c = 0x78B4F0 + std::uint32_t(y) * 0x000100;
            // The four corner pixels become 0, alpha included, which makes them transparent; the
            // others get alpha 0xFF.
            bool corner = (x == 0 || x == 31) && (y == 0 || y == 31);
            px[std::size_t(y) * 32 + x] = corner ? 0 : (0xFF000000u | c);
        }
    return px;
}

HICON makeApplicationIcon() {
    auto color = makeDeviceBitmap(32, 32, PixelFormat::bgrx32(), false);
    auto mask = makeDeviceBitmap(32, 32, PixelFormat::indexed(1, {0, 0xFFFFFF}), true);
    if (!color || !mask)
        return nullptr;
    std::vector<std::uint32_t> px = applicationIconPixels();
    Surface cs = color->surface(), ms = mask->surface();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            std::uint32_t p = px[std::size_t(y) * 32 + x];
            writeValue(cs, x, y, p);
            // A mask bit of 1 keeps the destination under the AND step, so it marks the
            // transparent pixels.
            writeValue(ms, x, y, (p >> 24) ? 0 : 1);
        }
    auto icon = std::make_unique<IconObject>();
    icon->width = icon->height = 32;
    icon->hotX = icon->hotY = 16;
    icon->color = HBITMAP(addObject(std::move(color)));
    icon->mask = HBITMAP(addObject(std::move(mask)));
    // Makes DestroyIcon succeed without freeing anything, since LoadIcon hands the same handle to
    // each caller.
    icon->stock = true;
    return addIcon(std::move(icon));
}

} // namespace
} // namespace pelorim::gdi

using namespace pelorim::gdi;

HICON CreateIcon(HINSTANCE, int width, int height, BYTE planes, BYTE bitsPerPixel, const BYTE* andBits,
                 const BYTE* xorBits) {
    if (width <= 0 || height <= 0 || !andBits || !xorBits) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto icon = std::make_unique<IconObject>();
    icon->width = width;
    icon->height = height;
    icon->hotX = DWORD(width / 2);
    icon->hotY = DWORD(height / 2);
    if (planes * bitsPerPixel == 1) {
        // A monochrome icon keeps AND and XOR halves in one mask twice as tall.
        std::size_t rowBytes = deviceStride(width, 1);
        // The XOR rows begin at row `height`, the offset DrawIconEx uses when an icon has no
        // colour bitmap.
        std::vector<BYTE> both(rowBytes * height * 2);
        std::memcpy(both.data(), andBits, rowBytes * height);
        std::memcpy(both.data() + rowBytes * height, xorBits, rowBytes * height);
        icon->mask = CreateBitmap(width, height * 2, 1, 1, both.data());
        if (!icon->mask)
            return nullptr;
    } else {
        icon->mask = CreateBitmap(width, height, 1, 1, andBits);
        icon->color = CreateBitmap(width, height, planes, bitsPerPixel, xorBits);
        // Dropping the IconObject doesn't remove the bitmaps behind its handles, so whichever one
        // was created has to be released here.
        if (!icon->mask || !icon->color) {
            releaseIconBitmaps(*icon);
            return nullptr;
        }
    }
    return addIcon(std::move(icon));
}

// Builds the icon from copies, so the caller keeps ownership of the bitmaps passed in. Without a
// colour bitmap the mask is read as AND rows above XOR rows, so a 32x64 mask gives a 32x32 icon
// and a mask one row high is rejected.
HICON CreateIconIndirect(const ICONINFO* info) {
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    BitmapObject* mask = lookupBitmap(info->hbmMask);
    if (!mask)
        return nullptr;
    BitmapObject* color = nullptr;
    // A colour handle that is given but doesn't resolve is an error; it doesn't fall back to a
    // monochrome icon.
    if (info->hbmColor && !(color = lookupBitmap(info->hbmColor)))
        return nullptr;
    auto icon = std::make_unique<IconObject>();
    icon->isIcon = info->fIcon != FALSE;
    icon->width = color ? color->width : mask->width;
    icon->height = color ? color->height : mask->height / 2;
    if (icon->height <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Icons get their centre as hotspot whatever the caller passed; only cursors (fIcon FALSE) use
    // xHotspot and yHotspot.
    icon->hotX = icon->isIcon ? DWORD(icon->width / 2) : info->xHotspot;
    icon->hotY = icon->isIcon ? DWORD(icon->height / 2) : info->yHotspot;
    // Adding objects may move the table's slots, but each object stays at its own address, so
    // `mask` and `color` remain usable across both copies.
    icon->mask = copyBitmap(*mask);
    if (color)
        icon->color = copyBitmap(*color);
    if (!icon->mask || (color && !icon->color)) {
        releaseIconBitmaps(*icon);
        return nullptr;
    }
    return addIcon(std::move(icon));
}

HICON CopyIcon(HICON handle) {
    IconObject* icon = lookupIcon(handle);
    if (!icon)
        return nullptr;
    // Going through CreateIconIndirect gives the copy its own bitmaps and no stock flag, so even a
    // copy of the built-in icon can be destroyed.
    ICONINFO info{icon->isIcon, icon->hotX, icon->hotY, icon->mask, icon->color};
    return CreateIconIndirect(&info);
}

BOOL DestroyIcon(HICON handle) {
    IconObject* icon = lookupIcon(handle);
    if (!icon)
        return FALSE;
    if (icon->stock)
        return TRUE;
    // The bitmaps go first because removeObject(handle) destroys the icon that holds their
    // handles.
    releaseIconBitmaps(*icon);
    removeObject(handle);
    return TRUE;
}

BOOL GetIconInfo(HICON handle, ICONINFO* info) {
    IconObject* icon = lookupIcon(handle);
    if (!icon)
        return FALSE;
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The caller receives fresh copies and has to delete them; the icon's own bitmaps are not
    // exposed. `info` is written only once the needed copies exist.
    HBITMAP mask = copyBitmap(icon->mask);
    HBITMAP color = icon->color ? copyBitmap(icon->color) : HBITMAP();
    if (!mask || (icon->color && !color)) {
        if (mask)
            DeleteObject(mask);
        return FALSE;
    }
    *info = ICONINFO{icon->isIcon ? TRUE : FALSE, icon->hotX, icon->hotY, mask, color};
    return TRUE;
}

BOOL DrawIconEx(HDC dcHandle, int x, int y, HICON handle, int width, int height, UINT, HBRUSH background,
                UINT flags) {
    DcObject* dc = lookupDc(dcHandle);
    if (!dc)
        return FALSE;
    IconObject* icon = lookupIcon(handle);
    if (!icon)
        return FALSE;
    if (!(flags & DI_NORMAL)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A zero width or height means the icon's own size, each decided separately.
    if (width == 0)
        width = icon->width;
    if (height == 0)
        height = icon->height;
    if (background) {
        RECT r{x, y, x + width, y + height};
        FillRect(dcHandle, &r, background);
    }
    Surface target = dcSurface(*dc);
    BitmapObject* mask = lookupBitmap(icon->mask);
    // A DC without pixels counts as success with nothing drawn, while a missing mask is a failure.
    if (!target.valid() || !mask)
        return mask ? TRUE : FALSE;
    BitmapObject* color = icon->color ? lookupBitmap(icon->color) : nullptr;
    Surface maskSurface = mask->surface();
    // Set on this local view only, so that the blit takes its colours from the DC object drawPart
    // supplies.
    maskSurface.monoDevice = true;

    // With alpha present the mask is not consulted. The last argument says the colours are not
    // premultiplied.
    if (color && (flags & DI_IMAGE) && hasAlpha(*color)) {
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        alphaBlendSurfaces(target, x, y, width, height, color->surface(), 0, 0, icon->width, icon->height,
                           blend, true);
        return TRUE;
    }
    // The AND must come before the XOR. Where the mask is 0, 0x336699 becomes 0 and the XOR then
    // puts the icon's colour there unchanged; where it is 1, the destination survives and a black
    // image pixel leaves it alone. In reverse order the AND would wipe the image.
    if (flags & DI_MASK)
        drawPart(*dc, target, x, y, width, height, maskSurface, 0, icon->height, 0x88); // SRCAND
    if (flags & DI_IMAGE) {
        // For a monochrome icon the XOR half of the mask acts as the image: over AND 0 it gives
        // black or white, over AND 1 it keeps or inverts the destination.
        if (color)
            drawPart(*dc, target, x, y, width, height, color->surface(), 0, icon->height, 0x66); // SRCINVERT
        else
            drawPart(*dc, target, x, y, width, height, maskSurface, icon->height, icon->height, 0x66);
    }
    return TRUE;
}

HICON LoadIcon(HINSTANCE instance, int id) {
    if (instance || id != IDI_APPLICATION) {
        SetLastError(ERROR_INVALID_PARAMETER); // no icon resources besides the built-in one
        return nullptr;
    }
    // Built on the first valid request and shared by later ones; initialisation of a local static
    // is thread-safe in C++.
    static HICON application = makeApplicationIcon();
    return application;
}
