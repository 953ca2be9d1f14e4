// PlayEnhMetaFile: the frame mapped onto the rectangle, then every record of
// the parsed list in order. This file keeps the mapping, the object table and
// the saved states; the drawing families live in their own files.
#include "platform/gdi/playback/player.h"

#include "platform/gdi/metafiles/metafile_player.h"

#include <algorithm>
#include <cmath>

namespace pelorim::gdi::playback {
namespace {

// Bounds the memory a record list can claim by repeating SAVEDC, since each level is a whole
// DcState; once the stack is full, saveDc drops further saves.
constexpr std::size_t kMaxSavedStates = 1024;
constexpr int MWT_IDENTITY = 1, MWT_LEFTMULTIPLY = 2, MWT_RIGHTMULTIPLY = 3, MWT_SET = 4;
// Extents and origins beyond this are not pictures; they are clamped so that
// the transform stays finite.
constexpr double kMaxCoordinate = 1e9;

// Infinities and NaN become 0. Record integers reach about 2.1e9, so a coordinate of 2147483647
// comes out as 1e9.
double clampCoordinate(double v) {
    return std::isfinite(v) ? std::clamp(v, -kMaxCoordinate, kMaxCoordinate) : 0.0;
}

// Reads six consecutive floats from `at`. A value that is not finite or is too large is replaced
// alone by its identity counterpart, 1 for the two diagonal scales (indices 0 and 3) and 0
// elsewhere; the other values stay.
QTransform xformAt(const RecordReader& r, std::uint32_t at) {
    double m[6];
    for (int i = 0; i < 6; ++i) {
        m[i] = r.f32(at + 4 * i);
        if (!std::isfinite(m[i]) || std::fabs(m[i]) > kMaxCoordinate)
            m[i] = i == 0 || i == 3 ? 1 : 0;
    }
    return QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
}

// Reference-device pixels per logical unit of the fixed mapping modes.
QSizeF metricScale(int mapMode, const ENHMETAHEADER& h) {
    // Pixels per millimetre of the reference device; a header without a usable size counts as one
    // pixel per millimetre, which also avoids dividing by zero.
    const double perMmX = h.szlMillimeters.cx > 0 ? double(h.szlDevice.cx) / h.szlMillimeters.cx : 1;
    const double perMmY = h.szlMillimeters.cy > 0 ? double(h.szlDevice.cy) / h.szlMillimeters.cy : 1;
    double mm = 1;
    switch (mapMode) {
    case MM_LOMETRIC:
        mm = 0.1;
        break;
    case MM_HIMETRIC:
        mm = 0.01;
        break;
    case MM_LOENGLISH:
        mm = 0.254;
        break;
    case MM_HIENGLISH:
        mm = 0.0254;
        break;
    case MM_TWIPS:
        // A twip is 1/1440 inch. `mm` is the length of one logical unit in millimetres, so the two
        // English modes above are 0.01 and 0.001 inch.
        mm = 25.4 / 1440;
        break;
    default:
        // MM_TEXT: one unit is one pixel and y grows downwards, so no sign is flipped.
        return {1, 1};
    }
    // With 1920 pixels over 480 mm, perMmX is 4, and a MM_LOMETRIC unit of 0.1 mm becomes 0.4
    // pixels across.
    return {perMmX * mm, -perMmY * mm}; // y grows upwards
}

// A zero denominator gives 1, so a degenerate extent or header leaves the scale alone instead of
// making it infinite.
double ratio(double num, double den) {
    return den == 0 ? 1 : num / den;
}

} // namespace

Player::Player(Canvas& canvas, const PlayList& list, const std::uint8_t* bytes, const ENHMETAHEADER& header,
               const RECT& rect)
    : canvas_(canvas), list_(list), bytes_(bytes), header_(header), painter_(canvas.painter()) {
    // The frame, in 0.01 mm, on the reference device; its corners land on the
    // rectangle's corners, both included, each axis on its own.
    const QSizeF perHundredthMm(ratio(header.szlDevice.cx, header.szlMillimeters.cx * 100.0),
                                ratio(header.szlDevice.cy, header.szlMillimeters.cy * 100.0));
    // At 4 pixels per mm the factor is 0.04, so a frame edge at 10000 (100 mm) lies at pixel 400.
    // If the left edge is 0 and the target is 200 wide, sx is 0.5.
    const double left = header.rclFrame.left * perHundredthMm.width();
    const double top = header.rclFrame.top * perHundredthMm.height();
    const double right = header.rclFrame.right * perHundredthMm.width();
    const double bottom = header.rclFrame.bottom * perHundredthMm.height();
    const double sx = right != left ? (rect.right - rect.left) / (right - left) : 1;
    const double sy = bottom != top ? (rect.bottom - rect.top) / (bottom - top) : 1;
    // QTransform products apply from left to right: the frame's corner moves to the origin, the
    // frame is scaled, and the result moves to the target's corner. Another order would scale the
    // offsets too.
    playTransform_ = QTransform::fromTranslate(-left, -top) * QTransform::fromScale(sx, sy) *
                     QTransform::fromTranslate(rect.left, rect.top);
    // Every slot starts empty. At least one is kept so that the reserved slot 0 exists even when
    // the header counts no handles.
    objects_.resize(std::max<std::size_t>(header.nHandles, 1));
    // Needs playTransform_ from above. Records that draw before any mapping record rely on this
    // first transform.
    updateTransform();
}

void Player::play() {
    for (const PlayRecord& record : list_.records) {
        // Offsets given to the reader count from the start of the record, so 8 is the first field
        // after its type and size.
        RecordReader r(bytes_ + record.offset, record.size);
        playRecord(record, r);
    }
}

void Player::playRecord(const PlayRecord& record, const RecordReader& r) {
    // The || chain stops at the first family that returns true, which means the record was
    // recognised, not that it changed or drew something. A type no family claims is skipped.
    playStateRecord(record, r) || playObjectRecord(record, r) || playPathRecord(record, r) ||
        playShapeRecord(record, r) || playClipRecord(record, r) || playTextRecord(record, r) ||
        playBitmapRecord(record, r);
}

// Mapping ----------------------------------------------------------------------

void Player::updateTransform() {
    QSizeF scale;
    switch (state_.mapMode) {
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC: {
        // Viewport over window, per axis: a viewport extent of 100 for a window extent of 200
        // gives 0.5. Extents of opposite sign mirror the axis.
        scale = QSizeF(ratio(state_.viewportExt.width(), state_.windowExt.width()),
                       ratio(state_.viewportExt.height(), state_.windowExt.height()));
        if (state_.mapMode == MM_ISOTROPIC) {
            // One scale for both axes, the smaller, each axis keeping its sign.
            const double s = std::min(std::fabs(scale.width()), std::fabs(scale.height()));
            // Scales of 0.5 and -0.25 become 0.25 and -0.25.
            scale = QSizeF(std::copysign(s, scale.width()), std::copysign(s, scale.height()));
        }
        break;
    }
    default:
        scale = metricScale(state_.mapMode, header_);
    }
    // Computes (x - windowOrg) * scale + viewportOrg on each axis. With a window origin of 10, a
    // scale of 2 and a viewport origin of 5, logical 30 lands on 45.
    const QTransform page = QTransform::fromTranslate(-state_.windowOrg.x(), -state_.windowOrg.y()) *
                            QTransform::fromScale(scale.width(), scale.height()) *
                            QTransform::fromTranslate(state_.viewportOrg.x(), state_.viewportOrg.y());
    // The world transform comes first, then the page mapping, then the fit onto the target
    // rectangle. transform_ is derived, so a change to any mapping field of state_ must be
    // followed by updateTransform.
    transform_ = state_.world * page * playTransform_;
    // xScale() is a length and cannot be negative, so -1 matches no real scale and marks the pen's
    // width as out of date.
    painterPenScale_ = -1;
}

QRectF Player::deviceRect(const RECTL& r) const {
    const QRectF logical(QPointF(r.left, r.top), QPointF(r.right, r.bottom));
    // Mapped corner to corner, the rectangle keeps the direction of its axes.
    const QRectF mapped = axisAligned() ? QRectF(toDevice(logical.topLeft()), toDevice(logical.bottomRight()))
                                        : transform_.mapRect(logical);
    // Under rotation or shear the mapped rectangle is the bounding box. Clamping comes after
    // mapping, since modest logical values can still be scaled far out of the device range.
    return QRectF(clampDevice(mapped.topLeft()), clampDevice(mapped.bottomRight()));
}

// State records ----------------------------------------------------------------

bool Player::playStateRecord(const PlayRecord& record, const RecordReader& r) {
    const auto pointAt8 = [&] { return QPointF(clampCoordinate(r.i32(8)), clampCoordinate(r.i32(12))); };
    switch (record.type) {
    case EMR_SETMAPMODE:
        // An unknown mode is ignored and the current one stays. Extents are not reset, so they
        // carry over into a scaling mode chosen later.
        if (r.u32(8) >= MM_TEXT && r.u32(8) <= MM_ANISOTROPIC) {
            state_.mapMode = int(r.u32(8));
            updateTransform();
        }
        return true;
    case EMR_SETWINDOWEXTEX:
    case EMR_SETVIEWPORTEXTEX: {
        // Only the scaling modes take extents; a zero extent is refused.
        if ((state_.mapMode != MM_ISOTROPIC && state_.mapMode != MM_ANISOTROPIC) || r.i32(8) == 0 ||
            r.i32(12) == 0)
            return true;
        const QSizeF extent(clampCoordinate(r.i32(8)), clampCoordinate(r.i32(12)));
        (record.type == EMR_SETWINDOWEXTEX ? state_.windowExt : state_.viewportExt) = extent;
        updateTransform();
        return true;
    }
    case EMR_SETWINDOWORGEX:
        state_.windowOrg = pointAt8();
        updateTransform();
        return true;
    case EMR_SETVIEWPORTORGEX:
        state_.viewportOrg = pointAt8();
        updateTransform();
        return true;
    case EMR_SCALEVIEWPORTEXTEX:
    case EMR_SCALEWINDOWEXTEX: {
        if (state_.mapMode != MM_ISOTROPIC && state_.mapMode != MM_ANISOTROPIC)
            return true;
        QSizeF& extent = record.type == EMR_SCALEWINDOWEXTEX ? state_.windowExt : state_.viewportExt;
        // Multiplier, then divisor: an extent of 200 scaled by 3 and 4 becomes 150. A zero divisor
        // leaves that axis as it was.
        const double w = extent.width() * ratio(r.i32(8), r.i32(12));
        const double h = extent.height() * ratio(r.i32(16), r.i32(20));
        // A zero multiplier on either axis rejects the change for both, so the stored extents
        // never become zero here.
        if (w != 0 && h != 0)
            extent = QSizeF(clampCoordinate(w), clampCoordinate(h));
        updateTransform();
        return true;
    }
    case EMR_SETWORLDTRANSFORM:
        state_.world = xformAt(r, 8);
        updateTransform();
        return true;
    case EMR_MODIFYWORLDTRANSFORM: {
        const QTransform x = xformAt(r, 8);
        // The mode follows the six floats: 8 + 24 = 32. With an unlisted mode the world transform
        // stays as it is.
        switch (r.u32(32)) {
        case MWT_IDENTITY:
            state_.world = QTransform();
            break;
        case MWT_LEFTMULTIPLY:
            // The new transform acts on logical points before the existing one; the right-hand
            // product below acts after it.
            state_.world = x * state_.world;
            break;
        case MWT_RIGHTMULTIPLY:
            state_.world = state_.world * x;
            break;
        case MWT_SET:
            state_.world = x;
            break;
        }
        updateTransform();
        return true;
    }
    case EMR_SETBKMODE:
        if (r.u32(8) == TRANSPARENT || r.u32(8) == OPAQUE)
            state_.bkMode = int(r.u32(8));
        painterBrush_ = nullptr; // hatches depend on it
        return true;
    case EMR_SETBKCOLOR:
        // Only the three colour bytes are kept; the flag byte on top is dropped.
        state_.bkColor = r.u32(8) & 0xFFFFFF;
        painterBrush_ = nullptr;
        return true;
    case EMR_SETTEXTCOLOR:
        state_.textColor = r.u32(8) & 0xFFFFFF;
        painterBrush_ = nullptr; // monochrome patterns depend on it
        return true;
    case EMR_SETROP2:
        if (r.u32(8) >= 1 && r.u32(8) <= 16)
            state_.rop2 = int(r.u32(8));
        return true;
    case EMR_SETPOLYFILLMODE:
        if (r.u32(8) == ALTERNATE || r.u32(8) == WINDING)
            state_.fillMode = int(r.u32(8));
        return true;
    case EMR_SETSTRETCHBLTMODE:
        if (r.u32(8) >= BLACKONWHITE && r.u32(8) <= HALFTONE)
            state_.stretchMode = int(r.u32(8));
        return true;
    case EMR_SETTEXTALIGN:
        state_.textAlign = r.u32(8);
        return true;
    case EMR_SETARCDIRECTION:
        if (r.u32(8) == AD_COUNTERCLOCKWISE || r.u32(8) == AD_CLOCKWISE)
            state_.arcDirection = int(r.u32(8));
        return true;
    case EMR_SETBRUSHORGEX:
        state_.brushOrigin =
            QPoint(std::clamp(r.i32(8), -65536, 65536), std::clamp(r.i32(12), -65536, 65536));
        painterBrush_ = nullptr;
        return true;
    case EMR_MOVETOEX:
        state_.position = pointAt8();
        // The next line added to an open path starts a figure of its own instead of continuing the
        // last one.
        state_.figureOpen = false;
        return true;
    case EMR_SAVEDC:
        saveDc();
        return true;
    case EMR_RESTOREDC:
        restoreDc(r.i32(8));
        return true;
    default:
        return false;
    }
}

// Objects ---------------------------------------------------------------------

void Player::storeObject(DWORD index, ObjectRef object) {
    // A creation that failed arrives as null and changes nothing, so the slot keeps whatever it
    // held.
    if (index == 0 || index >= objects_.size() || !object)
        return; // slot 0 is the metafile itself
    objects_[index] = std::move(object);
}

ObjectRef Player::objectAt(DWORD index) const {
    // Stock objects are marked by a flag in the index and never touch the table, so the flag is
    // removed before the lookup.
    if (index & STOCK_OBJECT_FLAG)
        return stockObject(index & ~STOCK_OBJECT_FLAG);
    return index < objects_.size() ? objects_[index] : nullptr;
}

void Player::selectObject(DWORD index) {
    const ObjectRef object = objectAt(index);
    // Selecting an empty or unknown slot keeps the current object, so a failed creation does not
    // leave the state without a pen or brush.
    if (!object)
        return;
    // The object's own kind decides which selection it replaces, which lets the two select records
    // share this path.
    if (std::holds_alternative<PenDef>(*object))
        state_.pen = object;
    else if (std::holds_alternative<BrushDef>(*object))
        state_.brush = object;
    else if (std::holds_alternative<FontDef>(*object))
        state_.font = object;
    else
        state_.palette = object;
}

bool Player::playObjectRecord(const PlayRecord& record, const RecordReader& r) {
    switch (record.type) {
    case EMR_SELECTOBJECT:
    case EMR_SELECTPALETTE:
        selectObject(r.u32(8));
        return true;
    case EMR_DELETEOBJECT:
        // What is selected stays in use; only the table slot empties.
        if (r.u32(8) < objects_.size())
            objects_[r.u32(8)] = nullptr;
        return true;
    case EMR_CREATEPEN:
        storeObject(r.u32(8), penFromCreatePen(r));
        return true;
    case EMR_EXTCREATEPEN:
        storeObject(r.u32(8), penFromExtCreatePen(r));
        return true;
    case EMR_CREATEBRUSHINDIRECT:
        storeObject(r.u32(8), brushFromLogBrush(r));
        return true;
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT:
        storeObject(r.u32(8), brushFromDibPattern(r, record.type == EMR_CREATEMONOBRUSH));
        return true;
    case EMR_EXTCREATEFONTINDIRECTW:
        storeObject(r.u32(8), fontFromLogFont(r));
        return true;
    case EMR_CREATEPALETTE:
        storeObject(r.u32(8), paletteFromRecord(r));
        return true;
    case EMR_REALIZEPALETTE:
        return true; // the canvas is 32-bit; the layer matches colours when it copies back
    default:
        return false;
    }
}

void Player::saveDc() {
    if (saved_.size() < kMaxSavedStates)
        saved_.push_back(state_);
}

// Negative: that many levels back; positive: the level of that number.
void Player::restoreDc(int which) {
    // With three levels saved, -1 gives index 2, the newest, and 1 gives index 0, the oldest. The
    // sum is done in 64 bits so that an extreme negative argument cannot overflow.
    const long long level = which < 0 ? (long long)saved_.size() + which : (long long)which - 1;
    if (which == 0 || level < 0 || level >= (long long)saved_.size())
        return;
    // Copied before the resize, which discards this level along with all newer ones.
    state_ = saved_[std::size_t(level)];
    saved_.resize(std::size_t(level));
    // The painter still carries the clip, pen and brush of the state just replaced. Marking them
    // stale makes the next drawing set them up again; updateTransform does the same for the pen
    // scale.
    clipDirty_ = true;
    painterPen_ = nullptr;
    painterBrush_ = nullptr;
    updateTransform();
}

} // namespace pelorim::gdi::playback

using namespace pelorim::gdi;
using namespace pelorim::gdi::playback;

namespace {

BOOL PlayRecords(HDC dc, HENHMETAFILE metafile, const RECT* rect) {
    EnhMetafileObject* object = lookupEnhMetafile(metafile);
    if (!object || !lookupDc(dc))
        return FALSE;
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Parsed on the first playback and kept with the metafile, so later playbacks reuse the list.
    if (!object->playList) {
        object->playList = parseRecords(*object);
        if (!object->playList) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
    }
    // This shared reference keeps the list alive during playback, as Player stores only a plain
    // reference to it.
    auto list = std::static_pointer_cast<const PlayList>(object->playList);
    ENHMETAHEADER header;
    GetEnhMetaFileHeader(metafile, sizeof header, &header);
    std::unique_ptr<Canvas> canvas = Canvas::open(dc);
    if (!canvas)
        return FALSE;
    // Player borrows the canvas, the list and the record bytes. Declared last, it is destroyed
    // before the canvas and the list.
    Player player(*canvas, *list, object->bytes.data(), header, *rect);
    player.play();
    // Reports that playback ran; records that were refused or skipped on the way do not turn it
    // into a failure.
    return TRUE;
}

} // namespace

// PlayRecords is local to this file, so metafile code reaches it only through the pointer
// registered here.
void RegisterEnhMetaFilePlayer() {
    SetEnhMetaFilePlayer(PlayRecords);
}
