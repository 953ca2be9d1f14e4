// The screen device: its depth, size, system palette and the format its
// device bitmaps take.
#include "platform/gdi/gdi_internal.h"

#include <mutex>

namespace pelorim::gdi {
namespace {

// Holds one process-wide screen state, created on first use, and derives the system palette and
// the device bitmap format from its depth. Changing the depth rebuilds the palette together with
// the free-slot counter, while changing the size discards the stored pixels. The fixed colour
// tables are built once and handed out by reference. Colours are packed as 0xRRGGBB, the layout
// the palettes here share.
constexpr std::uint32_t rgb(int r, int g, int b) {
    return (std::uint32_t(r) << 16) | (g << 8) | b;
}

// Gives 256, 16 or 2 entries for the paletted depths 8, 4 and 1, and an empty table for the
// others.
std::vector<std::uint32_t> makeSystemPalette(int bpp) {
    if (bpp == 8) {
        const auto& statics = staticColors20();
        std::vector<std::uint32_t> palette(256, 0);
        // The static colours take slots 0 to 9 and 246 to 255; the 236 slots between them stay
        // black.
        for (int i = 0; i < 10; ++i) {
            palette[i] = statics[i];
            palette[246 + i] = statics[10 + i];
        }
        return palette;
    }
    if (bpp == 4)
        return vga16Colors();
    if (bpp == 1)
        return {0, 0xFFFFFF};
    return {};
}

} // namespace

const std::vector<std::uint32_t>& staticColors20() {
    static const std::vector<std::uint32_t> colors = {
        rgb(0, 0, 0),       rgb(128, 0, 0),     rgb(0, 128, 0),     rgb(128, 128, 0),   rgb(0, 0, 128),
        rgb(128, 0, 128),   rgb(0, 128, 128),   rgb(192, 192, 192), rgb(192, 220, 192), rgb(166, 202, 240),
        rgb(255, 251, 240), rgb(160, 160, 164), rgb(128, 128, 128), rgb(255, 0, 0),     rgb(0, 255, 0),
        rgb(255, 255, 0),   rgb(0, 0, 255),     rgb(255, 0, 255),   rgb(0, 255, 255),   rgb(255, 255, 255)};
    return colors;
}

const std::vector<std::uint32_t>& vga16Colors() {
    static const std::vector<std::uint32_t> colors = {
        rgb(0, 0, 0),       rgb(128, 0, 0),   rgb(0, 128, 0),   rgb(128, 128, 0),
        rgb(0, 0, 128),     rgb(128, 0, 128), rgb(0, 128, 128), rgb(192, 192, 192),
        rgb(128, 128, 128), rgb(255, 0, 0),   rgb(0, 255, 0),   rgb(255, 255, 0),
        rgb(0, 0, 255),     rgb(255, 0, 255), rgb(0, 255, 255), rgb(255, 255, 255)};
    return colors;
}

// The static colours at both ends, a 6x6x6 colour cube and a grey ramp in
// between: every colour is within reach of a close entry.
std::vector<std::uint32_t> halftonePaletteColors() {
    const auto& statics = staticColors20();
    // The first ten static colours go in front and the last ten at the end, the same slots they
    // have in the 8-bit system palette.
    std::vector<std::uint32_t> colors(statics.begin(), statics.begin() + 10);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                colors.push_back(rgb(r * 51, g * 51, b * 51));
    for (int i = 1; i <= 20; ++i) {
        // Runs from 12 (i = 1) to 242 (i = 20). Black and white are left out because the cube
        // already has them, its steps of 51 reaching from 0 to 255.
        int v = i * 255 / 21;
        colors.push_back(rgb(v, v, v));
    }
    colors.insert(colors.end(), statics.begin() + 10, statics.end());
    return colors; // 10 + 216 + 20 + 10 = 256
}

ScreenState& screen() {
    // Never deleted, so code running during static destruction can still use it.
    static ScreenState* state = [] {
        auto* s = new ScreenState;
        s->systemPalette = makeSystemPalette(s->bpp);
        return s;
    }();
    return *state;
}

bool screenIsPaletted() {
    return screen().bpp <= 8;
}

// Refers to the live palette: a later depth change replaces the contents, and iterators or element
// pointers taken earlier become invalid.
const std::vector<std::uint32_t>& systemPaletteColors() {
    return screen().systemPalette;
}

PixelFormat screenDeviceFormat() {
    switch (screen().bpp) {
    case 24:
        return PixelFormat::bgr24();
    case 16:
        return PixelFormat::rgb565();
    case 8:
        // Only the 8-bit format takes the current system palette; the 4-bit and 1-bit formats use
        // fixed tables.
        return PixelFormat::indexed(8, screen().systemPalette);
    case 4:
        return PixelFormat::indexed(4, vga16Colors());
    case 1:
        return PixelFormat::indexed(1, {0, 0xFFFFFF});
    default:
        return PixelFormat::bgrx32();
    }
}

} // namespace pelorim::gdi

using namespace pelorim::gdi;

void SetScreenBitsPerPixel(int bpp) {
    // An unsupported depth is ignored and leaves the state as it was.
    if (bpp != 32 && bpp != 24 && bpp != 16 && bpp != 8 && bpp != 4 && bpp != 1)
        return;
    ScreenState& s = screen();
    s.bpp = bpp;
    s.systemPalette = makeSystemPalette(bpp);
    // Slot 10 is the first one after the low static colours.
    s.nextFreeSlot = 10;
}

int ScreenBitsPerPixel() {
    return screen().bpp;
}

void SetScreenSize(int width, int height) {
    if (width <= 0 || height <= 0)
        return;
    ScreenState& s = screen();
    s.width = width;
    s.height = height;
    // Pixels held for the old size would not fit the new one.
    s.pixels.reset();
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN:
        return screen().width;
    case SM_CYSCREEN:
        return screen().height;
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    default:
        return 0;
    }
}
