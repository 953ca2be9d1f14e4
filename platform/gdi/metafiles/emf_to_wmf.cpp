// Enhanced records back into Windows-format records, for metafiles that were
// not converted from that format. The 16-bit format has no world transform
// and only 16-bit coordinates, so every point is taken through the enhanced
// metafile's own mapping onto its reference device, and written in units of
// a window that covers the picture's frame with about 16000 units on its
// longer side. Records without a 16-bit equivalent (paths, regions, alpha
// blends, gradients) are left out.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "platform/gdi/metafiles/little_endian.h"
#include "platform/gdi/metafiles/stock_fonts.h"
#include "platform/gdi/metafiles/wmf_conversion.h"
#include "platform/gdi/metafiles/wmf_records.h"
#include "platform/gdi/metafiles/wmf_region.h"
#include "platform/gdi/metafiles/wmf_translator.h"

namespace pelorim::gdi {

namespace {

constexpr double kUnitsOnLongerSide = 16000.0;
constexpr std::uint32_t kStockObject = 0x80000000u;
constexpr std::uint32_t kEmfEof = 14, kEmfHeader = 1;

std::uint32_t Le32(std::span<const std::uint8_t> d, std::size_t at) {
    return readLe32(d.data(), at);
}
std::int32_t S32(std::span<const std::uint8_t> d, std::size_t at) {
    return std::int32_t(Le32(d, at));
}
std::int16_t S16(std::span<const std::uint8_t> d, std::size_t at) {
    return std::int16_t(readLe16(d.data(), at));
}
float F32(std::span<const std::uint8_t> d, std::size_t at) {
    const std::uint32_t bits = Le32(d, at);
    float f;
    std::memcpy(&f, &bits, 4);
    return std::isfinite(f) ? f : 0.0f;
}

std::int16_t Clamp16(double v) {
    return std::int16_t(std::clamp(std::lround(v), -32768L, 32767L));
}

// The Western single-byte code page for a UTF-16 character; '?' when it has none.
std::uint8_t WesternByte(std::uint16_t c) {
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
    std::vector<std::uint8_t> Finish(std::uint16_t objects) {
        Words(META_EOF, {});
        std::vector<std::uint8_t> out;
        const std::uint32_t total = std::uint32_t((kWmfHeaderBytes + bytes_.size()) / 2);
        for (std::uint32_t v : {1u, 9u, 0x300u})
            out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
        for (int i = 0; i < 4; ++i)
            out.push_back(std::uint8_t(total >> (8 * i)));
        out.insert(out.end(), {std::uint8_t(objects), std::uint8_t(objects >> 8)});
        for (int i = 0; i < 4; ++i)
            out.push_back(std::uint8_t(maxWords_ >> (8 * i)));
        out.insert(out.end(), {0, 0});
        out.insert(out.end(), bytes_.begin(), bytes_.end());
        return out;
    }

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

constexpr std::uint32_t kGeometricPen = 0x10000;
constexpr std::uint32_t kStockNullBrush = 5;

// The record of a brush like the stock brush: white, light grey, grey, dark
// grey, black, hollow.
std::vector<std::uint8_t> StockBrushParams(std::uint32_t stock) {
    constexpr std::uint32_t kGreys[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
    return Params().W(stock == kStockNullBrush ? 1 : 0).D(stock < kStockNullBrush ? kGreys[stock] : 0).W(0).b;
}

// The shapes and lines: the polygon, polyline and Bezier records in both
// sizes, the rectangles, ellipses and arcs, and LINETO.
bool StrokesWithPen(std::uint32_t type) {
    return (type >= 2 && type <= 8) || (type >= 42 && type <= 47) || type == 54 || (type >= 85 && type <= 91);
}

// A pen's 16-bit record: style, width (x, then an unused y), colour. Width 0
// is one pixel whatever the mapping.
std::vector<std::uint8_t> PenParams(std::uint32_t style, std::int32_t width, std::uint32_t colour,
                                    double sx) {
    const int written = width == 0 ? 0 : std::max<int>(1, std::abs(Clamp16(width * sx)));
    return Params().W(int(style)).W(written).W(0).D(colour).b;
}

// A font's 16-bit record from an EXTCREATEFONTINDIRECTW: the LOGFONT with
// 16-bit sizes and a single-byte face name.
std::vector<std::uint8_t> FontParams(std::span<const std::uint8_t> r, double sx, double sy) {
    constexpr std::size_t at = EMR_LOGFONT_OFFSET, faceAt = at + offsetof(LOGFONTW, lfFaceName);
    Params p;
    p.W(Clamp16(S32(r, at + offsetof(LOGFONTW, lfHeight)) * sy))
        .W(Clamp16(S32(r, at + offsetof(LOGFONTW, lfWidth)) * sx));
    p.W(S32(r, at + offsetof(LOGFONTW, lfEscapement)))
        .W(S32(r, at + offsetof(LOGFONTW, lfOrientation)))
        .W(S32(r, at + offsetof(LOGFONTW, lfWeight)));
    p.Bytes(r.subspan(at + offsetof(LOGFONTW, lfItalic), 8)); // italic ... pitch and family
    std::vector<std::uint8_t> face;
    for (std::size_t i = 0; i + 1 < LF_FACESIZE; ++i) {
        const std::uint16_t c = std::uint16_t(r[faceAt + 2 * i] | (r[faceAt + 1 + 2 * i] << 8));
        if (c == 0)
            break;
        face.push_back(WesternByte(c));
    }
    face.push_back(0);
    return p.Bytes(face).b;
}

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
    void WritePoints(std::uint16_t function, Rec points, std::size_t count, bool wide);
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
    void Beziers(Rec points, std::size_t count, bool wide, bool fromCurrent);
    // The 16-bit polyline does not move the current position: a record that
    // draws from it and moves it on is followed by a move.
    void MoveCurrentTo(double x, double y);

    std::span<const std::uint8_t> emf_;
    WmfWriter out_;
    MappingState dc_;
    std::vector<MappingState> saved_;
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

std::optional<std::vector<std::uint8_t>> EmfToWmf::Run() {
    if (emf_.size() < 88 || Le32(emf_, 0) != kEmfHeader)
        return std::nullopt;
    const std::int32_t frameL = S32(emf_, 24), frameT = S32(emf_, 28), frameR = S32(emf_, 32),
                       frameB = S32(emf_, 36);
    const std::int32_t devW = S32(emf_, 72), devH = S32(emf_, 76), mmW = S32(emf_, 80), mmH = S32(emf_, 84);
    if (devW <= 0 || devH <= 0 || mmW <= 0 || mmH <= 0)
        return std::nullopt;
    devPerMmX_ = double(devW) / mmW;
    devPerMmY_ = double(devH) / mmH;
    originX_ = frameL * devPerMmX_ / 100.0;
    originY_ = frameT * devPerMmY_ / 100.0;
    const double width = std::max(1.0, (double(frameR) - frameL) * devPerMmX_ / 100.0);
    const double height = std::max(1.0, (double(frameB) - frameT) * devPerMmY_ / 100.0);
    scale_ = kUnitsOnLongerSide / std::max(width, height);

    out_.Words(META_SETMAPMODE, {kMapAnisotropic});
    out_.Words(META_SETWINDOWORG, {0, 0});
    out_.Words(META_SETWINDOWEXT, {Clamp16(height * scale_), Clamp16(width * scale_)});
    out_.Words(META_SETBKMODE, {2}); // the enhanced default: opaque

    for (std::size_t at = 0; emf_.size() - at >= 8;) {
        const std::uint32_t type = Le32(emf_, at), size = Le32(emf_, at + 4);
        if (size < 8 || size % 4 != 0 || size > emf_.size() - at)
            return std::nullopt;
        if (type == kEmfEof)
            break;
        Record(type, emf_.subspan(at, size));
        // Text and points never grow more than fourfold; anything beyond is a runaway.
        if (out_.Size() > 0x7FFFFFFF)
            return std::nullopt;
        at += size;
    }
    return out_.Finish(std::uint16_t(std::min(slotCount_, 0xFFFF)));
}

Affine EmfToWmf::PageToDevice() const {
    double sx = 1, sy = 1, wx = dc_.winOrgX, wy = dc_.winOrgY;
    switch (dc_.mapMode) {
    case kMapLoMetric:
        sx = devPerMmX_ / 10, sy = -devPerMmY_ / 10;
        break;
    case kMapHiMetric:
        sx = devPerMmX_ / 100, sy = -devPerMmY_ / 100;
        break;
    case kMapLoEnglish:
        sx = devPerMmX_ * 0.254, sy = -devPerMmY_ * 0.254;
        break;
    case kMapHiEnglish:
        sx = devPerMmX_ * 0.0254, sy = -devPerMmY_ * 0.0254;
        break;
    case kMapTwips:
        sx = devPerMmX_ * 25.4 / 1440, sy = -devPerMmY_ * 25.4 / 1440;
        break;
    case kMapIsotropic:
    case kMapAnisotropic:
        sx = dc_.winExtX != 0 ? dc_.vpExtX / dc_.winExtX : 1;
        sy = dc_.winExtY != 0 ? dc_.vpExtY / dc_.winExtY : 1;
        if (dc_.mapMode == kMapIsotropic) {
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = sx < 0 ? -m : m;
            sy = sy < 0 ? -m : m;
        }
        break;
    default:
        break;
    }
    return {sx, 0, 0, sy, dc_.vpOrgX - wx * sx, dc_.vpOrgY - wy * sy};
}

double EmfToWmf::DeviceX(double x, double y) const {
    const Affine t = PageToDevice().After(dc_.world);
    return x * t.m11 + y * t.m21 + t.dx;
}
double EmfToWmf::DeviceY(double x, double y) const {
    const Affine t = PageToDevice().After(dc_.world);
    return x * t.m12 + y * t.m22 + t.dy;
}
double EmfToWmf::ScaleX() const {
    const Affine t = PageToDevice().After(dc_.world);
    return std::hypot(t.m11, t.m12) * scale_;
}
double EmfToWmf::ScaleY() const {
    const Affine t = PageToDevice().After(dc_.world);
    return std::hypot(t.m21, t.m22) * scale_;
}

void EmfToWmf::Record(std::uint32_t type, Rec r) {
    if (Mapping(type, r) || State(type, r) || Objects(type, r) || Regions(type, r))
        return;
    if (StrokesWithPen(type))
        Resize(dc_.pen, Kind::Pen);
    if (Shapes(type, r) || Bitmaps(type, r))
        return;
    if ((type == 84 || type == 83) && r.size() >= 76) {
        Resize(dc_.font, Kind::Font);
        Text(r, type == 84);
    }
}

bool EmfToWmf::Mapping(std::uint32_t type, Rec r) {
    const bool two = r.size() >= 16, four = r.size() >= 24;
    switch (type) {
    case 17: // SETMAPMODE
        if (r.size() >= 12) {
            const int mode = S32(r, 8);
            if (mode >= kMapText && mode <= kMapAnisotropic) {
                if (mode != dc_.mapMode && mode != kMapAnisotropic && mode != kMapIsotropic)
                    dc_.winExtX = dc_.winExtY = dc_.vpExtX = dc_.vpExtY = 1;
                dc_.mapMode = mode;
            }
        }
        return true;
    case 9: // SETWINDOWEXTEX
        if (two && S32(r, 8) != 0 && S32(r, 12) != 0)
            dc_.winExtX = S32(r, 8), dc_.winExtY = S32(r, 12);
        return true;
    case 10:
        if (two)
            dc_.winOrgX = S32(r, 8), dc_.winOrgY = S32(r, 12);
        return true;
    case 11:
        if (two && S32(r, 8) != 0 && S32(r, 12) != 0)
            dc_.vpExtX = S32(r, 8), dc_.vpExtY = S32(r, 12);
        return true;
    case 12:
        if (two)
            dc_.vpOrgX = S32(r, 8), dc_.vpOrgY = S32(r, 12);
        return true;
    case 31: // SCALEVIEWPORTEXTEX: xNum, xDenom, yNum, yDenom
    case 32:
        if (four && S32(r, 12) != 0 && S32(r, 20) != 0) {
            double& ex = type == 31 ? dc_.vpExtX : dc_.winExtX;
            double& ey = type == 31 ? dc_.vpExtY : dc_.winExtY;
            ex = ex * S32(r, 8) / S32(r, 12);
            ey = ey * S32(r, 16) / S32(r, 20);
        }
        return true;
    case 35: // SETWORLDTRANSFORM
    case 36: // MODIFYWORLDTRANSFORM
        if (r.size() >= 32) {
            const Affine x{F32(r, 8), F32(r, 12), F32(r, 16), F32(r, 20), F32(r, 24), F32(r, 28)};
            const std::uint32_t mode = type == 35 ? 4 : (r.size() >= 36 ? Le32(r, 32) : 0);
            if (mode == 1)
                dc_.world = Affine{};
            else if (mode == 2)
                dc_.world = dc_.world.After(x);
            else if (mode == 3)
                dc_.world = x.After(dc_.world);
            else if (mode == 4)
                dc_.world = x;
        }
        return true;
    default:
        return false;
    }
}

bool EmfToWmf::State(std::uint32_t type, Rec r) {
    struct Value {
        std::uint32_t type;
        std::uint16_t function;
        bool wide;
    };
    static constexpr Value kValues[] = {
        {18, META_SETBKMODE, false},         {19, META_SETPOLYFILLMODE, false}, {20, META_SETROP2, false},
        {21, META_SETSTRETCHBLTMODE, false}, {22, META_SETTEXTALIGN, false},    {24, META_SETTEXTCOLOR, true},
        {25, META_SETBKCOLOR, true},         {16, META_SETMAPPERFLAGS, true},
    };
    for (const Value& v : kValues) {
        if (v.type != type)
            continue;
        if (r.size() >= 12) {
            if (v.wide)
                out_.Record(v.function, Params().D(Le32(r, 8)).b);
            else
                out_.Words(v.function, {int(Le32(r, 8))});
        }
        return true;
    }
    switch (type) {
    case 33: // SAVEDC
        saved_.push_back(dc_);
        out_.Words(META_SAVEDC, {});
        return true;
    case 34: // RESTOREDC: negative, that many levels back; positive, the level of that number
        if (r.size() >= 12) {
            const std::int64_t which = S32(r, 8), saves = std::int64_t(saved_.size());
            const std::int64_t pops = which < 0 ? -which : saves - which + 1;
            if (which != 0 && pops > 0 && pops <= saves) {
                // The current position is part of the saved state.
                dc_ = saved_[std::size_t(saves - pops)];
                saved_.resize(std::size_t(saves - pops));
                out_.Words(META_RESTOREDC, {int(-pops)});
            }
        }
        return true;
    case 57: // SETARCDIRECTION
        if (r.size() >= 12 && (Le32(r, 8) == 1 || Le32(r, 8) == 2))
            dc_.clockwise = Le32(r, 8) == 2;
        return true;
    case 26: // OFFSETCLIPRGN: a logical offset
        if (r.size() >= 16) {
            const auto [x0, y0] = Map(0, 0);
            const auto [x1, y1] = Map(S32(r, 8), S32(r, 12));
            out_.Words(META_OFFSETCLIPRGN, {y1 - y0, x1 - x0});
        }
        return true;
    case 29: // EXCLUDECLIPRECT
    case 30: // INTERSECTCLIPRECT
        if (r.size() >= 24) {
            auto [l, t] = Map(S32(r, 8), S32(r, 12));
            auto [rr, b] = Map(S32(r, 16), S32(r, 20));
            out_.Words(type == 29 ? META_EXCLUDECLIPRECT : META_INTERSECTCLIPRECT,
                       {std::max(t, b), std::max(l, rr), std::min(t, b), std::min(l, rr)});
        }
        return true;
    case 52: // REALIZEPALETTE
        out_.Words(META_REALIZEPALETTE, {});
        return true;
    default:
        return false;
    }
}

int EmfToWmf::AllocateSlot() {
    if (!freeSlots_.empty()) {
        const int s = *freeSlots_.begin();
        freeSlots_.erase(freeSlots_.begin());
        return s;
    }
    return slotCount_++;
}

void EmfToWmf::FreeSlot(int slot) {
    out_.Words(META_DELETEOBJECT, {slot});
    freeSlots_.insert(slot);
}

void EmfToWmf::Created(std::uint32_t index, Kind kind) {
    auto old = objects_.find(index);
    if (old != objects_.end())
        FreeSlot(old->second.slot);
    objects_[index] = {AllocateSlot(), kind, {}};
}

SizedSelection EmfToWmf::CreateSized(std::uint32_t index, Kind kind, SizedParams params) {
    Created(index, kind);
    SizedSelection sized{std::move(params), {}};
    sized.written = sized.params(ScaleX(), ScaleY());
    out_.Record(kind == Kind::Pen ? META_CREATEPENINDIRECT : META_CREATEFONTINDIRECT, sized.written);
    objects_[index].sized = sized;
    return sized;
}

void EmfToWmf::SelectOwn(Kind kind, std::uint16_t createFunction, const std::vector<std::uint8_t>& params) {
    const int slot = AllocateSlot();
    out_.Record(createFunction, params);
    out_.Words(META_SELECTOBJECT, {slot});
    auto previous = ownSlots_.find(kind);
    if (previous != ownSlots_.end())
        FreeSlot(previous->second);
    ownSlots_[kind] = slot;
}

void EmfToWmf::Resize(SizedSelection& selection, Kind kind) {
    if (!selection.params)
        return;
    auto now = selection.params(ScaleX(), ScaleY());
    if (now == selection.written)
        return;
    SelectOwn(kind, kind == Kind::Pen ? META_CREATEPENINDIRECT : META_CREATEFONTINDIRECT, now);
    selection.written = std::move(now);
}

void EmfToWmf::SelectStock(std::uint32_t stock) {
    // The 16-bit format cannot name stock objects: an equivalent is made.
    if (stock <= kStockNullBrush) {
        SelectOwn(Kind::Brush, META_CREATEBRUSHINDIRECT, StockBrushParams(stock));
    } else if (stock >= 6 && stock <= 8) {
        dc_.pen = {};
        SelectOwn(Kind::Pen, META_CREATEPENINDIRECT,
                  Params().W(stock == 8 ? 5 : 0).W(0).W(0).D(stock == 6 ? 0xFFFFFF : 0).b);
    } else if (const StockFont* font = FindStockFont(stock)) {
        dc_.font.params = [font](double, double sy) {
            Params p;
            p.W(Clamp16(font->height * sy)).W(0).W(0).W(0).W(font->weight).D(0).D(0);
            return p
                .Bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(font->face),
                                                     std::strlen(font->face) + 1))
                .b;
        };
        dc_.font.written = dc_.font.params(ScaleX(), ScaleY());
        SelectOwn(Kind::Font, META_CREATEFONTINDIRECT, dc_.font.written);
    }
}

// A one-bit brush draws in the text and background colours where it is
// used; the 16-bit format says so with a monochrome device bitmap: type,
// width, height, bytes per row (even), planes and bits per pixel, a 4-byte
// pointer, 18 unused bytes, then the rows top first. False when the bitmap is
// not an uncompressed one-bit one, which then keeps its colour table.
bool EmfToWmf::MonochromeBrush(std::uint32_t index, Rec info, Rec bits) {
    if (info.size() < 40 || Le32(info, 0) < 40 || readLe16(info.data(), 14) != 1 || Le32(info, 16) != 0)
        return false;
    const std::int64_t width = S32(info, 4), height = S32(info, 8);
    const std::int64_t rows = height < 0 ? -height : height;
    if (width <= 0 || width > 0x7FFF || rows == 0 || rows > 0x7FFF)
        return false;
    const std::size_t stride = std::size_t((width + 31) / 32 * 4),
                      rowBytes = std::size_t((width + 15) / 16 * 2);
    if (std::uint64_t(stride) * std::uint64_t(rows) > bits.size())
        return false;
    Created(index, Kind::Brush);
    Params p;
    p.W(0).W(int(width)).W(int(rows)).W(int(rowBytes)).W(1 | (1 << 8)).D(0);
    p.b.resize(p.b.size() + 18, 0);
    for (std::int64_t row = 0; row < rows; ++row) {
        const std::int64_t stored = height > 0 ? rows - 1 - row : row;
        p.Bytes(bits.subspan(std::size_t(stored) * stride, rowBytes));
    }
    out_.Record(META_CREATEPATTERNBRUSH, p.b);
    return true;
}

bool EmfToWmf::Objects(std::uint32_t type, Rec r) {
    switch (type) {
    case 38: // CREATEPEN: ih, style, width (x, y), colour
        if (r.size() >= 28)
            CreateSized(Le32(r, 8), Kind::Pen,
                        [style = Le32(r, 12), width = S32(r, 16), colour = Le32(r, 24)](double sx, double) {
                            return PenParams(style, width, colour, sx);
                        });
        return true;
    case 95: // EXTCREATEPEN: ih, offBmi, cbBmi, offBits, cbBits, style, width, brush style, colour, hatch
        if (r.size() >= 52) {
            // A cosmetic pen is one pixel wide whatever the mapping.
            const bool geometric = (Le32(r, 28) & kGeometricPen) != 0;
            CreateSized(
                Le32(r, 8), Kind::Pen,
                [style = Le32(r, 28) & 0x0F, width = geometric ? S32(r, 32) : 0,
                 colour = Le32(r, 40)](double sx, double) { return PenParams(style, width, colour, sx); });
        }
        return true;
    case 39: // CREATEBRUSHINDIRECT: ih, style, colour, hatch
        if (r.size() >= 24) {
            Created(Le32(r, 8), Kind::Brush);
            const std::uint32_t style = Le32(r, 12);
            out_.Record(META_CREATEBRUSHINDIRECT,
                        Params().W(style <= 2 ? int(style) : 0).D(Le32(r, 16)).W(int(Le32(r, 20))).b);
        }
        return true;
    case 93: // CREATEMONOBRUSH
    case 94: // CREATEDIBPATTERNBRUSHPT: ih, usage, offBmi, cbBmi, offBits, cbBits
        if (r.size() >= 32) {
            const std::uint32_t offBmi = Le32(r, 16), cbBmi = Le32(r, 20), offBits = Le32(r, 24),
                                cbBits = Le32(r, 28);
            if (std::uint64_t(offBmi) + cbBmi > r.size() || std::uint64_t(offBits) + cbBits > r.size())
                return true;
            if (type == 93 &&
                MonochromeBrush(Le32(r, 8), r.subspan(offBmi, cbBmi), r.subspan(offBits, cbBits)))
                return true;
            Created(Le32(r, 8), Kind::Brush);
            out_.Record(META_DIBCREATEPATTERNBRUSH, Params()
                                                        .W(5)
                                                        .W(int(Le32(r, 12)))
                                                        .Bytes(r.subspan(offBmi, cbBmi))
                                                        .Bytes(r.subspan(offBits, cbBits))
                                                        .b);
        }
        return true;
    case 82: // EXTCREATEFONTINDIRECTW: ih, LOGFONTW
        if (r.size() >= EMR_LOGFONT_OFFSET + sizeof(LOGFONTW))
            CreateSized(Le32(r, 8), Kind::Font, [r](double sx, double sy) { return FontParams(r, sx, sy); });
        return true;
    case 49: // CREATEPALETTE: ih, version, count, entries
        if (r.size() >= 16) {
            const std::size_t count = std::uint16_t(r[14] | (r[15] << 8));
            if (16 + count * 4 > r.size())
                return true;
            Created(Le32(r, 8), Kind::Palette);
            out_.Record(META_CREATEPALETTE,
                        Params().W(0x300).W(int(count)).Bytes(r.subspan(16, count * 4)).b);
        }
        return true;
    case 37: // SELECTOBJECT
    case 48: // SELECTPALETTE
        if (r.size() >= 12) {
            const std::uint32_t index = Le32(r, 8);
            if (index & kStockObject) {
                if (type == 37)
                    SelectStock(index & ~kStockObject);
                return true;
            }
            auto it = objects_.find(index);
            if (it == objects_.end())
                return true;
            const Written& object = it->second;
            out_.Words(object.kind == Kind::Palette ? META_SELECTPALETTE : META_SELECTOBJECT, {object.slot});
            if (object.kind == Kind::Palette)
                dc_.palette = index;
            else if (object.kind == Kind::Pen)
                dc_.pen = object.sized;
            else if (object.kind == Kind::Font)
                dc_.font = object.sized;
            auto own = ownSlots_.find(object.kind);
            if (own != ownSlots_.end()) {
                FreeSlot(own->second);
                ownSlots_.erase(own);
            }
        }
        return true;
    case 50: // SETPALETTEENTRIES: ih, start, count, entries
    case 51: // RESIZEPALETTE: ih, entries
        if (r.size() >= (type == 50 ? 20u : 16u)) {
            const std::size_t count = type == 50 ? Le32(r, 16) : 0;
            if (type == 50 && (count > 0xFFFF || count > (r.size() - 20) / 4))
                return true;
            const Params change =
                type == 50 ? Params().W(int(Le32(r, 12))).W(int(count)).Bytes(r.subspan(20, count * 4))
                           : Params().W(int(std::min<std::uint32_t>(Le32(r, 12), 0xFFFF)));
            OnPalette(Le32(r, 8), type == 50 ? META_SETPALENTRIES : META_RESIZEPALETTE, change.b);
        }
        return true;
    case 40: // DELETEOBJECT
        if (r.size() >= 12) {
            auto it = objects_.find(Le32(r, 8));
            if (it != objects_.end()) {
                FreeSlot(it->second.slot);
                objects_.erase(it);
            }
        }
        return true;
    default:
        return false;
    }
}

std::optional<std::vector<RegionBand>> EmfToWmf::RegionOf(Rec r, std::size_t at, std::size_t bytes,
                                                          bool logical) const {
    // RGNDATA: header size, type, count, size of the rectangles, bounds; the rectangles.
    constexpr std::size_t kHeader = 32;
    if (bytes < kHeader || at > r.size() || bytes > r.size() - at)
        return std::nullopt;
    const std::size_t count = Le32(r, at + 8);
    if (count > (bytes - kHeader) / 16)
        return std::nullopt;
    std::vector<RECT> rects;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t rect = at + kHeader + 16 * i;
        const double l = S32(r, rect), t = S32(r, rect + 4), rr = S32(r, rect + 8), b = S32(r, rect + 12);
        if (!(l < rr && t < b))
            continue;
        const auto [x0, y0] = logical ? Map(l, t) : MapDevice(l, t);
        const auto [x1, y1] = logical ? Map(rr, b) : MapDevice(rr, b);
        rects.push_back({std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)});
    }
    return RegionBands(rects);
}

int EmfToWmf::CreateRegion(const std::vector<RegionBand>& bands) {
    const auto region = WriteWmfRegion(bands);
    if (!region)
        return -1;
    const int slot = AllocateSlot();
    out_.Record(META_CREATEREGION, *region);
    return slot;
}

int EmfToWmf::BrushFor(std::uint32_t index, bool& made) {
    made = false;
    if (index & kStockObject) {
        if ((index & ~kStockObject) > kStockNullBrush)
            return -1;
        made = true;
        const int slot = AllocateSlot();
        out_.Record(META_CREATEBRUSHINDIRECT, StockBrushParams(index & ~kStockObject));
        return slot;
    }
    const auto it = objects_.find(index);
    return it != objects_.end() && it->second.kind == Kind::Brush ? it->second.slot : -1;
}

void EmfToWmf::OnPalette(std::uint32_t index, std::uint16_t function,
                         const std::vector<std::uint8_t>& params) {
    const auto it = objects_.find(index);
    if (it == objects_.end() || it->second.kind != Kind::Palette)
        return;
    const bool selected = dc_.palette == index;
    if (!selected)
        out_.Words(META_SELECTPALETTE, {it->second.slot});
    out_.Record(function, params);
    if (selected)
        return;
    const auto previous = objects_.find(dc_.palette);
    if (previous != objects_.end() && previous->second.kind == Kind::Palette)
        out_.Words(META_SELECTPALETTE, {previous->second.slot});
}

bool EmfToWmf::Regions(std::uint32_t type, Rec r) {
    constexpr std::int32_t kRgnAnd = 1, kRgnDiff = 4, kRgnCopy = 5;
    switch (type) {
    case 71: // FILLRGN: bounds, size, brush, data
    case 72: // FRAMERGN: bounds, size, brush, width, height, data
    case 73: // INVERTRGN: bounds, size, data
    case 74: // PAINTRGN
    {
        const std::size_t dataAt = type == 72 ? 40 : type == 71 ? 32 : 28;
        if (r.size() < dataAt)
            return true;
        const auto bands = RegionOf(r, dataAt, Le32(r, 24), true);
        if (!bands)
            return true;
        bool madeBrush = false;
        const int brush = type <= 72 ? BrushFor(Le32(r, 28), madeBrush) : 0;
        const int region = brush >= 0 ? CreateRegion(*bands) : -1;
        if (region >= 0) {
            if (type == 71) {
                out_.Words(META_FILLREGION, {region, brush});
            } else if (type == 72) {
                const auto [x0, y0] = Map(0, 0);
                const auto [x1, y1] = Map(S32(r, 32), S32(r, 36));
                out_.Words(META_FRAMEREGION, {region, brush, std::abs(y1 - y0), std::abs(x1 - x0)});
            } else {
                out_.Words(type == 73 ? META_INVERTREGION : META_PAINTREGION, {region});
            }
            FreeSlot(region);
        }
        if (madeBrush)
            FreeSlot(brush);
        return true;
    }
    case 75: // EXTSELECTCLIPRGN: size, mode, data in device units
    {
        if (r.size() < 16)
            return true;
        const std::size_t bytes = Le32(r, 8);
        const std::int32_t mode = S32(r, 12);
        if (bytes == 0 && mode == kRgnCopy) {
            // No clipping: a region over the whole of the 16-bit plane.
            const int region = CreateRegion({{-32768, 32767, {{-32768, 32767}}}});
            out_.Words(META_SELECTCLIPREGION, {region});
            FreeSlot(region);
            return true;
        }
        const auto bands = RegionOf(r, 16, bytes, false);
        if (!bands)
            return true;
        if (mode == kRgnCopy) {
            const int region = CreateRegion(*bands);
            if (region >= 0) {
                out_.Words(META_SELECTCLIPREGION, {region});
                FreeSlot(region);
            }
        } else if (mode == kRgnAnd) {
            // The region's bounds, less the gaps inside them.
            const RECT b = RegionBounds(*bands);
            out_.Words(META_INTERSECTCLIPRECT, {int(b.bottom), int(b.right), int(b.top), int(b.left)});
            for (const RECT& gap : RectsOutside(*bands, b))
                out_.Words(META_EXCLUDECLIPRECT,
                           {int(gap.bottom), int(gap.right), int(gap.top), int(gap.left)});
        } else if (mode == kRgnDiff) {
            for (const RECT& part : RegionRects(*bands))
                out_.Words(META_EXCLUDECLIPRECT,
                           {int(part.bottom), int(part.right), int(part.top), int(part.left)});
        }
        // Uniting with the clip, or taking their difference both ways, has no
        // 16-bit form.
        return true;
    }
    default:
        return false;
    }
}

void EmfToWmf::WritePoints(std::uint16_t function, Rec points, std::size_t count, bool wide) {
    Params p;
    p.W(int(count));
    for (std::size_t i = 0; i < count; ++i) {
        const double x = wide ? S32(points, i * 8) : S16(points, i * 4);
        const double y = wide ? S32(points, i * 8 + 4) : S16(points, i * 4 + 2);
        auto [mx, my] = Map(x, y);
        p.W(mx).W(my);
    }
    out_.Record(function, p.b);
}

void EmfToWmf::Beziers(Rec points, std::size_t count, bool wide, bool fromCurrent) {
    auto at = [&](std::size_t i) {
        return std::pair<double, double>{wide ? S32(points, i * 8) : S16(points, i * 4),
                                         wide ? S32(points, i * 8 + 4) : S16(points, i * 4 + 2)};
    };
    std::vector<std::pair<double, double>> curve;
    std::size_t next = 0;
    if (fromCurrent) {
        curve.push_back({dc_.curX, dc_.curY});
    } else {
        if (count == 0)
            return;
        curve.push_back(at(0));
        next = 1;
    }
    constexpr int kSteps = 16;
    for (; next + 3 <= count; next += 3) {
        const auto p0 = curve.back(), p1 = at(next), p2 = at(next + 1), p3 = at(next + 2);
        for (int s = 1; s <= kSteps; ++s) {
            const double t = double(s) / kSteps, u = 1 - t;
            curve.push_back({u * u * u * p0.first + 3 * u * u * t * p1.first + 3 * u * t * t * p2.first +
                                 t * t * t * p3.first,
                             u * u * u * p0.second + 3 * u * u * t * p1.second + 3 * u * t * t * p2.second +
                                 t * t * t * p3.second});
        }
    }
    if (curve.size() < 2 || curve.size() > 0xFFFF)
        return;
    Params p;
    p.W(int(curve.size()));
    for (auto [x, y] : curve) {
        auto [mx, my] = Map(x, y);
        p.W(mx).W(my);
    }
    out_.Record(META_POLYLINE, p.b);
    if (fromCurrent)
        MoveCurrentTo(curve.back().first, curve.back().second);
}

void EmfToWmf::MoveCurrentTo(double x, double y) {
    dc_.curX = x, dc_.curY = y;
    auto [mx, my] = Map(x, y);
    out_.Words(META_MOVETO, {my, mx});
}

bool EmfToWmf::Shapes(std::uint32_t type, Rec r) {
    switch (type) {
    case 27: // MOVETOEX
    case 54: // LINETO
        if (r.size() >= 16) {
            dc_.curX = S32(r, 8), dc_.curY = S32(r, 12);
            auto [x, y] = Map(dc_.curX, dc_.curY);
            out_.Words(type == 27 ? META_MOVETO : META_LINETO, {y, x});
        }
        return true;
    case 15: // SETPIXELV
        if (r.size() >= 20) {
            auto [x, y] = Map(S32(r, 8), S32(r, 12));
            out_.Record(META_SETPIXEL, Params().D(Le32(r, 16)).W(y).W(x).b);
        }
        return true;
    case 42: // ELLIPSE
    case 43: // RECTANGLE
    case 44: // ROUNDRECT
    case 45: // ARC
    case 46: // CHORD
    case 47: // PIE
    {
        const std::size_t need = type <= 43 ? 24 : type == 44 ? 32 : 40;
        if (r.size() < need)
            return true;
        auto [l, t] = Map(S32(r, 8), S32(r, 12));
        auto [rr, b] = Map(S32(r, 16), S32(r, 20));
        if (type == 42 || type == 43) {
            out_.Words(type == 42 ? META_ELLIPSE : META_RECTANGLE, {b, rr, t, l});
        } else if (type == 44) {
            out_.Words(META_ROUNDRECT,
                       {Clamp16(S32(r, 28) * ScaleY()), Clamp16(S32(r, 24) * ScaleX()), b, rr, t, l});
        } else {
            auto start = Map(S32(r, 24), S32(r, 28));
            auto end = Map(S32(r, 32), S32(r, 36));
            // The 16-bit format draws every arc counter-clockwise on the
            // device, whatever the mapping; a clockwise arc is the same arc
            // drawn from its end.
            if (dc_.clockwise)
                std::swap(start, end);
            const std::uint16_t f = type == 45 ? META_ARC : type == 46 ? META_CHORD : META_PIE;
            out_.Words(f, {end.second, end.first, start.second, start.first, b, rr, t, l});
        }
        return true;
    }
    case 3: // POLYGON
    case 4: // POLYLINE
    case 86:
    case 87:
    case 6: // POLYLINETO
    case 89:
    case 2: // POLYBEZIER
    case 85:
    case 5: // POLYBEZIERTO
    case 88: {
        const bool wide = type < 80;
        if (r.size() < 28)
            return true;
        const std::size_t count = Le32(r, 24), size = wide ? 8 : 4;
        if (count == 0 || count > (r.size() - 28) / size)
            return true;
        const Rec points = r.subspan(28, count * size);
        if (type == 2 || type == 85 || type == 5 || type == 88) {
            Beziers(points, count, wide, type == 5 || type == 88);
        } else if (type == 6 || type == 89) {
            if (count + 1 > 0xFFFF)
                return true;
            Params p;
            p.W(int(count + 1));
            auto [cx, cy] = Map(dc_.curX, dc_.curY);
            p.W(cx).W(cy);
            for (std::size_t i = 0; i < count; ++i) {
                auto [x, y] = Map(wide ? S32(points, i * 8) : S16(points, i * 4),
                                  wide ? S32(points, i * 8 + 4) : S16(points, i * 4 + 2));
                p.W(x).W(y);
            }
            out_.Record(META_POLYLINE, p.b);
            MoveCurrentTo(wide ? S32(points, (count - 1) * 8) : S16(points, (count - 1) * 4),
                          wide ? S32(points, (count - 1) * 8 + 4) : S16(points, (count - 1) * 4 + 2));
        } else if (count <= 0xFFFF) {
            WritePoints(type == 3 || type == 86 ? META_POLYGON : META_POLYLINE, points, count, wide);
        }
        return true;
    }
    case 7:  // POLYPOLYLINE
    case 8:  // POLYPOLYGON
    case 90: // POLYPOLYLINE16
    case 91: // POLYPOLYGON16
    {
        const bool wide = type < 80, polygon = type == 8 || type == 91;
        if (r.size() < 32)
            return true;
        const std::size_t polys = Le32(r, 24), total = Le32(r, 28), size = wide ? 8 : 4;
        if (polys == 0 || polys > 0xFFFF || polys > (r.size() - 32) / 4)
            return true;
        std::size_t sum = 0;
        for (std::size_t i = 0; i < polys; ++i)
            sum += Le32(r, 32 + 4 * i);
        if (sum != total || total > (r.size() - 32 - 4 * polys) / size)
            return true;
        const Rec points = r.subspan(32 + 4 * polys, total * size);
        if (polygon) {
            Params p;
            p.W(int(polys));
            for (std::size_t i = 0; i < polys; ++i) {
                if (Le32(r, 32 + 4 * i) > 0xFFFF)
                    return true;
                p.W(int(Le32(r, 32 + 4 * i)));
            }
            for (std::size_t i = 0; i < total; ++i) {
                auto [x, y] = Map(wide ? S32(points, i * 8) : S16(points, i * 4),
                                  wide ? S32(points, i * 8 + 4) : S16(points, i * 4 + 2));
                p.W(x).W(y);
            }
            out_.Record(META_POLYPOLYGON, p.b);
        } else {
            std::size_t first = 0;
            for (std::size_t i = 0; i < polys; ++i) {
                const std::size_t n = Le32(r, 32 + 4 * i);
                if (n > 0 && n <= 0xFFFF)
                    WritePoints(META_POLYLINE, points.subspan(first * size, n * size), n, wide);
                first += n;
            }
        }
        return true;
    }
    default:
        return false;
    }
}

void EmfToWmf::Text(Rec r, bool wide) {
    // bounds, graphics mode, scales, then the text: reference, count,
    // offString, options, rectangle, offDx
    const std::size_t chars = Le32(r, 44), offString = Le32(r, 48), offDx = Le32(r, 72);
    const std::uint32_t options = Le32(r, 52);
    const std::size_t stringBytes = chars * (wide ? 2 : 1);
    if (chars > 0x7FFF || offString > r.size() || stringBytes > r.size() - offString)
        return;
    const bool hasDx = offDx != 0 && offDx <= r.size() && chars * 4 <= r.size() - offDx;
    auto [x, y] = Map(S32(r, 36), S32(r, 40));
    Params p;
    p.W(y).W(x).W(int(chars)).W(int(options & 0xFFFF));
    if (options & 0x6) {
        auto [l, t] = Map(S32(r, 56), S32(r, 60));
        auto [rr, b] = Map(S32(r, 64), S32(r, 68));
        p.W(std::min(l, rr)).W(std::min(t, b)).W(std::max(l, rr)).W(std::max(t, b));
    }
    for (std::size_t i = 0; i < chars; ++i)
        p.b.push_back(wide
                          ? WesternByte(std::uint16_t(r[offString + 2 * i] | (r[offString + 2 * i + 1] << 8)))
                          : r[offString + i]);
    if (chars % 2)
        p.b.push_back(0);
    if (hasDx)
        for (std::size_t i = 0; i < chars; ++i)
            p.W(Clamp16(S32(r, offDx + 4 * i) * ScaleX()));
    out_.Record(META_EXTTEXTOUT, p.b);
}

void EmfToWmf::WriteDibBlt(std::uint16_t function, Params head, Rec r, std::size_t offsets, bool) {
    const std::uint32_t offBmi = Le32(r, offsets), cbBmi = Le32(r, offsets + 4),
                        offBits = Le32(r, offsets + 8), cbBits = Le32(r, offsets + 12);
    if (std::uint64_t(offBmi) + cbBmi > r.size() || std::uint64_t(offBits) + cbBits > r.size())
        return;
    head.Bytes(r.subspan(offBmi, cbBmi)).Bytes(r.subspan(offBits, cbBits));
    out_.Record(function, head.b);
}

bool EmfToWmf::Bitmaps(std::uint32_t type, Rec r) {
    switch (type) {
    case 76: // BITBLT
    case 77: // STRETCHBLT
    {
        const bool stretch = type == 77;
        if (r.size() < (stretch ? 108u : 100u))
            return true;
        const std::int32_t xd = S32(r, 24), yd = S32(r, 28), cx = S32(r, 32), cy = S32(r, 36);
        auto [x0, y0] = Map(xd, yd);
        auto [x1, y1] = Map(double(xd) + cx, double(yd) + cy);
        const std::uint32_t rop = Le32(r, 40);
        if (Le32(r, 88) == 0) { // no source bitmap
            out_.Record(META_PATBLT, Params().D(rop).W(y1 - y0).W(x1 - x0).W(y0).W(x0).b);
            return true;
        }
        const int srcW = stretch ? S32(r, 100) : cx, srcH = stretch ? S32(r, 104) : cy;
        Params head;
        head.D(rop).W(srcH).W(srcW).W(S32(r, 48)).W(S32(r, 44)).W(y1 - y0).W(x1 - x0).W(y0).W(x0);
        WriteDibBlt(META_DIBSTRETCHBLT, head, r, 84, false);
        return true;
    }
    case 81: // STRETCHDIBITS
    {
        if (r.size() < 80)
            return true;
        const std::int32_t xd = S32(r, 24), yd = S32(r, 28), cx = S32(r, 72), cy = S32(r, 76);
        auto [x0, y0] = Map(xd, yd);
        auto [x1, y1] = Map(double(xd) + cx, double(yd) + cy);
        Params head;
        head.D(Le32(r, 68)).W(int(Le32(r, 64))).W(S32(r, 44)).W(S32(r, 40)).W(S32(r, 36)).W(S32(r, 32));
        head.W(y1 - y0).W(x1 - x0).W(y0).W(x0);
        WriteDibBlt(META_STRETCHDIB, head, r, 48, true);
        return true;
    }
    case 80: // SETDIBITSTODEVICE: the size is in device pixels
    {
        if (r.size() < 76)
            return true;
        auto [x0, y0] = Map(S32(r, 24), S32(r, 28));
        const int w = Clamp16(S32(r, 40) * scale_), h = Clamp16(S32(r, 44) * scale_);
        Params head;
        head.D(0x00CC0020).W(int(Le32(r, 64))).W(S32(r, 44)).W(S32(r, 40)).W(S32(r, 36)).W(S32(r, 32));
        head.W(h).W(w).W(y0).W(x0);
        WriteDibBlt(META_STRETCHDIB, head, r, 48, true);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

std::vector<std::uint8_t> ConvertEnhancedToWinMetaFile(std::span<const std::uint8_t> enhanced) {
    auto out = EmfToWmf(enhanced).Run();
    return out ? std::move(*out) : std::vector<std::uint8_t>{};
}

} // namespace pelorim::gdi
