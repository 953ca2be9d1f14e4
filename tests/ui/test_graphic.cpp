/*
 * Paints a test picture as one filled rectangle and stores it as three 32-bit numbers. Draw notes
 * the call and its rectangle before it can fail, so tests see attempts as well as successes. The
 * stored forms go through the same WriteData as the class, behind a class name, and the hex text
 * is built from those bytes.
 */
#include "test_graphic.h"

#include <cstdio>

#include "picture/canvas.h"
#include "platform/rtl/exceptions.h"

PELORIM_DEFINE_GRAPHIC_CLASS(TTestGraphic, TGraphic)

void TTestGraphic::Draw(TCanvas* canvas, const TRect& rect) {
    ++FDrawCount;
    FLastRect = rect;
    // Runs before the failure check, so a test can still set FFailDraw from inside the hook.
    if (FDuringDraw)
        FDuringDraw(*this);
    if (FFailDraw)
        throw EInvalidOperation("Test picture cannot be drawn");
    canvas->Brush().SetColor(static_cast<TColor>(FColor));
    canvas->FillRect(rect);
}

void TTestGraphic::LoadFromStream(TStream& stream) {
    std::uint32_t values[3];
    stream.ReadBuffer(values, sizeof values);
    FWidth = static_cast<int>(values[0]);
    FHeight = static_cast<int>(values[1]);
    FColor = values[2];
}

void TTestGraphic::SaveToStream(TStream& stream) {
    std::uint32_t values[3] = {static_cast<std::uint32_t>(FWidth), static_cast<std::uint32_t>(FHeight),
                               FColor};
    stream.WriteBuffer(values, sizeof values);
}

std::vector<std::byte> StoredTestGraphic(int width, int height, COLORREF color) {
    TTestGraphic g;
    g.FWidth = width;
    g.FHeight = height;
    g.FColor = color;
    TMemoryStream stream;
    std::string name = "TTestGraphic";
    // The length goes into one byte, so a name may have at most 255 characters.
    auto length = static_cast<std::uint8_t>(name.size());
    stream.WriteBuffer(&length, 1);
    stream.WriteBuffer(name.data(), length);
    g.WriteData(stream);
    return std::vector<std::byte>(stream.Memory(), stream.Memory() + stream.Size());
}

std::string StoredTestGraphicHex(int width, int height, COLORREF color) {
    std::string hex;
    for (std::byte b : StoredTestGraphic(width, height, color)) {
        // Two digits and the closing zero.
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(b));
        hex += digits;
    }
    return hex;
}
