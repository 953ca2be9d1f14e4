#pragma once
// A small picture kind for the user-interface tests: its stored data are
// width, height and colour (three 32-bit little-endian numbers); it paints
// its rectangle in that colour, or fails when told to.
#include <cstdint>
#include <functional>

#include "picture/graphic.h"

class TTestGraphic : public TGraphic {
    PELORIM_GRAPHIC_CLASS(TTestGraphic)
  public:
    int FWidth = 0;
    int FHeight = 0;
    COLORREF FColor = 0;
    bool FFailDraw = false;
    int FDrawCount = 0;
    TRect FLastRect;
    // Runs inside Draw before the picture paints (a decode's progress, say).
    std::function<void(TTestGraphic&)> FDuringDraw;

    void Draw(TCanvas* canvas, const TRect& rect) override;
    bool GetEmpty() override { return FWidth == 0 || FHeight == 0; }
    int GetHeight() override { return FHeight; }
    int GetWidth() override { return FWidth; }
    void SetHeight(int value) override { FHeight = value; }
    void SetWidth(int value) override { FWidth = value; }
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void ReadData(TStream& stream) override { LoadFromStream(stream); }
    void WriteData(TStream& stream) override { SaveToStream(stream); }
    void LoadFromClipboardFormat(WORD, HANDLE, HPALETTE) override {}
    void SaveToClipboardFormat(WORD&, HANDLE&, HPALETTE&) override {}
};

// The bytes of a stored picture of this kind: class name, then the data.
std::vector<std::byte> StoredTestGraphic(int width, int height, COLORREF color);
// The same as the hex digits a form layout writes.
std::string StoredTestGraphicHex(int width, int height, COLORREF color);
