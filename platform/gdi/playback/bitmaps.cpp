// Bitmap records and pattern blits go through the layer's own blit engine
// (stretching, raster operations, colour conversion); gradients are drawn
// here. Under a clip region a blit runs on a copy of the covered pixels,
// which then goes back through the painter's clip.
#include "platform/gdi/playback/player.h"

#include <QLinearGradient>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace pelorim::gdi::playback {
namespace {

constexpr DWORD GRADIENT_FILL_RECT_H = 0, GRADIENT_FILL_RECT_V = 1, GRADIENT_FILL_TRIANGLE = 2;
constexpr std::uint32_t kVertexSize = 16;
// Triangles of one gradient record may shade at most this many pixels
// times the canvas, so a record cannot keep playback busy for long.
constexpr std::uint64_t kGradientCanvasBudget = 4;

std::uint8_t ropIndex(DWORD rop) {
    return std::uint8_t((rop >> 16) & 0xFF);
}

// The layer's DC colours and brush set for one blit, put back afterwards.
class BlitColours {
  public:
    BlitColours(HDC dc, COLORREF text, COLORREF bk, int stretchMode, std::optional<COLORREF> brush)
        : dc_(dc) {
        text_ = SetTextColor(dc, text);
        bk_ = SetBkColor(dc, bk);
        mode_ = SetStretchBltMode(dc, stretchMode);
        if (brush) {
            brush_ = CreateSolidBrush(*brush);
            previous_ = SelectObject(dc, brush_);
        }
    }
    ~BlitColours() {
        SetTextColor(dc_, text_);
        SetBkColor(dc_, bk_);
        SetStretchBltMode(dc_, mode_);
        if (brush_) {
            SelectObject(dc_, previous_);
            DeleteObject(brush_);
        }
    }
    BlitColours(const BlitColours&) = delete;
    BlitColours& operator=(const BlitColours&) = delete;

  private:
    HDC dc_;
    COLORREF text_, bk_;
    int mode_;
    HBRUSH brush_;
    HGDIOBJ previous_;
};

QColor vertexColor(const RecordReader& r, std::uint32_t at) {
    // TRIVERTEX colours are 16 bits per channel; the high byte counts.
    return QColor(r.u16(at + 8) >> 8, r.u16(at + 10) >> 8, r.u16(at + 12) >> 8);
}

// A mask's 1-bit pixels as the layer's masks take them: 0 black, 1 white.
constexpr COLORREF kMaskColours[2] = {RGB(0, 0, 0), RGB(255, 255, 255)};

// origin + extent of a rectangle a record gives, held inside 32 bits.
LONG farEdge(LONG origin, LONG extent) {
    return LONG(std::clamp<std::int64_t>(std::int64_t(origin) + extent, INT32_MIN, INT32_MAX));
}

// The height a record's bitmap header gives, negative for a top-down
// bitmap; 0 when there is no header to read.
std::int64_t recordDibHeight(const RecordReader& r, const DibPlace& place) {
    if (place.cbBmi < sizeof(BITMAPCOREHEADER) || !r.contains(place.offBmi, sizeof(BITMAPCOREHEADER)))
        return 0;
    if (r.u32(place.offBmi) == sizeof(BITMAPCOREHEADER))
        return r.u16(place.offBmi + offsetof(BITMAPCOREHEADER, bcHeight));
    return r.i32(place.offBmi + offsetof(BITMAPINFOHEADER, biHeight));
}

} // namespace

template <class Draw> void Player::blitThroughClip(const QRect& device, Draw draw) {
    applyClip();
    const QRect target = device.normalized().intersected(canvas_.bounds());
    if (target.isEmpty())
        return;
    if (!painter_.hasClipping()) {
        draw(canvas_.dc(), QPoint(0, 0));
        return;
    }
    const QRegion clip = painter_.clipRegion();
    if (clip.intersected(target) == QRegion(target)) {
        draw(canvas_.dc(), QPoint(0, 0));
        return;
    }
    ScratchBitmap copy(target.size(), 32);
    if (!copy.dc())
        return;
    BitBlt(copy.dc(), 0, 0, target.width(), target.height(), canvas_.dc(), target.x(), target.y(), SRCCOPY);
    draw(copy.dc(), -target.topLeft());
    painter_.setCompositionMode(QPainter::CompositionMode_Source);
    painterRop_ = -1;
    painter_.drawImage(target.topLeft(), QImage(static_cast<const uchar*>(copy.bits()), target.width(),
                                                target.height(), target.width() * 4, QImage::Format_RGB32));
}

// `dest` holds x, y, width, height in logical units; `source` is in the
// bitmap's pixels, counted from its top row unless `sourceBottomOrigin` and
// the bitmap is stored bottom-up. `operation` says how the bitmap meets the
// canvas: combined by a raster operation, blended, with a colour left out,
// or through a mask.
void Player::blitRecordDib(const RecordReader& r, const RECTL& dest, const DibArea& source,
                           const DibPlace& place, const DibOperation& operation, bool sourceBottomOrigin) {
    auto dib = RecordDib::make(r, place, canvas_.dc());
    if (!dib)
        return;
    std::unique_ptr<RecordDib> mask;
    if (operation.kind == DibOperation::Kind::Masked) {
        mask = RecordDib::make(r, operation.mask, canvas_.dc(), kMaskColours);
        if (!mask)
            return;
    }
    std::int64_t sx = source.x, sy = source.y, sw = source.width, sh = source.height;
    if (sw <= 0 || sh <= 0) {
        sx = sy = 0;
        sw = dib->width();
        sh = dib->height();
    }
    if (sourceBottomOrigin && dib->bottomUp())
        sy = dib->height() - sy - sh;
    // An area whose far edge does not fit in 32 bits lies nowhere near the bitmap.
    const auto fits = [](std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
    if (!fits(sy) || !fits(sx + sw) || !fits(sy + sh))
        return;
    const QRect src(static_cast<int>(sx), static_cast<int>(sy), static_cast<int>(sw), static_cast<int>(sh));
    const QPointF a = clampDevice(toDevice(QPointF(dest.left, dest.top)));
    const QPointF b =
        clampDevice(toDevice(QPointF(double(dest.left) + dest.right, double(dest.top) + dest.bottom)));
    const int x = int(std::lround(a.x())), y = int(std::lround(a.y()));
    const int w = int(std::lround(b.x())) - x, h = int(std::lround(b.y())) - y;
    if (w == 0 || h == 0)
        return;
    const BrushDef& brush = std::get<BrushDef>(*state_.brush);
    std::optional<COLORREF> patternColour;
    if (brush.kind != BrushDef::Kind::Hollow)
        patternColour = brush.color;
    const QRect device(QPoint(x, y), QPoint(x + w - (w > 0 ? 1 : -1), y + h - (h > 0 ? 1 : -1)));
    blitThroughClip(device, [&](HDC dc, QPoint offset) {
        BlitColours colours(dc, state_.textColor, state_.bkColor, state_.stretchMode, patternColour);
        const int dx = x + offset.x(), dy = y + offset.y();
        switch (operation.kind) {
        case DibOperation::Kind::Raster:
            StretchBlt(dc, dx, dy, w, h, dib->dc(), src.x(), src.y(), src.width(), src.height(),
                       operation.rop);
            break;
        case DibOperation::Kind::Blend:
            AlphaBlend(dc, dx, dy, w, h, dib->dc(), src.x(), src.y(), src.width(), src.height(),
                       operation.blend);
            break;
        case DibOperation::Kind::Transparent:
            TransparentBlt(dc, dx, dy, w, h, dib->dc(), src.x(), src.y(), src.width(), src.height(),
                           operation.transparent);
            break;
        case DibOperation::Kind::Masked: {
            // The layer's MaskBlt does not stretch: the source and the mask are
            // first stretched onto the device pixels the blit covers on the canvas.
            const QRect visible = device.normalized().intersected(canvas_.bounds());
            ScratchBitmap source(visible.size(), 32), scaledMask(visible.size(), 1);
            if (!source.dc() || !scaledMask.dc())
                break;
            StretchBlt(source.dc(), x - visible.x(), y - visible.y(), w, h, dib->dc(), src.x(), src.y(),
                       src.width(), src.height(), SRCCOPY);
            StretchBlt(scaledMask.dc(), x - visible.x(), y - visible.y(), w, h, mask->dc(),
                       operation.maskOrigin.x(), operation.maskOrigin.y(), src.width(), src.height(),
                       SRCCOPY);
            MaskBlt(dc, visible.x() + offset.x(), visible.y() + offset.y(), visible.width(), visible.height(),
                    source.dc(), 0, 0, scaledMask.bitmap(), 0, 0, operation.rop);
            break;
        }
        }
    });
}

// A blit without a source: the brush through the raster operation.
void Player::patternBlit(const QRectF& device, DWORD rop) {
    const QRect pixels = devicePixels(device);
    if (pixels.isEmpty())
        return;
    const BrushDef& brush = std::get<BrushDef>(*state_.brush);
    const std::uint8_t index = ropIndex(rop);
    if (brush.kind == BrushDef::Kind::Hollow && (index & 0xF0) != (index & 0x0F) << 4)
        return; // the operation needs the brush, and there is none
    if (index == 0xF0 && (brush.kind == BrushDef::Kind::Hatched || brush.kind == BrushDef::Kind::Pattern)) {
        applyClip();
        prepareBrush();
        painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painterRop_ = -1;
        painter_.fillRect(pixels, qbrush_);
        return;
    }
    // Other operations take the brush's colour; patterns are not combined.
    blitThroughClip(pixels, [&](HDC dc, QPoint offset) {
        BlitColours colours(dc, state_.textColor, state_.bkColor, state_.stretchMode, brush.color);
        PatBlt(dc, pixels.x() + offset.x(), pixels.y() + offset.y(), pixels.width(), pixels.height(),
               rop & 0x00FFFFFF);
    });
}

void Player::gradientTriangle(const QPointF p[3], const QColor c[3], std::uint64_t& budget) {
    const QRectF bounds = QPolygonF({p[0], p[1], p[2]}).boundingRect();
    const QRect box = bounds.toAlignedRect().intersected(canvas_.bounds());
    const double area =
        (p[1].x() - p[0].x()) * (p[2].y() - p[0].y()) - (p[2].x() - p[0].x()) * (p[1].y() - p[0].y());
    if (box.isEmpty() || area == 0 || std::uint64_t(box.width()) * box.height() > budget)
        return;
    budget -= std::uint64_t(box.width()) * box.height();
    QImage shade(box.size(), QImage::Format_ARGB32);
    shade.fill(Qt::transparent);
    for (int y = 0; y < box.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(shade.scanLine(y));
        for (int x = 0; x < box.width(); ++x) {
            const QPointF q(box.x() + x + 0.5, box.y() + y + 0.5);
            const double w0 =
                ((p[1].x() - q.x()) * (p[2].y() - q.y()) - (p[2].x() - q.x()) * (p[1].y() - q.y())) / area;
            const double w1 =
                ((p[2].x() - q.x()) * (p[0].y() - q.y()) - (p[0].x() - q.x()) * (p[2].y() - q.y())) / area;
            const double w2 = 1 - w0 - w1;
            if (w0 < 0 || w1 < 0 || w2 < 0)
                continue;
            row[x] = qRgb(int(w0 * c[0].red() + w1 * c[1].red() + w2 * c[2].red()),
                          int(w0 * c[0].green() + w1 * c[1].green() + w2 * c[2].green()),
                          int(w0 * c[0].blue() + w1 * c[1].blue() + w2 * c[2].blue()));
        }
    }
    painter_.drawImage(box.topLeft(), shade);
}

// GRADIENTFILL: bounds, vertex count, mesh count, mode, vertices (x, y and
// four 16-bit channels), then two (rectangles) or three (triangles) indices per mesh.
void Player::gradientFill(const RecordReader& r) {
    const std::uint32_t vertices = r.u32(24), meshes = r.u32(28), mode = r.u32(32);
    const std::uint32_t indexSize = mode == GRADIENT_FILL_TRIANGLE ? 12 : 8;
    const std::uint64_t meshAt = 36 + std::uint64_t(vertices) * kVertexSize;
    if (mode > GRADIENT_FILL_TRIANGLE || !r.contains(36, meshAt - 36) ||
        !r.contains(meshAt, std::uint64_t(meshes) * indexSize))
        return;
    applyClip();
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painterRop_ = -1;
    const auto vertexAt = [&](std::uint32_t i) { return 36 + i * kVertexSize; };
    const auto pointOf = [&](std::uint32_t i) {
        return clampDevice(toDevice(QPointF(r.i32(vertexAt(i)), r.i32(vertexAt(i) + 4))));
    };
    std::uint64_t budget =
        kGradientCanvasBudget * std::uint64_t(canvas_.bounds().width()) * canvas_.bounds().height();
    for (std::uint32_t m = 0; m < meshes; ++m) {
        const std::uint32_t at = std::uint32_t(meshAt) + m * indexSize;
        const std::uint32_t corners = mode == GRADIENT_FILL_TRIANGLE ? 3 : 2;
        std::uint32_t index[3];
        bool valid = true;
        for (std::uint32_t k = 0; k < corners; ++k)
            valid = valid && (index[k] = r.u32(at + 4 * k)) < vertices;
        if (!valid)
            continue;
        if (mode == GRADIENT_FILL_TRIANGLE) {
            const QPointF p[3] = {pointOf(index[0]), pointOf(index[1]), pointOf(index[2])};
            const QColor c[3] = {vertexColor(r, vertexAt(index[0])), vertexColor(r, vertexAt(index[1])),
                                 vertexColor(r, vertexAt(index[2]))};
            gradientTriangle(p, c, budget);
            continue;
        }
        const QPointF a = pointOf(index[0]), b = pointOf(index[1]);
        const QRectF box = QRectF(a, b).normalized();
        QLinearGradient gradient(a, mode == GRADIENT_FILL_RECT_H ? QPointF(b.x(), a.y())
                                                                 : QPointF(a.x(), b.y()));
        gradient.setColorAt(0, vertexColor(r, vertexAt(index[0])));
        gradient.setColorAt(1, vertexColor(r, vertexAt(index[1])));
        painter_.fillRect(box, gradient);
    }
}

// SETDIBITSTODEVICE: the bits may hold only a band of the bitmap, cScans
// scan lines from iStartScan, counted from the bottom of a bottom-up bitmap
// and from the top of a top-down one, as the source's y is. The part of the
// source area inside the band lands where it would in the whole bitmap.
void Player::setDibitsToDevice(const RecordReader& r) {
    DibPlace place = readDibPlace(r, 48, 64);
    const std::int64_t height = recordDibHeight(r, place), rows = height < 0 ? -height : height;
    const std::int64_t xSrc = r.i32(32), ySrc = r.i32(36), cx = r.i32(40), cy = r.i32(44);
    const std::int64_t first = r.u32(68), scans = std::min<std::int64_t>(r.u32(72), rows - first);
    if (first >= rows || scans <= 0 || cx <= 0 || cy <= 0)
        return;
    if (scans < rows)
        place.scans = std::uint32_t(scans);
    const std::int64_t low = std::max(ySrc, first), high = std::min(ySrc + cy, first + scans);
    if (high <= low)
        return;
    const std::int64_t destY = r.i32(28) + (height > 0 ? ySrc + cy - high : low - ySrc);
    if (destY < INT32_MIN || destY > INT32_MAX)
        return;
    const RECTL dest{r.i32(24), LONG(destY), LONG(cx), LONG(high - low)};
    blitRecordDib(r, dest, DibArea{LONG(xSrc), LONG(low - first), LONG(cx), LONG(high - low)}, place,
                  DibOperation{}, true);
}

// PLGBLT: three destination corners (upper-left, upper-right, lower-left of
// the source area), the source area, its bitmap, and an optional mask.
void Player::parallelogramBlit(const RecordReader& r) {
    const DibPlace place = readDibPlace(r, 96, 92);
    auto dib = RecordDib::make(r, place, canvas_.dc());
    if (!dib)
        return;
    const DibPlace maskPlace = readDibPlace(r, 124);
    std::unique_ptr<RecordDib> mask;
    std::unique_ptr<ScratchBitmap> maskBits;
    if (maskPlace.cbBmi != 0) {
        mask = RecordDib::make(r, maskPlace, canvas_.dc(), kMaskColours);
        if (!mask)
            return;
        // The layer takes its masks as 1-bit bitmaps.
        maskBits = std::make_unique<ScratchBitmap>(QSize(mask->width(), mask->height()), 1);
        if (!maskBits->dc())
            return;
        BitBlt(maskBits->dc(), 0, 0, mask->width(), mask->height(), mask->dc(), 0, 0, SRCCOPY);
    }
    POINT corners[3];
    QPolygon outline;
    for (int i = 0; i < 3; ++i) {
        const QPointF p = clampDevice(toDevice(QPointF(r.i32(24 + 8 * i), r.i32(28 + 8 * i))));
        corners[i] = POINT{LONG(std::lround(p.x())), LONG(std::lround(p.y()))};
        outline << QPoint(corners[i].x, corners[i].y);
    }
    outline << outline[1] + outline[2] - outline[0];
    blitThroughClip(outline.boundingRect(), [&](HDC dc, QPoint offset) {
        POINT moved[3];
        for (int i = 0; i < 3; ++i)
            moved[i] = POINT{corners[i].x + offset.x(), corners[i].y + offset.y()};
        PlgBlt(dc, moved, dib->dc(), r.i32(48), r.i32(52), r.i32(56), r.i32(60),
               maskBits ? maskBits->bitmap() : HBITMAP(nullptr), r.i32(112), r.i32(116));
    });
}

bool Player::playBitmapRecord(const PlayRecord& record, const RecordReader& r) {
    switch (record.type) {
    case EMR_BITBLT:
    case EMR_STRETCHBLT: {
        const RECTL dest{r.i32(24), r.i32(28), r.i32(32), r.i32(36)};
        const DWORD rop = r.u32(40);
        const DibPlace place = readDibPlace(r, 84, 80);
        if (place.cbBmi == 0) {
            patternBlit(deviceRect(RECTL{dest.left, dest.top, farEdge(dest.left, dest.right),
                                         farEdge(dest.top, dest.bottom)}),
                        rop);
            return true;
        }
        const bool stretch = record.type == EMR_STRETCHBLT;
        const DibArea source{r.i32(44), r.i32(48), stretch ? r.i32(100) : dest.right,
                             stretch ? r.i32(104) : dest.bottom};
        blitRecordDib(r, dest, source, place, DibOperation{.rop = rop}, false);
        return true;
    }
    case EMR_ALPHABLEND:
    case EMR_TRANSPARENTBLT: {
        // As STRETCHBLT, with the blend function or the colour left out where
        // the operation goes.
        const RECTL dest{r.i32(24), r.i32(28), r.i32(32), r.i32(36)};
        DibOperation operation;
        if (record.type == EMR_ALPHABLEND) {
            operation.kind = DibOperation::Kind::Blend;
            operation.blend = BLENDFUNCTION{r.u8(40), r.u8(41), r.u8(42), r.u8(43)};
        } else {
            operation.kind = DibOperation::Kind::Transparent;
            operation.transparent = r.u32(40) & 0xFFFFFF;
        }
        const DibPlace place = readDibPlace(r, 84, 80);
        blitRecordDib(r, dest, DibArea{r.i32(44), r.i32(48), r.i32(100), r.i32(104)}, place, operation,
                      false);
        return true;
    }
    case EMR_MASKBLT: {
        // As BITBLT, then the mask's place: its origin, usage and bitmap.
        const RECTL dest{r.i32(24), r.i32(28), r.i32(32), r.i32(36)};
        const DibPlace place = readDibPlace(r, 84, 80);
        DibOperation operation{.kind = DibOperation::Kind::Masked, .rop = r.u32(40)};
        operation.mask = readDibPlace(r, 112);
        operation.maskOrigin = QPoint(r.i32(100), r.i32(104));
        blitRecordDib(r, dest, DibArea{r.i32(44), r.i32(48), dest.right, dest.bottom}, place, operation,
                      false);
        return true;
    }
    case EMR_STRETCHDIBITS: {
        const RECTL dest{r.i32(24), r.i32(28), r.i32(72), r.i32(76)};
        const DibArea source{r.i32(32), r.i32(36), r.i32(40), r.i32(44)};
        const DibPlace place = readDibPlace(r, 48, 64);
        blitRecordDib(r, dest, source, place, DibOperation{.rop = r.u32(68)}, true);
        return true;
    }
    case EMR_SETDIBITSTODEVICE:
        setDibitsToDevice(r);
        return true;
    case EMR_PLGBLT:
        parallelogramBlit(r);
        return true;
    case EMR_GRADIENTFILL:
        gradientFill(r);
        return true;
    default:
        return false;
    }
}

} // namespace pelorim::gdi::playback
