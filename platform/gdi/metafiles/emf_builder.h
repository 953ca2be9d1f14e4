// Writing enhanced-metafile records into a byte stream: little-endian fields,
// every record padded to 4 bytes and its size filled in when it is closed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/gdi/gdi.h"

namespace pelorim::gdi {

// Record types the converter writes (named apart from the shared EMR_
// constants so that both can be seen in one file).
namespace emr {
constexpr std::uint32_t Header = 1, SetWindowExtEx = 9, SetWindowOrgEx = 10, SetViewportExtEx = 11,
                        SetViewportOrgEx = 12, Eof = 14, SetPixelV = 15, SetMapperFlags = 16, SetMapMode = 17,
                        SetBkMode = 18, SetPolyFillMode = 19, SetRop2 = 20, SetStretchBltMode = 21,
                        SetTextAlign = 22, SetTextColor = 24, SetBkColor = 25, OffsetClipRgn = 26,
                        MoveToEx = 27, ExcludeClipRect = 29, IntersectClipRect = 30, ScaleViewportExtEx = 31,
                        ScaleWindowExtEx = 32, SaveDC = 33, RestoreDC = 34, SelectObject = 37, CreatePen = 38,
                        CreateBrushIndirect = 39, DeleteObject = 40, Ellipse = 42, Rectangle = 43,
                        RoundRect = 44, Arc = 45, Chord = 46, Pie = 47, SelectPalette = 48,
                        CreatePalette = 49, SetPaletteEntries = 50, ResizePalette = 51, RealizePalette = 52,
                        ExtFloodFill = 53, LineTo = 54, GdiComment = 70, BitBlt = 76, StretchBlt = 77,
                        SetDIBitsToDevice = 80, StretchDIBits = 81, ExtCreateFontIndirectW = 82,
                        ExtTextOutW = 84, Polygon16 = 86, CreateMonoBrush = 93, Polyline16 = 87,
                        PolyPolygon16 = 91, CreateDIBPatternBrushPt = 94, FillRgn = 71, FrameRgn = 72,
                        InvertRgn = 73, PaintRgn = 74, ExtSelectClipRgn = 75;
} // namespace emr

constexpr std::uint32_t kEmfSignature = 0x464D4520; // " EMF"
constexpr std::uint32_t kEmfHeaderBytes = 108;

class EmfBuilder {
  public:
    // Opens a record; returns its offset for End.
    std::size_t Begin(std::uint32_t type);
    // Pads the record to 4 bytes and writes its size.
    void End(std::size_t record);

    void U32(std::uint32_t v);
    void S32(std::int32_t v) { U32(std::uint32_t(v)); }
    void U16(std::uint16_t v);
    void F32(float v);
    void Bytes(std::span<const std::uint8_t> bytes);
    void Rect(const RECT& r);
    void Zeros(std::size_t count);
    void PadTo4();
    // Overwrites 4 bytes already written.
    void PatchU32(std::size_t offset, std::uint32_t v);

    // A whole record of 32-bit values.
    void Record(std::uint32_t type, std::initializer_list<std::int32_t> values);

    std::size_t Size() const { return bytes_.size(); }
    std::uint32_t RecordCount() const { return records_; }
    std::vector<std::uint8_t>& Data() { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
    std::uint32_t records_ = 0;
};

} // namespace pelorim::gdi
