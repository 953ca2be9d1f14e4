/*
 * Converts between GDI palettes and DIB colour tables, whose four-byte entries hold red and blue
 * in opposite places. New palettes are assembled in a TMaxLogPalette on the stack and handed to
 * CreatePalette; colour tables are read and written by selecting the DIB section into a
 * short-lived memory context. The shared state is the handle of the 16-colour palette, set from
 * outside: SystemPaletteOverride copies colours from it and InternalDeletePalette spares it.
 */
#include "bitmap/palettes.h"

#include "bitmap/bitmap_internal.h"

#include <algorithm>
#include <cstring>

// Dark grey stands at index 7 and light grey at 8, an order CreateSystemPalette keeps when it
// reads the screen's colours.
const COLORREF Pal16[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
                            0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

namespace {

HPALETTE gSystemPalette16{};

using bitmap_detail::ScreenDC;

int PaletteEntryCount(HPALETTE pal) {
    if (!pal)
        return 0;
    // For a palette, GetObject writes just the number of entries, as a 16-bit value.
    WORD count = 0;
    if (GetObject(pal, sizeof(count), &count) == 0)
        return 0;
    return count;
}

PALETTEENTRY EntryFromColor(COLORREF c) {
    return PALETTEENTRY{GetRValue(c), GetGValue(c), GetBValue(c), 0};
}

} // namespace

HPALETTE SystemPalette16() {
    return gSystemPalette16;
}

void bitmap_detail::SetSystemPalette16(HPALETTE pal) {
    gSystemPalette16 = pal;
}

void ByteSwapColors(void* colors, int count) {
    auto* p = static_cast<BYTE*>(colors);
    for (int i = 0; i < count; ++i, p += 4) {
        // The bytes 10, 20, 30, 40 become 30, 20, 10, 0. The swap undoes itself, so one function
        // serves both directions.
        std::swap(p[0], p[2]);
        p[3] = 0;
    }
}

HPALETTE CreateSystemPalette(const COLORREF (&entries)[16]) {
    TMaxLogPalette pal{};
    pal.palVersion = 0x300;
    pal.palNumEntries = 16;
    for (int i = 0; i < 16; ++i)
        pal.palPalEntry[i] = EntryFromColor(entries[i]);
    {
        ScreenDC dc;
        int sysPalSize = dc.Get() ? GetDeviceCaps(dc.Get(), SIZEPALETTE) : 0;
        // Without a system palette of at least 16 entries, the given colours stay as they are.
        if (sysPalSize >= 16) {
            // The static colours sit at both ends of the system palette: the
            // dark half first, the light half last.
            GetSystemPaletteEntries(dc.Get(), 0, 8, pal.palPalEntry);
            const PALETTEENTRY e7 = pal.palPalEntry[7];
            // Light grey at entry 7 has to move to 8. With 256 system entries, 248 goes to slot 7,
            // 249 to 255 go to 9 to 15, and the saved light grey fills slot 8.
            if (e7.peRed == 0xC0 && e7.peGreen == 0xC0 && e7.peBlue == 0xC0) {
                GetSystemPaletteEntries(dc.Get(), UINT(sysPalSize - 8), 1, &pal.palPalEntry[7]);
                GetSystemPaletteEntries(dc.Get(), UINT(sysPalSize - 7), 7, &pal.palPalEntry[9]);
                pal.palPalEntry[8] = e7;
            } else {
                GetSystemPaletteEntries(dc.Get(), UINT(sysPalSize - 8), 8, &pal.palPalEntry[8]);
            }
        }
    }
    return CreatePalette(reinterpret_cast<const LOGPALETTE*>(&pal));
}

bool SystemPaletteOverride(TMaxLogPalette& pal) {
    if (!gSystemPalette16)
        return false;
    ScreenDC dc;
    if (!dc.Get() || GetDeviceCaps(dc.Get(), SIZEPALETTE) < 16)
        return false;
    const int count = std::min<int>(pal.palNumEntries, 256);
    if (count < 16)
        return false; // the last 8 entries would overlap the first 8
    GetPaletteEntries(gSystemPalette16, 0, 8, pal.palPalEntry);
    // With 256 entries these are 248 to 255, with 16 they are 8 to 15; what lies between is not
    // touched.
    GetPaletteEntries(gSystemPalette16, 8, 8, &pal.palPalEntry[count - 8]);
    return true;
}

HPALETTE PaletteFromDIBColorTable(HBITMAP dibHandle, const RGBQUAD* colorTable, int colorCount) {
    TMaxLogPalette pal{};
    pal.palVersion = 0x300;
    if (dibHandle) {
        HDC dc = CreateCompatibleDC(nullptr);
        if (!dc)
            return {};
        HGDIOBJ old = SelectObject(dc, dibHandle);
        // The table is read straight into the palette's buffer, still blue first; the swap below
        // puts it right.
        UINT read = old ? GetDIBColorTable(dc, 0, 256, reinterpret_cast<RGBQUAD*>(pal.palPalEntry)) : 0;
        if (old)
            SelectObject(dc, old);
        DeleteDC(dc);
        pal.palNumEntries = WORD(std::min<UINT>(read, 256));
    } else {
        // More than 256 entries never reach a palette; the table holds at most 256.
        const int count = std::clamp(colorCount, 0, 256);
        pal.palNumEntries = WORD(count);
        if (count > 0 && colorTable != nullptr)
            std::memcpy(pal.palPalEntry, colorTable, size_t(count) * 4);
        else
            pal.palNumEntries = 0;
    }
    // Both sources end here when they gave no colours.
    if (pal.palNumEntries == 0)
        return {};
    // For 16 entries the override replaces all of them with entries that already start with red,
    // so swapping them would exchange red and blue.
    if (!(pal.palNumEntries == 16 && SystemPaletteOverride(pal)))
        ByteSwapColors(pal.palPalEntry, pal.palNumEntries);
    return CreatePalette(reinterpret_cast<const LOGPALETTE*>(&pal));
}

int PaletteToDIBColorTable(HPALETTE pal, RGBQUAD* colorTable, int capacity) {
    int count = std::min(PaletteEntryCount(pal), capacity);
    if (count <= 0)
        return 0;
    // The count GDI reports replaces the estimate; entries of colorTable beyond it are not
    // written.
    count = int(GetPaletteEntries(pal, 0, UINT(count), reinterpret_cast<PALETTEENTRY*>(colorTable)));
    ByteSwapColors(colorTable, count);
    return count;
}

HPALETTE CopyPalette(HPALETTE palette) {
    const int count = std::min(PaletteEntryCount(palette), 256);
    if (count <= 0)
        return {};
    TMaxLogPalette pal{};
    pal.palVersion = 0x300;
    pal.palNumEntries = WORD(count);
    GetPaletteEntries(palette, 0, UINT(count), pal.palPalEntry);
    return CreatePalette(reinterpret_cast<const LOGPALETTE*>(&pal));
}

void InternalDeletePalette(HPALETTE pal) {
    // The shared palette outlives its users, so they can pass it here like one of their own.
    if (pal && !(pal == gSystemPalette16))
        DeleteObject(pal);
}

void UpdateDIBColorTable(HBITMAP dibHandle, HPALETTE pal, const DIBSECTION& dib) {
    // dib must describe dibHandle; the depth is taken from it, not asked of GDI.
    if (!dibHandle || dib.dsBmih.biBitCount > 8)
        return;
    RGBQUAD table[256];
    const int count = PaletteToDIBColorTable(pal, table, 256);
    if (count == 0)
        return;
    ScreenDC screen;
    if (!screen.Get())
        return;
    HDC dc = CreateCompatibleDC(screen.Get());
    if (!dc)
        return;
    HGDIOBJ old = SelectObject(dc, dibHandle);
    // If the section is still selected in another context, this selection fails and the colour
    // table stays as it was.
    if (old) {
        SetDIBColorTable(dc, 0, UINT(count), table);
        SelectObject(dc, old);
    }
    DeleteDC(dc);
}
