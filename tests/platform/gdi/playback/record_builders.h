// Enhanced-metafile records built field by field in the order and sizes the
// format's field tables give, each structure named as the format names it.
// Every builder makes the bytes after the record's type and size; the layout
// test checks each against records other writers made.
#pragma once

#include "../metafiles/emf_builder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace emf_test {

// LogPen: PenStyle, Width (a PointL whose y is unused), ColorRef.
struct LogPen {
    std::uint32_t style = 0;
    std::int32_t width = 0;
    COLORREF colour = 0;
};
// CREATEPEN: ihPen, LogPen.
Fields createPen(std::uint32_t slot, const LogPen& pen);

// LogPenEx: PenStyle, Width, BrushStyle, ColorRef, BrushHatch,
// NumStyleEntries, StyleEntry[NumStyleEntries].
struct LogPenEx {
    std::uint32_t style = 0, width = 0, brushStyle = 0;
    COLORREF colour = 0;
    std::uint32_t hatch = 0;
    std::vector<std::uint32_t> styleEntries{};
};
// EXTCREATEPEN: ihPen, offBmi, cbBmi, offBits, cbBits (no pattern bitmap), LogPenEx.
Fields extCreatePen(std::uint32_t slot, const LogPenEx& pen);

// LogBrush32: BrushStyle, Color, BrushHatch.
struct LogBrush {
    std::uint32_t style = 0;
    COLORREF colour = 0;
    std::uint32_t hatch = 0;
};
// CREATEBRUSHINDIRECT: ihBrush, LogBrush32.
Fields createBrushIndirect(std::uint32_t slot, const LogBrush& brush);

// A device-independent bitmap: its BITMAPINFO (header and colour table) and
// its bits, as records carry them.
struct Dib {
    std::vector<std::uint8_t> info, bits;
};
// A BITMAPINFOHEADER of `width` x `height` at `bitCount` bits, uncompressed,
// followed by `colours` (RGBQUAD, as 0x00RRGGBB); rows as given, bottom row
// first when the height is positive.
Dib makeDib(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
            const std::vector<std::uint32_t>& colours, const std::vector<std::uint8_t>& rows);
// CREATEDIBPATTERNBRUSHPT and CREATEMONOBRUSH: ihBrush, Usage, offBmi, cbBmi,
// offBits, cbBits, then the bitmap.
Fields dibPatternBrush(std::uint32_t slot, std::uint32_t usage, const Dib& dib);

// LogFont: Height, Width, Escapement, Orientation, Weight, Italic, Underline,
// StrikeOut, CharSet, OutPrecision, ClipPrecision, Quality, PitchAndFamily,
// FaceName (32 UTF-16 units).
struct LogFont {
    std::int32_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 400;
    std::uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0, outPrecision = 0, clipPrecision = 0,
                 quality = 0, pitchAndFamily = 0;
    std::u16string face{};
};
// EXTCREATEFONTINDIRECTW: ihFonts, LogFont (the shortest form the format allows).
Fields extCreateFontIndirectW(std::uint32_t slot, const LogFont& font);

// EmrText: Reference, Chars, offString, Options, Rectangle, offDx; the string
// and the spacing array follow the record's fixed part.
struct EmrText {
    POINTL reference{0, 0};
    std::u16string text{};
    std::uint32_t options = 0;
    RECTL rectangle{0, 0, 0, 0};
    std::vector<std::int32_t> dx{}; // one per character, or two with ETO_PDY
};
// The fields before an EmrText: Bounds, iGraphicsMode, exScale, eyScale.
struct TextRecordHead {
    RECTL bounds{0, 0, -1, -1};
    std::uint32_t graphicsMode = 1;
    float exScale = 0, eyScale = 0;
};
// EXTTEXTOUTW: the head, then one EmrText with its 16-bit string.
Fields extTextOutW(const EmrText& text, const TextRecordHead& head = {});
// EXTTEXTOUTA: the same with an 8-bit string (each unit's low byte).
Fields extTextOutA(const EmrText& text, const TextRecordHead& head = {});
// POLYTEXTOUTW: the head, cStrings, the EmrText array, then each string and
// spacing array in turn.
Fields polyTextOutW(const std::vector<EmrText>& texts, const TextRecordHead& head = {});
// SMALLTEXTOUT: x, y, cChars, fuOptions, iGraphicsMode, exScale, eyScale,
// Bounds (absent with ETO_NO_RECT), then 8-bit characters with
// ETO_SMALL_CHARS, else 16-bit ones.
Fields smallTextOut(POINTL at, const std::u16string& text, std::uint32_t options, RECTL bounds,
                    const TextRecordHead& head = {});

// RegionData: RegionDataHeader (Size 32, Type 1, CountRects, RgnSize, Bounds),
// then the rectangles.
std::vector<std::uint8_t> regionData(const std::vector<RECTL>& rects);
// FILLRGN: Bounds, RgnDataSize, ihBrush, RgnData.
Fields fillRgn(std::uint32_t brush, const std::vector<RECTL>& rects);
// FRAMERGN: Bounds, RgnDataSize, ihBrush, Width, Height, RgnData.
Fields frameRgn(std::uint32_t brush, SIZEL stroke, const std::vector<RECTL>& rects);
// PAINTRGN and INVERTRGN: Bounds, RgnDataSize, RgnData.
Fields paintRgn(const std::vector<RECTL>& rects);
// EXTSELECTCLIPRGN: RgnDataSize, RegionMode, RgnData.
Fields extSelectClipRgn(std::uint32_t mode, const std::vector<RECTL>& rects);

// The source part shared by the blits: xSrc, ySrc, XformSrc (identity),
// BkColorSrc, UsageSrc, offBmiSrc, cbBmiSrc, offBitsSrc, cbBitsSrc.
// BITBLT: Bounds, xDest, yDest, cxDest, cyDest, BitBltRasterOperation, source;
// a blit without a source (an empty Dib) has all four bitmap fields 0.
Fields bitBlt(RECTL dest, std::uint32_t rop, POINTL source, const Dib& dib);
// STRETCHBLT: as BITBLT, then cxSrc, cySrc; ALPHABLEND and TRANSPARENTBLT
// have the same layout with their blend function or colour where the
// raster operation goes.
Fields stretchBlt(RECTL dest, std::uint32_t operation, RECTL source, const Dib& dib);
// MASKBLT: as BITBLT, then xMask, yMask, UsageMask, offBmiMask, cbBmiMask,
// offBitsMask, cbBitsMask; the source's bitmap, then the mask's.
Fields maskBlt(RECTL dest, std::uint32_t rop, POINTL source, const Dib& dib, POINTL maskOrigin,
               const Dib& mask);
// STRETCHDIBITS: Bounds, xDest, yDest, xSrc, ySrc, cxSrc, cySrc, offBmiSrc,
// cbBmiSrc, offBitsSrc, cbBitsSrc, UsageSrc, BitBltRasterOperation, cxDest,
// cyDest, then the bitmap. `dest` and `source` hold x, y, width, height.
Fields stretchDiBits(RECTL dest, RECTL source, std::uint32_t rop, const Dib& dib,
                     std::uint32_t usage = DIB_RGB_COLORS, RECTL bounds = {0, 0, 0, 0});

// TriVertex: x, y, Red, Green, Blue, Alpha (16 bits per channel).
struct TriVertex {
    std::int32_t x = 0, y = 0;
    std::uint16_t red = 0, green = 0, blue = 0, alpha = 0;
};
// GRADIENTFILL: Bounds, nVer, nTri, ulMode, the vertices, then the meshes
// (two indices per rectangle, three per triangle).
Fields gradientFill(std::uint32_t mode, const std::vector<TriVertex>& vertices,
                    const std::vector<std::vector<std::uint32_t>>& meshes);

} // namespace emf_test
