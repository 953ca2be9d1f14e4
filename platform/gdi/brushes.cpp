// Brushes, stock objects, rectangle fills and single pixels.
#include "platform/gdi/gdi_internal.h"

#include <mutex>

namespace pelorim::gdi {
namespace {

// Creates brushes, fills rectangles with them, and reads and writes single pixels of a DC. Solid
// and stock brushes alike come from makeBrush, which hands the new object to addObject and returns
// its handle. FillRect turns a rectangle into a pattern-only request for executeBlit, while
// GetPixel and SetPixel bypass the engine and work directly on the view from dcSurface, after
// checking the coordinates against its size.
HBRUSH makeBrush(COLORREF color, bool hollow, bool stock) {
    auto brush = std::make_unique<BrushObject>();
    brush->color = color;
    brush->hollow = hollow;
    brush->stock = stock;
    return HBRUSH(addObject(std::move(brush)));
}

} // namespace
} // namespace pelorim::gdi

using namespace pelorim::gdi;

HBRUSH CreateSolidBrush(COLORREF color) {
    return makeBrush(color, false, false);
}

HGDIOBJ GetStockObject(int index) {
    // Built once, on the first call, because a function-local static is initialised a single time
    // even with several threads. Slots not assigned here stay null, so an index within the range
    // can still be refused below.
    static const std::vector<HGDIOBJ> stock = [] {
        std::vector<HGDIOBJ> objects(DEFAULT_PALETTE + 1);
        objects[WHITE_BRUSH] = makeBrush(RGB(255, 255, 255), false, true);
        objects[LTGRAY_BRUSH] = makeBrush(RGB(192, 192, 192), false, true);
        objects[GRAY_BRUSH] = makeBrush(RGB(128, 128, 128), false, true);
        objects[DKGRAY_BRUSH] = makeBrush(RGB(64, 64, 64), false, true);
        objects[BLACK_BRUSH] = makeBrush(RGB(0, 0, 0), false, true);
        objects[NULL_BRUSH] = makeBrush(0, true, true);
        objects[DEFAULT_PALETTE] = createStockDefaultPalette();
        return objects;
    }();
    if (index < 0 || index >= int(stock.size()) || !stock[index]) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return stock[index];
}

int FillRect(HDC dcHandle, const RECT* rect, HBRUSH brushHandle) {
    DcObject* dc = lookupDc(dcHandle);
    if (!dc)
        return 0;
    BrushObject* brush = lookupBrush(brushHandle);
    if (!brush || !rect)
        return 0;
    if (brush->hollow || rect->right <= rect->left || rect->bottom <= rect->top)
        return 1;
    BlitRequest request;
    request.dst = dcSurface(*dc);
    if (!request.dst.valid())
        return 0;
    request.dstDc = dc;
    request.dx = rect->left;
    request.dy = rect->top;
    // The right and bottom edges are exclusive: left 10 and right 30 give a width of 20, covering
    // pixels 10 to 29.
    request.dw = rect->right - rect->left;
    request.dh = rect->bottom - rect->top;
    request.rop = 0xF0; // PATCOPY
    request.hasPattern = true;
    request.patternColor = brush->color;
    return executeBlit(request) ? 1 : 0;
}

COLORREF GetPixel(HDC dcHandle, int x, int y) {
    DcObject* dc = lookupDc(dcHandle);
    if (!dc)
        return CLR_INVALID;
    Surface s = dcSurface(*dc);
    if (!s.valid() || x < 0 || y < 0 || x >= s.width || y >= s.height)
        return CLR_INVALID;
    // Masking to 24 bits keeps stray high bits out of the result, so a pixel's colour cannot be
    // mistaken for CLR_INVALID.
    return rgbToColorref(s.format->decode(readValue(s, x, y)) & 0xFFFFFF);
}

COLORREF SetPixel(HDC dcHandle, int x, int y, COLORREF color) {
    DcObject* dc = lookupDc(dcHandle);
    if (!dc)
        return CLR_INVALID;
    Surface s = dcSurface(*dc);
    if (!s.valid() || x < 0 || y < 0 || x >= s.width || y >= s.height)
        return CLR_INVALID;
    // The return value is decoded from this stored value, so the caller learns the colour the
    // surface could hold, not the one requested.
    std::uint32_t value = colorToValue(s, color);
    writeValue(s, x, y, value);
    return rgbToColorref(s.format->decode(value) & 0xFFFFFF);
}
