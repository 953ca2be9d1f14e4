#pragma once
// The fonts behind the stock font objects. Playback draws them; the 16-bit
// format cannot name a stock object, so the conversion into it writes a font
// of the same face and size instead. Both take them from here, so that a
// picture looks the same either way.
#include <cstdint>

namespace pelorim::gdi {

struct StockFont {
    std::uint32_t index; // without the stock flag
    const char* face;
    int height; // cell height in logical units
    int weight;
};

inline constexpr StockFont kStockFonts[] = {
    {10, "Courier New", 12, 700},   // OEM_FIXED_FONT
    {11, "Courier New", 12, 700},   // ANSI_FIXED_FONT
    {12, "MS Sans Serif", 13, 700}, // ANSI_VAR_FONT
    {13, "System", 16, 700},        // SYSTEM_FONT
    {14, "System", 16, 700},        // DEVICE_DEFAULT_FONT
    {16, "Courier New", 16, 700},   // SYSTEM_FIXED_FONT
    {17, "MS Sans Serif", 11, 700}, // DEFAULT_GUI_FONT
};

// The stock font of that index, or null.
inline const StockFont* FindStockFont(std::uint32_t index) {
    for (const StockFont& f : kStockFonts)
        if (f.index == index)
            return &f;
    return nullptr;
}

} // namespace pelorim::gdi
