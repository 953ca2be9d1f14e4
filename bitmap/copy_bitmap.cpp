// CopyBitmap: the one function every conversion of a bitmap goes through. It
// makes a new DIB section or device bitmap of the wanted description and
// carries the old pixels over, unscaled, at the top left.
#include <cstdlib>
#include <cstring>

#include "bitmap/bitmap.h"
#include "bitmap/bitmap_internal.h"
#include "bitmap/palettes.h"
#include "picture/graphic_errors.h"

using namespace bitmap_detail;

namespace {

// A header followed by room for a full colour table or the three masks.
struct BitmapInfo256 {
    BITMAPINFOHEADER header;
    // Get() hands this struct to GDI as a BITMAPINFO, so the colours must directly follow the
    // 40-byte header. When masks are used instead, they occupy the first three entries.
    RGBQUAD colors[257];
    BITMAPINFO* Get() { return reinterpret_cast<BITMAPINFO*>(this); }
};

// A nonzero biSize means the DIB header holds the wanted size; otherwise the BITMAP part does. A
// negative height is a real size here, only zero counts as empty.
bool WantsEmpty(const DIBSECTION& dib) {
    if (dib.dsBmih.biSize != 0)
        return dib.dsBmih.biWidth == 0 || dib.dsBmih.biHeight == 0;
    return dib.dsBm.bmWidth == 0 || dib.dsBm.bmHeight == 0;
}

HBITMAP CreateWantedDDB(HDC screen, const DIBSECTION& dib) {
    // The OR is 1 for one plane of one bit; one plane of 32 bits gives 33 and takes the colour
    // branch.
    const bool monochrome = (dib.dsBm.bmPlanes | dib.dsBm.bmBitsPixel) == 1;
    const int height = std::abs(dib.dsBm.bmHeight);
    if (monochrome)
        return GDICheck(CreateBitmap(dib.dsBm.bmWidth, height, 1, 1, nullptr));
    // The screen context is needed here: a new memory context holds a monochrome bitmap, and a
    // bitmap compatible with it would be monochrome too. The depth is the screen's, whatever dib
    // asked for.
    return GDICheck(CreateCompatibleBitmap(screen, dib.dsBm.bmWidth, height));
}

void FillColorTable(BitmapInfo256& info, DIBSECTION& dib, HBITMAP handle, const DIBSECTION& src,
                    HPALETTE newPalette, HDC dc) {
    const int bits = dib.dsBmih.biBitCount;
    const bool sourceHasPixels = handle && src.dsBm.bmBits != nullptr;
    // The sources of colours are tried in order: fixed black and white for a 1-bit target without
    // a source DIB section, then the new palette, then the old bitmap's own colours.
    if (bits == 1 && !sourceHasPixels) {
        info.colors[0] = RGBQUAD{0, 0, 0, 0};
        info.colors[1] = RGBQUAD{255, 255, 255, 0};
    } else if (newPalette) {
        PaletteToDIBColorTable(newPalette, info.colors, 256);
    } else if (handle) {
        // src was zeroed before GetObject, so a device bitmap still has biSize 0 here and takes
        // the other branch.
        if (src.dsBmih.biSize > 0 && src.dsBm.bmBits != nullptr) {
            // GDI reads a colour table only from the section selected into the context. The old
            // bitmap goes back at once, because CopyOldPixels must later select handle into
            // another context.
            HGDIOBJ old = GDICheck(SelectObject(dc, handle));
            const UINT count = GetDIBColorTable(dc, 0, 256, info.colors);
            SelectObject(dc, old);
            dib.dsBmih.biClrUsed = count;
            info.header.biClrUsed = count;
        } else {
            // A device bitmap's colours: the raster layer describes them.
            GetDIBits(dc, handle, 0, UINT(std::abs(dib.dsBmih.biHeight)), nullptr, info.Get(),
                      DIB_RGB_COLORS);
            // The query may also write the header, so the wanted description is put back and only
            // the colours are kept.
            info.header = dib.dsBmih;
        }
    }
    // The table holds at most 2^bits entries; anything beyond is not ours to read.
    if (info.header.biClrUsed > (1u << bits))
        info.header.biClrUsed = 1u << bits;
}

// Makes the DIB section; sets fastPathDone when the pixels were converted directly.
HBITMAP CreateWantedDIB(HDC screen, HDC dc, DIBSECTION& dib, HBITMAP handle, const DIBSECTION& src,
                        HPALETTE newPalette, bool& fastPathDone) {
    // Zeroed, so entries that no colour source fills stay black.
    BitmapInfo256 info{};
    dib.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
    dib.dsBmih.biPlanes = 1;
    // A bit count of 0 asks for the screen's depth: 32 bits on 1 plane gives 32.
    if (dib.dsBmih.biBitCount == 0)
        dib.dsBmih.biBitCount = WORD(GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES));
    // Copied only after the defaults are in, and before FillColorTable, which adjusts the colour
    // count in this copy.
    info.header = dib.dsBmih;
    // PrepareBackground and CopyOldPixels read the size from dsBm alone, so it must agree with the
    // header.
    dib.dsBm.bmWidth = dib.dsBmih.biWidth;
    dib.dsBm.bmHeight = dib.dsBmih.biHeight;
    const int bits = dib.dsBmih.biBitCount;
    if (bits <= 8)
        FillColorTable(info, dib, handle, src, newPalette, dc);
    if ((bits == 16 || bits == 32) && (dib.dsBmih.biCompression & 3) != 0) {
        FixupBitFields(dib);
        // Targets of 16 and 32 bits have no colour table; GDI expects the three masks in its
        // place, right after the header.
        std::memcpy(info.colors, dib.dsBitfields, sizeof(dib.dsBitfields));
    }
    void* pixels = nullptr;
    HBITMAP result = GDICheck(CreateDIBSection(screen, info.Get(), DIB_RGB_COLORS, &pixels, nullptr, 0));
    // The handle has not reached the caller yet, so CopyBitmap's cleanup cannot delete it; it has
    // to go here.
    if (pixels == nullptr) {
        DeleteObject(result);
        GDIError();
    }
    // Heights are compared without sign, so a top-down and a bottom-up bitmap of the same size
    // still match. Targets of 8 bits or fewer go through BitBlt in CopyOldPixels.
    if (handle && dib.dsBmih.biWidth == src.dsBm.bmWidth &&
        std::abs(dib.dsBmih.biHeight) == std::abs(src.dsBm.bmHeight) && bits > 8) {
        // Same size, deep target: the raster layer converts directly.
        GetDIBits(dc, handle, 0, UINT(std::abs(dib.dsBmih.biHeight)), pixels, info.Get(), DIB_RGB_COLORS);
        fastPathDone = true;
    }
    return result;
}

// Expects result to be selected into dc already, since both the fill and the colour table act on
// the selected bitmap.
void PrepareBackground(HDC dc, const DIBSECTION& dib, HBITMAP result, TCanvas* canvas) {
    RECT r{0, 0, dib.dsBm.bmWidth, std::abs(dib.dsBm.bmHeight)};
    if (canvas == nullptr) {
        PatBlt(dc, 0, 0, r.right, r.bottom, WHITENESS);
        return;
    }
    ::FillRect(dc, &r, canvas->Brush().Handle());
    const COLORREF font = ColorToRGB(canvas->Font().Color);
    const COLORREF brush = ColorToRGB(canvas->Brush().Color());
    // When GDI blits a monochrome bitmap to a colour one, 0 bits take the target context's text
    // colour and 1 bits its background colour.
    SetTextColor(dc, font);
    SetBkColor(dc, brush);
    DIBSECTION now{};
    if (dib.dsBmih.biSize >= 40 && dib.dsBmih.biBitCount == 1 && DescribeBitmap(result, now) > 0 &&
        now.dsBm.bmBits != nullptr) {
        // Entry 0 is the font's colour and entry 1 the brush's, matching the text and background
        // roles above. An RGBQUAD starts with blue: a red font, 0x0000FF, becomes {0, 0, 255, 0}.
        const RGBQUAD table[2] = {{GetBValue(font), GetGValue(font), GetRValue(font), 0},
                                  {GetBValue(brush), GetGValue(brush), GetRValue(brush), 0}};
        SetDIBColorTable(dc, 0, 2, table);
    }
}

void CopyOldPixels(HDC screen, HDC newDC, const DIBSECTION& dib, HBITMAP handle, HPALETTE oldPalette,
                   TCanvas* canvas) {
    MemoryDC oldDC(screen);
    oldDC.SelectBitmap(handle);
    if (oldPalette)
        oldDC.SelectPalette(oldPalette, false);
    // From colour to monochrome GDI goes by the source context: pixels of its background colour
    // become 1, the rest 0.
    if (canvas != nullptr) {
        SetTextColor(oldDC.Get(), ColorToRGB(canvas->Font().Color));
        SetBkColor(oldDC.Get(), ColorToRGB(canvas->Brush().Color()));
    }
    // Nothing is scaled: a 100-pixel-wide source copied to a 60-pixel-wide target loses its right
    // 40 columns.
    BitBlt(newDC, 0, 0, dib.dsBm.bmWidth, std::abs(dib.dsBm.bmHeight), oldDC.Get(), 0, 0, SRCCOPY);
}

} // namespace

void FixupBitFields(DIBSECTION& dib) {
    // Masks the caller has set are kept; the first one being nonzero stands for all three.
    if ((dib.dsBmih.biCompression & 3) == 0 || dib.dsBitfields[0] != 0)
        return;
    if (dib.dsBmih.biBitCount == 16) {
        // Five bits of red, six of green and five of blue.
        dib.dsBitfields[0] = 0xF800;
        dib.dsBitfields[1] = 0x07E0;
        dib.dsBitfields[2] = 0x001F;
    } else if (dib.dsBmih.biBitCount == 32) {
        dib.dsBitfields[0] = 0xFF0000;
        dib.dsBitfields[1] = 0x00FF00;
        dib.dsBitfields[2] = 0x0000FF;
    }
}

HBITMAP CopyBitmap(HBITMAP handle, HPALETTE oldPalette, HPALETTE newPalette, DIBSECTION& dib,
                   TCanvas* canvas) {
    // No bitmap is made for an empty size, and dib is left as it came.
    if (WantsEmpty(dib))
        return {};
    // A bitmap can be selected into only one context at a time, and the steps below select handle
    // into their own.
    DeselectBitmap(handle);
    DIBSECTION src{};
    if (handle) {
        // GetObject returns the size of a BITMAP for a device bitmap and of a whole DIBSECTION for
        // a section; anything shorter is no bitmap.
        const int filled = GetObject(handle, sizeof(src), &src);
        if (filled < int(sizeof(BITMAP)))
            InvalidBitmap();
    }
    ScreenDC screen;
    GDICheck(screen.Get());
    MemoryDC newDC(screen.Get());
    HBITMAP result{};
    try {
        bool fastPathDone = false;
        if (dib.dsBmih.biSize < sizeof(BITMAPINFOHEADER))
            result = CreateWantedDDB(screen.Get(), dib);
        else
            result = CreateWantedDIB(screen.Get(), newDC.Get(), dib, handle, src, newPalette, fastPathDone);
        if (!fastPathDone) {
            // The order matters: bitmap and palette are selected first, then the background is
            // drawn, and the old pixels go on top.
            newDC.SelectBitmap(result);
            if (newPalette)
                newDC.SelectPalette(newPalette, false);
            PrepareBackground(newDC.Get(), dib, result, canvas);
            if (handle)
                CopyOldPixels(screen.Get(), newDC.Get(), dib, handle, oldPalette, canvas);
            // The result must leave the context before the caller can select it elsewhere.
            newDC.Restore();
        }
    } catch (...) {
        // GDI does not delete a bitmap that is still selected, so the context lets go of it first.
        newDC.Restore();
        if (result)
            DeleteObject(result);
        throw;
    }
    // Describe what was made; a device bitmap fills only the BITMAP part.
    GetObject(result, sizeof(DIBSECTION), &dib);
    return result;
}
