// The picture dialog's picture pane and its Preview window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <fstream>
#include <functional>

#include "bitmap/bitmap.h"
#include "picture/canvas.h"
#include "picture/file_formats.h"
#include "test_graphic.h"
#include "ui/dialogs.h"
#include "ui/dialogs_picture_pane.h"
#include "ui/image.h"
#include "ui_test_support.h"

namespace {

// Loads like the test kind, then fails every draw.
class TUndrawableGraphic : public TTestGraphic {
    PELORIM_GRAPHIC_CLASS(TUndrawableGraphic)
  public:
    // TTestGraphic::Draw counts the call and then throws while this is set; loading is not
    // affected, so the size is still known.
    TUndrawableGraphic() { FFailDraw = true; }
};
PELORIM_DEFINE_GRAPHIC_CLASS(TUndrawableGraphic, TTestGraphic)

constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kBlue = 0xFF0000FFu;

// Resolves a TColor, which may stand for a system colour such as clBtnFace, to the value a grabbed
// pixel holds.
QRgb Rgb(TColor color) {
    return ToQColor(color).rgb();
}

// Grabs may round a colour by one step.
bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 1 && std::abs(qGreen(a) - qGreen(b)) <= 1 &&
           std::abs(qBlue(a) - qBlue(b)) <= 1;
}

// Reports a redraw-worthy step in the middle of its first draw, as a JPEG
// does while it decodes.
class TDecodingGraphic : public TTestGraphic {
    PELORIM_GRAPHIC_CLASS(TDecodingGraphic)
  public:
    // Draws that arrive while the first one is still inside Progress; 1 means that whoever listens
    // repainted at once.
    int FDrawsDuringDecode = 0;
    void Draw(TCanvas* canvas, const TRect& rect) override {
        // A nested draw is only counted and then paints like any other. The base Draw at the end
        // raises FDrawCount, so with one nested draw the count is 1 when the outer draw resumes
        // and 2 when it is done.
        if (FDecoding) {
            ++FDrawsDuringDecode;
        } else if (FDrawCount == 0) {
            // FDrawCount is still 0 at this point. Without the flag a nested draw would take this
            // branch again, report progress again and recurse.
            FDecoding = true;
            // Half done, so the reported area is the upper half: (0, 0, 20, 5) for a picture of 20
            // x 10.
            TRect rows = Rect(0, 0, FWidth, FHeight / 2);
            std::string msg;
            Progress(this, psRunning, 50, true, rows, msg);
            FDecoding = false;
        }
        TTestGraphic::Draw(canvas, rect);
    }

  private:
    bool FDecoding = false;
};
PELORIM_DEFINE_GRAPHIC_CLASS(TDecodingGraphic, TTestGraphic)

class PicturePaneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TPicture::RegisterFileFormat("bmp", "Bitmaps", TBitmap::StaticClass());
        TPicture::RegisterFileFormat("tstpic", "Test pictures", TTestGraphic::StaticClass());
        TPicture::RegisterFileFormat("badpic", "Undrawable", TUndrawableGraphic::StaticClass());
        TPicture::RegisterFileFormat("slowpic", "Decoding", TDecodingGraphic::StaticClass());
        // The list is shared by the whole test program, so boxes from earlier tests would
        // otherwise be counted here.
        RecordedBoxes().clear();
        // An opaque window, as on screen: grabs then keep the colours the image draws.
        pane.setAutoFillBackground(true);
        pane.resize(320, 300);
        pane.show();
        // Lets the waiting show and layout events run before a test measures or grabs anything.
        DrainEvents();
    }
    void TearDown() override {
        TPicture::UnregisterGraphicClass(TBitmap::StaticClass());
        TPicture::UnregisterGraphicClass(TTestGraphic::StaticClass());
    }

    // A bitmap file: red left half, blue right half.
    QString WriteBitmap(const QString& name, int w, int h) {
        TBitmap b;
        b.SetPixelFormat(pf24bit);
        b.SetSize(w, h);
        b.Canvas()->Brush().SetColor(static_cast<TColor>(RGB(255, 0, 0)));
        // The right edge of a rectangle is exclusive, so both fills can share w / 2: a width of 60
        // gives columns 0 to 29 red and 30 to 59 blue.
        b.Canvas()->FillRect(Rect(0, 0, w / 2, h));
        b.Canvas()->Brush().SetColor(static_cast<TColor>(RGB(0, 0, 255)));
        b.Canvas()->FillRect(Rect(w / 2, 0, w, h));
        QString path = folder.path() + "/" + name;
        b.SaveToFile(path.toStdString());
        return path;
    }
    // A file of the test kinds, which read width, height and colour.
    QString WriteTestPicture(const QString& name, int w, int h) {
        // The test kinds share one layout of three numbers, so the extension in `name` alone
        // decides which class loads the file.
        std::vector<std::byte> stored = StoredTestGraphic(w, h, RGB(0, 128, 0));
        QString path = folder.path() + "/" + name;
        std::ofstream out(path.toStdString(), std::ios::binary);
        // One length byte and the 12 characters of "TTestGraphic" make 13. The stored form has 25
        // bytes, so 12 reach the file, which is what LoadFromStream reads.
        const std::size_t skip = 13; // the class name the stored form starts with
        out.write(reinterpret_cast<const char*>(stored.data()) + skip,
                  static_cast<long>(stored.size() - skip));
        return path;
    }
    // RGB32 pixels read back with a full alpha byte, so they can be compared exactly with kRed and
    // kBlue.
    QImage GrabImage() {
        return pane.Image()->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // The state of an empty pane, which it must also return to in full after a file it cannot
    // show: the old picture has to be gone, not just hidden.
    void ExpectNone() {
        EXPECT_EQ(pane.CaptionLine()->text(), "Picture:");
        EXPECT_EQ(pane.Notice(), "(None)");
        EXPECT_FALSE(pane.PreviewButton()->isEnabled());
        EXPECT_EQ(pane.Picture()->Graphic(), nullptr);
    }

    // Declared before the pane and so destroyed after it: the files are still there for as long as
    // the pane lives.
    QTemporaryDir folder;
    TPicturePane pane;
};

// The bounding box of the pixels of either colour.
QRect PictureArea(const QImage& image) {
    // Starts as a null rectangle, which the first match replaces, and stays empty when no pixel
    // matches. Only exact colours count, so pixels blended by scaling are left out and the box may
    // come out slightly small.
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == kRed || image.pixel(x, y) == kBlue)
                area |= QRect(x, y, 1, 1);
    return area;
}

} // namespace

TEST_F(PicturePaneTest, StartsEmptyWithTheButtonAndItsGlyph) {
    ExpectNone();
    EXPECT_EQ(pane.PreviewButton()->toolTip(), "Preview");
    QImage glyph = pane.PreviewButton()->icon().pixmap(16, 16).toImage();
    // Stops the test on a wrong size, because the pixel positions read below would then lie
    // outside the image.
    ASSERT_EQ(glyph.size(), QSize(16, 16));
    // The bottom-left colour is see-through; the lens rim is drawn.
    EXPECT_EQ(qAlpha(glyph.pixel(0, 15)), 0);
    EXPECT_EQ(qAlpha(glyph.pixel(15, 0)), 0);
    EXPECT_EQ(glyph.pixel(6, 1), 0xFF000000u);
}

TEST_F(PicturePaneTest, ShowsThePictureFittedCentredWithItsSize) {
    // A wide, a tall and a small picture, so that the scale can come from the width, from the
    // height or from the cap of 1.
    struct Case {
        int w, h;
    } cases[] = {{600, 150}, {60, 240}, {40, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        // Each case overwrites the same file, so the pane has to read it again although the path
        // has not changed.
        pane.ShowFile(WriteBitmap("wide.bmp", c.w, c.h));
        EXPECT_EQ(pane.CaptionLine()->text(), QString(" (%1x%2)").arg(c.w).arg(c.h));
        EXPECT_EQ(pane.Notice(), "");
        EXPECT_TRUE(pane.PreviewButton()->isEnabled());
        QImage shown = GrabImage();
        QRect area = PictureArea(shown);
        ASSERT_FALSE(area.isEmpty());
        // Large pictures shrink to fit, small ones keep their size; both stay centred.
        double scale = std::min({1.0, double(shown.width()) / c.w, double(shown.height()) / c.h});
        // One pixel of slack for rounding. In an area 300 wide, for example, a 600 x 150 picture
        // has the scale 0.5 and should come out as 300 x 75.
        EXPECT_NEAR(area.width(), c.w * scale, 1.0);
        EXPECT_NEAR(area.height(), c.h * scale, 1.0);
        // Pixels run from 0 to width - 1, so the middle of an area 300 wide is 149.5, while
        // QRect::center() gives a whole pixel.
        EXPECT_NEAR(area.center().x(), (shown.width() - 1) / 2.0, 1.0);
        EXPECT_NEAR(area.center().y(), (shown.height() - 1) / 2.0, 1.0);
        // A quarter of the way in from either side is well clear of the seam, where scaling may
        // mix red and blue.
        EXPECT_EQ(shown.pixel(area.left() + area.width() / 4, area.center().y()), kRed);
        EXPECT_EQ(shown.pixel(area.right() - area.width() / 4, area.center().y()), kBlue);
        // With a margin on the left the corner pixel is outside the picture and shows the pane's
        // own colour.
        if (area.left() > 0) {
            EXPECT_TRUE(Near(shown.pixel(0, 0), Rgb(clBtnFace)));
        }
    }
}

TEST_F(PicturePaneTest, WhatIsNotAPictureShowsNone) {
    QString picture = WriteBitmap("first.bmp", 8, 8);
    // The copy holds a valid bitmap, but this fixture registers no PNG format: the extension
    // decides, not the contents.
    QFile::copy(picture, folder.path() + "/photo.PNG");
    std::ofstream(folder.path().toStdString() + "/broken.bmp") << "not a bitmap";
    // The link itself exists and has a known extension; only its target is missing.
    QFile::link(folder.path() + "/missing.bmp", folder.path() + "/dangling.bmp");
    QString cases[] = {folder.path() + "/photo.PNG",
                       folder.path() + "/broken.bmp",
                       folder.path() + "/missing.bmp",
                       folder.path() + "/dangling.bmp",
                       folder.path(),
                       ""};
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        // A good picture goes in first, since a pane that was still empty would pass ExpectNone()
        // even if the bad path were ignored.
        pane.ShowFile(picture);
        ASSERT_NE(pane.Picture()->Graphic(), nullptr);
        pane.ShowFile(path);
        ExpectNone();
        // The pane swallows what it cannot read: no box.
        EXPECT_TRUE(RecordedBoxes().empty());
    }
}

TEST_F(PicturePaneTest, ALinkShowsItsTarget) {
    QString target = WriteBitmap("target.bmp", 30, 10);
    // The link's own name does not say what it is; its target's does.
    QString link = folder.path() + "/shortcut";
    ASSERT_TRUE(QFile::link(target, link));
    pane.ShowFile(link);
    EXPECT_EQ(pane.CaptionLine()->text(), " (30x10)");
    EXPECT_TRUE(pane.PreviewButton()->isEnabled());
}

TEST_F(PicturePaneTest, APictureThatCannotBeDrawnSaysSo) {
    pane.ShowFile(WriteTestPicture("bad.badpic", 20, 10));
    // Loading worked and gave the size, so the caption keeps it; only the drawing failed.
    EXPECT_EQ(pane.CaptionLine()->text(), " (20x10)");
    EXPECT_EQ(pane.Notice(), "Invalid image");
    // Written in the window text colour, not in the bevel's last colour.
    QWidget* panel = pane.Image()->Parent()->Widget();
    // The image is hidden at this point, so the panel around it is grabbed, with its place worked
    // out in the pane's coordinates.
    QImage shown = pane.grab(QRect(panel->mapTo(&pane, QPoint(0, 0)), panel->size())).toImage();
    int dark = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            dark += qGray(shown.pixel(x, y)) < 64;
    // Counts nearly black pixels: more than 20 means that real text is there, not a stray dot.
    EXPECT_GT(dark, 20);
    EXPECT_FALSE(pane.PreviewButton()->isEnabled());
    EXPECT_FALSE(pane.Image()->Widget()->isVisible());
    // Reports may be queued, so an error box could still turn up after ShowFile has returned.
    DrainEvents();
    EXPECT_TRUE(RecordedBoxes().empty());
    // The next good picture is shown again.
    pane.ShowFile(WriteBitmap("good.bmp", 20, 10));
    EXPECT_EQ(pane.Notice(), "");
    EXPECT_TRUE(pane.Image()->Widget()->isVisible());
}

TEST_F(PicturePaneTest, APictureIsShownWhileItDecodes) {
    pane.ShowFile(WriteTestPicture("slow.slowpic", 20, 10));
    // The cast also proves that the extension picked the decoding kind.
    auto* graphic = dynamic_cast<TDecodingGraphic*>(pane.Picture()->Graphic());
    ASSERT_NE(graphic, nullptr);
    // The first draw happened outside a paint, so its progress repainted the pane at once.
    EXPECT_EQ(graphic->FDrawsDuringDecode, 1);
    EXPECT_EQ(pane.Notice(), "");
}

TEST_F(PicturePaneTest, HugeFilesAndPicturesAreNotDrawn) {
    // Too many pixels: the size is shown, nothing is decoded or drawn.
    pane.ShowFile(WriteTestPicture("huge.tstpic", 10000, 4000));
    // Forty million pixels, yet the file has only 12 bytes, so it is the pixel limit and not the
    // byte limit that stops it.
    EXPECT_EQ(pane.CaptionLine()->text(), " (10000x4000)");
    EXPECT_EQ(pane.Picture()->Graphic(), nullptr);
    EXPECT_FALSE(pane.PreviewButton()->isEnabled());
    EXPECT_EQ(pane.Notice(), "");
    // Too many bytes: the file is not read at all.
    QString big = WriteTestPicture("big.tstpic", 5, 5);
    // Growing the file leaves its first 12 bytes a valid 5 x 5 picture, so the one byte over the
    // limit is the only reason to refuse it.
    ASSERT_TRUE(QFile::resize(big, TPicturePane::MaxFileBytes + 1));
    pane.ShowFile(big);
    ExpectNone();
}

// Each side is the picture plus 10, capped on its own at 1280 * 3 / 4 = 960 or 1024 * 3 / 4 = 768,
// so the proportions need not survive: 2000 x 100 gives 960 x 110. In the last case 758 + 10 lands
// exactly on the cap.
TEST(PreviewClientSize, PictureAndBorderUpToThreeQuartersOfTheMonitor) {
    struct Case {
        int w, h;
        QSize expected;
    } cases[] = {
        {200, 100, {210, 110}},
        {2000, 100, {960, 110}},
        {100, 5000, {110, 768}},
        {1270, 758, {960, 768}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreviewClientSize(c.w, c.h, QSize(1280, 1024)), c.expected) << c.w << "x" << c.h;
}

TEST_F(PicturePaneTest, PreviewWindowShowsThePictureInsideABorder) {
    pane.ShowFile(WriteBitmap("shown.bmp", 200, 100));
    TPreviewWindow preview(*pane.Picture(), &pane);
    EXPECT_EQ(preview.windowTitle(), "Preview");
    EXPECT_TRUE(preview.windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(preview.size(), QSize(210, 110));
    QRect screen = preview.screen()->availableGeometry();
    // One pixel of slack, as an even size has no middle pixel.
    EXPECT_NEAR(preview.geometry().center().x(), screen.center().x(), 1);
    EXPECT_NEAR(preview.geometry().center().y(), screen.center().y(), 1);

    preview.open();
    preview.resize(160, 110); // sizeable: the picture shrinks to the new area, still centred
    DrainEvents();
    QImage shown = preview.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(2, 2), Rgb(clBtnFace));
    // Inside the border of 5 but above the picture, which starts at row 17, so the window colour
    // shows.
    EXPECT_EQ(shown.pixel(7, 7), Rgb(clWindow));
    // The border leaves 150 x 100 of the 160 x 110 window. The scale is min(150 / 200, 100 / 100)
    // = 0.75, which makes the picture 150 x 75; the 25 spare rows put 12 above it, and 5 + 12 =
    // 17.
    EXPECT_EQ(PictureArea(shown), QRect(5, 17, 150, 75));

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent straight to the window, so the test does not depend on which window has the keyboard
    // focus.
    QApplication::sendEvent(&preview, &escape);
    EXPECT_FALSE(preview.isVisible());
}

TEST_F(PicturePaneTest, ADoubleClickOnThePictureOpensThePreview) {
    QString opened;
    auto doubleClick = [&] {
        opened.clear();
        // Queued before the click. If the preview runs a modal loop, the timer fires inside it and
        // closes the window, which lets sendEvent return.
        QTimer::singleShot(0, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                opened = modal->windowTitle();
                modal->close();
            }
        });
        QPointF centre = pane.Image()->Widget()->rect().center();
        QMouseEvent click(QEvent::MouseButtonDblClick, centre, pane.Image()->Widget()->mapToGlobal(centre),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pane.Image()->Widget(), &click);
        // When no preview opened, the timer fires here and finds no modal window, so `opened`
        // stays empty.
        DrainEvents();
    };
    pane.ShowFile(WriteBitmap("shown.bmp", 20, 20));
    doubleClick();
    EXPECT_EQ(opened, "Preview");
    pane.ShowFile(folder.path() + "/none.bmp");
    doubleClick();
    EXPECT_EQ(opened, "");
}

namespace {

// Runs the loop until `ready` holds (the dialog's list is filled by a thread
// of the toolkit's) or a few seconds have passed.
bool WaitFor(const std::function<bool()>& ready) {
    // The 500 sleeps of 2 ms alone make at least a second; they also give the toolkit's thread
    // time to work between rounds.
    for (int i = 0; i < 500 && !ready(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    // Asked once more, as the last round may have made it true. A condition must therefore bear
    // being called again after it has held.
    return ready();
}

// The row of the dialog's detail view that shows `name`, once it is listed.
QModelIndex ListedRow(QTreeView& details, const QString& name) {
    QModelIndex found;
    WaitFor([&] {
        // Model and root are read afresh on each try, because they can change while events run.
        QAbstractItemModel* model = details.model();
        for (int row = 0; row < model->rowCount(details.rootIndex()); ++row) {
            QModelIndex index = model->index(row, 0, details.rootIndex());
            // The name can be listed before the other columns are filled, so a row counts only
            // once its type column has text.
            if (index.data().toString() == name && !index.siblingAtColumn(2).data().toString().isEmpty())
                found = index;
        }
        return found.isValid();
    });
    // Invalid when the name was not listed in time. A plain index holds only until the model
    // changes, so callers use it straight away.
    return found;
}

} // namespace

TEST_F(PicturePaneTest, TheDialogCarriesThePaneWhichFollowsAClickAndATypedName) {
    QString picture = WriteBitmap("chosen.bmp", 40, 30);
    WriteBitmap("typed.bmp", 22, 11);
    TOpenPictureDialog dialog;
    dialog.SetFileName(WriteBitmap("last.bmp", 12, 34).toStdString());
    QStringList captions;
    bool rightOfList = false;
    // Stands in for the dialog's own run: it shows the dialog without blocking, drives it and
    // notes what it sees, and the checks follow after Execute().
    TOpenPictureDialog::SetExecuteOverride([&](TOpenPictureDialog&, QFileDialog& d) {
        d.show();
        auto* shown = dynamic_cast<TPicturePane*>(d.findChild<QWidget*>("picturePane"));
        auto* details = d.findChild<QTreeView*>("treeView");
        // The list or the detail view, whichever the dialog shows.
        QWidget* list = d.findChild<QWidget*>("listView");
        if (list && !list->isVisible())
            list = details;
        // Leaving early keeps `captions` empty and `rightOfList` false, so the checks at the end
        // fail instead of a null pointer being used.
        if (!shown || !list || !details || !ListedRow(*details, "typed.bmp").isValid())
            return false;
        rightOfList = shown->mapTo(&d, QPoint(0, 0)).x() >= list->mapTo(&d, QPoint(list->width(), 0)).x();
        // The empty caption starts with "Picture" and that of a loaded file with a space, so this
        // waits for the preselected file.
        WaitFor([&] { return !shown->CaptionLine()->text().startsWith("Picture"); });
        captions << shown->CaptionLine()->text();
        emit d.currentChanged(picture); // as a click
        // Read with no events run in between: the pane must follow the signal at once, whereas the
        // typed name below is given time.
        captions << shown->CaptionLine()->text();
        d.findChild<QLineEdit*>("fileNameEdit")->setText("typed.bmp");
        DrainEvents();
        captions << shown->CaptionLine()->text();
        return false;
    });
    dialog.Execute();
    // The override is static and holds this test's locals by reference, so it is taken out before
    // they go.
    TOpenPictureDialog::SetExecuteOverride({});
    EXPECT_TRUE(rightOfList);
    // The last chosen file offered again, then the clicked one, then the typed one.
    EXPECT_EQ(captions, QStringList({" (12x34)", " (40x30)", " (22x11)"}));
}

TEST_F(PicturePaneTest, TheDetailViewShowsSizeAndTypeWholeAtTheDefaultSize) {
    QFile metafile(folder.filePath("drawing.emf"));
    ASSERT_TRUE(metafile.open(QIODevice::WriteOnly));
    // 98714 / 1024 is just over 96.4. The zeros are no picture, but the list needs only the name
    // and the length.
    metafile.write(QByteArray(98714, '\0')); // 96.4 KiB
    metafile.close();
    QFile drawing(folder.filePath("a drawing with a rather long name.bmp"));
    ASSERT_TRUE(drawing.open(QIODevice::WriteOnly));
    drawing.write(QByteArray(1008, '\0')); // "1,008 bytes"
    drawing.close();
    TOpenPictureDialog dialog;
    dialog.SetFileName(metafile.fileName().toStdString());
    QStringList cut;
    QStringList seen;
    TOpenPictureDialog::SetExecuteOverride([&](TOpenPictureDialog&, QFileDialog& d) {
        d.setViewMode(QFileDialog::Detail);
        d.show();
        auto* details = d.findChild<QTreeView*>("treeView");
        if (!details)
            return false;
        for (const QString& name :
             {QString("drawing.emf"), QString("a drawing with a rather long name.bmp")}) {
            QModelIndex row = ListedRow(*details, name);
            if (!row.isValid()) {
                // A missing row is noted as a failure; otherwise the test could pass without
                // having measured it.
                cut << name + " not listed";
                continue;
            }
            // Gives the view a chance to settle its column widths before they are measured.
            DrainEvents();
            // Column 0, the name, is left out: a long name may be cut, but it must not squeeze the
            // columns beside it.
            for (int column : {1, 2, 3}) {
                QModelIndex cell = row.siblingAtColumn(column);
                seen << cell.data().toString();
                // The delegate shows the whole text only where the column is as wide as it asks.
                if (details->sizeHintForIndex(cell).width() > details->header()->sectionSize(column))
                    cut << name + ": " + cell.data().toString();
            }
        }
        return false;
    });
    dialog.Execute();
    TOpenPictureDialog::SetExecuteOverride({});
    EXPECT_TRUE(cut.isEmpty()) << cut.join(", ").toStdString();
    // Accepts the size with one decimal or two, 96.4 or 96.40.
    EXPECT_FALSE(seen.filter(QRegularExpression("^96\\.40? KiB$")).isEmpty())
        << seen.join(", ").toStdString();
    EXPECT_TRUE(seen.contains("EMF image")) << seen.join(", ").toStdString();
}
