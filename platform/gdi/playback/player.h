// Playback of a parsed record list onto a canvas: the device-context state
// the records change, and one handler per family of records.
#pragma once

#include "platform/gdi/playback/canvas.h"
#include "platform/gdi/playback/objects.h"
#include "platform/gdi/playback/record_dib.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace pelorim::gdi::playback {

constexpr int TRANSPARENT = 1, OPAQUE = 2;
constexpr int ALTERNATE = 1, WINDING = 2;
constexpr int R2_NOP = 11, R2_COPYPEN = 13;
constexpr int AD_COUNTERCLOCKWISE = 1, AD_CLOCKWISE = 2;
constexpr UINT TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24;
constexpr UINT ETO_OPAQUE = 2, ETO_CLIPPED = 4, ETO_GLYPH_INDEX = 0x10, ETO_NO_RECT = 0x100,
               ETO_SMALL_CHARS = 0x200, ETO_PDY = 0x2000;
constexpr int RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;

// The painter's fixed-point rasterizer needs coordinates well inside 2^25;
// device coordinates are clamped to this.
constexpr double kMaxDevice = 1 << 22;

inline double clampDevice(double v) {
    return std::isfinite(v) ? std::clamp(v, -kMaxDevice, kMaxDevice) : 0.0;
}

inline QPointF clampDevice(QPointF p) {
    return QPointF(clampDevice(p.x()), clampDevice(p.y()));
}

// The device pixels a device rectangle covers, right and bottom excluded;
// each edge is rounded inside the clamped range first, so that its width and
// height always fit. Not normalized: a rectangle given backwards is empty.
inline QRect devicePixels(const QRectF& device) {
    const auto edge = [](double v) { return int(std::lround(clampDevice(v))); };
    const int left = edge(device.left()), top = edge(device.top());
    return QRect(left, top, edge(device.right()) - left, edge(device.bottom()) - top);
}

inline QColor qtColor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// What SAVEDC keeps and RESTOREDC brings back.
struct DcState {
    int mapMode = MM_TEXT;
    QPointF windowOrg{0, 0}, viewportOrg{0, 0};
    QSizeF windowExt{1, 1}, viewportExt{1, 1};
    QTransform world;
    int bkMode = OPAQUE;
    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    int rop2 = R2_COPYPEN;
    int fillMode = ALTERNATE;
    int stretchMode = BLACKONWHITE;
    UINT textAlign = 0;
    int arcDirection = AD_COUNTERCLOCKWISE;
    QPoint brushOrigin{0, 0};
    QPointF position{0, 0}; // current position, logical units
    ObjectRef pen = defaultPen(), brush = defaultBrush(), font = defaultFont(), palette;
    std::optional<QRegion> clip;     // target device pixels; none: no clipping
    std::optional<QRegion> metaClip; // fixed by SETMETARGN
    QPainterPath path;               // device coordinates
    bool pathOpen = false;
    // The path's last figure goes on from the current position; a move, a
    // closed figure or a shape of its own starts the next one.
    bool figureOpen = false;
};

// How a record's bitmap meets the canvas: through a raster operation,
// blended, with one colour left out, or through a monochrome mask that picks
// the foreground or background operation (`rop` holding both).
struct DibOperation {
    enum class Kind { Raster, Blend, Transparent, Masked } kind = Kind::Raster;
    DWORD rop = SRCCOPY;
    BLENDFUNCTION blend{};
    COLORREF transparent = 0;
    DibPlace mask{};
    QPoint maskOrigin{};
};

class Player {
  public:
    Player(Canvas& canvas, const PlayList& list, const std::uint8_t* bytes, const ENHMETAHEADER& header,
           const RECT& rect);
    void play();

  private:
    // one record
    void playRecord(const PlayRecord& record, const RecordReader& r);
    bool playStateRecord(const PlayRecord& record, const RecordReader& r);
    bool playObjectRecord(const PlayRecord& record, const RecordReader& r);
    bool playShapeRecord(const PlayRecord& record, const RecordReader& r);
    bool playPathRecord(const PlayRecord& record, const RecordReader& r);
    bool playClipRecord(const PlayRecord& record, const RecordReader& r);
    bool playTextRecord(const PlayRecord& record, const RecordReader& r);
    bool playBitmapRecord(const PlayRecord& record, const RecordReader& r);

    // mapping (player.cpp)
    void updateTransform();
    QPointF toDevice(QPointF logical) const { return transform_.map(logical); }
    QPointF toDevice(POINTL p) const { return toDevice(QPointF(p.x, p.y)); }
    // The device rectangle of a logical one; right and bottom as mapped,
    // corners clamped to the device range.
    QRectF deviceRect(const RECTL& r) const;
    // Device pixels per logical unit along x, which pen widths follow.
    double xScale() const { return std::hypot(transform_.m11(), transform_.m12()); }
    bool axisAligned() const { return transform_.m12() == 0 && transform_.m21() == 0; }

    // objects (player.cpp)
    // A stock object or one of the table's; null for an empty or unknown slot.
    ObjectRef objectAt(DWORD index) const;
    void selectObject(DWORD index);
    void storeObject(DWORD index, ObjectRef object);
    void saveDc();
    void restoreDc(int which);

    // drawing set-up (shapes.cpp)
    bool preparePen();   // false: the pen draws nothing
    bool prepareBrush(); // false: the brush fills nothing
    bool prepareRop();   // false: R2_NOP
    QBrush qtBrush(const BrushDef& brush) const;
    void applyClip();
    void fillPath(const QPainterPath& path);
    void strokePath(const QPainterPath& path);
    void fillAndStroke(const QPainterPath& path, bool fill);
    // A shape: added to an open path, else drawn, and filled too when `closedShape`.
    void addOrDraw(const QPainterPath& path, bool closedShape);
    // A line from the current position: extends the open path's figure (or
    // starts one there), else is stroked.
    void connectOrStroke(const QPainterPath& path);
    Qt::FillRule fillRule() const { return state_.fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill; }
    QPolygonF devicePoints(std::uint32_t first, std::uint32_t count) const;
    void drawPolyRecord(const PlayRecord& record);
    void drawPolyDraw(const PlayRecord& record);
    QPainterPath boxShape(const RecordReader& r, DWORD type) const;
    QPainterPath arcShape(const RecordReader& r, DWORD type) const;
    void lineTo(QPointF logical);

    // regions and clipping (clipping.cpp)
    std::optional<QRegion> regionFromData(const RecordReader& r, std::uint32_t at, std::uint32_t size,
                                          bool logical) const;
    void combineClip(const QRegion& region, int mode);
    QRegion deviceRegionOfRect(const RECTL& r) const;

    // text (text.cpp)
    void drawText(QPointF reference, const QString& text, const std::vector<double>& dx, UINT options,
                  const std::optional<RECTL>& box);
    void playExtTextOut(const RecordReader& r, std::uint32_t emrText, bool wide);
    void playSmallTextOut(const RecordReader& r);

    // bitmaps (bitmaps.cpp)
    void blitRecordDib(const RecordReader& r, const RECTL& dest, const DibArea& source, const DibPlace& place,
                       const DibOperation& operation, bool sourceBottomOrigin);
    void setDibitsToDevice(const RecordReader& r);
    void parallelogramBlit(const RecordReader& r);
    void patternBlit(const QRectF& device, DWORD rop);
    void gradientFill(const RecordReader& r);
    void gradientTriangle(const QPointF p[3], const QColor c[3], std::uint64_t& budget);
    template <class Draw> void blitThroughClip(const QRect& device, Draw draw);

    Canvas& canvas_;
    const PlayList& list_;
    const std::uint8_t* bytes_;
    ENHMETAHEADER header_;
    QTransform playTransform_; // reference device pixels -> target pixels
    QTransform transform_;     // logical -> target pixels
    QPainter& painter_;
    DcState state_;
    std::vector<DcState> saved_;
    std::vector<ObjectRef> objects_;
    bool clipDirty_ = true;
    // The Qt pen and brush of the selected objects, rebuilt only when the
    // selection, the scale or the background they depend on changes.
    QPen qpen_;
    QBrush qbrush_;
    // The objects the painter was last set up from. Held, not just pointed at:
    // a deleted object's memory could otherwise go to the next one created, and
    // the painter would keep the old colours.
    ObjectRef painterPen_;
    ObjectRef painterBrush_;
    double painterPenScale_ = -1;
    int painterRop_ = -1;
};

} // namespace pelorim::gdi::playback
