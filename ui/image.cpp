#include "ui/image.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <cmath>

#include "bitmap/bitmap.h"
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
    if (FImage)
        FImage->Paint(*this);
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

// Whether what the painter copies keeps its fourth byte where it lands: all
// but a plain 32-bit window image, which ignores it.
bool TargetKeepsAlpha(QPainter& painter) {
    const QPaintDevice* target = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    return target == nullptr || target->devType() != QInternal::Image ||
           static_cast<const QImage*>(target)->format() != QImage::Format_RGB32;
}

// The raster layer leaves the fourth byte of its pixels zero. Qt reads that
// byte as alpha wherever the target keeps one (a grab, a translucent or
// Wayland backing store), where the picture would then vanish.
void MakeOpaque(QImage& surface) {
    const int width = surface.width();
    const int height = surface.height();
    const qsizetype stride = surface.bytesPerLine();
    uchar* bits = surface.bits();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(bits + y * stride);
        for (int x = 0; x < width; ++x)
            row[x] |= 0xFF000000u;
    }
}

TRect ScaledRect(const TRect& r, double scale) {
    auto at = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };
    return scale == 1.0 ? r : Rect(at(r.Left), at(r.Top), at(r.Right), at(r.Bottom));
}

// A bitmap drawn without a transparent colour or alpha sets every pixel of
// its rectangle, so the background under it would be painted for nothing
// (a fifth of a full-window paint).
bool PaintsEveryPixel(TGraphic* graphic) {
    auto* bitmap = dynamic_cast<TBitmap*>(graphic);
    return bitmap && !bitmap->Empty() && !bitmap->Transparent() && bitmap->AlphaFormat() == afIgnored;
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

} // namespace

void TImage::PaintTo(std::uint32_t* pixels, int width, int height, int strideBytes, double scale) {
    // The control paints no background: what it leaves shows its parent's colour.
    COLORREF back = ColorToRGB(Parent() ? Parent()->EffectiveColor() : clBtnFace);
    std::uint32_t fill = 0xFF000000u | (GetRValue(back) << 16) | (GetGValue(back) << 8) | GetBValue(back);
    TGraphic* graphic = FPicture->Graphic();
    const bool drawing = graphic != nullptr && !FPaintFailed;
    const TRect dest = ScaledRect(DestRect(), scale);
    TRect covered{};
    if (drawing && PaintsEveryPixel(graphic))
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
        // The surface is kept from paint to paint: what the failed draw did
        // not reach must not show the last picture.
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

void TImage::Paint(QWidget& widget) {
    int w = widget.width();
    int h = widget.height();
    if (w <= 0 || h <= 0)
        return;
    // The surface has the screen's own pixels, so that a picture is as sharp
    // as the screen allows. An icon has no larger drawing than its own pixels:
    // it keeps its place in the layout and the screen enlarges those pixels.
    TGraphic* graphic = FPicture->Graphic();
    const double scale = graphic && IsKindNamed(graphic, "TIcon") ? 1.0 : widget.devicePixelRatioF();
    QImage& surface =
        SurfaceFor(static_cast<int>(std::lround(w * scale)), static_cast<int>(std::lround(h * scale)));
    surface.setDevicePixelRatio(scale);
    TApplication::PaintGuard guard;
    try {
        PaintTo(reinterpret_cast<std::uint32_t*>(surface.bits()), surface.width(), surface.height(),
                static_cast<int>(surface.bytesPerLine()), scale);
    } catch (...) {
        // A picture that cannot be drawn would fail on every repaint, and each
        // repaint after the box closes would bring the box back: report it once
        // and leave the control empty until the picture changes.
        FPaintFailed = true;
        // No modal box inside a paint: the report waits for the event loop.
        if (Application)
            Application->HandleException(this);
    }
    // Where the picture does not cover the control, the parent's own painting
    // (a panel's bevel, say) shows through, as it does behind a control
    // that draws nothing there.
    QRect area = widget.rect();
    if (!FOpaque) {
        TRect d = DestRect();
        area &= FPicture->Graphic() ? QRect(d.Left, d.Top, d.Width(), d.Height()) : QRect();
    }
    if (area.isEmpty())
        return;
    QPainter painter(&widget);
    if (TargetKeepsAlpha(painter))
        MakeOpaque(surface);
    painter.drawImage(
        QRectF(area), surface,
        QRectF(area.x() * scale, area.y() * scale, area.width() * scale, area.height() * scale));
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
