/*
 * Brings a canvas's colours into its device context just before drawing, then hands the work to
 * the graphic or to GDI. Drawing goes through RequiredState, which asks CreateHandle for a missing
 * context and raises when there is still none. FillRect and SetPixel also announce their change
 * with Changing and Changed, while Draw and StretchDraw send neither.
 */
#include "picture/canvas.h"

#include "picture/graphic.h"
#include "picture/graphic_errors.h"
#include "platform/rtl/exceptions.h"

void TBrush::SetColor(TColor c) {
    if (c == FColor)
        return;
    FColor = c;
    // A GDI brush keeps the colour it was made with, so the old one is dropped and Handle makes
    // another when next asked.
    if (FHandle) {
        DeleteObject(FHandle);
        FHandle = {};
    }
}

HBRUSH TBrush::Handle() {
    // A system colour is resolved to RGB here, once for the life of the handle.
    if (!FHandle)
        FHandle = CreateSolidBrush(ColorToRGB(FColor));
    return FHandle;
}

TBrush::~TBrush() {
    if (FHandle)
        DeleteObject(FHandle);
}

HDC TCanvas::Handle() {
    RequiredState(csHandleValid);
    return FHandle;
}

void TCanvas::SetHandle(HDC dc) {
    FHandle = dc;
}

void TCanvas::RequiredState(unsigned state) {
    if ((state & csHandleValid) && !FHandle) {
        // The base CreateHandle does nothing, so a plain TCanvas must be given its context through
        // SetHandle first.
        CreateHandle();
        if (!FHandle)
            throw EInvalidOperation("Canvas does not allow drawing");
    }
    // Reached without a context only when the caller did not ask for csHandleValid; there is then
    // nothing to set colours in.
    if (!FHandle)
        return;
    if (state & csBrushValid) {
        SelectObject(FHandle, Brush().Handle());
        SetBkColor(FHandle, ColorToRGB(Brush().Color()));
    }
    if (state & csFontValid)
        SetTextColor(FHandle, ColorToRGB(Font().Color));
}

bool TCanvas::PrepareDrawAt(TGraphic* graphic) {
    if (graphic == nullptr || graphic->Empty())
        return false;
    // Puts the brush colour in as background and the font colour as text
    // colour, which monochrome pictures take.
    RequiredState(csHandleValid | csFontValid | csPenValid | csBrushValid);
    return true;
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
    if (PrepareDrawAt(graphic))
        graphic->Draw(this, Rect(x, y, x + graphic->Width(), y + graphic->Height()));
}

void TCanvas::Draw(int x, int y, TGraphic* graphic, std::uint8_t opacity) {
    if (PrepareDrawAt(graphic))
        graphic->DrawTransparent(this, Rect(x, y, x + graphic->Width(), y + graphic->Height()), opacity);
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic* graphic) {
    // Only null is turned away; an empty graphic still reaches its own Draw, unlike in
    // PrepareDrawAt.
    if (graphic == nullptr)
        return;
    RequiredState(csHandleValid | csFontValid | csPenValid | csBrushValid);
    graphic->Draw(this, rect);
}

void TCanvas::FillRect(const TRect& rect) {
    Changing();
    RequiredState(csHandleValid | csBrushValid);
    RECT r = ToRECT(rect);
    ::FillRect(FHandle, &r, Brush().Handle());
    Changed();
}

TColor TCanvas::Pixel(int x, int y) {
    RequiredState(csHandleValid);
    return static_cast<TColor>(GetPixel(FHandle, x, y));
}

void TCanvas::SetPixel(int x, int y, TColor color) {
    Changing();
    RequiredState(csHandleValid | csPenValid);
    ::SetPixel(FHandle, x, y, ColorToRGB(color));
    Changed();
}

void StretchDrawOnSurface(void* pixels, int width, int height, int strideBytes, const TRect& rect,
                          TGraphic* graphic) {
    HDC dc = CreateSurfaceDC(pixels, width, height, strideBytes);
    if (!dc)
        throw EOutOfResources("Out of system resources");
    TCanvas canvas;
    canvas.SetHandle(dc);
    try {
        canvas.StretchDraw(rect, graphic);
    } catch (...) {
        // The canvas does not delete a context it was given, so this function does, on both paths,
        // after detaching it.
        canvas.SetHandle({});
        DeleteDC(dc);
        throw;
    }
    canvas.SetHandle({});
    DeleteDC(dc);
}
