#include "picture/canvas.h"

#include "picture/graphic.h"
#include "picture/graphic_errors.h"

void TBrush::SetColor(TColor c) {
    if (c == FColor) return;
    FColor = c;
    if (FHandle) {
        DeleteObject(FHandle);
        FHandle = {};
    }
}

HBRUSH TBrush::Handle() {
    if (!FHandle) FHandle = CreateSolidBrush(ColorToRGB(FColor));
    return FHandle;
}

TBrush::~TBrush() {
    if (FHandle) DeleteObject(FHandle);
}

HDC TCanvas::Handle() {
    RequiredState(csHandleValid);
    return FHandle;
}

void TCanvas::SetHandle(HDC dc) {
    if (FHandle == dc) return;
    FHandle = dc;
    FState = dc ? unsigned(csHandleValid) : 0u;
}

void TCanvas::RequiredState(unsigned state) {
    if ((state & csHandleValid) && !FHandle) {
        CreateHandle();
        if (!FHandle) throw EInvalidOperation("Canvas does not allow drawing");
        FState = csHandleValid;
    }
    if (!FHandle) return;
    if (state & csBrushValid) {
        SelectObject(FHandle, Brush().Handle());
        SetBkColor(FHandle, ColorToRGB(Brush().Color()));
    }
    if (state & csFontValid) SetTextColor(FHandle, ColorToRGB(Font().Color));
    FState |= state;
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
    if (graphic == nullptr || graphic->Empty()) return;
    RequiredState(csHandleValid | csFontValid | csPenValid | csBrushValid);
    SetBkColor(FHandle, ColorToRGB(Brush().Color()));
    SetTextColor(FHandle, ColorToRGB(Font().Color));
    graphic->Draw(this, Rect(x, y, x + graphic->Width(), y + graphic->Height()));
}

void TCanvas::Draw(int x, int y, TGraphic* graphic, std::uint8_t opacity) {
    if (graphic == nullptr || graphic->Empty()) return;
    RequiredState(csHandleValid | csFontValid | csPenValid | csBrushValid);
    SetBkColor(FHandle, ColorToRGB(Brush().Color()));
    SetTextColor(FHandle, ColorToRGB(Font().Color));
    graphic->DrawTransparent(this, Rect(x, y, x + graphic->Width(), y + graphic->Height()), opacity);
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic* graphic) {
    if (graphic == nullptr) return;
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
