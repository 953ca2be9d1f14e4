// Logical palettes and their realization onto the system palette.
#include "platform/gdi/gdi_internal.h"

namespace pelorim::gdi {

// Packs each entry as 0x00RRGGBB, the form the system palette uses, and drops peFlags. Index order
// is kept, so a position here is also the palette index.
std::vector<std::uint32_t> PaletteObject::rgb() const {
    std::vector<std::uint32_t> colors;
    colors.reserve(entries.size());
    for (const PALETTEENTRY& e : entries)
        colors.push_back((std::uint32_t(e.peRed) << 16) | (e.peGreen << 8) | e.peBlue);
    return colors;
}

namespace {

// The inverse of rgb(), with the flags set to 0. The object table takes ownership and the caller
// gets only the handle.
HPALETTE makePalette(const std::vector<std::uint32_t>& colors) {
    auto palette = std::make_unique<PaletteObject>();
    for (std::uint32_t c : colors)
        palette->entries.push_back(PALETTEENTRY{BYTE(c >> 16), BYTE(c >> 8), BYTE(c), 0});
    return HPALETTE(addObject(std::move(palette)));
}

// Puts the palette's colours into the free part of the system palette. A
// foreground realization first takes the free part back from everyone.
UINT realizeOnScreen(const PaletteObject& palette, bool background) {
    ScreenState& s = screen();
    // Only an 8-bit screen has slots to fill; the loops below index all 256 of them.
    if (s.bpp != 8)
        return 0;
    if (!background) {
        // Slots 10 to 245 are the shared part; the ten at either end are never written here.
        for (int i = 10; i < 246; ++i)
            s.systemPalette[i] = 0;
        s.nextFreeSlot = 10;
    }
    UINT mapped = 0;
    // Each colour takes a new slot only if it is not there yet, so duplicates share one. Once slot
    // 245 is filled, further colours are dropped without an error.
    for (std::uint32_t color : palette.rgb()) {
        bool present = false;
        // Shared slots from nextFreeSlot on are unused and hold zero; they are left out so that
        // they do not pass for a real black.
        for (int i = 0; i < 256 && !present; ++i)
            present = (i < 10 || i >= 246 || i < s.nextFreeSlot) && s.systemPalette[i] == color;
        if (!present && s.nextFreeSlot < 246) {
            s.systemPalette[s.nextFreeSlot++] = color;
            ++mapped;
        }
    }
    // Counts newly placed colours only: repeating a background realization straight away gives 0.
    return mapped;
}

} // namespace

HPALETTE defaultPalette() {
    return HPALETTE(GetStockObject(DEFAULT_PALETTE));
}

HPALETTE createStockDefaultPalette() {
    const auto& statics = staticColors20();
    HPALETTE h = makePalette(statics);
    // makePalette registers an ordinary palette, so the stock mark is added afterwards through the
    // handle.
    if (auto* p = static_cast<PaletteObject*>(findObject(h)))
        p->stock = true;
    return h;
}

} // namespace pelorim::gdi

using namespace pelorim::gdi;

HPALETTE CreatePalette(const LOGPALETTE* logPalette) {
    // Accepts 1 to 1024 entries. The entries are copied below, so the caller may free its
    // LOGPALETTE after the call.
    if (!logPalette || logPalette->palVersion != 0x300 || logPalette->palNumEntries == 0 ||
        logPalette->palNumEntries > 1024) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto palette = std::make_unique<PaletteObject>();
    palette->entries.assign(logPalette->palPalEntry, logPalette->palPalEntry + logPalette->palNumEntries);
    return HPALETTE(addObject(std::move(palette)));
}

HPALETTE CreateHalftonePalette(HDC dc) {
    // A null DC is accepted; only a handle that fails the lookup is refused.
    if (dc && !lookupDc(dc))
        return nullptr;
    return makePalette(halftonePaletteColors());
}

UINT GetPaletteEntries(HPALETTE handle, UINT start, UINT count, PALETTEENTRY* entries) {
    PaletteObject* palette = lookupPalette(handle);
    if (!palette)
        return 0;
    UINT size = UINT(palette->entries.size());
    // A null buffer asks for the total number of entries, whatever start and count say.
    if (!entries)
        return size;
    if (start >= size)
        return 0;
    // The check on start keeps the subtraction from wrapping. With 256 entries, start 250 and
    // count 20 this copies 6.
    UINT n = std::min(count, size - start);
    std::memcpy(entries, palette->entries.data() + start, n * sizeof(PALETTEENTRY));
    return n;
}

UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries) {
    if (!lookupDc(dc))
        return 0;
    const auto& system = screen().systemPalette;
    UINT size = UINT(system.size());
    if (size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER); // a true-colour screen has no system palette
        return 0;
    }
    if (!entries)
        return size;
    if (start >= size)
        return 0;
    UINT n = std::min(count, size - start);
    for (UINT i = 0; i < n; ++i) {
        std::uint32_t c = system[start + i];
        entries[i] = PALETTEENTRY{BYTE(c >> 16), BYTE(c >> 8), BYTE(c), 0};
    }
    return n;
}

HPALETTE SelectPalette(HDC dcHandle, HPALETTE paletteHandle, BOOL forceBackground) {
    DcObject* dc = lookupDc(dcHandle);
    if (!dc || !lookupPalette(paletteHandle))
        return nullptr;
    // A DC that has had no palette selected reports the default one, so the caller always has a
    // handle to select back.
    HPALETTE previous = dc->palette ? dc->palette : defaultPalette();
    dc->palette = paletteHandle;
    // Only stored here; the screen does not change until RealizePalette reads it.
    dc->paletteBackground = forceBackground != FALSE;
    return previous;
}

UINT RealizePalette(HDC dcHandle) {
    DcObject* dc = lookupDc(dcHandle);
    if (!dc)
        return UINT(-1);
    if (!dc->palette || dc->palette == defaultPalette())
        return 0;
    // The DC keeps a handle, not the object, so it is looked up again and its kind checked before
    // use.
    PaletteObject* palette = static_cast<PaletteObject*>(findObject(dc->palette));
    if (!palette || palette->kind != ObjectKind::Palette)
        return 0;
    return realizeOnScreen(*palette, dc->paletteBackground);
}

UINT GetNearestPaletteIndex(HPALETTE handle, COLORREF color) {
    PaletteObject* palette = lookupPalette(handle);
    if (!palette)
        return UINT(-1);
    // The mask drops the top byte, where PALETTERGB puts its flag, so such a value is matched by
    // its red, green and blue alone.
    return nearestIndex(palette->rgb(), colorrefToRgb(color & 0xFFFFFF));
}
