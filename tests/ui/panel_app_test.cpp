// Panel bevels as drawn, and the application's after-message hook.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTimer>

#include "ui/form.h"
#include "ui/std_controls.h"
#include "ui_test_support.h"

// Lowered outside and raised inside means that the two rings use the same two colours in opposite
// corners.
TEST(Panel, LoweredOuterAndRaisedInnerBevelsAreOnePixelLines) {
    SetSystemColor(15, RGB(0xF0, 0xF0, 0xF0));
    // All three colours are greys, so their bytes read the same in RGB() order and in QRgb order
    // and can be compared directly below.
    SetSystemColor(16, RGB(0xA0, 0xA0, 0xA0));
    SetSystemColor(20, RGB(0xFF, 0xFF, 0xFF));
    TForm form;
    form.ReadLayoutText(R"(object F: TForm
  Color = clBtnFace
  ClientWidth = 60
  ClientHeight = 50
  object P: TPanel
    Left = 5
    Top = 5
    Width = 40
    Height = 30
    BevelInner = bvRaised
    BevelOuter = bvLowered
    ParentColor = True
  end
end)");
    auto* panel = form.Required<TPanel>("P");
    // Two one-pixel rings take 2 from each side: 40 x 30 leaves 36 x 26, from (2, 2) to the
    // exclusive corner (38, 28).
    EXPECT_EQ(panel->ClientRect(), Rect(2, 2, 38, 28));
    QImage image = panel->Widget()->grab().toImage();
    ASSERT_EQ(image.size(), QSize(40, 30));
    auto at = [&](int x, int y) { return image.pixel(x, y) & 0xFFFFFF; };
    const QRgb shadow = 0xA0A0A0, highlight = 0xFFFFFF, face = 0xF0F0F0;
    // Outer ring: shadow top and left, highlight bottom and right.
    EXPECT_EQ(at(0, 0), shadow);
    EXPECT_EQ(at(20, 0), shadow);
    EXPECT_EQ(at(0, 15), shadow);
    EXPECT_EQ(at(39, 15), highlight);
    EXPECT_EQ(at(20, 29), highlight);
    // Inner ring the other way round.
    EXPECT_EQ(at(1, 1), highlight);
    EXPECT_EQ(at(20, 1), highlight);
    EXPECT_EQ(at(38, 15), shadow);
    EXPECT_EQ(at(20, 28), shadow);
    // Inside: the parent's colour.
    EXPECT_EQ(at(2, 2), face);
    EXPECT_EQ(at(20, 15), face);
}

TEST(ApplicationLoop, RunsTheAfterMessageHookWhenTheQueueIsEmpty) {
    int calls = 0;
    Application->SetAfterMessageHook([&] { ++calls; });
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
    // The hook holds `calls` by reference and Application outlives this test, so it must go before
    // `calls` does.
    Application->SetAfterMessageHook({});
    EXPECT_GT(calls, 0);
}

TEST(ApplicationLoop, TheRasterLayerTakesTheDisplaysDepth) {
    int depth = QGuiApplication::primaryScreen()->depth();
    // A depth of 24 counts as 32 bits a pixel; other depths pass unchanged, so 16 stays 16.
    EXPECT_EQ(ScreenBitsPerPixel(), depth == 24 ? 32 : depth);
}
