#include "picture/colors.h"

#include <array>

namespace {
std::array<COLORREF, 32>& SystemColors() {
    // Classic desktop defaults until the user interface reads the real ones.
    static std::array<COLORREF, 32> colors = [] {
        std::array<COLORREF, 32> c{};
        c.fill(RGB(240, 240, 240));
        c[5] = RGB(255, 255, 255);  // window
        c[8] = RGB(0, 0, 0);        // window text
        c[15] = RGB(240, 240, 240); // button face
        c[16] = RGB(160, 160, 160); // button shadow
        c[20] = RGB(255, 255, 255); // button highlight
        return c;
    }();
    return colors;
}
} // namespace

void SetSystemColor(int index, COLORREF rgb) {
    if (index >= 0 && index < 32)
        SystemColors()[static_cast<std::size_t>(index)] = rgb;
}

COLORREF ColorToRGB(TColor color) {
    if (color < 0)
        return SystemColors()[static_cast<std::size_t>(color & 0x1F)];
    return static_cast<COLORREF>(color);
}
