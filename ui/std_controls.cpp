/*
 * Gives panels, labels and buttons their behaviour on top of Qt widgets. Stored properties arrive
 * by name in SetProperty, which keeps the value and then repaints, re-measures or updates the
 * widget; names a class does not handle go on to its base. A panel is painted from its own fields,
 * a label derives its size from its text, and a button turns Qt's clicked signal into Click.
 */
#include "ui/std_controls.h"

#include <QFontMetrics>
#include <QPainter>

#include "platform/rtl/exceptions.h"
#include "ui/application.h"
#include "ui/form.h"

namespace {

TBevelCut BevelFromName(const std::string& name) {
    // Names match exactly, case included. An unknown one raises EReadError below, so the function
    // needs no fallback return.
    static const std::pair<const char*, TBevelCut> names[] = {
        {"bvNone", bvNone}, {"bvLowered", bvLowered}, {"bvRaised", bvRaised}, {"bvSpace", bvSpace}};
    for (auto& [text, value] : names)
        if (name == text)
            return value;
    InvalidPropertyValue(name + " is not a bevel");
}

// Draws one-pixel rings from the outside in, shrinking r after each, and stops early once r is
// empty. The second colour is drawn last, so it also owns the top right and bottom left corners. A
// 10 by 6 rectangle with width 2 ends up 6 by 2.
void Frame3D(QPainter& painter, TRect& r, const QColor& topLeft, const QColor& bottomRight, int width) {
    for (int i = 0; i < width && r.Width() > 0 && r.Height() > 0; ++i) {
        // Each line covers whole pixels: the right and bottom edges are the last column and row.
        int right = r.Right - 1;
        int bottom = r.Bottom - 1;
        painter.setPen(topLeft);
        painter.drawLine(r.Left, bottom, r.Left, r.Top);
        painter.drawLine(r.Left, r.Top, right, r.Top);
        painter.setPen(bottomRight);
        painter.drawLine(right, r.Top, right, bottom);
        painter.drawLine(right, bottom, r.Left, bottom);
        r = Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
    }
}

} // namespace

void DrawBevel(QPainter& painter, TRect& rect, TBevelCut cut, int width) {
    if (cut == bvNone)
        return;
    QColor highlight = ToQColor(clBtnHighlight);
    QColor shadow = ToQColor(clBtnShadow);
    // Lowered and raised differ only in which colour takes the top and left edges. What remains is
    // bvSpace, which draws nothing but still takes up the width.
    if (cut == bvLowered)
        Frame3D(painter, rect, shadow, highlight, width);
    else if (cut == bvRaised)
        Frame3D(painter, rect, highlight, shadow, width);
    else
        rect = Rect(rect.Left + width, rect.Top + width, rect.Right - width, rect.Bottom - width);
}

PanelWidget::PanelWidget(TPanel* panel) : ContainerWidget(panel), FPanel(panel) {}

void PanelWidget::paintEvent(QPaintEvent*) {
    // FPanel is null once the panel has detached, and a late paint event must then draw nothing.
    if (!FPanel)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(FPanel->EffectiveColor()));
    TRect r = Rect(0, 0, width(), height());
    // The order matters, because each call shrinks r: the inner bevel lies inside the outer one
    // and the caption is centred in what is left. With two bevels of width 2, a 185 by 41 panel
    // leaves 177 by 33.
    DrawBevel(painter, r, FPanel->BevelOuter(), FPanel->BevelWidth());
    DrawBevel(painter, r, FPanel->BevelInner(), FPanel->BevelWidth());
    if (!FPanel->Caption().empty()) {
        painter.setPen(ToQColor(FPanel->Font().HasColor ? FPanel->Font().Color : clWindowText));
        painter.drawText(QRect(r.Left, r.Top, r.Width(), r.Height()), Qt::AlignCenter,
                         QString::fromStdString(FPanel->Caption()));
    }
}

TPanel::TPanel() : TWinControl(new PanelWidget(this)) {
    SetBounds(0, 0, 185, 41);
}

TPanel::~TPanel() {
    // The cast holds because the constructor hands a PanelWidget to the base. Detaching clears the
    // widget's pointers to this panel before the panel is gone.
    if (auto* w = static_cast<PanelWidget*>(Widget()))
        w->Detach();
}

// Must agree with the insets paintEvent produces; bvSpace counts like a drawn bevel. By default
// only the outer bevel counts, with width 1, so a 185 by 41 panel yields (1, 1, 184, 40).
TRect TPanel::ClientRect() const {
    int inset = 0;
    if (FBevelOuter != bvNone)
        inset += FBevelWidth;
    if (FBevelInner != bvNone)
        inset += FBevelWidth;
    return Rect(inset, inset, Width() - inset, Height() - inset);
}

// A BevelWidth below 1 is stored as 1, so a bevel is removed with bvNone and not with a zero
// width.
void TPanel::SetProperty(const std::string& name, const TPropertyValue& value) {
    if (name == "BevelInner")
        FBevelInner = BevelFromName(value.AsIdent());
    else if (name == "BevelOuter")
        FBevelOuter = BevelFromName(value.AsIdent());
    else if (name == "BevelWidth")
        FBevelWidth = std::max(1, value.AsInt());
    else if (name == "Caption")
        FCaption = value.AsString();
    else {
        TWinControl::SetProperty(name, value);
        // Returns early because the repaint below serves the panel's own fields.
        return;
    }
    Widget()->update();
}

TLabel::TLabel() : TControl(new QLabel) {
    Label()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text keeps Qt from reading markup in a caption: "<b>" shows as typed.
    Label()->setTextFormat(Qt::PlainText);
    // Transparent: the parent's background shows through.
    Label()->setAutoFillBackground(false);
    SetBounds(0, 0, 65, 17);
}

void TLabel::SetCaption(const std::string& caption) {
    FCaption = caption;
    Label()->setText(QString::fromStdString(caption));
    AdjustBounds();
}

void TLabel::SetParent(TWinControl* parent) {
    TControl::SetParent(parent);
    // A Qt widget can inherit its font from its parent, so the text is measured again after the
    // move.
    AdjustBounds();
}

void TLabel::AdjustBounds() {
    if (!FAutoSize || !Widget())
        return;
    QFontMetrics metrics(Widget()->font());
    QString text = QString::fromStdString(FCaption);
    if (FWordWrap) {
        // When wrapping, the current width is kept and the height follows from the text. The box
        // is very tall so that it does not limit the wrapped lines, and an empty caption still
        // gets one line of height.
        int width = std::max(Width(), 1);
        QRect r = metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text);
        TControl::SetBounds(Left(), Top(), width, std::max(r.height(), metrics.height()));
    } else {
        TControl::SetBounds(Left(), Top(), metrics.horizontalAdvance(text), metrics.height());
    }
}

void TLabel::SetProperty(const std::string& name, const TPropertyValue& value) {
    if (name == "Caption")
        SetCaption(value.AsString());
    else if (name == "AutoSize") {
        FAutoSize = value.AsBool();
        // Switching AutoSize off leaves the bounds as they are, since AdjustBounds then returns at
        // once.
        AdjustBounds();
    } else if (name == "WordWrap") {
        FWordWrap = value.AsBool();
        Label()->setWordWrap(FWordWrap);
        AdjustBounds();
    } else if (name == "Transparent") {
        FTransparent = value.AsBool();
        Label()->setAutoFillBackground(!FTransparent);
    } else if (name == "Width" || name == "Height") {
        // The stored size is the designer's; AutoSize recomputes it from the text.
        TControl::SetProperty(name, value);
        // With WordWrap on, a stored Width survives as the wrapping width and just the height is
        // recomputed.
        AdjustBounds();
    } else {
        TControl::SetProperty(name, value);
    }
}

TButton::TButton() : TControl(new QPushButton) {
    // Inside a dialog Qt makes push buttons auto-default; turning that off leaves the choice to
    // the Default property.
    Button()->setAutoDefault(false);
    Button()->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(Button(), &QPushButton::clicked, [this] {
        // Exceptions must not escape into Qt's event dispatch, so they are handed to the
        // application here.
        try {
            Click();
        } catch (...) {
            if (Application)
                Application->HandleException(this);
        }
    });
    SetBounds(0, 0, 75, 25);
}

void TButton::Click() {
    // A ModalResult of 0 leaves the form's result alone. The handler runs afterwards and so
    // already finds the result set.
    if (FModalResult != 0 && Owner())
        Owner()->SetModalResult(FModalResult);
    if (FOnClick)
        FOnClick(this);
}

// OnClick holds a method name that the owner resolves, so the owner must be set before this
// property is read.
void TButton::SetProperty(const std::string& name, const TPropertyValue& value) {
    if (name == "Caption") {
        FCaption = value.AsString();
        Button()->setText(QString::fromStdString(FCaption));
    } else if (name == "Default") {
        FDefault = value.AsBool();
        Button()->setDefault(FDefault);
    } else if (name == "Cancel")
        FCancel = value.AsBool();
    else if (name == "ModalResult")
        FModalResult = value.AsInt();
    else if (name == "OnClick")
        FOnClick = Owner()->FindMethod(value.AsIdent());
    else
        TControl::SetProperty(name, value);
}
