// The image control on a screen with two device pixels per layout pixel: the
// layout keeps its sizes in layout pixels and pictures are drawn at the
// screen's own pixels.
#include <gtest/gtest.h>

#include <QPixmap>
#include <cstdlib>

#include "picture/picture.h"
#include "test_graphic.h"
#include "ui/form.h"
#include "ui/image.h"
#include "ui_test_support.h"

namespace {

TTestGraphic* Give(TImage& image, int w, int h, COLORREF color) {
    TBinaryPropertyReader reader({{"Data", StoredTestGraphic(w, h, color)}});
    image.Picture()->DefineProperties(reader);
    return static_cast<TTestGraphic*>(image.Picture()->Graphic());
}

} // namespace

TEST(HighDensityScreen, PicturesAreDrawnAtTheScreensPixels) {
    TPicture::RegisterFileFormat("tst", "Test pictures", TTestGraphic::StaticClass());
    SetSystemColor(15, RGB(0xF0, 0xF0, 0xF0));
    TForm form;
    form.ReadLayoutText(R"(object F: TForm
  Color = clBtnFace
  ClientWidth = 120
  ClientHeight = 80
  object Image1: TImage
    AlignWithMargins = True
    Left = 3
    Top = 3
    Width = 114
    Height = 74
    Align = alClient
    Stretch = True
  end
end)");
    auto* image = form.Required<TImage>("Image1");
    form.Show();
    ASSERT_EQ(image->Widget()->devicePixelRatioF(), 2.0);
    // The layout is in layout pixels: the margins and sizes as designed.
    EXPECT_EQ(image->BoundsRect(), Rect(3, 3, 117, 77));

    TTestGraphic* g = Give(*image, 5, 3, RGB(0x10, 0x20, 0x30));
    QPixmap shown = image->Widget()->grab();
    EXPECT_EQ(shown.devicePixelRatio(), 2.0);
    EXPECT_EQ(shown.size(), QSize(228, 148));
    // The picture was asked for every device pixel of the control, not for a
    // layout-sized drawing blown up afterwards.
    EXPECT_EQ(g->FLastRect, Rect(0, 0, 228, 148));
    QImage pixels = shown.toImage();
    EXPECT_EQ(pixels.pixel(0, 0) & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(pixels.pixel(227, 147) & 0xFFFFFF, 0x102030u);
    form.Hide();
    TPicture::UnregisterGraphicClass(TTestGraphic::StaticClass());
}

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_SCALE_FACTOR", "2", 1);
    ::testing::InitGoogleTest(&argc, argv);
    TApplication application(argc, argv);
    application.Initialize();
    RecordBoxes();
    return RUN_ALL_TESTS();
}
