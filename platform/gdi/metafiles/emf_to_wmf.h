// The conversion of enhanced records into 16-bit records, shared by its
// files: the writer of the records, the playback state the conversion keeps
// and the converter itself. Only ConvertEnhancedToWinMetaFile uses it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/metafiles/little_endian.h"
#include "platform/gdi/metafiles/wmf_records.h"
#include "platform/gdi/metafiles/wmf_region.h"
#include "platform/gdi/metafiles/wmf_translator.h"

namespace pelorim::gdi::to_wmf {

constexpr std::uint32_t kStockObject = 0x80000000u;

inline std::uint32_t Le32(std::span<const std::uint8_t> d, std::size_t at) {
    return readLe32(d.data(), at);
}
inline std::int32_t S32(std::span<const std::uint8_t> d, std::size_t at) {
    return std::int32_t(Le32(d, at));
}
inline std::int16_t S16(std::span<const std::uint8_t> d, std::size_t at) {
    return std::int16_t(readLe16(d.data(), at));
}
inline std::int16_t Clamp16(double v) {
    return std::int16_t(std::clamp(std::lround(v), -32768L, 32767L));
}

// The shapes and lines: the polygon, polyline and Bezier records in both
// sizes, the rectangles, ellipses and arcs, and LINETO.
inline bool StrokesWithPen(std::uint32_t type) {
    return (type >= 2 && type <= 8) || (type >= 42 && type <= 47) || type == 54 || (type >= 85 && type <= 91);
}

// The Western single-byte code page for a UTF-16 character; '?' when it has none.
inline std::uint8_t WesternByte(std::uint16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c < 0x100))
        return std::uint8_t(c);
    for (int b = 0x80; b < 0xA0; ++b)
        if (WesternCharToUtf16(std::uint8_t(b)) == c)
            return std::uint8_t(b);
    return '?';
}

struct Affine {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
    // this applied after `first`
    Affine After(const Affine& first) const {
        return {first.m11 * m11 + first.m12 * m21,    first.m11 * m12 + first.m12 * m22,
                first.m21 * m11 + first.m22 * m21,    first.m21 * m12 + first.m22 * m22,
                first.dx * m11 + first.dy * m21 + dx, first.dx * m12 + first.dy * m22 + dy};
    }
};

// The parameters of a pen or font record at the mapping's scales (written
// units per logical unit along x and y): their sizes are logical, so they
// follow the mapping in force where they are used, not where they were made.
using SizedParams = std::function<std::vector<std::uint8_t>(double sx, double sy)>;

// The pen or font in use: what it is made of, and the parameters of the
// 16-bit object that stands for it now (empty: nothing to resize).
struct SizedSelection {
    SizedParams params;
    std::vector<std::uint8_t> written;
};

// A logical point.
using Point = std::pair<double, double>;
// The figures of a point record: one, or one a polygon of a poly-polygon.
using Figures = std::vector<std::vector<Point>>;

// A figure of a path, in written units.
struct PathFigure {
    std::vector<std::pair<int, int>> points;
    bool closed = false;
};

// The path: while it is open (between BEGINPATH and ENDPATH) the shapes and
// lines go into it instead of being drawn.
struct PathState {
    bool open = false;
    bool figureOpen = false; // the last figure goes on from the current position
    std::vector<PathFigure> figures;
};

// The playback state that decides where a logical point lands, and how big
// the pen and the font are.
struct MappingState {
    int mapMode = kMapText;
    double winOrgX = 0, winOrgY = 0, winExtX = 1, winExtY = 1;
    double vpOrgX = 0, vpOrgY = 0, vpExtX = 1, vpExtY = 1;
    Affine world;
    double curX = 0, curY = 0; // current position, logical
    bool clockwise = false;    // the arc direction
    SizedSelection pen, font;
    std::uint32_t palette = 0; // the enhanced object; 0: the default palette
};

// Windows-format records as they are written.
class WmfWriter {
  public:
    void Words(std::uint16_t function, std::initializer_list<int> words) {
        std::vector<std::uint8_t> p;
        for (int w : words) {
            p.push_back(std::uint8_t(w));
            p.push_back(std::uint8_t(w >> 8));
        }
        Record(function, p);
    }
    void Record(std::uint16_t function, const std::vector<std::uint8_t>& params) {
        const std::uint32_t words = std::uint32_t(3 + (params.size() + 1) / 2);
        maxWords_ = std::max(maxWords_, words);
        Put32(words);
        Put16(function);
        bytes_.insert(bytes_.end(), params.begin(), params.end());
        if (params.size() % 2)
            bytes_.push_back(0);
    }
    std::size_t Size() const { return bytes_.size(); }
    // The standard header, the records and the end record.
    std::vector<std::uint8_t> Finish(std::uint16_t objects);

  private:
    void Put32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(std::uint8_t(v >> (8 * i)));
    }
    void Put16(std::uint16_t v) { bytes_.insert(bytes_.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }
    std::vector<std::uint8_t> bytes_;
    std::uint32_t maxWords_ = 3;
};

class Params {
  public:
    Params& W(int v) {
        b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
        return *this;
    }
    Params& D(std::uint32_t v) { return W(int(v & 0xFFFF)).W(int(v >> 16)); }
    Params& Bytes(std::span<const std::uint8_t> s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    std::vector<std::uint8_t> b;
};

enum class Kind { Pen, Brush, Font, Palette, Other };

class EmfToWmf {
  public:
    EmfToWmf(std::span<const std::uint8_t> emf) : emf_(emf) {}
    std::optional<std::vector<std::uint8_t>> Run();

  private:
    using Rec = std::span<const std::uint8_t>;
    void Record(std::uint32_t type, Rec r);
    bool Mapping(std::uint32_t type, Rec r);
    bool State(std::uint32_t type, Rec r);
    bool Objects(std::uint32_t type, Rec r);
    bool Shapes(std::uint32_t type, Rec r);
    bool Bitmaps(std::uint32_t type, Rec r);
    bool Regions(std::uint32_t type, Rec r);
    bool Paths(std::uint32_t type, Rec r);
    void Text(Rec r, bool wide);

    // Where a logical point lands, in the written window's units.
    double DeviceX(double x, double y) const;
    double DeviceY(double x, double y) const;
    std::pair<int, int> Map(double x, double y) const { return MapDevice(DeviceX(x, y), DeviceY(x, y)); }
    // Where a point of the reference device lands.
    std::pair<int, int> MapDevice(double x, double y) const {
        return {Clamp16((x - originX_) * scale_), Clamp16((y - originY_) * scale_)};
    }
    // Written units per logical unit along x and y (magnitudes).
    double ScaleX() const;
    double ScaleY() const;
    Affine PageToDevice() const;

    int AllocateSlot();
    void FreeSlot(int slot);
    void Created(std::uint32_t index, Kind kind);
    void SelectStock(std::uint32_t stock);
    // A pen or font made with its size at the current scales: its slot, and
    // what it stands for in the selection.
    SizedSelection CreateSized(std::uint32_t index, Kind kind, SizedParams params);
    // An object the enhanced records do not name (a stock object, a pen or
    // font at a new size), selected in place of the last such one of its kind.
    void SelectOwn(Kind kind, std::uint16_t createFunction, const std::vector<std::uint8_t>& params);
    // Writes the selected pen or font again when the scales have changed its size since.
    void Resize(SizedSelection& selection, Kind kind);
    // The logical figures of a point record, curves in straight pieces and
    // the records that go on from the current position starting with it;
    // nullopt when the record does not hold the points it announces.
    std::optional<Figures> ReadFigures(std::uint32_t type, Rec r) const;
    void WriteFigure(std::uint16_t function, const std::vector<Point>& figure);
    void WritePolyPolygon(const Figures& figures);
    // A shape or line drawn while the path is open: added to it; false for
    // other records.
    bool AddToPath(std::uint32_t type, Rec r);
    // The path's inside, filled without the pen; its outline, drawn without the brush.
    void FillPath();
    void StrokePath();
    // The bands of a record's region data at `at`, `bytes` long, its
    // rectangles taken through the mapping (`logical`) or from the reference
    // device; nullopt when the data does not hold them.
    std::optional<std::vector<RegionBand>> RegionOf(Rec r, std::size_t at, std::size_t bytes,
                                                    bool logical) const;
    // A region object made for one record: its slot, or -1 when the bands do not fit one.
    int CreateRegion(const std::vector<RegionBand>& bands);
    // The slot of a brush for one record (made for it when it is a stock
    // brush, and then `made`), or -1.
    int BrushFor(std::uint32_t index, bool& made);
    // The 16-bit palette records change the selected palette: the palette is
    // selected for the change, and the one in use selected again after it.
    void OnPalette(std::uint32_t index, std::uint16_t function, const std::vector<std::uint8_t>& params);
    bool MonochromeBrush(std::uint32_t index, Rec info, Rec bits);
    void WriteDibBlt(std::uint16_t function, Params head, Rec r, std::size_t offsets, bool stretchDib);
    // The 16-bit polyline does not move the current position: a record that
    // draws from it and moves it on is followed by a move.
    void MoveCurrentTo(double x, double y);

    std::span<const std::uint8_t> emf_;
    WmfWriter out_;
    MappingState dc_;
    std::vector<MappingState> saved_;
    // Kept apart from the saved states, which would copy it with every save.
    PathState path_;
    double devPerMmX_ = 1, devPerMmY_ = 1;
    double originX_ = 0, originY_ = 0, scale_ = 1;
    struct Written {
        int slot;
        Kind kind;
        SizedSelection sized; // pens and fonts
    };
    std::map<std::uint32_t, Written> objects_;
    std::set<int> freeSlots_;
    int slotCount_ = 0;
    std::map<Kind, int> ownSlots_;
};

} // namespace pelorim::gdi::to_wmf
