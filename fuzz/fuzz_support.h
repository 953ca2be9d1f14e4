#pragma once
// Shared by the fuzz targets: drawing a picture read from any bytes.
#include <cstdint>
#include <vector>

#include "picture/canvas.h"
#include "picture/graphic.h"
#include "platform/gdi/gdi.h"
#include "platform/rtl/exceptions.h"

// Draws the picture over a whole grey surface of the given size, then into
// `second`, a rectangle that may be tiny or stick out of the surface. Picture
// errors are expected; only crashes, leaks and reads outside the data count.
inline void DrawOnSmallSurface(TGraphic& graphic, int width, int height, const TRect& second) {
    std::vector<std::uint32_t> pixels(std::size_t(width) * height, 0x00808080);
    HDC dc = CreateSurfaceDC(pixels.data(), width, height, width * 4);
    if (!dc)
        return;
    TCanvas canvas;
    canvas.SetHandle(dc);
    try {
        canvas.StretchDraw(Rect(0, 0, width, height), &graphic);
        canvas.StretchDraw(second, &graphic);
    } catch (const Exception&) {
    }
    canvas.SetHandle({});
    DeleteDC(dc);
}
