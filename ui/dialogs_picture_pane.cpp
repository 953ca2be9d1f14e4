/*
 * Shows the file selected in an open dialog as a fitted picture with its dimensions, and opens a
 * larger modal view of it on request. Selection signals from the dialog lead to ShowFile, which
 * loads the picture, fills in the caption and then tries one draw off screen before it enables the
 * preview button. The record of the last file shown ties these steps together: repeated signals
 * for an unchanged file stop there, and clearing the record makes the next selection read the file
 * again. The larger window works on its own picture object, assigned from the pane's.
 */
#include "ui/dialogs_picture_pane.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <vector>

#include "bitmap/bitmap.h"
#include "picture/canvas.h"
#include "platform/gdi/gdi.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/string_table.h"
#include "resources/strings.h"
#include "ui/image.h"
#include "ui/std_controls.h"

namespace {

TPropertyValue Identifier(const char* name) {
    TPropertyValue value;
    value.kind = TPropertyValue::Kind::Identifier;
    value.Text = name;
    return value;
}

TPropertyValue Text(std::string text) {
    TPropertyValue value;
    value.kind = TPropertyValue::Kind::String;
    value.Text = std::move(text);
    return value;
}

std::unique_ptr<TPanel> MakePanel(TColor color, const char* bevel) {
    auto panel = std::make_unique<TPanel>();
    panel->SetProperty("BevelOuter", Identifier(bevel));
    panel->SetColor(color);
    return panel;
}

// A picture scaled down to fit, aspect ratio kept, centred.
std::unique_ptr<TImage> MakeFittingImage(TPanel& panel) {
    auto image = std::make_unique<TImage>();
    image->SetProportional(true);
    image->SetCenter(true);
    image->SetParent(&panel);
    image->SetAlign(alClient);
    return image;
}

QString String(int ident) {
    return QString::fromStdString(LoadStr(ident));
}

// A button glyph from a bitmap resource; its bottom-left pixel names the
// colour that is left transparent.
QIcon LoadGlyph(const char* resourceName) {
    TBitmap glyph;
    glyph.LoadFromResourceName(nullptr, resourceName);
    int w = glyph.Width();
    int h = glyph.Height();
    // A glyph without pixels gives an empty icon; going on would read a corner pixel that does not
    // exist.
    if (w <= 0 || h <= 0)
        return {};
    QImage image(w, h, QImage::Format_ARGB32);
    StretchDrawOnSurface(image.bits(), w, h, static_cast<int>(image.bytesPerLine()), Rect(0, 0, w, h),
                         &glyph);
    // Only the colour bits are compared, so the alpha the draw left behind has no say. Matching
    // pixels become 0, fully transparent, and the others are forced opaque.
    QRgb transparent = image.pixel(0, h - 1) & 0xFFFFFFu;
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = (row[x] & 0xFFFFFFu) == transparent ? 0 : (row[x] | 0xFF000000u);
    }
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

// The host keeps a bare pointer and does not own the control, so the control must outlive any
// resize of the host. Qt hides a widget when its parent changes, hence the explicit show.
ControlHost::ControlHost(TControl* control, QWidget* parent) : QWidget(parent), FControl(control) {
    control->Widget()->setParent(this);
    control->Widget()->show();
}

void ControlHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FControl->SetBounds(0, 0, width(), height());
}

// The panel has to exist before the image that is placed in it, which the order of the member
// declarations ensures. Destruction runs the other way, so the image goes before its panel.
TPicturePane::TPicturePane(QWidget* parent)
    : QWidget(parent), FPanel(MakePanel(clBtnFace, "bvLowered")), FImage(MakeFittingImage(*FPanel)) {
    setObjectName("picturePane");
    // A picture that decodes as it is first drawn shows its rows as they come.
    FImage->SetProperty("IncrementalDisplay", Identifier("True"));
    FImage->Widget()->installEventFilter(this);

    FCaption = new QLabel(this);
    FCaption->setObjectName("pictureCaption");
    FPreviewButton = new QToolButton(this);
    FPreviewButton->setObjectName("previewButton");
    FPreviewButton->setIcon(LoadGlyph("PREVIEWGLYPH"));
    FPreviewButton->setToolTip(String(SPreviewLabel));
    FPreviewButton->setAutoRaise(true);
    connect(FPreviewButton, &QToolButton::clicked, this, [this] { ShowPreview(); });

    auto* host = new ControlHost(FPanel.get(), this);
    host->setMinimumSize(160, 160);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(FCaption, 1);
    top->addWidget(FPreviewButton);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 0, 0, 0);
    column->addLayout(top);
    column->addWidget(host, 1);
    // Comes last because it writes to the caption and the button created above.
    ShowNone();
}

// Defined here, where TPanel and TImage are complete types; the header only declares them, and
// unique_ptr needs the full type to delete.
TPicturePane::~TPicturePane() = default;

TPicture* TPicturePane::Picture() const {
    return FImage->Picture();
}

const std::string& TPicturePane::Notice() const {
    return FPanel->Caption();
}

// The notice is the panel's own caption, which Notice reads back. An ident of 0 clears it.
void TPicturePane::SetNotice(int ident) {
    FPanel->SetProperty("Caption", Text(ident ? LoadStr(ident) : std::string()));
}

// Forgetting the shown file matters as much as clearing the picture: otherwise selecting that file
// again would count as a repeat and leave the pane empty.
void TPicturePane::ShowNone() {
    FShown.reset();
    Picture()->SetGraphic(nullptr);
    FCaption->setText(String(SPictureLabel));
    FPreviewButton->setEnabled(false);
    SetNotice(SNoneLabel);
}

void TPicturePane::ShowFile(const QString& path) {
    // A dangling link has an empty canonical path, so it fails the isFile test below and ends as
    // no picture.
    QFileInfo selected(path);
    // A link shows what it points at, and the target's name decides the kind.
    QFileInfo file(selected.isSymLink() ? selected.canonicalFilePath() : selected.absoluteFilePath());
    if (path.isEmpty() || !file.isFile() || file.size() > MaxFileBytes) {
        ShowNone();
        return;
    }
    // A click selects a file and makes it the current one: two calls for one
    // file, which a large picture would make the user wait for twice.
    ShownFile shown{file.absoluteFilePath(), file.lastModified(), file.size()};
    if (FShown == shown)
        return;
    int width = 0;
    int height = 0;
    try {
        Picture()->LoadFromFile(file.absoluteFilePath().toStdString());
        // An icon checks its image only when first measured.
        width = Picture()->Width();
        height = Picture()->Height();
    } catch (...) {
        // Anything that is not a readable picture is simply not shown.
        ShowNone();
        return;
    }
    FCaption->setText(QString::fromStdString(Format(LoadStr(SPictureDesc), {width, height})));
    SetNotice(0);
    // Recorded before the pixel limit is tested, so a picture too large to draw keeps its size in
    // the caption and is not read again on the second signal.
    FShown = shown;
    // Widened before multiplying, since 50000 x 50000 is 2,500,000,000 and overflows a 32-bit int.
    // A 6000 x 4000 picture gives 24,000,000 and passes.
    if (static_cast<std::int64_t>(width) * height > MaxPixels) {
        Picture()->SetGraphic(nullptr);
        FPreviewButton->setEnabled(false);
        return;
    }
    // Undoes the hiding left by an earlier picture that failed to draw.
    FImage->SetVisible(true);
    if (!DrawsWithoutFailing()) {
        // The graphic stays loaded but hidden, so no later paint runs into the same failure. With
        // the record cleared, selecting the file again makes a new attempt.
        FShown.reset();
        FImage->SetVisible(false);
        FPreviewButton->setEnabled(false);
        SetNotice(SInvalidImagePreview);
        return;
    }
    FPreviewButton->setEnabled(Picture()->Graphic() != nullptr);
}

// The pixels are thrown away; only whether the draw raises counts. The size is at least 1 x 1,
// because the image may have no area before layout. At 300 x 200 the buffer holds 60,000 four-byte
// pixels in rows of 1,200 bytes.
bool TPicturePane::DrawsWithoutFailing() {
    int w = std::max(FImage->Width(), 1);
    int h = std::max(FImage->Height(), 1);
    std::vector<std::uint32_t> scratch(static_cast<std::size_t>(w) * h);
    try {
        FImage->PaintTo(scratch.data(), w, h, w * 4);
    } catch (...) {
        return false;
    }
    return true;
}

void TPicturePane::ShowPreview() {
    if (Picture()->Graphic() == nullptr)
        return;
    TPreviewWindow preview(*Picture(), window());
    preview.exec();
}

bool TPicturePane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FImage->Widget() && event->type() == QEvent::MouseButtonDblClick &&
        FPreviewButton->isEnabled()) {
        // Runs until the preview closes; the double-click is then consumed. The button's enabled
        // state serves as the test for a picture worth enlarging, so both routes obey the same
        // rule.
        ShowPreview();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

TPicturePane* AttachPicturePane(QFileDialog& dialog) {
    // The dialog is the parent and deletes the pane; callers must not.
    auto* pane = new TPicturePane(&dialog);
    // The list sits in a splitter beside the places; the pane goes to its right.
    if (auto* splitter = dialog.findChild<QSplitter*>("splitter")) {
        splitter->addWidget(pane);
        splitter->setStretchFactor(splitter->indexOf(pane), 0);
        splitter->setCollapsible(splitter->indexOf(pane), false);
    } else if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        // Without the splitter, the pane takes a new column after the last one and spans all the
        // rows.
        grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);
    }
    dialog.resize(dialog.sizeHint().width() + pane->sizeHint().width(), dialog.sizeHint().height());
    // The pane is the context object, so the connection ends with it and the captured pointer is
    // not used after its deletion.
    QObject::connect(&dialog, &QFileDialog::currentChanged, pane,
                     [pane](const QString& path) { pane->ShowFile(path); });
    // A typed name that matches a file selects it without making it current.
    if (auto* list = dialog.findChild<QAbstractItemView*>("listView"); list && list->selectionModel())
        QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, pane, [pane, list] {
            QModelIndexList rows = list->selectionModel()->selectedRows();
            // With no row or several rows selected, the pane keeps what it shows.
            if (rows.size() == 1)
                pane->ShowFile(rows.first().data(QFileSystemModel::FilePathRole).toString());
        });
    return pane;
}

// On a 1920 x 1080 monitor the cap is 1440 x 810: an 800 x 600 picture gives 810 x 610, a 4000 x
// 3000 one gives the cap. Each side is capped separately, so the window may not have the picture's
// proportions; the image inside keeps them.
QSize PreviewClientSize(int pictureWidth, int pictureHeight, QSize monitor) {
    return QSize(std::min(pictureWidth + 10, monitor.width() * 3 / 4),
                 std::min(pictureHeight + 10, monitor.height() * 3 / 4));
}

TPreviewWindow::TPreviewWindow(TPicture& picture, QWidget* parent)
    : QDialog(parent, Qt::Tool), FPanel(MakePanel(clWindow, "bvNone")), FImage(MakeFittingImage(*FPanel)) {
    setObjectName("previewWindow");
    setWindowTitle(String(SPreviewLabel));
    setSizeGripEnabled(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ToQColor(clBtnFace));
    setPalette(colours);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addWidget(new ControlHost(FPanel.get(), this));
    FImage->Picture()->Assign(&picture);

    QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    if (picture.Width() > 0)
        resize(PreviewClientSize(picture.Width(), picture.Height(), screen->geometry().size()));
    // The size was capped by the whole screen, but the centring uses the area left free by
    // taskbars and the like. It must follow the resize, as it depends on the final width and
    // height.
    QRect work = screen->availableGeometry();
    move(work.left() + (work.width() - width()) / 2, work.top() + (work.height() - height()) / 2);
}

TPreviewWindow::~TPreviewWindow() = default;
