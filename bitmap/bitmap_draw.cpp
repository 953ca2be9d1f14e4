// Drawing a bitmap onto a canvas: stretched, alpha-blended, or transparent
// through a monochrome mask; the mask and the transparent colour.
#include <cstdlib>

#include "bitmap/bitmap.h"
#include "bitmap/bitmap_internal.h"
#include "bitmap/palettes.h"
#include "picture/graphic_errors.h"

using namespace bitmap_detail;

namespace {

// Draws a bitmap onto a canvas and keeps the monochrome mask that transparent drawing needs. Both
// public draw calls funnel into one routine, which picks a masked blit, an alpha blend or a plain
// stretch. The mask is built on demand from the bitmap's transparent colour and cached in the
// shared image, with two flags on the bitmap saying whether it is current. In a mask, 1 means
// transparent and 0 opaque. A bitmap can be selected into one DC at a time, so handles are
// deselected before another DC uses them or they are deleted.
constexpr DWORD kMaskBltKeepDestWhereSet = 0xCCAA0029;
constexpr COLORREF kPaletteRelative = 0x02000000;

// Realizes the bitmap's palette on the destination for one draw.
class PaletteSelection {
  public:
    // A null palette leaves the DC untouched. Passing TRUE selects it as a background palette, so
    // realizing it maps to colours already in the system palette instead of taking over its
    // entries.
    PaletteSelection(HDC dc, HPALETTE palette) : FDC(dc) {
        if (!palette)
            return;
        FOld = SelectPalette(dc, palette, TRUE);
        FSelected = true;
        RealizePalette(dc);
    }
    ~PaletteSelection() {
        if (FSelected)
            SelectPalette(FDC, FOld, TRUE);
    }
    PaletteSelection(const PaletteSelection&) = delete;
    PaletteSelection& operator=(const PaletteSelection&) = delete;

  private:
    HDC FDC;
    HPALETTE FOld{};
    bool FSelected = false;
};

// Halftones only when colours must be reduced for a shallow device: a 24-bit image on an 8-bit
// screen gets HALFTONE, on a 32-bit screen COLORONCOLOR. A 1-bit image keeps the mode the DC
// already has. The chosen mode stays set on the DC afterwards.
void ChooseStretchMode(HDC dc, const DIBSECTION& dib) {
    const int destDepth = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    const int imageDepth = dib.dsBm.bmBitsPixel * dib.dsBm.bmPlanes;
    if (destDepth <= 8 && destDepth < imageDepth) {
        // Setting HALFTONE moves the brush origin; put it back.
        POINT origin{};
        GetBrushOrgEx(dc, &origin);
        SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, origin.x, origin.y, nullptr);
    } else if (!(dib.dsBm.bmBitsPixel == 1 && dib.dsBm.bmPlanes == 1)) {
        SetStretchBltMode(dc, COLORONCOLOR);
    }
}

// A memory DC with the mask selected, put back and deleted on every path.
class MaskDC {
  public:
    explicit MaskDC(HBITMAP mask) : FDC(GDICheck(CreateCompatibleDC(nullptr))) {
        if (mask)
            FOld = SelectObject(FDC, mask);
    }
    ~MaskDC() {
        if (FOld)
            SelectObject(FDC, FOld);
        DeleteDC(FDC);
    }
    MaskDC(const MaskDC&) = delete;
    MaskDC& operator=(const MaskDC&) = delete;
    HDC Get() const { return FDC; }

  private:
    HDC FDC;
    HGDIOBJ FOld{};
};

// Unstretched case, done in a single MaskBlt: a set mask bit keeps the destination pixel, a clear
// one copies the source.
bool UnscaledMaskBlt(HDC dstDC, int dstX, int dstY, int dstW, int dstH, HDC srcDC, int srcX, int srcY,
                     HDC maskDC, int maskX, int maskY) {
    HBITMAP placeholder = GDICheck(CreateCompatibleBitmap(srcDC, 1, 1));
    // MaskBlt wants the mask as a bitmap handle, not a DC. Selecting a 1x1 placeholder returns
    // that handle and frees the mask from maskDC during the call; the mask goes back in before the
    // placeholder is deleted.
    HGDIOBJ mask = SelectObject(maskDC, placeholder);
    MaskBlt(dstDC, dstX, dstY, dstW, dstH, srcDC, srcX, srcY, HBITMAP(mask), maskX, maskY,
            kMaskBltKeepDestWhereSet);
    SelectObject(maskDC, mask);
    DeleteObject(placeholder);
    return true;
}

} // namespace

bool TransparentStretchBlt(HDC dstDC, int dstX, int dstY, int dstW, int dstH, HDC srcDC, int srcX, int srcY,
                           int srcW, int srcH, HDC maskDC, int maskX, int maskY) {
    if (srcW == dstW && srcH == dstH)
        return UnscaledMaskBlt(dstDC, dstX, dstY, dstW, dstH, srcDC, srcX, srcY, maskDC, maskX, maskY);
    MemoryDC memDC(nullptr);
    HBITMAP memBmp = GDICheck(CreateCompatibleBitmap(srcDC, srcW, srcH));
    try {
        memDC.SelectBitmap(memBmp);
        // The palette currently in the source DC, found by swapping it out and back.
        HPALETTE srcPalette = SelectPalette(srcDC, SystemPalette16(), TRUE);
        SelectPalette(srcDC, srcPalette, TRUE);
        memDC.SelectPalette(srcPalette ? srcPalette : SystemPalette16(), true);
        // Expands the mask to black and white at source size. SRCERASE then computes source AND
        // NOT mask, leaving the source colour where the mask is 0 and black where it is 1.
        StretchBlt(memDC.Get(), 0, 0, srcW, srcH, maskDC, maskX, maskY, srcW, srcH, SRCCOPY);
        StretchBlt(memDC.Get(), 0, 0, srcW, srcH, srcDC, srcX, srcY, srcW, srcH, SRCERASE);
        // A monochrome source takes its colours from the destination DC: 0 bits become the text
        // colour, 1 bits the background colour. Black and white are needed here for the AND to
        // work, and the caller's colours are restored below.
        const COLORREF oldText = SetTextColor(dstDC, 0);
        const COLORREF oldBk = SetBkColor(dstDC, 0xFFFFFF);
        // The AND blackens the opaque pixels of the destination, and the XOR then drops the
        // prepared source in. With source 0x20 over destination 0x70, mask 0 gives 0x70 & 0x00 =
        // 0, then 0 ^ 0x20 = 0x20; mask 1 gives 0x70 & 0xFF = 0x70, then 0x70 ^ 0 = 0x70.
        StretchBlt(dstDC, dstX, dstY, dstW, dstH, maskDC, maskX, maskY, srcW, srcH, SRCAND);
        StretchBlt(dstDC, dstX, dstY, dstW, dstH, memDC.Get(), 0, 0, srcW, srcH, SRCINVERT);
        SetTextColor(dstDC, oldText);
        SetBkColor(dstDC, oldBk);
        memDC.Restore();
    } catch (...) {
        memDC.Restore();
        DeleteObject(memBmp);
        throw;
    }
    // Only valid after Restore, since GDI does not delete a bitmap that is still selected in a DC.
    DeleteObject(memBmp);
    return true;
}

// The caller owns the returned bitmap. On an exception it is deleted here before the rethrow.
HBITMAP CopyBitmapAsMask(HBITMAP handle, HPALETTE palette, COLORREF transparentColor) {
    DIBSECTION ds{};
    if (!handle || GetObject(handle, sizeof(ds), &ds) == 0)
        return {};
    DeselectBitmap(handle);
    ScreenDC screen;
    GDICheck(screen.Get());
    MemoryDC monoDC(screen.Get());
    const int width = ds.dsBm.bmWidth;
    const int height = std::abs(ds.dsBm.bmHeight);
    HBITMAP result = CreateBitmap(width, height, 1, 1, nullptr);
    if (!result)
        return {};
    try {
        monoDC.SelectBitmap(result);
        // No transparent colour means an all-zero mask, so the whole picture is opaque.
        if (transparentColor == COLORREF(clNone)) {
            PatBlt(monoDC.Get(), 0, 0, width, height, BLACKNESS);
        } else {
            MemoryDC bitmapDC(screen.Get());
            HBITMAP source = handle;
            HBITMAP ddbCopy{};
            // Bits in memory mark a DIB section. It is first copied to a device bitmap, which a
            // biSize of 0 requests; the request is a separate struct because CopyBitmap overwrites
            // it with the result's description.
            if (ds.dsBm.bmBits != nullptr) {
                DIBSECTION wanted = ds;
                wanted.dsBmih.biSize = 0;
                ddbCopy = CopyBitmap(handle, palette, palette, wanted, nullptr);
                source = ddbCopy;
            }
            try {
                bitmapDC.SelectBitmap(source);
                if (palette) {
                    bitmapDC.SelectPalette(palette, false);
                    monoDC.SelectPalette(palette, false);
                }
                // Colour to monochrome: the background colour becomes 1 (transparent).
                const COLORREF oldBk = SetBkColor(bitmapDC.Get(), transparentColor);
                BitBlt(monoDC.Get(), 0, 0, width, height, bitmapDC.Get(), 0, 0, SRCCOPY);
                SetBkColor(bitmapDC.Get(), oldBk);
                bitmapDC.Restore();
            } catch (...) {
                bitmapDC.Restore();
                if (ddbCopy)
                    DeleteObject(ddbCopy);
                throw;
            }
            if (ddbCopy)
                DeleteObject(ddbCopy);
        }
        monoDC.Restore();
    } catch (...) {
        monoDC.Restore();
        DeleteObject(result);
        throw;
    }
    return result;
}

// False is the cautious answer, also given for null and for other kinds of graphic: the caller
// then paints the background first.
bool PaintsEveryPixel(TGraphic* graphic) {
    auto* bitmap = dynamic_cast<TBitmap*>(graphic);
    return bitmap && !bitmap->Empty() && !bitmap->Transparent() && bitmap->AlphaFormat() == afIgnored;
}

void TBitmap::Draw(TCanvas* canvas, const TRect& rect) {
    DrawPrepared(canvas, rect, false, 255);
}

void TBitmap::DrawTransparent(TCanvas* canvas, const TRect& rect, std::uint8_t opacity) {
    DrawPrepared(canvas, rect, true, opacity);
}

void TBitmap::DrawPrepared(TCanvas* canvas, const TRect& rect, bool withOpacity, std::uint8_t opacity) {
    // The canvas's stretch-draw hands over empty pictures too; they draw nothing.
    if (GetEmpty())
        return;
    canvas->RequiredState(csHandleValid | csFontValid | csPenValid | csBrushValid);
    HDC dc = canvas->Handle();
    PaletteNeeded();
    // Needs the palette that PaletteNeeded has just provided, and stays selected until the
    // function returns.
    PaletteSelection palette(dc, FImage->FPalette);
    ChooseStretchMode(dc, FImage->FDIB);
    const bool transparent = Transparent();
    // Must come before the bitmap's own DC is fetched, because building the mask frees that DC.
    if (transparent)
        MaskHandleNeeded();
    TCanvas* own = Canvas();
    own->RequiredState(csHandleValid | csFontValid | csPenValid | csBrushValid);
    HDC src = own->Handle();
    const int width = rect.Right - rect.Left;
    const int height = rect.Bottom - rect.Top;
    const int srcW = FImage->FDIB.dsBm.bmWidth;
    const int srcH = std::abs(FImage->FDIB.dsBm.bmHeight);
    // The mask takes precedence: a transparent bitmap is drawn through it and the opacity is
    // ignored.
    if (transparent) {
        MaskDC mask(FImage->FMaskHandle);
        TransparentStretchBlt(dc, rect.Left, rect.Top, width, height, src, 0, 0, srcW, srcH, mask.Get(), 0,
                              0);
    } else if (withOpacity) {
        // At 32 bits, per-pixel alpha is combined with the opacity; other depths use the opacity
        // alone, so 128 blends about half and half.
        const BYTE format = FImage->FDIB.dsBmih.biBitCount == 32 ? AC_SRC_ALPHA : 0;
        AlphaBlend(dc, rect.Left, rect.Top, width, height, src, 0, 0, srcW, srcH,
                   BLENDFUNCTION{AC_SRC_OVER, 0, opacity, format});
    } else if (GetSupportsPartialTransparency()) {
        AlphaBlend(dc, rect.Left, rect.Top, width, height, src, 0, 0, srcW, srcH,
                   BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
    } else {
        // The canvas's copy mode counts only in this branch.
        StretchBlt(dc, rect.Left, rect.Top, width, height, src, 0, 0, srcW, srcH, canvas->CopyMode());
    }
}

void TBitmap::MaskHandleNeeded() {
    if (FMaskValid && FMaskBitsValid)
        return;
    if (FImage->FMaskHandle) {
        DeselectBitmap(FImage->FMaskHandle);
        DeleteObject(FImage->FMaskHandle);
        // Cleared at once, so that an exception while rebuilding cannot leave a deleted handle in
        // the image.
        FImage->FMaskHandle = {};
    }
    FreeContext();
    HandleNeeded();
    FImage->FMaskHandle = CopyBitmapAsMask(FImage->FHandle, FImage->FPalette, COLORREF(TransparentColor()));
    FMaskValid = true;
    FMaskBitsValid = true;
}

HBITMAP TBitmap::GetMaskHandle() {
    MaskHandleNeeded();
    return FImage->FMaskHandle;
}

// The image takes ownership of the mask and deletes the previous one, unless it is the same
// handle. Setting both flags stops MaskHandleNeeded from replacing it with a computed mask.
void TBitmap::SetMaskHandle(HBITMAP value) {
    if (!(FImage->FMaskHandle == value)) {
        if (FImage->FMaskHandle) {
            DeselectBitmap(FImage->FMaskHandle);
            DeleteObject(FImage->FMaskHandle);
        }
        FImage->FMaskHandle = value;
    }
    FMaskValid = true;
    FMaskBitsValid = true;
}

HBITMAP TBitmap::ReleaseMaskHandle() {
    HBITMAP result = GetMaskHandle();
    // Forgetting the handle passes ownership to the caller; otherwise the image would delete it
    // too.
    FImage->FMaskHandle = {};
    return result;
}

// Without a fixed colour, a monochrome bitmap uses white and others their bottom-left pixel, such
// as (0, 79) in a bitmap 80 rows high.
TColor TBitmap::TransparentColor() {
    if (FTransparentColor == clDefault) {
        if (Monochrome())
            return TColor(0xFFFFFF | kPaletteRelative);
        return TColor(COLORREF(Canvas()->Pixel(0, Height() - 1)) | kPaletteRelative);
    }
    return TColor(ColorToRGB(FTransparentColor) | kPaletteRelative);
}

void TBitmap::SetTransparentColor(TColor value) {
    if (value == FTransparentColor)
        return;
    // Mode and colour change together: tmAuto goes with clDefault, tmFixed with any other value.
    FTransparentMode = value == clDefault ? tmAuto : tmFixed;
    FTransparentColor = value;
    CopyIfShared();
    Changed(this);
}

void TBitmap::SetTransparentMode(TTransparentMode value) {
    if (value == FTransparentMode)
        return;
    if (value == tmFixed)
        SetTransparentColor(TransparentColor());
    else
        SetTransparentColor(clDefault);
}

void TBitmap::Mask(TColor transparentColor) {
    FreeContext();
    HandleNeeded();
    HBITMAP mask = CopyBitmapAsMask(FImage->FHandle, FImage->FPalette, ColorToRGB(transparentColor));
    HPALETTE palette{};
    try {
        DIBSECTION dib{};
        DescribeBitmap(mask, dib);
        // SystemPalette16 is shared and never owned by an image, so it is passed on as it is; any
        // other palette is copied because the old image keeps its own.
        palette = FImage->FPalette == SystemPalette16() ? FImage->FPalette : CopyPalette(FImage->FPalette);
        NewImage(mask, palette, dib, FImage->FOS2Format, nullptr);
    } catch (...) {
        InternalDeletePalette(palette);
        if (mask)
            DeleteObject(mask);
        throw;
    }
    Changed(this);
}
