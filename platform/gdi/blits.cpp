// The blit calls: argument normalisation (negative extents mirror), DC
// lookup, then the blit engine.
#include "platform/gdi/gdi_internal.h"

#include <cstdint>
#include <limits>

namespace pelorim::gdi {
namespace {

std::uint8_t ropIndex(DWORD rop) {
    return std::uint8_t((rop >> 16) & 0xFF);
}

// A negative extent runs from the origin pixel leftwards (or upwards) and
// mirrors: (w - 1, -w) covers the same pixels as (0, w), read backwards.
// Returns whether the axis mirrors. An area whose turned origin would pass
// the int range lies wholly in negative coordinates (its far edge is the old
// origin + 1), where no surface has pixels; `drawable` is cleared for it, and
// for an extent that has no positive twin.
bool normalise(int& origin, int& extent, bool& drawable) {
    if (extent >= 0)
        return false;
    const std::int64_t turned = std::int64_t(origin) + extent + 1;
    if (turned < std::numeric_limits<int>::min() || extent == std::numeric_limits<int>::min()) {
        drawable = false;
        return true;
    }
    origin = int(turned);
    extent = -extent;
    return true;
}

bool patternFrom(DcObject& dc, BlitRequest& request) {
    auto* brush = static_cast<BrushObject*>(findObject(dc.brush));
    if (!brush || brush->kind != ObjectKind::Brush || brush->hollow)
        return false;
    request.hasPattern = true;
    request.patternColor = brush->color;
    return true;
}

BOOL blit(HDC dstHandle, int x, int y, int w, int h, HDC srcHandle, int sx, int sy, int sw, int sh,
          std::uint8_t rop, const Surface* mask, int mx, int my, std::uint8_t backRop) {
    DcObject* dst = lookupDc(dstHandle);
    if (!dst)
        return FALSE;
    BlitRequest request;
    request.rop = rop;
    request.backRop = backRop;
    const bool withSource = ropUsesSource(rop) || (mask && ropUsesSource(backRop));
    const bool withPattern = ropUsesPattern(rop) || (mask && ropUsesPattern(backRop));
    DcObject* src = nullptr;
    if (withSource) {
        src = lookupDc(srcHandle);
        if (!src)
            return FALSE;
        request.src = dcSurface(*src);
        request.srcDc = src;
        if (!request.src.valid()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    if (withPattern && !patternFrom(*dst, request))
        return TRUE; // a hollow brush paints nothing
    request.dst = dcSurface(*dst);
    request.dstDc = dst;
    bool drawable = true, sourceDrawable = true;
    bool mirrorDx = normalise(x, w, drawable), mirrorDy = normalise(y, h, drawable);
    bool mirrorSx = normalise(sx, sw, sourceDrawable), mirrorSy = normalise(sy, sh, sourceDrawable);
    if (!drawable || w == 0 || h == 0 || (withSource && (!sourceDrawable || sw == 0 || sh == 0)))
        return TRUE;
    request.dx = x, request.dy = y, request.dw = w, request.dh = h;
    request.sx = sx, request.sy = sy, request.sw = sw, request.sh = sh;
    request.mirrorX = mirrorDx != mirrorSx;
    request.mirrorY = mirrorDy != mirrorSy;
    request.stretchMode = dst->stretchMode;
    request.mask = mask;
    request.mx = mx, request.my = my;
    return executeBlit(request) ? TRUE : FALSE;
}

} // namespace
} // namespace pelorim::gdi

using namespace pelorim::gdi;

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
    // Without stretching the extents normalise alike and nothing mirrors.
    return blit(dst, x, y, width, height, src, srcX, srcY, width, height, ropIndex(rop), nullptr, 0, 0, 0);
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop) {
    return blit(dst, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, ropIndex(rop), nullptr, 0, 0,
                0);
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    std::uint8_t index = ropIndex(rop);
    if (ropUsesSource(index)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return blit(dc, x, y, width, height, nullptr, 0, 0, 0, 0, index, nullptr, 0, 0, 0);
}

BOOL MaskBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, HBITMAP mask,
             int maskX, int maskY, DWORD rop4) {
    const std::uint8_t fore = ropIndex(rop4), back = std::uint8_t((rop4 >> 24) & 0xFF);
    if (!mask)
        return BitBlt(dst, x, y, width, height, src, srcX, srcY, rop4 & 0x00FFFFFFu);
    BitmapObject* maskBitmap = lookupBitmap(mask);
    if (!maskBitmap)
        return FALSE;
    if (maskBitmap->format.bpp != 1 || width < 0 || height < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Surface maskSurface = maskBitmap->surface();
    return blit(dst, x, y, width, height, src, srcX, srcY, width, height, fore, &maskSurface, maskX, maskY,
                back);
}
