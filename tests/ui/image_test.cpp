// The image control: alignment with margins, what a picture change does, and
// painting onto its own surface.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <optional>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "picture/picture.h"
#include "platform/rtl/exceptions.h"
#include "test_graphic.h"
#include "ui/form.h"
#include "ui/image.h"
#include "ui_test_support.h"

namespace {

const char* const kViewer = R"(object F: TForm
  ClientWidth = 787
  ClientHeight = 462
  Color = clBtnFace
  object Image1: TImage
    AlignWithMargins = True
    Left = 3
    Top = 3
    Width = 781
    Height = 456
    Align = alClient
    AutoSize = True
    Stretch = True
  end
end)";

TTestGraphic* Give(TImage& image, int w, int h, COLORREF color) {
    TTestGraphic g;
    g.FWidth = w;
    g.FHeight = h;
    g.FColor = color;
    // SetGraphic copies through Assign, which this kind does not offer: go through the stored form.
    TBinaryPropertyReader reader({{"Data", StoredTestGraphic(w, h, color)}});
    image.Picture()->DefineProperties(reader);
    return static_cast<TTestGraphic*>(image.Picture()->Graphic());
}

// A picture of a single colour, as a 24-bit bitmap.
void ShowBitmap(TImage& image, int w, int h, COLORREF color) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(w, h);
    b.Canvas()->Brush().SetColor(static_cast<TColor>(color));
    b.Canvas()->FillRect(Rect(0, 0, w, h));
    image.Picture()->Assign(&b);
}

// A 20 x 10 control with its picture centred, over the button-face colour.
const char* const kCentred = R"(object F: TForm
  Color = clBtnFace
  ClientWidth = 40
  ClientHeight = 30
  object I: TImage
    Left = 0
    Top = 0
    Width = 20
    Height = 10
    Center = True
  end
end)";

class ImageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TPicture::RegisterFileFormat("tst", "Test pictures", TTestGraphic::StaticClass());
        RecordedBoxes().clear();
    }
    void TearDown() override { TPicture::UnregisterGraphicClass(TTestGraphic::StaticClass()); }
};

std::vector<std::uint32_t> Paint(TImage& image) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(image.Width() * image.Height()));
    image.PaintTo(pixels.data(), image.Width(), image.Height(), image.Width() * 4);
    return pixels;
}

} // namespace

TEST_F(ImageTest, ClientAlignmentKeepsThreePixelMarginsThroughResizes) {
    TForm form;
    form.ReadLayoutText(kViewer);
    auto* image = form.Required<TImage>("Image1");
    EXPECT_EQ(image->BoundsRect(), Rect(3, 3, 784, 459));
    form.SetClientSize(500, 300);
    EXPECT_EQ(image->BoundsRect(), Rect(3, 3, 497, 297));
    EXPECT_EQ(image->Widget()->geometry(), QRect(3, 3, 494, 294));
}

TEST_F(ImageTest, AutoSizeHasNoLastingEffectUnderClientAlignment) {
    TForm form;
    form.ReadLayoutText(kViewer);
    auto* image = form.Required<TImage>("Image1");
    Give(*image, 10, 10, RGB(255, 0, 0));
    EXPECT_EQ(image->BoundsRect(), Rect(3, 3, 784, 459));
    Give(*image, 4000, 100, RGB(255, 0, 0));
    EXPECT_EQ(image->BoundsRect(), Rect(3, 3, 784, 459));
    EXPECT_EQ(form.ClientWidth(), 787);
}

TEST_F(ImageTest, AutoSizeTakesThePictureSizeWhenNotAligned) {
    TImage image;
    image.SetBounds(5, 6, 100, 100);
    image.SetAutoSize(true);
    Give(image, 32, 24, 0);
    EXPECT_EQ(image.BoundsRect(), Rect(5, 6, 37, 30));
}

TEST_F(ImageTest, OpaqueOnlyWhenAnOpaquePictureCoversTheControl) {
    TImage image;
    image.SetBounds(0, 0, 768, 543);
    EXPECT_FALSE(image.Opaque());
    Give(image, 960, 540, 0); // natural size: 3 rows of the control stay uncovered
    EXPECT_FALSE(image.Opaque());
    image.SetStretch(true);
    EXPECT_TRUE(image.Opaque());
    image.SetTransparent(true); // handed down to the picture
    EXPECT_TRUE(image.Picture()->Graphic()->Transparent());
    EXPECT_FALSE(image.Opaque());
}

TEST_F(ImageTest, PaintsThePictureIntoTheDestinationOverTheParentsColour) {
    SetSystemColor(15, RGB(0xF0, 0xF0, 0xF0));
    TForm form;
    form.ReadLayoutText(kCentred);
    auto* image = form.Required<TImage>("I");
    TTestGraphic* g = Give(*image, 4, 2, RGB(0x10, 0x20, 0x30));
    std::vector<std::uint32_t> px = Paint(*image);
    EXPECT_EQ(g->FLastRect, Rect(8, 4, 12, 6));
    // 32-bit BGRX pixels: the picture's colour inside, the parent's colour around it.
    EXPECT_EQ(px[4 * 20 + 8] & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(px[5 * 20 + 11] & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(px[0] & 0xFFFFFF, 0xF0F0F0u);
    EXPECT_EQ(px[4 * 20 + 12] & 0xFFFFFF, 0xF0F0F0u);
}

TEST_F(ImageTest, AFailingPaintIsReportedOnceAfterThePaint) {
    TForm form;
    form.ReadLayoutText(kViewer);
    auto* image = form.Required<TImage>("Image1");
    TTestGraphic* g = Give(*image, 8, 8, 0);
    g->FFailDraw = true;
    form.Show();
    image->Widget()->repaint();
    // Nothing is shown from inside the paint itself.
    EXPECT_TRUE(RecordedBoxes().empty());
    DrainEvents();
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].Text, "Test picture cannot be drawn.");
    EXPECT_EQ(RecordedBoxes()[0].Caption, Application->Title());
    // Repaints do not bring the box back until the picture changes.
    image->Widget()->repaint();
    DrainEvents();
    EXPECT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(g->FDrawCount, 1);
    // The holder keeps the picture.
    EXPECT_EQ(image->Picture()->Graphic(), g);
    form.Hide();
}

namespace {

std::optional<Qt::CursorShape> OverrideCursorShape() {
    if (const QCursor* cursor = QGuiApplication::overrideCursor())
        return cursor->shape();
    return std::nullopt;
}

} // namespace

TEST_F(ImageTest, TheWaitCursorShowsWhileAPictureDecodesForItsPaint) {
    TForm form;
    form.ReadLayoutText(kViewer);
    auto* image = form.Required<TImage>("Image1");
    TTestGraphic* g = Give(*image, 8, 8, 0);
    std::optional<Qt::CursorShape> during;
    g->FDuringDraw = [&](TTestGraphic& self) {
        TRect r;
        std::string message;
        self.Progress(&self, psStarting, 0, false, r, message);
        during = OverrideCursorShape();
    };
    Paint(*image);
    EXPECT_EQ(during, Qt::WaitCursor);
    EXPECT_EQ(OverrideCursorShape(), std::nullopt);

    // A decode that fails gives the cursor back as well.
    g->FFailDraw = true;
    EXPECT_THROW(Paint(*image), Exception);
    EXPECT_EQ(OverrideCursorShape(), std::nullopt);

    // A picture that is ready draws without touching the cursor.
    g->FFailDraw = false;
    g->FDuringDraw = [&](TTestGraphic&) { during = OverrideCursorShape(); };
    Paint(*image);
    EXPECT_EQ(during, std::nullopt);
}

TEST_F(ImageTest, WorkLeftForAfterTheNextPaintRunsOnceThatPaintIsOver) {
    TForm form;
    form.ReadLayoutText(kViewer);
    auto* image = form.Required<TImage>("Image1");
    TTestGraphic* g = Give(*image, 8, 8, RGB(0x10, 0x20, 0x30));
    int paints = 0;
    g->FDuringDraw = [&](TTestGraphic&) { ++paints; };
    std::vector<std::string> ran;
    image->AfterNextPaint([&] { ran.push_back("replaced"); });
    image->AfterNextPaint([&] { ran.push_back("after paint " + std::to_string(paints)); });
    // Hidden, the control does not paint: the work waits.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran.empty());
    image->Widget()->grab();
    EXPECT_TRUE(ran.empty()); // not inside the paint
    QCoreApplication::processEvents();
    image->Widget()->grab();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<std::string>{"after paint 1"}));
}

TEST_F(ImageTest, RepaintsAfterAResizeCoverTheNewSize) {
    TForm form;
    form.ReadLayoutText(kViewer);
    auto* image = form.Required<TImage>("Image1");
    Give(*image, 8, 8, RGB(0x10, 0x20, 0x30));
    form.Show();
    // Each grab is a paint; the second and third are at sizes the first surface does not have.
    for (QSize client : {QSize(787, 462), QSize(300, 200), QSize(900, 700)}) {
        form.SetClientSize(client.width(), client.height());
        const QImage shown = image->Widget()->grab().toImage();
        ASSERT_EQ(shown.size(), QSize(client.width() - 6, client.height() - 6));
        for (QPoint p : {QPoint(0, 0), QPoint(shown.width() - 1, shown.height() - 1)})
            EXPECT_EQ(shown.pixel(p) & 0xFFFFFFu, 0x102030u) << client.width() << " " << p.x();
    }
    form.Hide();
}

// Where an opaque bitmap covers part of the control, only the rest gets the
// parent's colour first; a larger bitmap before it leaves nothing behind.
TEST_F(ImageTest, AroundAnOpaqueBitmapOnlyTheParentsColourShows) {
    SetSystemColor(15, RGB(0xF0, 0xF0, 0xF0));
    TForm form;
    form.ReadLayoutText(kCentred);
    auto* image = form.Required<TImage>("I");
    ShowBitmap(*image, 20, 10, RGB(0xFF, 0, 0));
    EXPECT_EQ(Paint(*image)[0] & 0xFFFFFF, 0xFF0000u);
    ShowBitmap(*image, 4, 2, RGB(0, 0, 0xFF)); // lands on (8, 4)-(12, 6)
    const std::vector<std::uint32_t> px = Paint(*image);
    EXPECT_EQ(px[5 * 20 + 10] & 0xFFFFFF, 0x0000FFu);
    for (int at : {0, 4 * 20 + 7, 4 * 20 + 12, 9 * 20 + 19})
        EXPECT_EQ(px[std::size_t(at)] & 0xFFFFFF, 0xF0F0F0u) << at;
}

// A paint writes the target's own pixels where it can: only inside the
// control's place and the paint's clip, opaque wherever the target keeps
// alpha, whatever the target's format and whether the clip is one piece.
TEST_F(ImageTest, APaintWritesOnlyTheControlsPixelsInsideItsClip) {
    TForm form;
    form.ReadLayoutText(kCentred);
    auto* image = form.Required<TImage>("I");
    image->SetStretch(true);
    // Red on the control's left half, blue on its right one.
    TBitmap halves;
    halves.SetPixelFormat(pf24bit);
    halves.SetSize(2, 1);
    halves.Canvas()->Brush().SetColor(static_cast<TColor>(RGB(0xFF, 0, 0)));
    halves.Canvas()->FillRect(Rect(0, 0, 1, 1));
    halves.Canvas()->Brush().SetColor(static_cast<TColor>(RGB(0, 0, 0xFF)));
    halves.Canvas()->FillRect(Rect(1, 0, 2, 1));
    image->Picture()->Assign(&halves);
    const QPoint at(7, 9); // where the top left of the clip lands in the target
    const std::uint32_t untouched = 0x80123456u;
    struct Case {
        QImage::Format format;
        QRegion clip; // in the control's pixels
    };
    const QRegion twoPieces = QRegion(2, 1, 6, 3) + QRegion(12, 5, 5, 4);
    for (const Case& c : {Case{QImage::Format_RGB32, QRegion(0, 0, 20, 10)},
                          Case{QImage::Format_ARGB32_Premultiplied, QRegion(0, 0, 20, 10)},
                          Case{QImage::Format_RGB32, QRegion(3, 2, 9, 4)},
                          Case{QImage::Format_ARGB32_Premultiplied, QRegion(3, 2, 9, 4)},
                          Case{QImage::Format_ARGB32_Premultiplied, twoPieces}}) {
        QImage target(40, 30, c.format);
        target.fill(untouched);
        image->Widget()->render(&target, at, c.clip, QWidget::RenderFlags());
        const QPoint origin = at - c.clip.boundingRect().topLeft();
        const bool keepsAlpha = c.format != QImage::Format_RGB32;
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x) {
                const QPoint p = QPoint(x, y) - origin;
                const QRgb drawn = p.x() < 10 ? 0xFFFF0000u : 0xFF0000FFu;
                const QRgb expected =
                    c.clip.contains(p) ? drawn : (keepsAlpha ? untouched : untouched | 0xFF000000u);
                const QRgb mask = keepsAlpha ? 0xFFFFFFFFu : 0xFFFFFFu;
                ASSERT_EQ(target.pixel(x, y) & mask, expected & mask)
                    << "format " << c.format << ", clip " << c.clip.rectCount() << " piece(s), at " << x
                    << "," << y;
            }
    }
}
