// The About window: its layout from the template and its own changes, and
// how it is shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QTimer>

#include "app/unit1.h"
#include "app/unit2.h"
#include "bitmap/bitmap.h"
#include "jpeg/jpeg_image.h"
#include "picture/colors.h"
#include "ui_test_support.h"

namespace {

// The About window as the menu makes it the first time it is chosen; closed
// again at once.
TAboutBox2& AboutWindow() {
    // AboutBox2 stays null until the menu item is first triggered, and the tests share the one
    // window, so only the first caller goes through the menu.
    if (!AboutBox2) {
        // Queued before the trigger because the trigger does not return while the window is open
        // modally. The timer fires inside that modal loop, when AboutBox2 has been set; the lambda
        // reads the global then, not now.
        QTimer::singleShot(0, [] { AboutBox2->SetModalResult(mrOk); });
        Form1->Sobreoprograma1->Action()->trigger();
    }
    return *AboutBox2;
}

} // namespace

TEST(AboutWindow, SizesCaptionsAndFontsAsDesigned) {
    TAboutBox2& about = AboutWindow();
    EXPECT_FALSE(about.Showing());
    EXPECT_EQ(about.Caption(), "Sobre o programa");
    EXPECT_EQ(about.BorderStyle(), bsDialog);
    EXPECT_EQ(about.ClientWidth(), 779);
    EXPECT_EQ(about.ClientHeight(), 713);
    // Rect takes left, top, right and bottom edges, not a size: Image1's (0, 123, 768, 666) below
    // is 768 wide and 666 - 123 = 543 high, the size the drawing test expects of its grab.
    EXPECT_EQ(about.Panel1->BoundsRect(), Rect(8, 8, 777, 674));
    EXPECT_EQ(about.Panel1->BevelInner(), bvRaised);
    EXPECT_EQ(about.Panel1->BevelOuter(), bvLowered);
    EXPECT_EQ(about.ProgramIcon->BoundsRect(), Rect(8, 8, 73, 65));
    EXPECT_TRUE(about.ProgramIcon->Stretch());
    EXPECT_EQ(about.Image1->BoundsRect(), Rect(0, 123, 768, 666));
    EXPECT_FALSE(about.Image1->Stretch());
    EXPECT_EQ(about.Image1->Parent(), about.Panel1);
    EXPECT_EQ(about.OKButton->BoundsRect(), Rect(343, 680, 418, 705));
    EXPECT_EQ(about.OKButton->Caption(), "OK");
    EXPECT_TRUE(about.OKButton->Default());
    EXPECT_EQ(about.OKButton->ModalResult(), mrOk);

    // A null caption marks a label whose exact wording is not fixed here; Label4 is the one such
    // row, and it is only checked for not being empty after the loop.
    struct LabelCase {
        TLabel* label;
        const char* caption;
        int left, top;
        bool bold;
    } labels[] = {
        {about.ProductName, "Nome do produto:", 88, 16, true},
        {about.Version, "Versão:", 88, 40, true},
        {about.Copyright, "Programador:", 8, 78, true},
        {about.Comments, "Comentário:", 8, 97, true},
        {about.Label1, "Pelorim", 238, 16, false},
        {about.Label2, "1.0", 152, 40, false},
        {about.Label3, "Tavresco", 123, 78, false},
        {about.Label4, nullptr, 112, 97, false},
    };
    for (const LabelCase& c : labels) {
        if (c.caption) {
            EXPECT_EQ(c.label->Caption(), c.caption);
        }
        EXPECT_EQ(c.label->Left(), c.left) << c.label->Name();
        EXPECT_EQ(c.label->Top(), c.top) << c.label->Name();
        EXPECT_EQ(c.label->Parent(), about.Panel1) << c.label->Name();
        // Qt's pixelSize() gives -1 for a font set in points, so this also checks that the size
        // was set in pixels and does not depend on the screen's resolution.
        EXPECT_EQ(c.label->Widget()->font().pixelSize(), 16) << c.label->Name();
        EXPECT_EQ(c.label->Widget()->font().bold(), c.bold) << c.label->Name();
    }
    EXPECT_FALSE(about.Label4->Caption().empty());
}

TEST(AboutWindow, NoCaptionReachesIntoTheValueBesideIt) {
    TAboutBox2& about = AboutWindow();
    // Measured in the face the lookup actually chose: a face wider than the
    // designed one (DejaVu Sans Bold makes "Nome do produto:" 164 px at 16 px,
    // the form leaves 150) runs the bold captions into their values.
    struct Row {
        TLabel* caption;
        TLabel* value;
    } rows[] = {
        {about.ProductName, about.Label1},
        {about.Version, about.Label2},
        {about.Copyright, about.Label3},
        {about.Comments, about.Label4},
    };
    for (const Row& r : rows) {
        const QFont& font = r.caption->Widget()->font();
        // Both labels sit in the same panel, so their Left values compare directly. A caption at
        // 88 that is 150 px wide ends at 238, just where Label1 starts, and passes; at 164 px it
        // ends at 252 and fails.
        const int textRight = r.caption->Left() + QFontMetrics(font).horizontalAdvance(
                                                      QString::fromStdString(r.caption->Caption()));
        EXPECT_LE(textRight, r.value->Left())
            << r.caption->Caption() << " in " << QFontInfo(font).family().toStdString();
    }
}

TEST(AboutWindow, CarriesItsIconAndPhotographReadFromTheStoredForm) {
    TAboutBox2& about = AboutWindow();
    // The cast gives null for a missing graphic as well as for one of another class, and the
    // ASSERT then leaves the test before the pointer is used.
    auto* icon = dynamic_cast<TBitmap*>(about.ProgramIcon->Picture()->Graphic());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->Width(), 32);
    EXPECT_EQ(icon->Height(), 32);
    EXPECT_EQ(icon->PixelFormat(), pf4bit);

    auto* photo = dynamic_cast<TJPEGImage*>(about.Image1->Picture()->Graphic());
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->Width(), 960);
    EXPECT_EQ(photo->Height(), 540);
    EXPECT_TRUE(photo->ProgressiveEncoding());
    EXPECT_FALSE(photo->Grayscale());
}

TEST(AboutWindow, PhotographIsDrawnUncroppedAtItsSizeWithThePanelBelow) {
    TAboutBox2& about = AboutWindow();
    QImage shot = about.Image1->Widget()->grab().toImage();
    ASSERT_EQ(shot.width(), 768);
    ASSERT_EQ(shot.height(), 543);
    // Rebuilt through QColor to get the QRgb form that QImage::pixel returns; the 0xFFFFFF masks
    // below keep alpha out of the comparison.
    const QRgb panel = QColor(GetRValue(ColorToRGB(clBtnFace)), GetGValue(ColorToRGB(clBtnFace)),
                              GetBValue(ColorToRGB(clBtnFace)))
                           .rgb();
    // The image control is 543 rows high and the photograph 540, unstretched, so rows 540 to 542
    // must show the panel, here checked at the left edge, the middle and the right edge.
    for (int x : {0, 383, 767}) {
        for (int y : {540, 541, 542})
            EXPECT_EQ(shot.pixel(x, y) & 0xFFFFFF, panel & 0xFFFFFF) << x << "," << y;
    }
    // The photograph covers the rows above: not every pixel is the panel's colour.
    int differing = 0;
    // Samples 20 rows by 24 columns, 480 points in all. More than 300 must differ from the panel,
    // which leaves room for photograph pixels that happen to have its colour.
    for (int y = 0; y < 540; y += 27)
        for (int x = 0; x < 768; x += 32)
            differing += (shot.pixel(x, y) & 0xFFFFFF) != (panel & 0xFFFFFF);
    EXPECT_GT(differing, 300);
}

namespace {

// Sends the key to the focused widget if it belongs to this form, otherwise to the form's window,
// so the test also works when nothing has the focus. sendEvent delivers before it returns and does
// not take ownership, so the event can live on the stack.
void PressKey(TForm& form, int key) {
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != form.Window())
        target = form.Window();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

} // namespace

TEST(AboutWindow, TheMenuShowsItModallyEnterClosesItEscDoesNot) {
    bool shownModally = false;
    bool openAfterEsc = false;
    // Runs inside the modal loop that the trigger below starts. Capturing the locals by reference
    // is sound because the trigger returns only after the window has closed, and the results are
    // checked after that.
    QTimer::singleShot(0, [&] {
        shownModally = AboutBox2->Modal() && QApplication::activeModalWidget() == AboutBox2->Window();
        PressKey(*AboutBox2, Qt::Key_Escape);
        // Lets anything the Esc key may have queued, such as a close, take effect before Showing()
        // is read; otherwise a delayed close would go unnoticed.
        QApplication::processEvents();
        openAfterEsc = AboutBox2->Showing();
        // This key also ends the modal loop: the OK button is the default one and carries mrOk, so
        // without it the trigger would not return.
        PressKey(*AboutBox2, Qt::Key_Return);
    });
    Form1->Sobreoprograma1->Action()->trigger();
    EXPECT_TRUE(shownModally);
    EXPECT_TRUE(openAfterEsc);
    EXPECT_FALSE(AboutBox2->Showing());
    EXPECT_EQ(AboutBox2->ModalResult(), mrOk);
    EXPECT_TRUE(Form1->Showing());
}
