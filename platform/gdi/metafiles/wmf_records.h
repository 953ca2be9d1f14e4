// Windows-format (16-bit) metafile records: the function numbers, the
// standard header and a walk over the records that checks the stream's
// structure once, so that the converter only ever sees records that lie
// inside the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pelorim::gdi {

// Record function numbers; the high byte is the classic "parameter words"
// hint and means nothing to the reader.
enum WmfFunction : std::uint16_t {
    META_EOF = 0x0000,
    META_REALIZEPALETTE = 0x0035,
    META_SETPALENTRIES = 0x0037,
    META_SETBKMODE = 0x0102,
    META_SETMAPMODE = 0x0103,
    META_SETROP2 = 0x0104,
    META_SETRELABS = 0x0105,
    META_SETPOLYFILLMODE = 0x0106,
    META_SETSTRETCHBLTMODE = 0x0107,
    META_SETTEXTCHAREXTRA = 0x0108,
    META_RESTOREDC = 0x0127,
    META_RESIZEPALETTE = 0x0139,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_SETLAYOUT = 0x0149,
    META_SELECTCLIPREGION = 0x012C,
    META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E,
    META_INVERTREGION = 0x012A,
    META_PAINTREGION = 0x012B,
    META_DELETEOBJECT = 0x01F0,
    META_CREATEPATTERNBRUSH = 0x01F9,
    META_SAVEDC = 0x001E,
    META_CREATEPALETTE = 0x00F7,
    META_SETBKCOLOR = 0x0201,
    META_SETTEXTCOLOR = 0x0209,
    META_SETTEXTJUSTIFICATION = 0x020A,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_SETVIEWPORTORG = 0x020D,
    META_SETVIEWPORTEXT = 0x020E,
    META_OFFSETWINDOWORG = 0x020F,
    META_OFFSETVIEWPORTORG = 0x0211,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_OFFSETCLIPRGN = 0x0220,
    META_FILLREGION = 0x0228,
    META_SETMAPPERFLAGS = 0x0231,
    META_SELECTPALETTE = 0x0234,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325,
    META_SCALEWINDOWEXT = 0x0410,
    META_SCALEVIEWPORTEXT = 0x0412,
    META_EXCLUDECLIPRECT = 0x0415,
    META_INTERSECTCLIPRECT = 0x0416,
    META_ELLIPSE = 0x0418,
    META_FLOODFILL = 0x0419,
    META_RECTANGLE = 0x041B,
    META_SETPIXEL = 0x041F,
    META_FRAMEREGION = 0x0429,
    META_ANIMATEPALETTE = 0x0436,
    META_TEXTOUT = 0x0521,
    META_POLYPOLYGON = 0x0538,
    META_EXTFLOODFILL = 0x0548,
    META_ROUNDRECT = 0x061C,
    META_PATBLT = 0x061D,
    META_ESCAPE = 0x0626,
    META_CREATEREGION = 0x06FF,
    META_ARC = 0x0817,
    META_PIE = 0x081A,
    META_CHORD = 0x0830,
    META_BITBLT = 0x0922,
    META_DIBBITBLT = 0x0940,
    META_EXTTEXTOUT = 0x0A32,
    META_STRETCHBLT = 0x0B23,
    META_DIBSTRETCHBLT = 0x0B41,
    META_SETDIBTODEV = 0x0D33,
    META_STRETCHDIB = 0x0F43,
};

// Mapping modes, as the records and the enhanced format number them.
enum MapMode : int {
    kMapText = 1,
    kMapLoMetric = 2,
    kMapHiMetric = 3,
    kMapLoEnglish = 4,
    kMapHiEnglish = 5,
    kMapTwips = 6,
    kMapIsotropic = 7,
    kMapAnisotropic = 8,
};

// The standard 18-byte header that starts the records (after any placeable
// header, which is not part of them).
struct WmfHeader {
    std::uint16_t type = 0;        // 1 in memory, 2 on disk
    std::uint16_t headerWords = 0; // always 9
    std::uint16_t version = 0;
    std::uint32_t sizeWords = 0;
    std::uint16_t objectCount = 0;
    std::uint32_t maxRecordWords = 0;
};
constexpr std::size_t kWmfHeaderBytes = 18;
constexpr std::size_t kWmfRecordHeaderBytes = 6;

// The parameters of one record: 16-bit little-endian words after the
// record's size and function. Callers check Words() before they read.
class WmfParams {
  public:
    WmfParams() = default;
    explicit WmfParams(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t Words() const { return bytes_.size() / 2; }
    std::size_t Bytes() const { return bytes_.size(); }
    std::uint16_t U16(std::size_t word) const {
        return std::uint16_t(bytes_[word * 2] | (bytes_[word * 2 + 1] << 8));
    }
    std::int16_t S16(std::size_t word) const { return std::int16_t(U16(word)); }
    // Two words, low word first.
    std::uint32_t U32(std::size_t word) const { return U16(word) | (std::uint32_t(U16(word + 1)) << 16); }
    std::span<const std::uint8_t> From(std::size_t word) const { return bytes_.subspan(word * 2); }
    std::span<const std::uint8_t> All() const { return bytes_; }

  private:
    std::span<const std::uint8_t> bytes_;
};

struct WmfRecord {
    std::uint16_t function = 0;
    WmfParams params;
};

struct WmfFile {
    WmfHeader header;
    std::vector<WmfRecord> records; // up to, not including, the end record
};

// Walks the records once. Refuses (nullopt) data whose structure is broken: a
// header that is not the standard one, a record shorter than its own header
// or one that runs past the end. Data ending without an end record is taken
// as ending there; anything after the end record is ignored.
std::optional<WmfFile> ParseWmfRecords(std::span<const std::uint8_t> data);

} // namespace pelorim::gdi
