// The objects a metafile creates in its object table (pens, brushes, fonts,
// palettes), as the player keeps them, and the stock objects.
#pragma once

#include "platform/gdi/playback/play_list.h"

#include <QImage>
#include <QString>

#include <memory>
#include <variant>
#include <vector>

namespace pelorim::gdi::playback {

constexpr int PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5,
              PS_INSIDEFRAME = 6, PS_USERSTYLE = 7, PS_ALTERNATE = 8, PS_STYLE_MASK = 0xF;
constexpr DWORD PS_ENDCAP_MASK = 0xF00, PS_ENDCAP_SQUARE = 0x100, PS_ENDCAP_FLAT = 0x200;
constexpr DWORD PS_JOIN_MASK = 0xF000, PS_JOIN_BEVEL = 0x1000, PS_JOIN_MITER = 0x2000;
constexpr DWORD PS_GEOMETRIC = 0x10000;
constexpr DWORD BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2, BS_PATTERN = 3, BS_DIBPATTERN = 5,
                BS_DIBPATTERNPT = 6;

struct PenDef {
    int style = PS_SOLID;
    DWORD endCap = 0, join = 0; // the PS_ENDCAP_* and PS_JOIN_* bits
    bool geometric = false;     // width in logical units, scaled by the transform
    bool solidWhenWide = false; // an old-style pen keeps its style only one pixel wide
    double width = 0;           // logical units; 0 draws one pixel
    COLORREF color = 0;
    std::vector<double> userStyle; // PS_USERSTYLE dash and gap lengths, logical units
};

struct BrushDef {
    enum class Kind { Solid, Hollow, Hatched, Pattern } kind = Kind::Solid;
    COLORREF color = 0;
    int hatch = 0;
    // Pattern: the brush's pixels, 32-bit; or, for a monochrome brush, its
    // bits (a 1-bit image, index 0 for clear bits), which take the text and
    // background colours of the device context where the brush is drawn.
    QImage pattern;
    bool monochrome = false;
};

struct FontDef {
    QString face;
    int height = 0, width = 0, escapement = 0, weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    int charset = 0;
};

struct PaletteDef {
    std::vector<PALETTEENTRY> entries;
};

using ObjectDef = std::variant<PenDef, BrushDef, FontDef, PaletteDef>;
using ObjectRef = std::shared_ptr<const ObjectDef>;

// Stock objects are named by their index with the high bit set.
constexpr DWORD STOCK_OBJECT_FLAG = 0x80000000u;
// The stock object for an index (without the flag), or null.
ObjectRef stockObject(DWORD index);
ObjectRef defaultPen();
ObjectRef defaultBrush();
ObjectRef defaultFont();

// Objects made from records; null when the record's data does not hold one.
ObjectRef penFromCreatePen(const RecordReader& r);
ObjectRef penFromExtCreatePen(const RecordReader& r);
ObjectRef brushFromLogBrush(const RecordReader& r);
ObjectRef brushFromDibPattern(const RecordReader& r, bool monochrome);
ObjectRef fontFromLogFont(const RecordReader& r);
ObjectRef paletteFromRecord(const RecordReader& r);

// The installed face that stands in for a face name a metafile asks for.
QString substituteFace(const QString& requested);

} // namespace pelorim::gdi::playback
