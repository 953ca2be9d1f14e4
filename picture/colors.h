#pragma once
// Colours as the forms store them: an RGB value 0x00BBGGRR, or a system colour
// (0xFF000000 | index) that stands for whatever the desktop uses for that role.
#include <cstdint>

#include "platform/gdi/gdi.h"

using TColor = std::int32_t;

inline constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// Sets the RGB value a system colour stands for (the user interface reads the desktop's colours).
void SetSystemColor(int index, COLORREF rgb);
// The RGB value of a colour; system colours are looked up.
COLORREF ColorToRGB(TColor color);
