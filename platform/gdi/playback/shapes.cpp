// Lines, polygons, curves, boxes and arcs, and the path records that collect
// them. Shapes are built in device coordinates and drawn without
// anti-aliasing; binary raster operations become the painter's composition.
#include "platform/gdi/playback/player.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelorim::gdi::playback {
namespace {

// A stroke wider than this covers any surface the layer makes; the painter
// refuses wider pens outright and keeps drawing one pixel wide.
constexpr double kMaxPenWidth = 32767;
// PT_MOVETO shares its bits with PT_LINETO and PT_BEZIERTO (6 = 2 | 4), so a point type has to be
// compared as a whole value once the close bit is masked off. Testing single bits would take a
// move for a line.
constexpr std::uint8_t PT_CLOSEFIGURE = 1, PT_LINETO = 2, PT_BEZIERTO = 4, PT_MOVETO = 6;

// Takes the platform's binary raster operation numbers, with the pen or brush as source and the
// surface as destination. 11 (R2_NOP) and 13 (R2_COPYPEN) have no case: prepareRop stops the first
// before it gets here, and the second is plain painting, which the default gives.
QPainter::CompositionMode compositionFor(int rop2) {
    switch (rop2) {
    case 1:
        return QPainter::RasterOp_ClearDestination;
    case 2:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case 3:
        return QPainter::RasterOp_NotSourceAndDestination;
    case 4:
        return QPainter::RasterOp_NotSource;
    case 5:
        return QPainter::RasterOp_SourceAndNotDestination;
    case 6:
        return QPainter::RasterOp_NotDestination;
    case 7:
        return QPainter::RasterOp_SourceXorDestination;
    case 8:
        return QPainter::RasterOp_NotSourceOrNotDestination;
    case 9:
        return QPainter::RasterOp_SourceAndDestination;
    case 10:
        return QPainter::RasterOp_NotSourceXorDestination;
    case 12:
        return QPainter::RasterOp_NotSourceOrDestination;
    case 14:
        return QPainter::RasterOp_SourceOrNotDestination;
    case 15:
        return QPainter::RasterOp_SourceOrDestination;
    case 16:
        return QPainter::RasterOp_SetDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

// The six hatches on an 8 x 8 cell.
bool hatchBit(int hatch, int x, int y) {
    // The cell repeats as a texture, so a line through it has to meet itself at the edges: the
    // backward diagonal runs from x = 7 in row 0 to x = 0 in row 7. A hatch number outside 0 to 4
    // draws as the diagonal cross.
    switch (hatch) {
    case 0: // horizontal
        return y == 4;
    case 1: // vertical
        return x == 4;
    case 2: // forward diagonal, top left to bottom right
        return x == y;
    case 3: // backward diagonal
        return x == 7 - y;
    case 4: // cross
        return x == 4 || y == 4;
    default: // diagonal cross
        return x == y || x == 7 - y;
    }
}

// Qt measures dash patterns in pen widths, and in pixels for a one-pixel pen. The PS_DASH pair 18,
// 6 is therefore 18 pixels on and 6 off for a thin pen, while 3, 1 on a 10 pixel pen gives 30 on
// and 10 off. An empty result means a solid line.
QVector<qreal> dashesFor(const PenDef& pen, double deviceWidth, double scale) {
    const bool cosmetic = deviceWidth <= 1;
    switch (pen.style) {
    case PS_DASH:
        return cosmetic ? QVector<qreal>{18, 6} : QVector<qreal>{3, 1};
    case PS_DOT:
        return cosmetic ? QVector<qreal>{3, 3} : QVector<qreal>{1, 1};
    case PS_DASHDOT:
        return cosmetic ? QVector<qreal>{9, 6, 3, 6} : QVector<qreal>{3, 1, 1, 1};
    case PS_DASHDOTDOT:
        return cosmetic ? QVector<qreal>{9, 3, 3, 3, 3, 3} : QVector<qreal>{3, 1, 1, 1, 1, 1};
    case PS_ALTERNATE:
        return {1, 1};
    case PS_USERSTYLE: {
        QVector<qreal> d;
        // The lengths are scaled to the device and then divided by the pen width, as Qt's unit is
        // the width: 20 at scale 2 with a 4 pixel pen gives 10 units, or 40 pixels. The floor of
        // 0.01 keeps zero, negative and NaN lengths out of the pattern.
        for (double v : pen.userStyle)
            d.push_back(std::max(0.01, v * scale / std::max(1.0, deviceWidth)));
        // Qt wants dashes and gaps in pairs, so an odd list repeats its last entry: 5, 3, 2
        // becomes 5, 3, 2, 2.
        if (d.size() % 2)
            d.push_back(d.back());
        return d;
    }
    default:
        return {};
    }
}

// Paths mapped through an absurd transform are pulled inside the range the
// rasterizer and the dash generator handle.
QPainterPath clampedPath(const QPainterPath& path) {
    // The control point box encloses the curves as well, so a path that passes this test needs no
    // change and is returned as it is.
    const QRectF bounds = path.controlPointRect();
    if (bounds.left() >= -kMaxDevice && bounds.top() >= -kMaxDevice && bounds.right() <= kMaxDevice &&
        bounds.bottom() <= kMaxDevice)
        return path;
    // Points are pulled in one by one, which bends the shape instead of cutting it at the limit.
    // The work is done on a copy, so the caller's path, which may be state_.path, keeps its
    // coordinates.
    QPainterPath clamped = path;
    for (int i = 0; i < clamped.elementCount(); ++i) {
        const QPointF p = clampDevice(clamped.elementAt(i));
        clamped.setElementPositionAt(i, p.x(), p.y());
    }
    return clamped;
}

// A monochrome brush's bits: clear ones in the text colour, set ones in the
// background colour.
QImage colouredPattern(const QImage& bits, COLORREF textColor, COLORREF bkColor) {
    // Only a one-bit image has the two-entry colour table set here, so qtBrush calls this for
    // monochrome brushes alone. The copy detaches when its table changes, leaving the brush's own
    // image ready for other colours.
    QImage cell = bits;
    cell.setColor(0, qtColor(textColor).rgb());
    cell.setColor(1, qtColor(bkColor).rgb());
    return cell.convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Pens, brushes, raster operations, clipping ----------------------------------

bool Player::preparePen() {
    // Brings qpen_ up to date and returns false when there is nothing to stroke with. It does not
    // touch the painter: callers hand qpen_ to strokePath or setPen themselves. state_.pen must
    // hold a PenDef, or std::get throws.
    const PenDef& pen = std::get<PenDef>(*state_.pen);
    if (pen.style == PS_NULL)
        return false;
    const double scale = xScale();
    // The pen is rebuilt when either the selected pen or the x scale differs from what qpen_ was
    // made for, since both the width and the user dashes depend on the scale.
    if (painterPen_ != state_.pen || painterPenScale_ != scale) {
        // Geometric widths follow the x scale; thin pens draw one pixel.
        // A degenerate transform can make the product NaN; that pen is thin.
        double width = pen.geometric ? pen.width * scale : 0;
        // Widths below 1.5 collapse to 0, which marks the thin pen in the lines below: 1.4 draws
        // one pixel, 1.5 stays 1.5, and 40000 is cut to 32767. The comparison is false for NaN,
        // which also ends as 0.
        width = width >= 1.5 ? std::min(width, kMaxPenWidth) : 0;
        QPen q(qtColor(pen.color));
        q.setWidthF(width);
        q.setCosmetic(width == 0);
        const bool wide = width > 0;
        // Thin pens get flat caps because a round or square cap would lengthen the dashes and eat
        // into gaps only a few pixels long.
        q.setCapStyle(!wide                            ? Qt::FlatCap
                      : pen.endCap == PS_ENDCAP_SQUARE ? Qt::SquareCap
                      : pen.endCap == PS_ENDCAP_FLAT   ? Qt::FlatCap
                                                       : Qt::RoundCap);
        q.setJoinStyle(pen.join == PS_JOIN_BEVEL   ? Qt::BevelJoin
                       : pen.join == PS_JOIN_MITER ? Qt::MiterJoin
                                                   : Qt::RoundJoin);
        // Old-style wide pens are drawn solid, as the platform does.
        const bool styled = !wide || !pen.solidWhenWide;
        // dashesFor must get the same clamped width that was set on the pen, because Qt multiplies
        // the pattern by that width again when it draws.
        if (const QVector<qreal> dashes = dashesFor(pen, width, scale); styled && !dashes.isEmpty())
            q.setDashPattern(dashes);
        qpen_ = q;
        painterPen_ = state_.pen;
        painterPenScale_ = scale;
    }
    return true;
}

// The result depends on more than the brush: hatches read the background mode and colour, and
// monochrome patterns read the text and background colours from state_.
QBrush Player::qtBrush(const BrushDef& brush) const {
    switch (brush.kind) {
    case BrushDef::Kind::Solid:
        return QBrush(qtColor(brush.color));
    case BrushDef::Kind::Hatched: {
        QImage cell(8, 8, QImage::Format_ARGB32);
        const QRgb ink = qtColor(brush.color).rgba();
        // Without OPAQUE the gaps between hatch lines are fully transparent pixels, which is why
        // the cell needs an alpha channel.
        const QRgb back = state_.bkMode == OPAQUE ? qtColor(state_.bkColor).rgba() : 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                cell.setPixel(x, y, hatchBit(brush.hatch, x, y) ? ink : back);
        return QBrush(cell);
    }
    case BrushDef::Kind::Pattern:
        if (brush.pattern.isNull())
            return QBrush(Qt::black);
        return QBrush(brush.monochrome ? colouredPattern(brush.pattern, state_.textColor, state_.bkColor)
                                       : brush.pattern);
    default:
        return QBrush(Qt::NoBrush);
    }
}

// Returns false for a hollow brush, so callers skip the fill; otherwise qbrush_ is ready for use.
bool Player::prepareBrush() {
    const BrushDef& brush = std::get<BrushDef>(*state_.brush);
    if (brush.kind == BrushDef::Kind::Hollow)
        return false;
    // The test looks at state_.brush alone, though qtBrush and the brush origin take in other
    // state too. A change of text colour, background or origin shows here only once painterBrush_
    // no longer matches.
    if (painterBrush_ != state_.brush) {
        qbrush_ = qtBrush(brush);
        painterBrush_ = state_.brush;
        painter_.setBrushOrigin(state_.brushOrigin);
    }
    return true;
}

// Must come before drawing, as it brings both the clip and the composition mode up to date. False
// means R2_NOP, which leaves the surface unchanged, so callers draw nothing. Text drawing sets
// painterRop_ to -1, which forces the mode to be set again for the next shape.
bool Player::prepareRop() {
    applyClip();
    if (state_.rop2 == R2_NOP)
        return false;
    if (painterRop_ != state_.rop2) {
        painter_.setCompositionMode(compositionFor(state_.rop2));
        painterRop_ = state_.rop2;
    }
    return true;
}

// Fill and stroke -------------------------------------------------------------

void Player::fillPath(const QPainterPath& path) {
    // clampedPath gives a copy, so the polygon fill rule can be set on it without altering the
    // path passed in.
    if (prepareRop() && prepareBrush()) {
        QPainterPath filled = clampedPath(path);
        filled.setFillRule(fillRule());
        painter_.fillPath(filled, qbrush_);
    }
}

void Player::strokePath(const QPainterPath& path) {
    if (prepareRop() && preparePen())
        painter_.strokePath(clampedPath(path), qpen_);
}

// The fill goes first so that the outline lies on top of it along the edge.
void Player::fillAndStroke(const QPainterPath& path, bool fill) {
    if (fill)
        fillPath(path);
    strokePath(path);
}

// For shapes that stand alone and ignore the current position. Between BEGINPATH and ENDPATH they
// are collected instead of drawn, and clearing figureOpen makes the next connected piece start a
// figure of its own. closedShape matters only when drawing at once: it decides whether the shape
// is filled.
void Player::addOrDraw(const QPainterPath& path, bool closedShape) {
    if (state_.pathOpen) {
        state_.path.addPath(path);
        state_.figureOpen = false;
    } else {
        fillAndStroke(path, closedShape);
    }
}

// For records that go on from the current position. The caller builds the path with that position
// as its first point, so the piece is complete when stroked alone and can also be joined to a
// figure in progress. Such pieces are not filled here, even when they close.
void Player::connectOrStroke(const QPainterPath& path) {
    if (!state_.pathOpen) {
        strokePath(path);
        return;
    }
    // Joining turns the piece's first move into a line from the figure's end.
    if (state_.figureOpen)
        state_.path.connectPath(path);
    else
        state_.path.addPath(path);
    state_.figureOpen = true;
}

// Point records ---------------------------------------------------------------

QPolygonF Player::devicePoints(std::uint32_t first, std::uint32_t count) const {
    // The range must lie inside list_.points. The result is in device coordinates and clamped;
    // callers that move the current position go back to the logical points, so that clamping does
    // not leak into it.
    QPolygonF points;
    points.reserve(int(count));
    const POINTL* p = list_.points.data() + first;
    // With no rotation or shear, x and y map independently: x = 10 with m11 = 2 and dx = 5 gives
    // 25.
    if (axisAligned()) {
        const double m11 = transform_.m11(), m22 = transform_.m22(), dx = transform_.dx(),
                     dy = transform_.dy();
        for (std::uint32_t i = 0; i < count; ++i)
            points.push_back(clampDevice(QPointF(p[i].x * m11 + dx, p[i].y * m22 + dy)));
    } else {
        for (std::uint32_t i = 0; i < count; ++i)
            points.push_back(clampDevice(toDevice(p[i])));
    }
    return points;
}

void Player::drawPolyRecord(const PlayRecord& record) {
    // The 16-bit record types run in the same order as the 32-bit ones, so a shift is enough:
    // EMR_POLYLINE16, 87, becomes 87 - 85 + 2 = 4, EMR_POLYLINE. Both kinds read their points from
    // the same list.
    const std::uint32_t type =
        record.type >= EMR_POLYBEZIER16 ? record.type - EMR_POLYBEZIER16 + EMR_POLYBEZIER : record.type;
    QPolygonF points = devicePoints(record.firstPoint, record.pointCount);
    const POINTL* logical = list_.points.data() + record.firstPoint;
    switch (type) {
    case EMR_POLYLINE:
    case EMR_POLYGON: {
        if (points.size() < 2)
            return;
        if (state_.pathOpen) {
            QPainterPath path;
            // addPolygon leaves the outline open, so a polygon needs closeSubpath to get its last
            // side and a proper join at the first corner.
            path.addPolygon(points);
            if (type == EMR_POLYGON)
                path.closeSubpath();
            addOrDraw(path, type == EMR_POLYGON);
            return;
        }
        if (!prepareRop())
            return;
        // Pen and brush are asked for separately, because a null pen still allows the fill and a
        // hollow brush still allows the outline.
        const bool pen = preparePen();
        if (type == EMR_POLYLINE) {
            if (pen) {
                painter_.setPen(qpen_);
                painter_.drawPolyline(points);
            }
            return;
        }
        const bool brush = prepareBrush();
        if (!pen && !brush)
            return;
        // The painter keeps its pen and brush between calls, so an absent one has to be switched
        // off explicitly or the previous record's would be used.
        painter_.setPen(pen ? qpen_ : QPen(Qt::NoPen));
        painter_.setBrush(brush ? qbrush_ : QBrush(Qt::NoBrush));
        painter_.drawPolygon(points, fillRule());
        return;
    }
    case EMR_POLYLINETO:
    case EMR_POLYBEZIERTO: {
        if (points.isEmpty())
            return;
        // The start point is taken from state_.position before that is moved to the record's end
        // further down.
        QPainterPath path(clampDevice(toDevice(state_.position)));
        if (type == EMR_POLYLINETO) {
            for (const QPointF& p : points)
                path.lineTo(p);
        } else {
            // Curves take three points each, and one or two left over at the end are ignored.
            for (int i = 0; i + 2 < points.size(); i += 3)
                path.cubicTo(points[i], points[i + 1], points[i + 2]);
        }
        // Index of the last point really used: 7 curve points make two curves and give 7 / 3 * 3 -
        // 1 = 5. Fewer than 3 would wrap below zero, so the test that follows keeps the index from
        // being used and the position stays put.
        const std::uint32_t last =
            type == EMR_POLYLINETO ? record.pointCount - 1 : (record.pointCount / 3) * 3 - 1;
        if (type == EMR_POLYLINETO || record.pointCount >= 3)
            state_.position = QPointF(logical[last].x, logical[last].y);
        connectOrStroke(path);
        return;
    }
    case EMR_POLYBEZIER: {
        if (points.size() < 4)
            return;
        QPainterPath path(points[0]);
        // Point 0 is the start and each curve takes the next three. With 6 points only 1 to 3 form
        // a curve; the last two are dropped.
        for (int i = 1; i + 2 < points.size(); i += 3)
            path.cubicTo(points[i], points[i + 1], points[i + 2]);
        addOrDraw(path, false);
        return;
    }
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYGON: {
        // The parts go into one path and are filled together, so the fill rule decides where they
        // overlap, and an inner polygon can cut a hole in an outer one.
        QPainterPath path;
        int at = 0;
        for (std::uint32_t i = 0; i < record.polyCount; ++i) {
            const int n = int(list_.polyCounts[record.firstPoly + i]);
            if (n >= 2) {
                path.addPolygon(points.mid(at, n));
                if (type == EMR_POLYPOLYGON)
                    path.closeSubpath();
            }
            // Parts with fewer than two points are not drawn, but their points still have to be
            // stepped over or later parts would start at the wrong place.
            at += n;
        }
        addOrDraw(path, type == EMR_POLYPOLYGON);
        return;
    }
    default:
        return;
    }
}

// POLYDRAW: moves, lines and curves by a type byte per point.
void Player::drawPolyDraw(const PlayRecord& record) {
    const QPolygonF points = devicePoints(record.firstPoint, record.pointCount);
    // For this record firstPoly indexes the type bytes in drawTypes, not polyCounts, and the bytes
    // run parallel to the points.
    const std::uint8_t* types = list_.drawTypes.data() + record.firstPoly;
    QPainterPath path(clampDevice(toDevice(state_.position)));
    for (int i = 0; i < points.size(); ++i) {
        const std::uint8_t t = types[i] & ~PT_CLOSEFIGURE;
        if (t == PT_MOVETO) {
            path.moveTo(points[i]);
        } else if (t == PT_LINETO) {
            path.lineTo(points[i]);
        } else if (t == PT_BEZIERTO && i + 2 < points.size()) {
            path.cubicTo(points[i], points[i + 1], points[i + 2]);
            // With the loop's own increment this steps over the whole curve. The close test below
            // then reads the type of the curve's third point, where the close bit belongs.
            i += 2;
        }
        if (types[i] & PT_CLOSEFIGURE)
            path.closeSubpath();
    }
    if (points.isEmpty())
        return;
    const POINTL last = list_.points[record.firstPoint + record.pointCount - 1];
    state_.position = QPointF(last.x, last.y);
    const auto isMove = [](std::uint8_t type) { return (type & ~PT_CLOSEFIGURE) == PT_MOVETO; };
    // A record that opens with a move must not be joined to the figure in progress, so the flag is
    // cleared before connectOrStroke looks at it.
    if (isMove(types[0]))
        state_.figureOpen = false;
    connectOrStroke(path);
    // A figure that ends closed, or with a move, does not go on.
    const std::uint8_t lastType = types[points.size() - 1];
    // This has to follow connectOrStroke, which sets figureOpen whenever a path is being
    // collected.
    if ((lastType & PT_CLOSEFIGURE) || isMove(lastType))
        state_.figureOpen = false;
}

void Player::lineTo(QPointF logical) {
    // Both ends are mapped before the position changes, and the position moves even when R2_NOP or
    // a null pen leaves nothing to draw.
    const QPointF from = clampDevice(toDevice(state_.position)), to = clampDevice(toDevice(logical));
    state_.position = logical;
    if (state_.pathOpen) {
        QPainterPath line(from);
        line.lineTo(to);
        connectOrStroke(line);
        return;
    }
    if (prepareRop() && preparePen()) {
        painter_.setPen(qpen_);
        painter_.drawLine(from, to);
    }
}

// Boxes and arcs ---------------------------------------------------------------

// RECTANGLE, ELLIPSE, ROUNDRECT: the box at offset 8, right and bottom
// excluded as the platform draws them (one device pixel in from the mapped edge).
QPainterPath Player::boxShape(const RecordReader& r, DWORD type) const {
    const RECTL box = r.rect(8);
    QPainterPath path;
    if (axisAligned()) {
        // Normalizing first makes right and bottom the device's own, so the pixel comes off the
        // same sides when the mapping flips an axis. At scale 1 a box from 0 to 10 spans 0 to 9.
        QRectF d = deviceRect(box).normalized();
        d = QRectF(clampDevice(QPointF(std::round(d.left()), std::round(d.top()))),
                   clampDevice(QPointF(std::round(d.right()) - 1, std::round(d.bottom()) - 1)));
        if (type == EMR_RECTANGLE) {
            path.addRect(d);
        } else if (type == EMR_ELLIPSE) {
            path.addEllipse(d);
        } else {
            // The record holds the full width and height of the corner ellipse, so they are
            // halved: a width of 20 at scale 1.5 gives a radius of 15, cut to half the box if that
            // is smaller.
            const double rx = std::fabs(r.i32(24) * transform_.m11()) / 2,
                         ry = std::fabs(r.i32(28) * transform_.m22()) / 2;
            path.addRoundedRect(d, std::min(rx, d.width() / 2), std::min(ry, d.height() / 2));
        }
        return path;
    }
    // Under rotation or shear the box is no longer upright on the device, so the shape is built in
    // logical space and mapped whole, without taking the pixel off.
    const QRectF logical = QRectF(QPointF(box.left, box.top), QPointF(box.right, box.bottom)).normalized();
    if (type == EMR_RECTANGLE)
        path.addRect(logical);
    else if (type == EMR_ELLIPSE)
        path.addEllipse(logical);
    else
        path.addRoundedRect(logical, std::fabs(r.i32(24)) / 2.0, std::fabs(r.i32(28)) / 2.0);
    return transform_.map(path);
}

// ARC, ARCTO, CHORD, PIE: the box at 8, the radial end points at 24 and 32.
QPainterPath Player::arcShape(const RecordReader& r, DWORD type) const {
    const RECTL box = r.rect(8);
    const QRectF logical = QRectF(QPointF(box.left, box.top), QPointF(box.right, box.bottom)).normalized();
    if (logical.width() <= 0 || logical.height() <= 0)
        return {};
    const QPointF c = logical.center();
    // Only the direction of the radial point counts. Dividing by the box size turns it into an
    // angle on the unit circle, as arcTo expects: in a 200 x 100 box, a point 100 right of and 50
    // above the centre gives 45 degrees, not 26.6.
    const auto angleOf = [&](POINTL p) {
        // Qt counts degrees anticlockwise on the screen, y pointing down.
        return std::atan2(-(p.y - c.y()) / logical.height(), (p.x - c.x()) / logical.width()) * 180 /
               std::numbers::pi;
    };
    const double start = angleOf(r.point(24)), end = angleOf(r.point(32));
    // The direction holds on the device, as a device context in its default
    // graphics mode draws arcs: the path is built in logical space, so a
    // mapping that flips one axis turns it round there (a counter-clockwise
    // arc under a y-up window still runs counter-clockwise on screen).
    const bool anticlockwise = (state_.arcDirection == AD_COUNTERCLOCKWISE) == (transform_.determinant() > 0);
    // fmod keeps the sign of its operand, so 720 is added to make it positive. From 90 to 0
    // degrees, anticlockwise gives fmod(630, 360) = 270 and clockwise gives -fmod(810, 360) = -90.
    double sweep = anticlockwise ? std::fmod(end - start + 720, 360) : -std::fmod(start - end + 720, 360);
    // Equal start and end directions mean the whole ellipse, not an empty arc.
    if (sweep == 0)
        sweep = anticlockwise ? 360 : -360;
    QPainterPath path;
    // From the centre, arcTo adds the first radius itself and closing the figure adds the second.
    // The other types start on the ellipse, so that no stray line leads into the arc.
    if (type == EMR_PIE)
        path.moveTo(c);
    else
        path.arcMoveTo(logical, start);
    path.arcTo(logical, start, sweep);
    if (type == EMR_CHORD || type == EMR_PIE)
        path.closeSubpath();
    return transform_.map(path);
}

// Returns true when the record type belongs here, even if nothing was drawn, and false for other
// types. Offsets into the record count from its start, so the fields begin at 8, after type and
// size.
bool Player::playShapeRecord(const PlayRecord& record, const RecordReader& r) {
    switch (record.type) {
    case EMR_POLYBEZIER:
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO:
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYGON:
    case EMR_POLYBEZIER16:
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16:
    case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16:
        drawPolyRecord(record);
        return true;
    case EMR_POLYDRAW:
    case EMR_POLYDRAW16:
        drawPolyDraw(record);
        return true;
    case EMR_LINETO:
        lineTo(QPointF(r.i32(8), r.i32(12)));
        return true;
    case EMR_RECTANGLE:
    case EMR_ELLIPSE:
    case EMR_ROUNDRECT:
        addOrDraw(boxShape(r, record.type), true);
        return true;
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE:
        addOrDraw(arcShape(r, record.type), record.type != EMR_ARC);
        return true;
    case EMR_ARCTO: {
        // Asking for EMR_ARC gives the open curve. It is empty when the box has no area, and then
        // neither the line nor the position change takes place.
        QPainterPath arc = arcShape(r, EMR_ARC);
        if (arc.isEmpty())
            return true;
        // A line from the current position to where the arc starts, then the arc.
        QPainterPath path(clampDevice(toDevice(state_.position)));
        path.lineTo(arc.elementAt(0));
        path.connectPath(arc);
        // The arc is already in device coordinates, while state_.position is logical, so its end
        // is mapped back.
        state_.position = transform_.inverted().map(arc.currentPosition());
        connectOrStroke(path);
        return true;
    }
    case EMR_ANGLEARC: {
        const QPointF c(r.i32(8), r.i32(12));
        // A huge radius is capped at 1e7 and angles that are not finite count as 0, which keeps
        // the box and the arc finite.
        const double radius = std::min<double>(r.u32(16), 1e7);
        const double start = std::isfinite(r.f32(20)) ? r.f32(20) : 0,
                     sweep = std::isfinite(r.f32(24)) ? r.f32(24) : 0;
        const QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
        QPainterPath arc;
        arc.arcMoveTo(box, start);
        QPainterPath path(clampDevice(toDevice(state_.position)));
        // Read before arcTo is called, while the arc's current position is still its starting
        // point.
        path.lineTo(transform_.map(arc.currentPosition()));
        arc.arcTo(box, start, std::clamp(sweep, -360.0, 360.0));
        path.connectPath(transform_.map(arc));
        // This arc was built in logical space and only a mapped copy joined the path, so its end
        // can be stored without an inverse transform.
        state_.position = arc.currentPosition();
        connectOrStroke(path);
        return true;
    }
    case EMR_SETPIXELV: {
        const QPointF p = clampDevice(toDevice(QPointF(r.i32(8), r.i32(12))));
        // The pixel is written straight to the image, past the painter, so the clip must be
        // current and is tested by hand below. The raster operation has no effect on it.
        applyClip();
        // Floor, not truncation: -0.5 must become -1 and fall outside the surface, where a plain
        // cast would put it on column or row 0.
        const QPoint pixel(int(std::floor(p.x())), int(std::floor(p.y())));
        if (canvas_.bounds().contains(pixel) &&
            (!painter_.hasClipping() || painter_.clipRegion().contains(pixel))) {
            const COLORREF c = r.u32(16);
            canvas_.image().setPixel(pixel, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
        }
        return true;
    }
    default:
        return false;
    }
}

// Paths -------------------------------------------------------------------------

bool Player::playPathRecord(const PlayRecord& record, const RecordReader&) {
    // BEGINPATH discards the earlier path and makes the shape methods collect. ENDPATH keeps what
    // was collected for widening, filling or stroking. The path is held in device coordinates, so
    // a later change of transform does not move it.
    switch (record.type) {
    case EMR_BEGINPATH:
        state_.path = QPainterPath();
        state_.pathOpen = true;
        state_.figureOpen = false;
        return true;
    case EMR_ENDPATH:
        state_.pathOpen = false;
        return true;
    case EMR_ABORTPATH:
        state_.path = QPainterPath();
        state_.pathOpen = false;
        return true;
    case EMR_CLOSEFIGURE:
        if (state_.pathOpen)
            state_.path.closeSubpath();
        state_.figureOpen = false;
        return true;
    case EMR_FLATTENPATH:
        return true; // the painter flattens curves itself
    case EMR_WIDENPATH:
        if (!state_.pathOpen && preparePen()) {
            // The stroker takes caps, joins and dashes from the pen. A thin pen has width 0, so
            // the width is raised to at least one pixel to give the outline some area. With a null
            // pen the path stays as it was.
            QPainterPathStroker stroker(qpen_);
            stroker.setWidth(std::max(1.0, qpen_.widthF()));
            state_.path = stroker.createStroke(state_.path);
        }
        return true;
    case EMR_FILLPATH:
    case EMR_STROKEPATH:
    case EMR_STROKEANDFILLPATH:
        if (state_.pathOpen)
            return true; // a path is used only once it is closed
        if (record.type != EMR_STROKEPATH)
            fillPath(state_.path);
        if (record.type != EMR_FILLPATH)
            strokePath(state_.path);
        // Painting uses the path up, so a second fill or stroke record without a new path draws
        // nothing.
        state_.path = QPainterPath();
        return true;
    default:
        return false;
    }
}

} // namespace pelorim::gdi::playback
