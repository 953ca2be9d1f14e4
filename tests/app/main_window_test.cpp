// The main window as start-up builds it, and its two commands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <utility>

#include "app/unit1.h"
#include "app/unit2.h"
#include "picture/file_formats.h"
#include "test_graphic.h"
#include "ui_test_support.h"

// Drives the one main window that start-up built, reached through the globals Form1 and
// Application, and checks what a user would see. Pictures get in by the menu command, a drop, a
// key or the wheel; DialogScript answers the file dialog, so no person is needed. Outcomes are
// read from the picture control, the dialog's file name and the recorded message boxes. These
// outlive a single test, so the ImagemCommand fixture first clears the boxes and loads a known
// picture. This first test expects no picture yet, so it has to run before anything in the same
// process loads one.
TEST(MainWindow, LayoutMenuAndDialogAsDesigned) {
    ASSERT_NE(Form1, nullptr);
    EXPECT_EQ(Application->MainForm(), Form1);
    EXPECT_EQ(Form1->Caption(), "Pelorim");
    EXPECT_EQ(Form1->Window()->windowTitle(), "Pelorim");
    EXPECT_EQ(Form1->BorderStyle(), bsSizeable);
    EXPECT_EQ(Form1->Color(), clBtnFace);
    EXPECT_EQ(Form1->Image1->Parent(), Form1);
    EXPECT_TRUE(Form1->Image1->Stretch());
    EXPECT_TRUE(Form1->Image1->AutoSize());
    EXPECT_FALSE(Form1->Image1->Proportional());
    EXPECT_FALSE(Form1->Image1->Center());
    EXPECT_EQ(Form1->Image1->Picture()->Graphic(), nullptr);
    EXPECT_FALSE(Application->Title().empty());

    ASSERT_EQ(Form1->MainMenu1->Items().size(), 2u);
    EXPECT_EQ(Form1->MainMenu1->Items()[0], Form1->Abrir1);
    EXPECT_EQ(Form1->Abrir1->Caption(), "Abrir");
    EXPECT_EQ(Form1->Abrir1->Items(), (std::vector<TMenuItem*>{Form1->Imagem1, Form1->Sobreoprograma1}));
    EXPECT_EQ(Form1->Imagem1->Caption(), "Imagem");
    EXPECT_TRUE(Form1->Imagem1->AutoCheck());
    EXPECT_EQ(Form1->Sobreoprograma1->Caption(), "Sobre o programa");
    EXPECT_FALSE(Form1->Sobreoprograma1->AutoCheck());
    TMenuItem* empty = Form1->MainMenu1->Items()[1];
    EXPECT_EQ(empty->Name(), "");
    EXPECT_EQ(empty->Caption(), "");
    EXPECT_TRUE(empty->Items().empty());

    // The expected text comes from GraphicFilter itself, so this checks that the two agree, not
    // how the filter is worded.
    EXPECT_EQ(Form1->OpenPictureDialog1->Filter(), GraphicFilter(TGraphic::StaticClass()));
    EXPECT_EQ(Form1->OpenPictureDialog1->FilterIndex(), 1);
}

TEST(MainWindow, CarriesTheApplicationIconInSevenSizesAsTheDesktopInstallsIt) {
    const QIcon icon = QApplication::windowIcon();
    for (int size : {256, 128, 64, 48, 32, 24, 16}) {
        // A QIcon can scale a larger picture down to the size asked for, so the exact size must be
        // listed first; otherwise the comparison below could be looking at a scaled copy.
        ASSERT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
        const QImage installed(QString(PELORIM_ICONS "/mainicon_%1.png").arg(size));
        ASSERT_FALSE(installed.isNull()) << size;
        // QImage's comparison also takes the pixel format into account, so both sides are
        // converted to the same one before their pixels are compared.
        EXPECT_EQ(icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  installed.convertToFormat(QImage::Format_ARGB32_Premultiplied))
            << size;
    }
}

TEST(MainWindow, ClientAreaAndImageMargins) {
    EXPECT_EQ(Form1->ClientWidth(), 787);
    EXPECT_EQ(Form1->ClientHeight(), 462);
    // A margin of 3 on each side: the image starts at 3, 3 and ends at 787 - 3 = 784 and 462 - 3 =
    // 459.
    EXPECT_EQ(Form1->Image1->BoundsRect(), Rect(3, 3, 784, 459));
    // QRect::bottom() is the last row inside the rectangle, so one more gives the first row below
    // the menu bar, where the client area has to begin.
    EXPECT_EQ(Form1->MainMenu1->Bar()->geometry().bottom() + 1, Form1->Widget()->geometry().top());
}

namespace {

// Answers the picture dialog the way a user would.
class DialogScript {
  public:
    // The override is set on the dialog class, not on one dialog, so it answers until this object
    // is destroyed. The function is copied into the override, but what a test's lambda captures by
    // reference must live as long as the script.
    explicit DialogScript(std::function<bool(QFileDialog&)> answer) {
        TOpenPictureDialog::SetExecuteOverride(
            [answer](TOpenPictureDialog&, QFileDialog& d) { return answer(d); });
    }
    // Puts back no override at all instead of the one before, so scripts are used one after
    // another in scopes of their own and not nested.
    ~DialogScript() { TOpenPictureDialog::SetExecuteOverride({}); }
};

// Chooses a name; selectFile drops the selection of the name offered first.
bool Type(QFileDialog& d, const QString& name) {
    d.selectFile(name);
    // True stands for confirming the dialog; a script that returns false cancels it.
    return true;
}

// Gives each test a folder of its own, a registered test format and start.tstpic, 5 x 4, already
// on show. Tests compare the graphic's address with `start` to tell a picture that stayed from one
// that was loaded again.
class ImagemCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        // Has to come before the command below, which finds the reader by the file's extension.
        // TearDown takes the class out again, so the next test can register it afresh.
        TPicture::RegisterFileFormat("tstpic", "Test pictures", TTestGraphic::StaticClass());
        RecordedBoxes().clear();
        // Start from a known picture so the tests can see it stay.
        DialogScript answer([&](QFileDialog& d) { return Type(d, Write("start.tstpic", 5, 4)); });
        // Loads by the same command the tests exercise, so the menu mark has already flipped once
        // and the dialog already remembers start.tstpic when a test body begins.
        Form1->Imagem1->Action()->trigger();
        ASSERT_TRUE(RecordedBoxes().empty()) << RecordedBoxes()[0].Text;
        // Kept for comparing only; the picture control goes on holding the graphic, and a later
        // load may replace it.
        start = Form1->Image1->Picture()->Graphic();
        ASSERT_NE(start, nullptr);
    }
    void TearDown() override { TPicture::UnregisterGraphicClass(TTestGraphic::StaticClass()); }

    QString Write(const QString& name, int w, int h) {
        QString path = folder.path() + "/" + name;
        std::vector<std::byte> stored = StoredTestGraphic(w, h, RGB(1, 2, 3));
        // The stream is closed when the function returns, so the file is complete by the time the
        // caller uses the path.
        std::ofstream out(path.toStdString(), std::ios::binary);
        // The file begins after the first 13 bytes of the stored form. The start and the length
        // both move by 13 and must change together.
        out.write(reinterpret_cast<const char*>(stored.data()) + 13, static_cast<long>(stored.size() - 13));
        return path;
    }

    QTemporaryDir folder;
    TGraphic* start = nullptr;
};

} // namespace

TEST_F(ImagemCommand, TogglesTheMarkOnCancelAndOnConfirm) {
    // Read here instead of assumed: the load in SetUp has flipped the mark, and so has the load of
    // each earlier test in this process.
    bool before = Form1->Imagem1->Checked();
    {
        DialogScript cancel([](QFileDialog&) { return false; });
        Form1->Imagem1->Action()->trigger();
    }
    // The mark flips even though the dialog was cancelled, while the picture stays. The second run
    // flips it back, whatever the dialog's answer was.
    EXPECT_EQ(Form1->Imagem1->Checked(), !before);
    EXPECT_EQ(Form1->Image1->Picture()->Graphic(), start);
    {
        DialogScript confirm([&](QFileDialog& d) { return Type(d, Write("next.tstpic", 9, 7)); });
        Form1->Imagem1->Action()->trigger();
    }
    EXPECT_EQ(Form1->Imagem1->Checked(), before);
    EXPECT_EQ(Form1->Image1->Picture()->Width(), 9);
    EXPECT_EQ(Form1->Image1->Picture()->Height(), 7);
    // Loading never moves or resizes the image control.
    EXPECT_EQ(Form1->Image1->BoundsRect(), Rect(3, 3, 784, 459));
    EXPECT_TRUE(RecordedBoxes().empty());
}

TEST_F(ImagemCommand, FailuresShowTheMessageAndKeepThePicture) {
    // No file is written for the first two names, yet the box speaks of the extension: that is
    // checked before the file is opened. The message keeps the case as typed, while .TSTPIC still
    // finds the format registered as tstpic, since its box is about the missing file.
    struct Case {
        QString typed;
        std::string shown;
    } cases[] = {
        {folder.path() + "/photo.PNG", "Unknown picture file extension (.PNG)"},
        {folder.path() + "/noextension", "Unknown picture file extension (.)"},
        {folder.path() + "/missing.TSTPIC", "Cannot open file \"" + folder.path().toStdString() +
                                                "/missing.TSTPIC\". No such file or directory."},
        // Opening a FIFO for reading would wait for a writer, holding the window for good.
        {folder.path() + "/fifo.tstpic",
         "Cannot open file \"" + folder.path().toStdString() + "/fifo.tstpic\". Not a regular file."},
    };
    // Made before the loop and asserted, because without it the last case would meet a missing
    // file and get a different message.
    ASSERT_EQ(::mkfifo((folder.path() + "/fifo.tstpic").toStdString().c_str(), 0600), 0);
    for (const Case& c : cases) {
        // Emptied for each case, so that a count of one below means exactly one box for this name.
        RecordedBoxes().clear();
        DialogScript answer([&](QFileDialog& d) { return Type(d, c.typed); });
        Form1->Imagem1->Action()->trigger();
        ASSERT_EQ(RecordedBoxes().size(), 1u) << c.shown;
        EXPECT_EQ(RecordedBoxes()[0].Text, c.shown);
        EXPECT_EQ(RecordedBoxes()[0].Caption, Application->Title());
        EXPECT_EQ(Form1->Image1->Picture()->Graphic(), start);
    }
}

TEST_F(ImagemCommand, TheDialogOffersTheLastChosenFile) {
    QStringList offered;
    // The selection is copied while the dialog is open; returning false then cancels it, so
    // looking loads nothing.
    DialogScript look([&](QFileDialog& d) {
        offered = d.selectedFiles();
        return false;
    });
    Form1->Imagem1->Action()->trigger();
    // Stops the test here if nothing was offered, since first() needs a list that is not empty.
    ASSERT_FALSE(offered.isEmpty());
    EXPECT_EQ(offered.first(), folder.path() + "/start.tstpic");
}

// A 2 x 1 uncompressed RGB TIFF, red beside green, laid out by hand: the
// header, one directory of nine entries, the bits per sample, the pixels.
std::vector<char> TwoPixelTiff() {
    std::vector<char> file;
    // Low byte first, as the "II" mark at the start of the file promises; put32 builds on the same
    // order with its low half first.
    auto put16 = [&](unsigned v) { file.insert(file.end(), {char(v & 0xFF), char(v >> 8)}); };
    auto put32 = [&](unsigned v) { put16(v & 0xFFFF), put16(v >> 16); };
    // An entry takes 2 + 2 + 4 + 4 = 12 bytes. The offsets written by hand below rest on that size
    // and on the number of entries.
    auto entry = [&](unsigned tag, unsigned type, unsigned count, unsigned value) {
        put16(tag), put16(type), put32(count);
        // Type 3 is a 16-bit number. A single one sits in the first two bytes of the four-byte
        // value field and is padded with zeros; three of them need six bytes, so the field holds
        // their offset instead.
        type == 3 && count == 1 ? (put16(value), put16(0)) : put32(value);
    };
    file.insert(file.end(), {'I', 'I', 42, 0});
    put32(8);
    // Must match the number of entry calls below. The directory starts at 8, so what follows it
    // lies at 8 + 2 + 9 * 12 + 4 = 122, the last 4 being the link to the next directory.
    put16(9);
    // Entries stand in rising order of their tags, as TIFF requires; a new one has to go in its
    // place, and both offsets grow by 12.
    entry(256, 3, 1, 2);   // width
    entry(257, 3, 1, 1);   // height
    entry(258, 3, 3, 122); // bits per sample, three values at 122
    entry(259, 3, 1, 1);   // no compression
    entry(262, 3, 1, 2);   // RGB
    // The three bits-per-sample values take 6 bytes from 122 on, so the pixels start at 128.
    entry(273, 4, 1, 128); // the strip's offset
    entry(277, 3, 1, 3);   // samples per pixel
    entry(278, 3, 1, 1);   // rows per strip
    // Two pixels of three one-byte samples in a single row: 2 * 3 * 1 = 6.
    entry(279, 4, 1, 6);   // the strip's size
    // Zero in place of an offset: no further directory follows.
    put32(0);
    put16(8), put16(8), put16(8);
    file.insert(file.end(), {char(0xFF), 0, 0, 0, char(0xFF), 0});
    return file;
}

TEST_F(ImagemCommand, TiffOpensStretchedAndATextNamedTifKeepsIt) {
    const QString tiff = folder.path() + "/photo.tif";
    const std::vector<char> bytes = TwoPixelTiff();
    std::ofstream(tiff.toStdString(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    {
        DialogScript answer([&](QFileDialog& d) { return Type(d, tiff); });
        Form1->Imagem1->Action()->trigger();
    }
    ASSERT_TRUE(RecordedBoxes().empty()) << RecordedBoxes()[0].Text;
    TGraphic* shown = Form1->Image1->Picture()->Graphic();
    ASSERT_NE(shown, start);
    EXPECT_STREQ(shown->ClassName(), "TWICImage");
    const QImage shot = Form1->Image1->Widget()->grab().toImage();
    // The samples lie in the middle of each stretched pixel, away from the seam where scaling may
    // blend the colours. In a shot 781 wide the seam is near 390 and the samples are at 195 and
    // 585.
    EXPECT_EQ(shot.pixelColor(shot.width() / 4, shot.height() / 2), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(3 * shot.width() / 4, shot.height() / 2), QColor(0, 255, 0));

    const QString text = folder.path() + "/notes.tif";
    std::ofstream(text.toStdString()) << "not a picture\n";
    {
        DialogScript answer([&](QFileDialog& d) { return Type(d, text); });
        Form1->Imagem1->Action()->trigger();
    }
    // The boxes were asserted empty after the first load, so the single one here belongs to the
    // text file.
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].Text, "Invalid image.");
    EXPECT_EQ(Form1->Image1->Picture()->Graphic(), shown);
}

TEST_F(ImagemCommand, IconOpensAtItsOwnSizeAndADamagedOneKeepsIt) {
    const std::string multi = std::string(PELORIM_ICO_FIXTURES) + "/landscape_multi.ico";
    {
        DialogScript answer([&](QFileDialog& d) { return Type(d, QString::fromStdString(multi)); });
        Form1->Imagem1->Action()->trigger();
    }
    ASSERT_TRUE(RecordedBoxes().empty()) << RecordedBoxes()[0].Text;
    TGraphic* shown = Form1->Image1->Picture()->Graphic();
    ASSERT_NE(shown, start);
    EXPECT_STREQ(shown->ClassName(), "TIcon");
    EXPECT_EQ(Form1->Image1->Picture()->Width(), 32);
    // Drawn in the top-left corner at 32 x 32 over the window colour, not stretched.
    const QImage shot = Form1->Image1->Widget()->grab().toImage();
    // The far corner lies well outside a 32 x 32 icon, so it gives the background colour without
    // the test having to name it.
    const QColor ground = shot.pixelColor(shot.width() - 1, shot.height() - 1);
    EXPECT_EQ(shot.pixelColor(0, 0), ground); // the rounded corner is transparent
    EXPECT_NE(shot.pixelColor(16, 16), ground);
    EXPECT_EQ(shot.pixelColor(40, 40), ground);

    // A cursor file and an icon cut after its directory: one box each, the icon stays.
    std::ifstream in(multi, std::ios::binary);
    std::vector<char> cut(std::istreambuf_iterator<char>(in), {});
    // Keeps the 6-byte header and ten directory entries of 16 bytes, 166 bytes in all, so the
    // entries point at image data that is no longer there.
    cut.resize(6 + 16 * 10);
    // A bare header with type 2, which marks a cursor where an icon has 1, and a count of one with
    // no entry behind it.
    const std::vector<char> cursor = {0, 0, 2, 0, 1, 0};
    for (const auto& [name, bytes] : {std::pair{"cut.ico", cut}, std::pair{"pointer.ico", cursor}}) {
        const QString path = folder.path() + "/" + name;
        std::ofstream(path.toStdString(), std::ios::binary)
            .write(bytes.data(), std::streamsize(bytes.size()));
        RecordedBoxes().clear();
        DialogScript answer([&](QFileDialog& d) { return Type(d, path); });
        Form1->Imagem1->Action()->trigger();
        ASSERT_EQ(RecordedBoxes().size(), 1u) << name;
        EXPECT_EQ(RecordedBoxes()[0].Text, "Icon image is not valid.") << name;
        EXPECT_EQ(Form1->Image1->Picture()->Graphic(), shown) << name;
    }
}

namespace {

// Drags data over the main window and, when asked, drops it there; true when
// the window took the drag.
bool Drag(const QMimeData& data, bool drop) {
    QWidget* window = Form1->Window();
    QPoint middle = window->rect().center();
    QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Start from the opposite answer, so that only the window's own decides.
    enter.setAccepted(true);
    enter.setDropAction(Qt::IgnoreAction);
    QApplication::sendEvent(window, &enter);
    // Both must hold: the event is still accepted and the window itself has changed the action
    // from ignore to copy. A window that left the event alone would count as refusing.
    bool taken = enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
    // The drop is sent even when the drag was refused, so callers can also check that a refused
    // drop changes nothing.
    if (drop) {
        QDropEvent event(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &event);
        DrainEvents();
    }
    return taken;
}

// The caller owns the returned object, which has no parent to delete it; the tests hand it
// straight to a unique_ptr.
QMimeData* Urls(const QList<QUrl>& urls) {
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

} // namespace

TEST_F(ImagemCommand, ADroppedFileIsOpenedLikeAConfirmedName) {
    QString first = Write("dropped.tstpic", 11, 6);
    QString second = Write("second.tstpic", 3, 3);
    // The two pictures differ in size, 11 x 6 and 3 x 3, so the width alone tells which one was
    // opened.
    std::unique_ptr<QMimeData> files(Urls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)}));
    EXPECT_TRUE(Drag(*files, true));
    // The first of several files is the one shown.
    EXPECT_EQ(Form1->Image1->Picture()->Width(), 11);
    EXPECT_EQ(Form1->Image1->Picture()->Height(), 6);
    EXPECT_EQ(Form1->OpenPictureDialog1->FileName(), first.toStdString());
    EXPECT_TRUE(RecordedBoxes().empty());

    // A file the readers reject gets the box the dialog's road gives, and the
    // picture stays.
    TGraphic* shown = Form1->Image1->Picture()->Graphic();
    QString photo = folder.path() + "/photo.PNG";
    std::ofstream(photo.toStdString()) << "not a picture";
    std::unique_ptr<QMimeData> unknown(Urls({QUrl::fromLocalFile(photo)}));
    // The window takes the drag although the file cannot be shown: the extension is judged on
    // opening, where the user gets a message, not while dragging.
    EXPECT_TRUE(Drag(*unknown, true));
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].Text, "Unknown picture file extension (.PNG)");
    EXPECT_EQ(RecordedBoxes()[0].Caption, Application->Title());
    EXPECT_EQ(Form1->Image1->Picture()->Graphic(), shown);
}

TEST_F(ImagemCommand, AnythingButALocalFileIsRefusedWhileDragged) {
    std::unique_ptr<QMimeData> text(new QMimeData);
    // The text is the path of a picture that exists and would load, so the refusal is due to its
    // being plain text and not a file URL.
    text->setText(Write("named-in-text.tstpic", 9, 9));
    std::unique_ptr<QMimeData> remote(Urls({QUrl("https://example.org/photo.jpg")}));
    std::unique_ptr<QMimeData> folderUrl(Urls({QUrl::fromLocalFile(folder.path())}));
    // The first URL alone decides: a remote one in front has the drag refused, although a good
    // local picture follows it.
    std::unique_ptr<QMimeData> remoteFirst(
        Urls({QUrl("sftp://host/photo.bmp"), QUrl::fromLocalFile(Write("local.tstpic", 9, 9))}));
    std::unique_ptr<QMimeData> nothing(new QMimeData);
    for (const QMimeData* data :
         {text.get(), remote.get(), folderUrl.get(), remoteFirst.get(), nothing.get()}) {
        EXPECT_FALSE(Drag(*data, true)) << data->formats().join(",").toStdString();
        EXPECT_EQ(Form1->Image1->Picture()->Graphic(), start);
    }
    EXPECT_TRUE(RecordedBoxes().empty());
}

namespace {

// A key pressed on the main window: it goes where the keyboard's focus is
// and travels up to the window from there.
void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QWidget* window = Form1->Window();
    // focusWidget() is null when no child of the window has been given the focus; the key then
    // goes to the window directly.
    QApplication::sendEvent(window->focusWidget() ? window->focusWidget() : window, &press);
    DrainEvents();
}

// The mouse wheel turned over the picture: positive away from the user.
void Turn(int angleDelta) {
    QWidget* area = Form1->Image1->Widget();
    QPointF centre = area->rect().center();
    // The angle is in eighths of a degree, so the usual notch of 15 degrees is 120. The pixel
    // delta stays empty, as with a plain mouse wheel.
    QWheelEvent wheel(centre, area->mapToGlobal(centre), QPoint(), QPoint(0, angleDelta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area, &wheel);
    DrainEvents();
}

} // namespace

TEST_F(ImagemCommand, KeysStepThroughTheFolderInItsOrderAndStopAtTheEnds) {
    // Test pictures are as wide as the number in their name; start.tstpic is 5 wide.
    for (const char* name : {"p1.tstpic", "p2.tstpic", "p10.tstpic", "z7.tstpic"})
        Write(name, std::atoi(name + 1), 1);
    // Holds a valid test picture under an extension with no registered reader. By name it would
    // come before p1, so Home and the steps at that end would land on it if the folder's list took
    // it in.
    Write("notes.txt", 9, 9);
    // Each row starts where the one before it ended, the first at start.tstpic, so rows cannot be
    // moved or removed alone. The keypad modifier still steps, while Control and Alt do not: the
    // last two rows stay on p1, where a plain Right would show p2.
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* shown; // in order: p1 p2 p10 start z7
    } cases[] = {
        {Qt::Key_Right, Qt::NoModifier, "z7.tstpic"},      {Qt::Key_Right, Qt::NoModifier, "z7.tstpic"},
        {Qt::Key_Left, Qt::NoModifier, "start.tstpic"},    {Qt::Key_Left, Qt::KeypadModifier, "p10.tstpic"},
        {Qt::Key_Backspace, Qt::NoModifier, "p2.tstpic"},  {Qt::Key_Up, Qt::NoModifier, "p1.tstpic"},
        {Qt::Key_PageUp, Qt::NoModifier, "p1.tstpic"},     {Qt::Key_Space, Qt::NoModifier, "p2.tstpic"},
        {Qt::Key_Down, Qt::NoModifier, "p10.tstpic"},      {Qt::Key_PageDown, Qt::NoModifier, "start.tstpic"},
        {Qt::Key_End, Qt::NoModifier, "z7.tstpic"},        {Qt::Key_Home, Qt::NoModifier, "p1.tstpic"},
        {Qt::Key_Right, Qt::ControlModifier, "p1.tstpic"}, {Qt::Key_Right, Qt::AltModifier, "p1.tstpic"},
    };
    // The widths all differ, so the width on show is enough to say which file was loaded.
    const std::map<std::string, int> widths = {
        {"p1.tstpic", 1}, {"p2.tstpic", 2}, {"p10.tstpic", 10}, {"start.tstpic", 5}, {"z7.tstpic", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString() + " to " + c.shown);
        TGraphic* before = Form1->Image1->Picture()->Graphic();
        // Has to be worked out before the key is pressed, while the dialog still names the picture
        // the step starts from.
        bool stays = Form1->OpenPictureDialog1->FileName() == folder.filePath(c.shown).toStdString();
        Press(c.key, c.modifiers);
        EXPECT_EQ(Form1->Image1->Picture()->Width(), widths.at(c.shown));
        // The dialog opens on the picture being looked at.
        EXPECT_EQ(Form1->OpenPictureDialog1->FileName(), folder.filePath(c.shown).toStdString());
        if (stays) { // a step that stays does not read the picture again
            EXPECT_EQ(Form1->Image1->Picture()->Graphic(), before);
        }
    }
    EXPECT_TRUE(RecordedBoxes().empty());
}

// The folder's order is start, t1, t2, with t1 unreadable. The boxes are not cleared between
// steps, so the counts add up: one after the first Right, still one after the second, two after
// coming back over t1.
TEST_F(ImagemCommand, ABrokenFileIsAnsweredOnceAndTheNextStepGoesPastIt) {
    const QString broken = folder.filePath("t1.tstpic");
    std::ofstream(broken.toStdString()) << "no picture";
    Write("t2.tstpic", 3, 3);

    Press(Qt::Key_Right);
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].Caption, Application->Title());
    EXPECT_EQ(Form1->Image1->Picture()->Graphic(), start);
    // The position moves on to the broken file though the old picture stays on show. That is what
    // lets the next Right reach t2 instead of trying t1 again.
    EXPECT_EQ(Form1->OpenPictureDialog1->FileName(), broken.toStdString());

    Press(Qt::Key_Right);
    EXPECT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(Form1->Image1->Picture()->Width(), 3);
    // Back over it: the same answer, once.
    TGraphic* second = Form1->Image1->Picture()->Graphic();
    Press(Qt::Key_Left);
    EXPECT_EQ(RecordedBoxes().size(), 2u);
    EXPECT_EQ(Form1->Image1->Picture()->Graphic(), second);
    // Steps from t1, where the failed step left the position, to start.tstpic, which is 5 wide.
    Press(Qt::Key_Left);
    EXPECT_EQ(RecordedBoxes().size(), 2u);
    EXPECT_EQ(Form1->Image1->Picture()->Width(), 5);
}

TEST_F(ImagemCommand, TheWheelStepsOnePicturePerNotch) {
    Write("z.tstpic", 7, 7);
    // Turning towards the user goes forward, from start.tstpic to z.tstpic; the two halves of 60
    // below add up to one notch back.
    Turn(-120);
    EXPECT_EQ(Form1->Image1->Picture()->Width(), 7);
    Turn(60); // half a notch of a fine-grained wheel
    EXPECT_EQ(Form1->Image1->Picture()->Width(), 7);
    Turn(60);
    EXPECT_EQ(Form1->Image1->Picture()->Width(), 5);
    // Two notches at once, but z.tstpic is the last picture, so the first notch reaches it and the
    // second has nowhere to go.
    Turn(-240);
    EXPECT_EQ(Form1->Image1->Picture()->Width(), 7);
    EXPECT_TRUE(RecordedBoxes().empty());
}

TEST_F(ImagemCommand, AFileDeletedBetweenStepsIsSkipped) {
    Write("u.tstpic", 2, 2);
    Write("v.tstpic", 3, 3);
    Press(Qt::Key_Right);
    ASSERT_EQ(Form1->Image1->Picture()->Width(), 2);
    // Goes back to start.tstpic so that the file about to be deleted is the next one, after the
    // folder's pictures have already been stepped through once.
    Press(Qt::Key_Left);
    std::filesystem::remove(folder.filePath("u.tstpic").toStdString());
    Press(Qt::Key_Right);
    // The step passes over the missing u.tstpic to v.tstpic, 3 wide, and with no box, unlike a
    // file that is there but cannot be read.
    EXPECT_EQ(Form1->Image1->Picture()->Width(), 3);
    EXPECT_TRUE(RecordedBoxes().empty());
}

TEST_F(ImagemCommand, WithoutAPictureTheKeysAndTheWheelDoNothing) {
    // Gives a step somewhere to go, so that standing still below is due to the empty picture and
    // not to the end of the folder.
    Write("z.tstpic", 7, 7);
    // Takes away the picture but not the name the dialog remembers, so a step that went by the
    // name alone would still move to z.tstpic.
    Form1->Image1->Picture()->SetGraphic(nullptr);
    const std::string offered = Form1->OpenPictureDialog1->FileName();
    Press(Qt::Key_Right);
    Turn(-120);
    EXPECT_EQ(Form1->Image1->Picture()->Graphic(), nullptr);
    EXPECT_EQ(Form1->OpenPictureDialog1->FileName(), offered);
    EXPECT_TRUE(RecordedBoxes().empty());
}
