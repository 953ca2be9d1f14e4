#pragma once
// A drawing surface over a device context, with the brush, font and pen
// colours and the copy mode that pictures draw with.
#include <mutex>

#include "picture/colors.h"
#include "platform/gdi/gdi.h"
#include "platform/rtl/types.h"

class TGraphic;

enum TCanvasStates : unsigned { csHandleValid = 1, csFontValid = 2, csPenValid = 4, csBrushValid = 8 };

class TBrush {
  public:
    TColor Color() const { return FColor; }
    void SetColor(TColor c);
    // A solid brush of the colour, made on demand and owned by the brush.
    HBRUSH Handle();
    ~TBrush();

  private:
    TColor FColor = clWhite;
    HBRUSH FHandle{};
};

struct TFont {
    TColor Color = clWindowText;
};

struct TPen {
    TColor Color = clBlack;
};

class TCanvas {
  public:
    TCanvas() = default;
    virtual ~TCanvas() = default;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // The device context, made when first needed.
    HDC Handle();
    void SetHandle(HDC dc);
    bool HandleAllocated() const { return static_cast<bool>(FHandle); }
    // Makes the DC valid and brings brush, font and pen colours into it
    // (every time: the DC may have been changed by whoever drew last).
    void RequiredState(unsigned state);

    TBrush& Brush() { return FBrush; }
    TFont& Font() { return FFont; }
    TPen& Pen() { return FPen; }
    DWORD CopyMode() const { return FCopyMode; }
    void SetCopyMode(DWORD rop) { FCopyMode = rop; }

    // Draws the graphic at its own size at (x, y); an empty graphic draws nothing.
    void Draw(int x, int y, TGraphic* graphic);
    void Draw(int x, int y, TGraphic* graphic, std::uint8_t opacity);
    // Draws the graphic scaled into rect.
    void StretchDraw(const TRect& rect, TGraphic* graphic);
    void FillRect(const TRect& rect);
    TColor Pixel(int x, int y);
    void SetPixel(int x, int y, TColor color);

    void Lock() { FLock.lock(); }
    bool TryLock() { return FLock.try_lock(); }
    void Unlock() { FLock.unlock(); }

    // Notifications around every change of the pixels.
    virtual void Changing() {}
    virtual void Changed() {}

  protected:
    virtual void CreateHandle() {}
    HDC FHandle{};

  private:
    // Readies the DC for drawing a graphic at its own size; false for nothing to draw.
    bool PrepareDrawAt(TGraphic* graphic);

    TBrush FBrush;
    TFont FFont;
    TPen FPen;
    DWORD FCopyMode = SRCCOPY;
    std::recursive_mutex FLock;
};

// Converts between the two rectangle layouts.
inline RECT ToRECT(const TRect& r) {
    return RECT{r.Left, r.Top, r.Right, r.Bottom};
}

// Draws the graphic stretched into `rect` of the caller's 32-bit pixels, with
// a fresh canvas over a surface DC, as the image control draws a picture;
// what the graphic raises is raised (EOutOfResources when no DC can be made).
void StretchDrawOnSurface(void* pixels, int width, int height, int strideBytes, const TRect& rect,
                          TGraphic* graphic);
