// Paths on the way to 16-bit records, which have none. The shapes and lines
// drawn between BEGINPATH and ENDPATH draw nothing: they are kept as figures
// of straight pieces, in written units, and drawn when the path is filled or
// stroked, the inside as one poly-polygon without the pen, the outline as
// polygons and polylines without the brush. A clip path and a widened path
// have no 16-bit form and are left out.
#include "platform/gdi/metafiles/emf_to_wmf.h"

namespace pelorim::gdi::to_wmf {

namespace {

constexpr std::uint16_t kNullPenStyle = 5;
constexpr std::uint16_t kNullBrushStyle = 1;

} // namespace

bool EmfToWmf::Paths(std::uint32_t type, Rec) {
    PathState& path = path_;
    switch (type) {
    case 59: // BEGINPATH
        path = {true, false, {}};
        return true;
    case 60: // ENDPATH
        path.open = false;
        return true;
    case 61: // CLOSEFIGURE
        if (path.open && !path.figures.empty())
            path.figures.back().closed = true;
        path.figureOpen = false;
        return true;
    case 62: // FILLPATH
    case 63: // STROKEANDFILLPATH
    case 64: // STROKEPATH
        if (path.open)
            return true; // a path is used only once it is closed
        if (type != 64)
            FillPath();
        if (type != 62)
            StrokePath();
        path.figures.clear();
        return true;
    case 65: // FLATTENPATH: the figures are straight already
        return true;
    case 66: // WIDENPATH
    case 67: // SELECTCLIPPATH
    case 68: // ABORTPATH
        if (type == 68 || !path.open)
            path = {};
        return true;
    default:
        return false;
    }
}

bool EmfToWmf::AddToPath(std::uint32_t type, Rec r) {
    PathState& path = path_;
    const auto add = [&](const std::vector<Point>& figure, bool closed, bool goesOn) {
        std::vector<std::pair<int, int>> points;
        for (auto [x, y] : figure)
            points.push_back(Map(x, y));
        if (goesOn && path.figureOpen && !path.figures.empty() && !points.empty()) {
            auto& last = path.figures.back().points;
            last.insert(last.end(), points.begin() + 1, points.end());
        } else {
            path.figures.push_back({std::move(points), closed});
        }
        path.figureOpen = goesOn;
    };
    switch (type) {
    case 54: // LINETO
        if (r.size() >= 16) {
            add({{dc_.curX, dc_.curY}, {double(S32(r, 8)), double(S32(r, 12))}}, false, true);
            dc_.curX = S32(r, 8), dc_.curY = S32(r, 12);
        }
        return true;
    case 42: // ELLIPSE, RECTANGLE, ROUNDRECT, ARC, CHORD, PIE: not kept, never drawn
    case 43:
    case 44:
    case 45:
    case 46:
    case 47:
        path.figureOpen = false;
        return true;
    default:
        break;
    }
    if (!StrokesWithPen(type))
        return false;
    const auto figures = ReadFigures(type, r);
    if (!figures)
        return true;
    const bool goesOn = type == 5 || type == 88 || type == 6 || type == 89;
    const bool closed = type == 3 || type == 86 || type == 8 || type == 91;
    for (const auto& figure : *figures)
        add(figure, closed, goesOn);
    if (goesOn) {
        const auto [x, y] = figures->front().back();
        dc_.curX = x, dc_.curY = y;
    }
    return true;
}

void EmfToWmf::FillPath() {
    Params p;
    p.W(int(path_.figures.size()));
    std::size_t points = 0;
    for (const PathFigure& figure : path_.figures) {
        p.W(int(figure.points.size()));
        points += figure.points.size();
    }
    if (points == 0 || points > 0xFFFF || path_.figures.size() > 0xFFFF)
        return;
    for (const PathFigure& figure : path_.figures)
        for (auto [x, y] : figure.points)
            p.W(x).W(y);
    // The pen in use comes back with the saved state.
    out_.Words(META_SAVEDC, {});
    const int pen = AllocateSlot();
    out_.Record(META_CREATEPENINDIRECT, Params().W(kNullPenStyle).W(0).W(0).D(0).b);
    out_.Words(META_SELECTOBJECT, {pen});
    out_.Record(META_POLYPOLYGON, p.b);
    out_.Words(META_RESTOREDC, {-1});
    FreeSlot(pen);
}

void EmfToWmf::StrokePath() {
    Resize(dc_.pen, Kind::Pen);
    out_.Words(META_SAVEDC, {});
    const int brush = AllocateSlot();
    out_.Record(META_CREATEBRUSHINDIRECT, Params().W(kNullBrushStyle).D(0).W(0).b);
    out_.Words(META_SELECTOBJECT, {brush});
    for (const PathFigure& figure : path_.figures) {
        if (figure.points.size() < 2 || figure.points.size() > 0xFFFF)
            continue;
        Params p;
        p.W(int(figure.points.size()));
        for (auto [x, y] : figure.points)
            p.W(x).W(y);
        out_.Record(figure.closed ? META_POLYGON : META_POLYLINE, p.b);
    }
    out_.Words(META_RESTOREDC, {-1});
    FreeSlot(brush);
}

} // namespace pelorim::gdi::to_wmf
