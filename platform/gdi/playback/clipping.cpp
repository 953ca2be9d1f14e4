// Clipping (rectangles, regions, the clip path, the meta region) and the
// region records that paint.
#include "platform/gdi/playback/player.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pelorim::gdi::playback {
namespace {

constexpr std::uint32_t kRegionHeaderSize = 32;

int deviceInt(double v) {
    return int(std::isfinite(v) ? std::clamp(std::round(v), -kMaxDevice, kMaxDevice) : 0);
}

QRect integerRect(const QRectF& r) {
    return devicePixels(r.normalized());
}

// Regions are built inside the device range; offsets may carry them this far
// out and back, but no further, so their edges never overflow.
constexpr std::int64_t kMaxRegionEdge = std::int64_t(1) << 29;

bool movableBy(const QRegion& region, int dx, int dy) {
    const QRect b = region.boundingRect();
    const auto inside = [](std::int64_t v) { return v >= -kMaxRegionEdge && v <= kMaxRegionEdge; };
    return inside(std::int64_t(b.left()) + dx) && inside(std::int64_t(b.right()) + dx) &&
           inside(std::int64_t(b.top()) + dy) && inside(std::int64_t(b.bottom()) + dy);
}

// Rectangles from a file come in any order and may overlap, which the
// region's own bulk setter does not allow; they are united pairwise instead.
QRegion uniteAll(const QVector<QRect>& rects, int from, int to) {
    if (to - from == 1)
        return QRegion(rects[from]);
    const int middle = from + (to - from) / 2;
    return uniteAll(rects, from, middle).united(uniteAll(rects, middle, to));
}

QRegion combine(const std::optional<QRegion>& current, const QRegion& region, int mode,
                const QRect& everything) {
    const QRegion base = current ? *current : QRegion(everything);
    switch (mode) {
    case RGN_AND:
        return base.intersected(region);
    case RGN_OR:
        return base.united(region);
    case RGN_XOR:
        return base.xored(region);
    case RGN_DIFF:
        return base.subtracted(region);
    default:
        return region;
    }
}

// The part of a polygon inside `box`, edge by edge (Sutherland-Hodgman).
// For points inside the box the winding of the result is the polygon's, so
// either fill rule gives the same pixels there. QtGui's polygon regions
// misbehave (and leak) on spans of hundreds of millions of pixels.
QPolygonF clipToBox(const QPolygonF& polygon, const QRectF& box) {
    QPolygonF in = polygon, out;
    for (int side = 0; side < 4 && !in.isEmpty(); ++side) {
        const auto inside = [&](const QPointF& p) {
            switch (side) {
            case 0:
                return p.x() >= box.left();
            case 1:
                return p.x() <= box.right();
            case 2:
                return p.y() >= box.top();
            default:
                return p.y() <= box.bottom();
            }
        };
        const auto crossing = [&](const QPointF& a, const QPointF& b) {
            const double edge = side == 0   ? box.left()
                                : side == 1 ? box.right()
                                : side == 2 ? box.top()
                                            : box.bottom();
            const double t = side < 2 ? (edge - a.x()) / (b.x() - a.x()) : (edge - a.y()) / (b.y() - a.y());
            return a + (b - a) * t;
        };
        out.clear();
        for (qsizetype i = 0; i < in.size(); ++i) {
            const QPointF& current = in[i];
            const QPointF& previous = in[(i + in.size() - 1) % in.size()];
            if (inside(current)) {
                if (!inside(previous))
                    out.append(crossing(previous, current));
                out.append(current);
            } else if (inside(previous)) {
                out.append(crossing(previous, current));
            }
        }
        std::swap(in, out);
    }
    return in;
}

} // namespace

void Player::applyClip() {
    if (!clipDirty_)
        return;
    clipDirty_ = false;
    std::optional<QRegion> effective = state_.clip;
    if (state_.metaClip)
        effective = effective ? effective->intersected(*state_.metaClip) : *state_.metaClip;
    // No clip is a clip of the whole canvas. The raster engine keeps a
    // switched-off clip's state and reuses it, still off, for the next region
    // set, which then cuts nothing; and a region set with Qt::NoClip leaves
    // the last region cutting what is drawn next.
    painter_.setClipRegion(effective ? *effective : QRegion(canvas_.bounds()));
}

QRegion Player::deviceRegionOfRect(const RECTL& r) const {
    return QRegion(integerRect(deviceRect(r)));
}

void Player::combineClip(const QRegion& region, int mode) {
    state_.clip = combine(state_.clip, region, mode, canvas_.bounds());
    clipDirty_ = true;
}

// RGNDATA: a 32-byte header (size, type, count, size of the rectangles,
// bounds), then the rectangles. `logical` rectangles go through the whole
// transform; others are in the reference device's pixels.
std::optional<QRegion> Player::regionFromData(const RecordReader& r, std::uint32_t at, std::uint32_t size,
                                              bool logical) const {
    if (size < kRegionHeaderSize || !r.contains(at, size))
        return std::nullopt;
    const std::uint32_t count = r.u32(at + 8);
    if (std::uint64_t(count) * 16 > size - kRegionHeaderSize)
        return std::nullopt;
    QVector<QRect> rects;
    rects.reserve(int(count));
    for (std::uint32_t i = 0; i < count; ++i) {
        const RECTL box = r.rect(at + kRegionHeaderSize + 16 * i);
        const QRectF mapped =
            logical
                ? deviceRect(box)
                : playTransform_.mapRect(QRectF(QPointF(box.left, box.top), QPointF(box.right, box.bottom)));
        const QRect device = integerRect(mapped);
        if (!device.isEmpty())
            rects.push_back(device);
    }
    return rects.isEmpty() ? QRegion() : uniteAll(rects, 0, int(rects.size()));
}

bool Player::playClipRecord(const PlayRecord& record, const RecordReader& r) {
    switch (record.type) {
    case EMR_INTERSECTCLIPRECT:
        combineClip(deviceRegionOfRect(r.rect(8)), RGN_AND);
        return true;
    case EMR_EXCLUDECLIPRECT:
        combineClip(deviceRegionOfRect(r.rect(8)), RGN_DIFF);
        return true;
    case EMR_EXTSELECTCLIPRGN: {
        const std::uint32_t size = r.u32(8);
        const int mode = int(r.u32(12));
        if (mode < RGN_AND || mode > RGN_COPY)
            return true;
        if (size == 0) {
            if (mode == RGN_COPY) {
                state_.clip.reset(); // the default: no clipping
                clipDirty_ = true;
            }
            return true;
        }
        if (auto region = regionFromData(r, 16, size, false))
            combineClip(*region, mode);
        return true;
    }
    case EMR_OFFSETCLIPRGN:
        if (state_.clip) {
            const QPointF delta = toDevice(QPointF(r.i32(8), r.i32(12))) - toDevice(QPointF(0, 0));
            const int dx = deviceInt(delta.x()), dy = deviceInt(delta.y());
            if (movableBy(*state_.clip, dx, dy)) {
                state_.clip->translate(dx, dy);
                clipDirty_ = true;
            }
        }
        return true;
    case EMR_SETMETARGN:
        if (state_.clip)
            state_.metaClip = state_.metaClip ? state_.metaClip->intersected(*state_.clip) : *state_.clip;
        state_.clip.reset();
        clipDirty_ = true;
        return true;
    case EMR_SELECTCLIPPATH: {
        if (state_.pathOpen)
            return true;
        QRegion region;
        const Qt::FillRule rule = fillRule();
        const QRectF box = QRectF(canvas_.bounds()).adjusted(-2, -2, 2, 2);
        for (const QPolygonF& polygon : state_.path.toFillPolygons()) {
            const QRegion part(clipToBox(polygon, box).toPolygon(), rule);
            region = rule == Qt::WindingFill ? region.united(part) : region.xored(part);
        }
        combineClip(region, int(r.u32(8)));
        state_.path = QPainterPath();
        return true;
    }
    case EMR_FILLRGN:
    case EMR_FRAMERGN:
    case EMR_PAINTRGN:
    case EMR_INVERTRGN: {
        const bool withBrush = record.type == EMR_FILLRGN || record.type == EMR_FRAMERGN;
        const std::uint32_t dataAt = record.type == EMR_FRAMERGN ? 40 : withBrush ? 32 : 28;
        auto region = regionFromData(r, dataAt, r.u32(24), true);
        if (!region || !prepareRop())
            return true;
        if (record.type == EMR_FRAMERGN) {
            const QPointF stroke = toDevice(QPointF(r.i32(32), r.i32(36))) - toDevice(QPointF(0, 0));
            const int w = std::clamp(deviceInt(std::fabs(stroke.x())), 1, 1 << 12),
                      h = std::clamp(deviceInt(std::fabs(stroke.y())), 1, 1 << 12);
            const QRegion inner = region->intersected(region->translated(w, 0))
                                      .intersected(region->translated(-w, 0))
                                      .intersected(region->translated(0, h))
                                      .intersected(region->translated(0, -h));
            region = region->subtracted(inner);
        }
        QPainterPath path;
        path.addRegion(*region);
        if (record.type == EMR_INVERTRGN) {
            painter_.setCompositionMode(QPainter::RasterOp_NotDestination);
            painter_.fillPath(path, Qt::black);
            painterRop_ = -1;
            return true;
        }
        const ObjectRef saved = state_.brush;
        if (withBrush) {
            const ObjectRef brush = objectAt(r.u32(28));
            if (!brush || !std::holds_alternative<BrushDef>(*brush))
                return true;
            state_.brush = brush;
        }
        fillPath(path);
        state_.brush = saved;
        return true;
    }
    default:
        return false;
    }
}

} // namespace pelorim::gdi::playback
