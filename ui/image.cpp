#include "ui/image.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QTimer>
#include <cmath>
#include <utility>

#include "bitmap/bitmap.h"
#include "decoder/decoder_client.h"
#include "platform/rtl/exceptions.h"
#include "ui/application.h"

TRect ImageDestRect(int w, int h, int cw, int ch, bool stretch, bool proportional, bool center) {
    if (stretch || (proportional && (cw < w || ch < h))) {
        if (proportional && w > 0 && h > 0) {
            double ratio = static_cast<double>(w) / h;
            if (w > h) {
                w = cw;
                h = static_cast<int>(cw / ratio);
                if (h > ch) {
                    h = ch;
                    w = static_cast<int>(ch * ratio);
                }
            } else {
                h = ch;
                w = static_cast<int>(ch * ratio);
                if (w > cw) {
                    w = cw;
                    h = static_cast<int>(cw / ratio);
                }
            }
        } else {
            w = cw;
            h = ch;
        }
    }
    TRect r = Rect(0, 0, w, h);
    if (center) {
        // div rounds towards zero, as the offsets of a larger picture need.
        int dx = (cw - w) / 2;
        int dy = (ch - h) / 2;
        r = Rect(dx, dy, dx + w, dy + h);
    }
    return r;
}

void ImageWidget::paintEvent(QPaintEvent*) {
    if (!FImage)
        return;
    FImage->Paint(*this);
    if (FImage->FAfterNextPaint)
        QTimer::singleShot(0, this, std::exchange(FImage->FAfterNextPaint, nullptr));
}

TImage::TImage() : TControl(new ImageWidget(this)), FPicture(std::make_unique<TPicture>()) {
    FPicture->SetOnChange([this](TPersistent* sender) { PictureChanged(sender); });
    FPicture->SetOnProgress([this](TPersistent* sender, TProgressStage stage, std::uint8_t pct, bool redraw,
                                   TRect& r,
                                   std::string& msg) { Progress(sender, stage, pct, redraw, r, msg); });
    SetBounds(0, 0, 105, 105);
}

TImage::~TImage() {
    if (auto* w = static_cast<ImageWidget*>(Widget()))
        w->Detach();
}

TRect TImage::DestRect() const {
    int w = FPicture->Width();
    int h = FPicture->Height();
    return ImageDestRect(w, h, Width(), Height(), FStretch, FProportional, FCenter);
}

namespace {

bool IsKindNamed(TGraphic* graphic, const char* name) {
    for (TGraphicClass c = graphic->ClassType(); c != nullptr; c = c->Parent)
        if (std::string_view(c->Name) == name)
            return true;
    return false;
}

} // namespace

void TImage::PictureChanged(TPersistent*) {
    FPaintFailed = false;
    TGraphic* graphic = FPicture->Graphic();
    if (FAutoSize && FPicture->Width() > 0 && FPicture->Height() > 0)
        SetBounds(Left(), Top(), FPicture->Width(), FPicture->Height());
    // Metafiles and icons keep their own transparency.
    if (graphic && !IsKindNamed(graphic, "TMetafile") && !IsKindNamed(graphic, "TIcon"))
        graphic->SetTransparent(FTransparent);
    if (graphic && !graphic->Transparent()) {
        TRect d = DestRect();
        FOpaque = d.Left <= 0 && d.Top <= 0 && d.Right >= Width() && d.Bottom >= Height();
    } else {
        FOpaque = false;
    }
    if (Widget()) {
        Widget()->setAttribute(Qt::WA_OpaquePaintEvent, FOpaque);
        if (!FDrawing)
            Widget()->update();
    }
}

void TImage::Progress(TPersistent* sender, TProgressStage stage, std::uint8_t percentDone, bool redrawNow,
                      const TRect& r, const std::string& msg) {
    // A picture that decodes when first drawn says so: the wait cursor stays
    // until that paint is over.
    if (stage == psStarting && FDrawing && !FDecodeCursor)
        FDecodeCursor.emplace();
    else if (stage == psEnding)
        FDecodeCursor.reset();
    if (FIncrementalDisplay && redrawNow && Widget())
        Widget()->repaint();
    if (FOnProgress) {
        TRect rect = r;
        std::string text = msg;
        FOnProgress(sender, stage, percentDone, redrawNow, rect, text);
    }
}

namespace {

// The raster layer leaves the fourth byte of its pixels zero. Qt reads that
// byte as alpha wherever the target keeps one (a grab, a translucent or
// Wayland backing store), where the picture would then vanish.
void MakeOpaque(std::uint32_t* pixels, int width, int height, int strideBytes) {
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::byte*>(pixels) + y * strideBytes);
        for (int x = 0; x < width; ++x)
            row[x] |= 0xFF000000u;
    }
}

QPaintDevice* PaintDevice(QPainter& painter) {
    return painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
}

// Whether what is drawn into `target` keeps its fourth byte: all but a plain
// 32-bit window image, which ignores it.
bool KeepsAlpha(const QPaintDevice* target) {
    return target == nullptr || target->devType() != QInternal::Image ||
           static_cast<const QImage*>(target)->format() != QImage::Format_RGB32;
}

TRect ScaledRect(const TRect& r, double scale) {
    auto at = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };
    return scale == 1.0 ? r : Rect(at(r.Left), at(r.Top), at(r.Right), at(r.Bottom));
}

TRect Offset(const TRect& r, TPoint by) {
    return Rect(r.Left + by.X, r.Top + by.Y, r.Right + by.X, r.Bottom + by.Y);
}

QRect ToQRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

// Under a picture that sets every pixel of its rectangle the background
// would be painted for nothing (a fifth of a full-window paint).
bool CoversItsRectangle(TGraphic* graphic) {
    if (auto* decoded = dynamic_cast<decoder::TDecodedGraphic*>(graphic))
        return decoded->PaintsEveryPixel();
    return PaintsEveryPixel(graphic);
}

// Fills the surface with `colour` except inside `keep` (already inside the surface).
void FillAround(std::uint32_t* pixels, int width, int height, int strideBytes, const TRect& keep,
                std::uint32_t colour) {
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::byte*>(pixels) + y * strideBytes);
        if (y < keep.Top || y >= keep.Bottom) {
            std::fill(row, row + width, colour);
        } else {
            std::fill(row, row + keep.Left, colour);
            std::fill(row + keep.Right, row + width, colour);
        }
    }
}

// The image a painter writes into, when the control's pixels can be drawn
// there directly: a 32-bit image of its own (not shared with a copy), the
// control placed at whole device pixels and `scale` device pixels per layout
// pixel, and no clip of several pieces. Anything else (a printer, a rotated
// or fractional placement) goes through the control's own surface.
QImage* DirectTarget(QPainter& painter, double scale, QRect& clip) {
    QPaintDevice* device = PaintDevice(painter);
    if (device == nullptr || device->devType() != QInternal::Image || painter.hasClipping())
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    if (!image->isDetached())
        return nullptr;
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxScale || toDevice.m11() != scale || toDevice.m22() != scale ||
        toDevice.dx() != std::trunc(toDevice.dx()) || toDevice.dy() != std::trunc(toDevice.dy()))
        return nullptr;
    const QRegion systemClip = painter.paintEngine()->systemClip();
    if (systemClip.rectCount() > 1)
        return nullptr;
    clip = image->rect();
    if (!systemClip.isEmpty())
        clip &= systemClip.boundingRect();
    return image;
}

} // namespace

void TImage::PaintTo(std::uint32_t* pixels, int width, int height, int strideBytes, double scale,
                     TPoint origin) {
    // The control paints no background: what it leaves shows its parent's colour.
    COLORREF back = ColorToRGB(Parent() ? Parent()->EffectiveColor() : clBtnFace);
    std::uint32_t fill = 0xFF000000u | (GetRValue(back) << 16) | (GetGValue(back) << 8) | GetBValue(back);
    TGraphic* graphic = FPicture->Graphic();
    const bool drawing = graphic != nullptr && !FPaintFailed;
    const TRect dest = Offset(ScaledRect(DestRect(), scale), TPoint{-origin.X, -origin.Y});
    TRect covered{};
    if (drawing && CoversItsRectangle(graphic))
        covered = Rect(std::max(dest.Left, 0), std::max(dest.Top, 0), std::min(dest.Right, width),
                       std::min(dest.Bottom, height));
    if (covered.Left >= covered.Right || covered.Top >= covered.Bottom)
        covered = TRect{};
    FillAround(pixels, width, height, strideBytes, covered, fill);
    if (!drawing)
        return;
    HDC dc = CreateSurfaceDC(pixels, width, height, strideBytes);
    if (!dc)
        throw EOutOfResources("Out of system resources");
    TCanvas canvas;
    canvas.SetHandle(dc);
    FDrawing = true;
    try {
        canvas.StretchDraw(dest, graphic);
    } catch (...) {
        // What the failed draw did not reach must not show the last picture.
        FillAround(pixels, width, height, strideBytes, TRect{}, fill);
        FDrawing = false;
        FDecodeCursor.reset();
        canvas.SetHandle({});
        DeleteDC(dc);
        throw;
    }
    FDrawing = false;
    FDecodeCursor.reset();
    canvas.SetHandle({});
    DeleteDC(dc);
}

QImage& TImage::SurfaceFor(int width, int height) {
    // A window-sized surface is megabytes of fresh pages; a control repainted
    // at one size (every scroll, every expose) keeps drawing into the same one.
    if (FSurface.width() != width || FSurface.height() != height)
        FSurface = QImage(width, height, QImage::Format_RGB32);
    return FSurface;
}

void TImage::PaintGuarded(std::uint32_t* pixels, int width, int height, int strideBytes, double scale,
                          TPoint origin) {
    TApplication::PaintGuard guard;
    try {
        PaintTo(pixels, width, height, strideBytes, scale, origin);
        KeepDrawnPicture();
    } catch (...) {
        // A picture that cannot be drawn would fail on every repaint, and each
        // repaint after the box closes would bring the box back: report it once
        // and leave the control empty until the picture changes.
        if (!RecoverFromLostDecoder())
            FPaintFailed = true;
        // No modal box inside a paint: the report waits for the event loop.
        if (Application)
            Application->HandleException(this);
    }
}

void TImage::KeepDrawnPicture() {
    auto* decoded = dynamic_cast<decoder::TDecodedGraphic*>(FPicture->Graphic());
    if (decoded && decoded->DrawnOnce() && !(FLastDrawn && FLastDrawn->CameFrom(*decoded)))
        FLastDrawn = decoded->Detached();
}

bool TImage::RecoverFromLostDecoder() {
    auto* decoded = dynamic_cast<decoder::TDecodedGraphic*>(FPicture->Graphic());
    try {
        throw;
    } catch (const decoder::EDecoderLost&) {
    } catch (...) {
        return false;
    }
    if (decoded == nullptr)
        return false;
    if (!decoded->DrawnOnce()) {
        // Lost in its first draw, the picture never replaces the one before.
        if (!FLastDrawn)
            return false;
        const std::unique_ptr<decoder::TDecodedGraphic> previous = std::move(FLastDrawn);
        try {
            FPicture->Assign(previous.get());
        } catch (...) {
            return false;
        }
        return true;
    }
    if (!decoded->RetryAfterLoss())
        return false;
    if (Widget())
        Widget()->update();
    return true;
}

void TImage::Paint(QWidget& widget) {
    int w = widget.width();
    int h = widget.height();
    if (w <= 0 || h <= 0)
        return;
    // The control draws at the screen's own pixels, so that a picture is as
    // sharp as the screen allows. An icon has no larger drawing than its own
    // pixels: it keeps its place in the layout and the screen enlarges those pixels.
    TGraphic* graphic = FPicture->Graphic();
    const double scale = graphic && IsKindNamed(graphic, "TIcon") ? 1.0 : widget.devicePixelRatioF();
    const QSize device(static_cast<int>(std::lround(w * scale)), static_cast<int>(std::lround(h * scale)));
    // Where the picture does not cover the control, the parent's own painting
    // (a panel's bevel, say) shows through, as it does behind a control
    // that draws nothing there.
    QRect shown(QPoint(0, 0), device);
    if (!FOpaque)
        shown &= graphic ? ToQRect(ScaledRect(DestRect(), scale)) : QRect();
    if (shown.isEmpty())
        return;
    QPainter painter(&widget);
    if (!PaintIntoTarget(painter, shown, scale))
        PaintThroughSurface(painter, device, shown, scale);
}

bool TImage::PaintIntoTarget(QPainter& painter, const QRect& shown, double scale) {
    QRect clip;
    QImage* target = DirectTarget(painter, scale, clip);
    if (target == nullptr)
        return false;
    FSurface = QImage();
    const QPoint at = painter.deviceTransform().map(QPoint(0, 0));
    const QRect area = shown.translated(at) & clip;
    if (area.isEmpty())
        return true;
    const int stride = static_cast<int>(target->bytesPerLine());
    auto* first = reinterpret_cast<std::uint32_t*>(target->bits() + area.y() * qsizetype(stride)) + area.x();
    PaintGuarded(first, area.width(), area.height(), stride, scale,
                 TPoint{area.x() - at.x(), area.y() - at.y()});
    if (KeepsAlpha(target))
        MakeOpaque(first, area.width(), area.height(), stride);
    return true;
}

void TImage::PaintThroughSurface(QPainter& painter, const QSize& device, const QRect& shown, double scale) {
    QImage& surface = SurfaceFor(device.width(), device.height());
    surface.setDevicePixelRatio(scale);
    auto* pixels = reinterpret_cast<std::uint32_t*>(surface.bits());
    const int stride = static_cast<int>(surface.bytesPerLine());
    PaintGuarded(pixels, surface.width(), surface.height(), stride, scale, TPoint{});
    if (KeepsAlpha(PaintDevice(painter)))
        MakeOpaque(pixels, surface.width(), surface.height(), stride);
    const QRectF logical(shown.x() / scale, shown.y() / scale, shown.width() / scale, shown.height() / scale);
    painter.drawImage(logical, surface, QRectF(shown));
}

void TImage::SetAutoSize(bool value) {
    FAutoSize = value;
    if (value && FPicture->Width() > 0 && FPicture->Height() > 0)
        SetBounds(Left(), Top(), FPicture->Width(), FPicture->Height());
}

void TImage::SetStretch(bool value) {
    FStretch = value;
    PictureChanged(this);
}

void TImage::SetProportional(bool value) {
    FProportional = value;
    PictureChanged(this);
}

void TImage::SetCenter(bool value) {
    FCenter = value;
    PictureChanged(this);
}

void TImage::SetTransparent(bool value) {
    FTransparent = value;
    PictureChanged(this);
}

void TImage::SetProperty(const std::string& name, const TPropertyValue& value) {
    if (name == "AutoSize")
        SetAutoSize(value.AsBool());
    else if (name == "Stretch")
        SetStretch(value.AsBool());
    else if (name == "Proportional")
        SetProportional(value.AsBool());
    else if (name == "Center")
        SetCenter(value.AsBool());
    else if (name == "Transparent")
        SetTransparent(value.AsBool());
    else if (name == "IncrementalDisplay")
        FIncrementalDisplay = value.AsBool();
    else if (name == "Picture.Data") {
        TBinaryPropertyReader reader({{"Data", value.AsBytes()}});
        FPicture->DefineProperties(reader);
    } else
        TControl::SetProperty(name, value);
}
