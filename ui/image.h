#pragma once
// The image control: shows the picture its holder keeps, stretched, centred
// or at its own size, painted through a canvas into the window's pixels
// (or, where those cannot be reached, onto a surface of its own).
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "decoder/decoded_graphic.h"
#include "picture/canvas.h"
#include "picture/picture.h"
#include "ui/busy_cursor.h"
#include "ui/controls.h"

// Where a picture of w x h goes in a control of cw x ch.
TRect ImageDestRect(int w, int h, int cw, int ch, bool stretch, bool proportional, bool center);

class TImage;

class ImageWidget : public QWidget {
  public:
    explicit ImageWidget(TImage* image) : FImage(image) {}
    void Detach() { FImage = nullptr; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TImage* FImage;
};

class TImage : public TControl {
  public:
    TImage();
    ~TImage() override;
    const char* ClassName() const override { return "TImage"; }

    TPicture* Picture() const { return FPicture.get(); }
    bool AutoSize() const { return FAutoSize; }
    bool Stretch() const { return FStretch; }
    bool Proportional() const { return FProportional; }
    bool Center() const { return FCenter; }
    bool Transparent() const { return FTransparent; }
    bool IncrementalDisplay() const { return FIncrementalDisplay; }
    void SetAutoSize(bool value);
    void SetStretch(bool value);
    void SetProportional(bool value);
    void SetCenter(bool value);
    void SetTransparent(bool value);
    // Whether the last change left a picture that covers every pixel of the control.
    bool Opaque() const { return FOpaque; }

    TRect DestRect() const;
    void SetOnProgress(TProgressEvent e) { FOnProgress = std::move(e); }
    // Runs `action` once, on the loop's first pass after the control's next
    // paint is done; a later call replaces an action still waiting.
    void AfterNextPaint(std::function<void()> action) { FAfterNextPaint = std::move(action); }

    // Draws the control into a 32-bit top-down buffer: the control's size
    // times `scale`, the screen's pixels per layout pixel, or the part of it
    // whose top left pixel is `origin` (in those pixels).
    void PaintTo(std::uint32_t* pixels, int width, int height, int strideBytes, double scale = 1.0,
                 TPoint origin = {});

    void SetProperty(const std::string& name, const TPropertyValue& value) override;

  private:
    void PictureChanged(TPersistent* sender);
    void Progress(TPersistent* sender, TProgressStage stage, std::uint8_t percentDone, bool redrawNow,
                  const TRect& r, const std::string& msg);
    friend class ImageWidget;
    void Paint(QWidget& widget);
    // Draws the `shown` part of the control (in device pixels) straight into
    // the image the painter writes, where it can reach it; false when not.
    bool PaintIntoTarget(QPainter& painter, const QRect& shown, double scale);
    // Draws the control into its own surface and has the painter copy the `shown` part.
    void PaintThroughSurface(QPainter& painter, const QSize& device, const QRect& shown, double scale);
    // PaintTo inside a paint event: a failure is reported once, after the paint.
    void PaintGuarded(std::uint32_t* pixels, int width, int height, int strideBytes, double scale,
                      TPoint origin);
    // The surface of the last paint when it has this size in device pixels, else a new one.
    QImage& SurfaceFor(int width, int height);
    // After a paint that finished: what is needed to show the picture drawn
    // again (not what the decoder holds), kept until another has been drawn.
    void KeepDrawnPicture();
    // After a paint that failed because the decoder was lost: whether the
    // control has what it needs to show a picture again (the picture shown
    // before one lost in its first draw, or the same picture from a fresh
    // decoder), which it then repaints.
    bool RecoverFromLostDecoder();

    std::unique_ptr<TPicture> FPicture;
    TProgressEvent FOnProgress;
    bool FAutoSize = false;
    bool FStretch = false;
    bool FProportional = false;
    bool FCenter = false;
    bool FTransparent = false;
    bool FIncrementalDisplay = false;
    bool FOpaque = false;
    bool FDrawing = false;
    bool FPaintFailed = false;
    std::optional<TBusyCursor> FDecodeCursor;
    std::function<void()> FAfterNextPaint;
    QImage FSurface;
    std::unique_ptr<decoder::TDecodedGraphic> FLastDrawn;
};
