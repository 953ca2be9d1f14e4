// Enhanced records back into Windows-format records, for metafiles that were
// not converted from that format. The 16-bit format has no world transform
// and only 16-bit coordinates, so every point is taken through the enhanced
// metafile's own mapping onto its reference device, and written in units of
// a window that covers the picture's frame with about 16000 units on its
// longer side. Records without a 16-bit equivalent (paths, regions, alpha
// blends, gradients) are left out.
#include "platform/gdi/metafiles/emf_to_wmf.h"
#include "platform/gdi/metafiles/wmf_conversion.h"

namespace pelorim::gdi {
namespace to_wmf {

namespace {

// About half of the 16-bit range, so a point can lie a whole picture length outside the frame
// before Clamp16 pins it.
constexpr double kUnitsOnLongerSide = 16000.0;
constexpr std::uint32_t kEmfEof = 14, kEmfHeader = 1;
constexpr std::size_t kMaxSavedStates = 1024;

// A NaN or infinity reads as 0, so that it does not enter the world transform and every point
// mapped through it.
float F32(std::span<const std::uint8_t> d, std::size_t at) {
    const std::uint32_t bits = Le32(d, at);
    float f;
    std::memcpy(&f, &bits, 4);
    return std::isfinite(f) ? f : 0.0f;
}

} // namespace

// The end record is written first, so that the total and maxWords_ both count it. Sizes are in
// 16-bit words, and the header comes to nine of them: three fixed words, a two-word total, the
// object count, a two-word largest record and a zero.
std::vector<std::uint8_t> WmfWriter::Finish(std::uint16_t objects) {
    Words(META_EOF, {});
    std::vector<std::uint8_t> out;
    out.reserve(kWmfHeaderBytes + bytes_.size());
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

// The first 88 bytes must be there because the reference device's size in millimetres ends at that
// offset. Returns nullopt for a header it can't scale by or a record whose size is wrong; a stream
// that just stops without an end record still converts.
std::optional<std::vector<std::uint8_t>> EmfToWmf::Run() {
    if (emf_.size() < 88 || Le32(emf_, 0) != kEmfHeader)
        return std::nullopt;
    const std::int32_t frameL = S32(emf_, 24), frameT = S32(emf_, 28), frameR = S32(emf_, 32),
                       frameB = S32(emf_, 36);
    const std::int32_t devW = S32(emf_, 72), devH = S32(emf_, 76), mmW = S32(emf_, 80), mmH = S32(emf_, 84);
    if (devW <= 0 || devH <= 0 || mmW <= 0 || mmH <= 0)
        return std::nullopt;
    // The frame is in hundredths of a millimetre. With 1920 pixels over 480 mm there are 4 pixels
    // a millimetre, so a frame of 10000 by 5000 is 400 by 200 pixels, scale_ becomes 40 and the
    // window 16000 by 8000 units.
    devPerMmX_ = double(devW) / mmW;
    devPerMmY_ = double(devH) / mmH;
    originX_ = frameL * devPerMmX_ / 100.0;
    originY_ = frameT * devPerMmY_ / 100.0;
    // At least one pixel, so that an empty or inverted frame gives neither a division by zero nor
    // a negative scale.
    const double width = std::max(1.0, (double(frameR) - frameL) * devPerMmX_ / 100.0);
    const double height = std::max(1.0, (double(frameB) - frameT) * devPerMmY_ / 100.0);
    scale_ = kUnitsOnLongerSide / std::max(width, height);

    out_.Words(META_SETMAPMODE, {kMapAnisotropic});
    out_.Words(META_SETWINDOWORG, {0, 0});
    // Height before width: apart from point lists and the text rectangle, 16-bit records take
    // their coordinates in reverse order, y first.
    out_.Words(META_SETWINDOWEXT, {Clamp16(height * scale_), Clamp16(width * scale_)});
    out_.Words(META_SETBKMODE, {2}); // the enhanced default: opaque

    // The size check keeps `at` within the data, so the unsigned subtraction can't wrap, and the
    // minimum of 8 makes each turn move forward.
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

// Page units to reference-device pixels: viewport origin + (point - window origin) * scale. The
// fixed metric, English and twips modes have y pointing up, hence the negative sy. At 4 pixels a
// millimetre, kMapLoMetric (tenths of a millimetre) gives 0.4 and -0.4.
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
        // A window extent can become 0 through a scaling record with a zero numerator; the scale
        // is then 1 instead of a division by zero.
        sx = dc_.winExtX != 0 ? dc_.vpExtX / dc_.winExtX : 1;
        sy = dc_.winExtY != 0 ? dc_.vpExtY / dc_.winExtY : 1;
        // Both axes take the smaller magnitude but keep their own direction: 2 and -3 become 2 and
        // -2.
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
// The length of the transformed x unit vector, so a rotation does not change it: with m11 = 0, m12
// = 2 and a scale_ of 40 the result is 80. Used for sizes such as corners and character widths,
// which have no position to map.
double EmfToWmf::ScaleX() const {
    const Affine t = PageToDevice().After(dc_.world);
    return std::hypot(t.m11, t.m12) * scale_;
}
double EmfToWmf::ScaleY() const {
    const Affine t = PageToDevice().After(dc_.world);
    return std::hypot(t.m21, t.m22) * scale_;
}

// The order matters. State changes come first, then an open path gets the chance to take a shape
// before it is drawn. The pen or font is resized just before the record that uses it, because the
// mapping may have changed since it was selected and the new object must precede the drawing in
// the output.
void EmfToWmf::Record(std::uint32_t type, Rec r) {
    if (Mapping(type, r) || State(type, r) || Objects(type, r) || Regions(type, r) || Paths(type, r))
        return;
    if (path_.open && AddToPath(type, r))
        return;
    if (StrokesWithPen(type))
        Resize(dc_.pen, Kind::Pen);
    if (Shapes(type, r) || Bitmaps(type, r))
        return;
    // 76 bytes cover the fixed fields, the last being the offset at 72, so Text reads them without
    // checking again.
    if ((type == 84 || type == 83) && r.size() >= 76) {
        Resize(dc_.font, Kind::Font);
        Text(r, type == 84);
    }
}

// Writes no records: the output window stays as Run set it, and these only change how later points
// are mapped. A record too short for its fields still returns true, so it is ignored rather than
// offered to the other handlers.
bool EmfToWmf::Mapping(std::uint32_t type, Rec r) {
    const bool two = r.size() >= 16, four = r.size() >= 24;
    switch (type) {
    case 17: // SETMAPMODE
        if (r.size() >= 12) {
            const int mode = S32(r, 8);
            if (mode >= kMapText && mode <= kMapAnisotropic) {
                // Entering a fixed-scale mode drops the old extents, so a later change to
                // isotropic or anisotropic starts at one to one.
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
        // Extents are doubles, so repeated scaling doesn't round: 5 scaled by 1/2 is 2.5. Only the
        // denominators are checked, since those alone would divide by zero.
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
            // SETWORLDTRANSFORM has no mode field and acts as mode 4, replace. Mode 1 resets to
            // identity, 2 applies the new matrix before the current one and 3 after it. A modify
            // record without its mode gets 0, which changes nothing.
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
    // Settings with a single value that the mapping does not touch, so it is passed through. Wide
    // ones are written as two words, low word first; the others are cut to 16 bits.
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
        // As many as playback keeps.
        if (saved_.size() < kMaxSavedStates) {
            // The state and the written record go together, because RESTOREDC checks its level
            // against saved_ and then writes a count of levels for the output to go back.
            saved_.push_back(dc_);
            out_.Words(META_SAVEDC, {});
        }
        return true;
    case 34: // RESTOREDC: negative, that many levels back; positive, the level of that number
        if (r.size() >= 12) {
            const std::int64_t which = S32(r, 8), saves = std::int64_t(saved_.size());
            // With three states saved, -1 pops one, 1 pops all three and 3 pops one; 4 gives 0 and
            // is refused. The 64-bit values let the most negative level be negated without
            // overflow. The output gets the relative form in either case.
            const std::int64_t pops = which < 0 ? -which : saves - which + 1;
            if (which != 0 && pops > 0 && pops <= saves) {
                // The current position is part of the saved state.
                dc_ = saved_[std::size_t(saves - pops)];
                // The restored level goes too, along with those above it, so it has to be copied
                // into dc_ before this.
                saved_.resize(std::size_t(saves - pops));
                out_.Words(META_RESTOREDC, {int(-pops)});
            }
        }
        return true;
    case 57: // SETARCDIRECTION
        // Nothing is written here: the direction is kept until an arc is drawn, where Shapes swaps
        // the end points for it.
        if (r.size() >= 12 && (Le32(r, 8) == 1 || Le32(r, 8) == 2))
            dc_.clockwise = Le32(r, 8) == 2;
        return true;
    case 26: // OFFSETCLIPRGN: a logical offset
        if (r.size() >= 16) {
            // The difference of two mapped points, so that the origins cancel and only scale and
            // rotation remain: at 40 units per logical unit, an offset of 10 becomes 400.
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
            // A mapping with a flipped axis swaps the corners, so they are sorted again before
            // being written as bottom, right, top, left.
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

std::optional<Figures> EmfToWmf::ReadFigures(std::uint32_t type, Rec r) const {
    // Types below 80 have 8-byte points, the others 4-byte ones. A poly record holds the number of
    // figures at 24, the total of points at 28, then one count per figure and then all points; a
    // plain one holds its count at 24 and its points from 28.
    const bool wide = type < 80, poly = type == 7 || type == 8 || type == 90 || type == 91;
    const std::size_t size = wide ? 8 : 4, countAt = poly ? 28 : 24, first = poly ? 32 : 28;
    if (r.size() < first)
        return std::nullopt;
    const std::size_t polys = poly ? Le32(r, 24) : 1, total = Le32(r, countAt);
    // Counts are compared with the room left divided by the item size, as multiplying an announced
    // count first could overflow.
    if (polys == 0 || polys > 0xFFFF || total == 0 || polys > (r.size() - first) / 4)
        return std::nullopt;
    const std::size_t pointsAt = first + (poly ? 4 * polys : 0);
    if (total > (r.size() - pointsAt) / size)
        return std::nullopt;
    const auto at = [&](std::size_t i) {
        return Point{wide ? S32(r, pointsAt + i * 8) : S16(r, pointsAt + i * 4),
                     wide ? S32(r, pointsAt + i * 8 + 4) : S16(r, pointsAt + i * 4 + 2)};
    };
    Figures figures;
    std::size_t next = 0;
    for (std::size_t i = 0; i < polys; ++i) {
        const std::size_t n = poly ? Le32(r, 32 + 4 * i) : total;
        // Compared with the points still left, so a figure's count can't reach into points beyond
        // the total. After the loop a poly record must have used up exactly its total.
        if (n > total - next)
            return std::nullopt;
        std::vector<Point> figure;
        for (std::size_t k = 0; k < n; ++k)
            figure.push_back(at(next + k));
        next += n;
        figures.push_back(std::move(figure));
    }
    if (poly && next != total)
        return std::nullopt;
    const bool fromCurrent = type == 5 || type == 88 || type == 6 || type == 89;
    // There is at least one figure here, since a count of 0 was refused above.
    if (fromCurrent)
        figures[0].insert(figures[0].begin(), Point{dc_.curX, dc_.curY});
    // One start point, then three points for each curve; one or two left over at the end are
    // dropped. Each curve starts where the last one ended, as the step at t = 1 lands on its end
    // point. Seven control points make two curves and 1 + 2 * 16 = 33 points.
    if (type == 2 || type == 85 || type == 5 || type == 88) {
        // The 16-bit format has no curves: each is 16 straight pieces.
        constexpr int kSteps = 16;
        const std::vector<Point> controls = std::move(figures[0]);
        std::vector<Point>& curve = figures[0] = {controls[0]};
        for (std::size_t k = 1; k + 3 <= controls.size(); k += 3) {
            const Point p0 = curve.back(), p1 = controls[k], p2 = controls[k + 1], p3 = controls[k + 2];
            for (int step = 1; step <= kSteps; ++step) {
                const double t = double(step) / kSteps, u = 1 - t;
                const auto blend = [&](double a, double b, double c, double d) {
                    return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
                };
                curve.push_back({blend(p0.first, p1.first, p2.first, p3.first),
                                 blend(p0.second, p1.second, p2.second, p3.second)});
            }
        }
    }
    return figures;
}

// A figure of fewer than two points draws nothing, and one with more than 65535 does not fit the
// 16-bit count, so both are skipped. Points in lists are written x first.
void EmfToWmf::WriteFigure(std::uint16_t function, const std::vector<Point>& figure) {
    if (figure.size() < 2 || figure.size() > 0xFFFF)
        return;
    Params p;
    p.W(int(figure.size()));
    for (auto [x, y] : figure) {
        auto [mx, my] = Map(x, y);
        p.W(mx).W(my);
    }
    out_.Record(function, p.b);
}

// All counts come before the first point, so the figures are walked twice. One figure too long for
// its 16-bit count drops the whole record; the number of figures was already limited by
// ReadFigures.
void EmfToWmf::WritePolyPolygon(const Figures& figures) {
    Params p;
    p.W(int(figures.size()));
    for (const auto& figure : figures) {
        if (figure.size() > 0xFFFF)
            return;
        p.W(int(figure.size()));
    }
    for (const auto& figure : figures)
        for (auto [x, y] : figure) {
            auto [mx, my] = Map(x, y);
            p.W(mx).W(my);
        }
    out_.Record(META_POLYPOLYGON, p.b);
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
            // The position is kept in logical units and mapped when it is used, so a change of
            // mapping between two records also changes where a line that goes on from it starts.
            dc_.curX = S32(r, 8), dc_.curY = S32(r, 12);
            auto [x, y] = Map(dc_.curX, dc_.curY);
            out_.Words(type == 27 ? META_MOVETO : META_LINETO, {y, x});
            // A figure can't go on across a move, so what follows has to start a new one.
            if (type == 27)
                path_.figureOpen = false;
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
        // The rectangle ends at byte 24, the corner size of a rounded one at 32, and the two
        // radial points of an arc, chord or pie at 40.
        const std::size_t need = type <= 43 ? 24 : type == 44 ? 32 : 40;
        if (r.size() < need)
            return true;
        auto [l, t] = Map(S32(r, 8), S32(r, 12));
        auto [rr, b] = Map(S32(r, 16), S32(r, 20));
        if (type == 42 || type == 43) {
            out_.Words(type == 42 ? META_ELLIPSE : META_RECTANGLE, {b, rr, t, l});
        } else if (type == 44) {
            // The corner's width and height are lengths, so they are scaled without an origin: at
            // 40 units per logical unit, 10 becomes 400.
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
    case 2:  // POLYBEZIER
    case 3:  // POLYGON
    case 4:  // POLYLINE
    case 5:  // POLYBEZIERTO
    case 6:  // POLYLINETO
    case 7:  // POLYPOLYLINE
    case 8:  // POLYPOLYGON
    case 85: // and the same with 16-bit points
    case 86:
    case 87:
    case 88:
    case 89:
    case 90:
    case 91: {
        const auto figures = ReadFigures(type, r);
        // A record whose counts don't match its data is dropped whole, and the current position
        // stays where it was.
        if (!figures)
            return true;
        if (type == 8 || type == 91) {
            WritePolyPolygon(*figures);
        } else {
            // A poly-polyline is split into one polyline per figure; the other types here have
            // just one.
            for (const auto& figure : *figures)
                WriteFigure(type == 3 || type == 86 ? META_POLYGON : META_POLYLINE, figure);
        }
        if (type == 5 || type == 88 || type == 6 || type == 89) {
            // The figure can't be empty, because ReadFigures put the current position in front of
            // it. For curves this is the end of the last complete one.
            const auto [x, y] = figures->front().back();
            MoveCurrentTo(x, y);
        }
        return true;
    }
    default:
        return false;
    }
}

// Offsets count from the start of the record. Text that does not lie fully inside it is dropped,
// while bad character widths cost only the spacing.
void EmfToWmf::Text(Rec r, bool wide) {
    // bounds, graphics mode, scales, then the text: reference, count,
    // offString, options, rectangle, offDx
    const std::size_t chars = Le32(r, 44), offString = Le32(r, 48), offDx = Le32(r, 72);
    const std::uint32_t options = Le32(r, 52);
    const std::size_t stringBytes = chars * (wide ? 2 : 1);
    if (chars > 0x7FFF || offString > r.size() || stringBytes > r.size() - offString)
        return;
    // The offset is checked before it is subtracted, since the unsigned difference would otherwise
    // wrap and let any length pass.
    const bool hasDx = offDx != 0 && offDx <= r.size() && chars * 4 <= r.size() - offDx;
    auto [x, y] = Map(S32(r, 36), S32(r, 40));
    Params p;
    p.W(y).W(x).W(int(chars)).W(int(options & 0xFFFF));
    // The rectangle is present only when the opaque or clipped option is set, and goes in as left,
    // top, right, bottom, sorted because a flipped axis swaps the corners.
    if (options & 0x6) {
        auto [l, t] = Map(S32(r, 56), S32(r, 60));
        auto [rr, b] = Map(S32(r, 64), S32(r, 68));
        p.W(std::min(l, rr)).W(std::min(t, b)).W(std::max(l, rr)).W(std::max(t, b));
    }
    for (std::size_t i = 0; i < chars; ++i)
        p.b.push_back(wide
                          ? WesternByte(std::uint16_t(r[offString + 2 * i] | (r[offString + 2 * i + 1] << 8)))
                          : r[offString + i]);
    // The widths that follow are words and have to start on an even byte: five characters get one
    // zero.
    if (chars % 2)
        p.b.push_back(0);
    // Widths are logical too: 7 at 40 units per logical unit is written as 280.
    if (hasDx)
        for (std::size_t i = 0; i < chars; ++i)
            p.W(Clamp16(S32(r, offDx + 4 * i) * ScaleX()));
    out_.Record(META_EXTTEXTOUT, p.b);
}

} // namespace to_wmf

// An empty result means the conversion failed; a successful one holds at least the header and the
// end record.
std::vector<std::uint8_t> ConvertEnhancedToWinMetaFile(std::span<const std::uint8_t> enhanced) {
    auto out = to_wmf::EmfToWmf(enhanced).Run();
    return out ? std::move(*out) : std::vector<std::uint8_t>{};
}

} // namespace pelorim::gdi
