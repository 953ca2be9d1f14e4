/*
 * Builds a form from two nested widgets: an outer FormWindow with the title and menu bar, and a
 * client widget below the bar that holds the controls. Layout text creates the components and sets
 * properties, and Loaded then settles what had to wait for all of them, such as the menu.
 * FormWindow hands close, key, resize and font events back to the form, and LayoutWindow refits
 * the client widget. ShowModal waits in a nested event loop that SetModalResult ends, also when
 * the user closes the window.
 */
#include "ui/form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "platform/rtl/exceptions.h"
#include "ui/application.h"
#include "ui/color_names.h"
#include "ui/form_reader.h"
#include "ui/menus.h"
#include "ui/std_controls.h"

void MissingComponent(const std::string& name) {
    throw EReadError("The form layout has no component " + name + " of the expected class");
}

FormWindow::FormWindow(TForm* form) : FForm(form) {}

void FormWindow::closeEvent(QCloseEvent* event) {
    // The close is not refused here; WindowClosed only decides what follows from it. FForm can be
    // null, so each handler tests it first.
    event->accept();
    if (FForm)
        FForm->WindowClosed();
}

void FormWindow::keyPressEvent(QKeyEvent* event) {
    if (FForm && FForm->HandleDialogKey(event->key())) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FormWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (FForm)
        FForm->ClientResized();
}

void FormWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The menu bar's height depends on the font; keep the client area below it.
    if (FForm && event->type() == QEvent::FontChange)
        FForm->ClientResized();
}

// The client widget goes to the base class before FWindow exists, so it starts without a parent
// and is moved into the window here.
TForm::TForm() : TWinControl(new ContainerWidget) {
    FWindow = std::make_unique<FormWindow>(this);
    auto* client = static_cast<ContainerWidget*>(Widget());
    client->SetOwner(this);
    client->setParent(FWindow.get());
    client->setAutoFillBackground(true);
    client->show();
    ColorChanged();
}

TForm::~TForm() {
    // Both widgets lose their link to the form first, since removing the components can still send
    // them events.
    FWindow->Detach();
    static_cast<ContainerWidget*>(Widget())->SetOwner(nullptr);
    // Children were created after their parents: free them first.
    while (!FComponents.empty())
        FComponents.pop_back();
    // The window goes after the components, whose widgets sit inside it.
    FWindow.reset();
}

void TForm::ReadLayouts(std::initializer_list<const char*> resourceNames) {
    for (const char* name : resourceNames)
        ReadFormLayout(*this, LoadLayoutResource(name), name);
    // Runs once, after the last layout, so a component may refer by name to one from a later
    // layout. The form's own Loaded follows its components'.
    for (auto& c : FComponents)
        c->Loaded();
    Loaded();
}

void TForm::ReadLayoutText(const std::string& text) {
    ReadFormLayout(*this, text, "layout");
    for (auto& c : FComponents)
        c->Loaded();
    Loaded();
}

TComponent* TForm::FindComponent(const std::string& name) const {
    // An empty name matches nothing, so AddComponent accepts any number of unnamed components.
    if (name.empty())
        return nullptr;
    for (auto& c : FComponents)
        if (c->Name() == name)
            return c.get();
    return nullptr;
}

// Takes ownership; the returned pointer stays good until the form frees its components. On a
// duplicate name the new component is destroyed as the exception leaves.
TComponent* TForm::AddComponent(std::unique_ptr<TComponent> component) {
    if (FindComponent(component->Name()))
        throw EReadError("A component named " + component->Name() + " already exists");
    component->SetOwner(this);
    FComponents.push_back(std::move(component));
    return FComponents.back().get();
}

// Registering a name again replaces its handler. FindMethod throws for an unknown name, so
// registration must come before the lookup.
void TForm::RegisterMethod(const std::string& name, TNotifyEvent handler) {
    FMethods[name] = std::move(handler);
}

TNotifyEvent TForm::FindMethod(const std::string& name) const {
    auto it = FMethods.find(name);
    if (it == FMethods.end())
        throw EReadError("Invalid property value: method " + name + " does not exist");
    return it->second;
}

void TForm::SetCaption(const std::string& caption) {
    FCaption = caption;
    FWindow->setWindowTitle(QString::fromStdString(caption));
}

int TForm::ClientWidth() const {
    return Widget()->width();
}
int TForm::ClientHeight() const {
    return Widget()->height();
}
TRect TForm::ClientRect() const {
    return Rect(0, 0, ClientWidth(), ClientHeight());
}

// The size excludes the menu bar, whose height is added to the window: 400 x 300 with a 24-pixel
// bar makes a 400 x 324 window, and LayoutWindow puts the client at y = 24, still 300 high. The
// size is kept so that a new menu or border style can apply it again.
void TForm::SetClientSize(int width, int height) {
    FClientWidth = width;
    FClientHeight = height;
    int menuHeight = FMenu ? FMenu->Bar()->sizeHint().height() : 0;
    if (FBorderStyle == bsDialog || FBorderStyle == bsSingle || FBorderStyle == bsToolWindow)
        FWindow->setFixedSize(width, height + menuHeight);
    else
        FWindow->resize(width, height + menuHeight);
    LayoutWindow();
}

void TForm::SetMenu(TMainMenu* menu) {
    FMenu = menu;
    if (menu) {
        menu->Bar()->setParent(FWindow.get());
        menu->Bar()->show();
    }
    // The window grows by the bar's height, which would otherwise be taken from the client area.
    if (FClientWidth > 0)
        SetClientSize(FClientWidth, FClientHeight);
}

void TForm::ClientResized() {
    LayoutWindow();
}

void TForm::LayoutWindow() {
    int menuHeight = 0;
    if (FMenu) {
        menuHeight = FMenu->Bar()->sizeHint().height();
        FMenu->Bar()->setGeometry(0, 0, FWindow->width(), menuHeight);
    }
    Widget()->setGeometry(0, menuHeight, FWindow->width(), std::max(0, FWindow->height() - menuHeight));
    // A hidden window gets its resize events only when shown; the layout must hold before that.
    AlignControls();
}

// The position counts only for poDesigned, and the size only while no client size has been set; a
// client size takes precedence.
void TForm::SetBounds(int left, int top, int width, int height) {
    if (FPosition == poDesigned)
        FWindow->move(left, top);
    if (width > 0 && height > 0 && FClientWidth == 0)
        FWindow->resize(width, height);
}

// The client widget fills its own background, so setting the palette's Window colour is enough to
// repaint it.
void TForm::ColorChanged() {
    QPalette p = Widget()->palette();
    p.setColor(QPalette::Window, ToQColor(EffectiveColor()));
    Widget()->setPalette(p);
    TWinControl::ColorChanged();
}

void TForm::ApplyWindowFlags() {
    Qt::WindowFlags flags = Qt::Window;
    if (FBorderStyle == bsDialog)
        flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                Qt::WindowCloseButtonHint;
    // setWindowFlags hides the window, so its visibility is read beforehand and restored
    // afterwards.
    bool visible = FWindow->isVisible();
    FWindow->setWindowFlags(flags);
    if (visible)
        FWindow->show();
}

namespace {

TFormBorderStyle BorderStyleFromName(const std::string& name) {
    static const std::pair<const char*, TFormBorderStyle> names[] = {
        {"bsNone", bsNone},     {"bsSingle", bsSingle},         {"bsSizeable", bsSizeable},
        {"bsDialog", bsDialog}, {"bsToolWindow", bsToolWindow}, {"bsSizeToolWin", bsSizeToolWin}};
    for (auto& [text, value] : names)
        if (name == text)
            return value;
    // No return follows, so this call must throw; the same holds in PositionFromName.
    InvalidPropertyValue(name + " is not a border style");
}

TPosition PositionFromName(const std::string& name) {
    static const std::pair<const char*, TPosition> names[] = {{"poDesigned", poDesigned},
                                                              {"poDefault", poDefault},
                                                              {"poDefaultPosOnly", poDefaultPosOnly},
                                                              {"poDefaultSizeOnly", poDefaultSizeOnly},
                                                              {"poScreenCenter", poScreenCenter},
                                                              {"poMainFormCenter", poMainFormCenter}};
    for (auto& [text, value] : names)
        if (name == text)
            return value;
    InvalidPropertyValue(name + " is not a position");
}

} // namespace

// Width and height arrive as separate properties, so each call fills in the other from the stored
// or current size: ClientWidth 400 on a client 480 high gives 400 x 480, then ClientHeight 300
// gives 400 x 300. Menu is only noted by name, as its component may come later in the layout.
void TForm::SetProperty(const std::string& name, const TPropertyValue& value) {
    if (name == "Caption")
        SetCaption(value.AsString());
    else if (name == "ClientWidth")
        SetClientSize(value.AsInt(), FClientHeight ? FClientHeight : ClientHeight());
    else if (name == "ClientHeight")
        SetClientSize(FClientWidth ? FClientWidth : ClientWidth(), value.AsInt());
    else if (name == "BorderStyle") {
        FBorderStyle = BorderStyleFromName(value.AsIdent());
        ApplyWindowFlags();
        // The new style may switch between a fixed and a resizable window, so a size already set
        // is applied again.
        if (FClientWidth > 0)
            SetClientSize(FClientWidth, FClientHeight);
    } else if (name == "Position")
        FPosition = PositionFromName(value.AsIdent());
    else if (name == "Menu")
        FPendingMenu = value.AsIdent();
    else if (name == "Font.Color" || name == "Font.Name" || name == "Font.Height" || name == "Font.Style" ||
             name == "Font.Charset" || name == "Font.Size") {
        TControl::SetProperty(name, value);
        // The form's font is what every control with ParentFont inherits.
        FWindow->setFont(Font().Font);
    }
    // Stored for the designer's scaling only: the layout is used at its designed size.
    else if (name == "PixelsPerInch" || name == "TextHeight" || name == "OldCreateOrder") {
    } else
        TControl::SetProperty(name, value);
}

void TForm::InsertChild(TComponent* child) {
    // Non-visual components (menus, dialogs) only belong to the form.
    if (dynamic_cast<TControl*>(child))
        TWinControl::InsertChild(child);
}

void TForm::Loaded() {
    if (!FPendingMenu.empty()) {
        auto* menu = Component<TMainMenu>(FPendingMenu);
        if (!menu)
            throw EReadError("Invalid property value: " + FPendingMenu + " is not a main menu");
        // Cleared so that a further Loaded does not attach the menu again.
        FPendingMenu.clear();
        SetMenu(menu);
    }
}

bool TForm::Showing() const {
    return FWindow->isVisible();
}

// Works once per form, so a window the user has moved stays there when shown again. Both centring
// positions use the screen of the active window, or the primary screen when no window is active.
void TForm::PlaceForFirstShow() {
    if (FShownOnce)
        return;
    FShownOnce = true;
    if (FPosition != poScreenCenter && FPosition != poMainFormCenter)
        return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (QWidget* active = QApplication::activeWindow())
        screen = active->screen();
    if (!screen)
        return;
    QRect work = screen->availableGeometry();
    QSize size = FWindow->frameGeometry().size().expandedTo(FWindow->size());
    // The clamp keeps the title and left edge reachable: a 2000 x 500 window in a 1920 x 1040 area
    // at 0, 0 would start at -40 and is put at 0, 270.
    int left = std::max(work.left(), work.left() + (work.width() - size.width()) / 2);
    int top = std::max(work.top(), work.top() + (work.height() - size.height()) / 2);
    FWindow->move(left, top);
}

// Takes the first visible button in order of creation. A widget counts as visible only once its
// window is shown, so Show calls this last.
void TForm::FocusFirstControl() {
    for (auto& c : FComponents)
        if (auto* button = dynamic_cast<TButton*>(c.get()); button && button->Widget()->isVisible()) {
            button->Widget()->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
}

void TForm::Show() {
    PlaceForFirstShow();
    FWindow->show();
    FWindow->raise();
    FWindow->activateWindow();
    FocusFirstControl();
}

void TForm::Hide() {
    FWindow->hide();
}

void TForm::Close() {
    FWindow->close();
}

int TForm::ShowModal() {
    if (Modal() || Showing())
        throw EInvalidOperation("Cannot make a visible window modal");
    // Reset before Show, because code run while showing may already set a result.
    FModalResult = mrNone;
    FWindow->setWindowModality(Qt::ApplicationModal);
    Show();
    QEventLoop loop;
    FModalLoop = &loop;
    // A result set during Show found no loop to quit; entering the loop now would wait for a quit
    // that has already been missed.
    if (FModalResult == mrNone)
        loop.exec();
    // The loop is a local object, so the pointer must not outlast it.
    FModalLoop = nullptr;
    FWindow->hide();
    FWindow->setWindowModality(Qt::NonModal);
    return FModalResult;
}

// Setting mrNone stores it but leaves a running modal loop waiting.
void TForm::SetModalResult(int result) {
    FModalResult = result;
    if (FModalLoop && result != mrNone)
        FModalLoop->quit();
}

// Closing a modal form counts as cancel unless a result is already set, which is then kept.
// Closing the main form otherwise ends the application; any other form just closes.
void TForm::WindowClosed() {
    if (Modal()) {
        if (FModalResult == mrNone)
            SetModalResult(mrCancel);
        return;
    }
    if (Application && Application->MainForm() == this)
        Application->Terminate();
}

// Chooses by the Default flag when true and the Cancel flag when false. Hidden and disabled
// buttons are passed over, and the first match in order of creation wins.
TButton* TForm::FindButton(bool defaultButton) const {
    for (auto& c : FComponents)
        if (auto* b = dynamic_cast<TButton*>(c.get()))
            if ((defaultButton ? b->Default() : b->Cancel()) && b->Widget()->isVisible() &&
                b->Widget()->isEnabled())
                return b;
    return nullptr;
}

// Returns true when a button was clicked; on false, FormWindow passes the key on to QWidget. Enter
// tries the focused button before the default one, and Escape looks only for a cancel button.
bool TForm::HandleDialogKey(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // A focused button takes Enter for itself.
        QWidget* focused = QApplication::focusWidget();
        for (auto& c : FComponents)
            if (auto* b = dynamic_cast<TButton*>(c.get()); b && b->Widget() == focused) {
                b->Click();
                return true;
            }
        if (TButton* b = FindButton(true)) {
            b->Click();
            return true;
        }
    } else if (key == Qt::Key_Escape) {
        if (TButton* b = FindButton(false)) {
            b->Click();
            return true;
        }
    }
    return false;
}
