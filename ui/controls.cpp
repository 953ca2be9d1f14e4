/*
 * Builds a tree of controls from stored properties and keeps their widgets in step with it.
 * SetProperty turns names from a form layout into calls to the setters, and a name that no class
 * claims ends in EReadError. SetParent ties a control to its container and its widget to the
 * container's widget; after that, changed bounds, alignments and resizes lead to AlignControls,
 * which shares out the client area. That pass calls SetBounds on the children, which asks for
 * alignment again, so FAligning cuts the recursion short. Colour changes travel down through the
 * children that follow their parent.
 */
#include "ui/controls.h"

#include <QFontDatabase>
#include <QPalette>
#include <algorithm>

#include "platform/rtl/exceptions.h"
#include "ui/color_names.h"

void UnknownProperty(const TComponent& component, const std::string& name) {
    throw EReadError("Error reading " + component.Name() + "." + name + ": Property " + name +
                     " does not exist");
}

// The end of the chain: overrides pass on the names they do not know, and here those raise.
void TComponent::SetProperty(const std::string& name, const TPropertyValue&) {
    UnknownProperty(*this, name);
}

// A plain component holds nothing, so this always raises; TWinControl overrides it to accept
// controls.
void TComponent::InsertChild(TComponent* child) {
    throw EReadError(Name() + " cannot hold " + child->Name() + " (" + child->ClassName() + ")");
}

// ColorToRGB comes first because a TColor may stand for a system colour such as clBtnFace instead
// of holding red, green and blue itself.
QColor ToQColor(TColor color) {
    COLORREF rgb = ColorToRGB(color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

namespace {

// Installed means listed by the font database under that very name (a
// foundry suffix such as "Nimbus Sans [urw]" aside). QFontDatabase::hasFamily
// would also accept a name that fontconfig merely substitutes, and then the
// face drawn is whatever fontconfig guessed, often one far wider than designed.
bool IsInstalledFamily(const QString& name) {
    for (const QString& family : QFontDatabase::families()) {
        // "Nimbus Sans [urw]" is compared as "Nimbus Sans"; without " [" the index is -1 and the
        // whole name counts.
        const qsizetype foundry = family.indexOf(QLatin1String(" ["));
        if (QStringView(family)
                .left(foundry < 0 ? family.size() : foundry)
                .compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The forms were laid out in these two faces; Liberation Sans has nearly
// their widths, so the captions keep clear of the values beside them.
bool IsDesignedFace(const QString& name) {
    return name.compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("Tahoma"), Qt::CaseInsensitive) == 0;
}

} // namespace

// MS Sans Serif becomes Liberation Sans when that is installed, even if Tahoma is there too; other
// missing faces try Tahoma first. The system's general font is the last resort.
QString ResolveFontFamily(const std::string& requested) {
    QString name = QString::fromStdString(requested);
    if (IsInstalledFamily(name))
        return name;
    const QString designedSubstitute = QStringLiteral("Liberation Sans");
    if (IsDesignedFace(name) && IsInstalledFamily(designedSubstitute))
        return designedSubstitute;
    // Otherwise a narrow sans face, closest in width first.
    for (const char* fallback : {"Tahoma", "Liberation Sans", "Arimo", "Nimbus Sans", "Arial", "DejaVu Sans"})
        if (IsInstalledFamily(QString::fromLatin1(fallback)))
            return fallback;
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

TControl::TControl(QWidget* widget) : FWidget(widget) {}

TControl::~TControl() {
    // RemoveControl only compares the pointer, so it can be called although the derived parts of
    // this control are already destroyed.
    if (FParent)
        FParent->RemoveControl(this);
    // A widget that Qt has already deleted along with its parent widget leaves the QPointer null,
    // and deleting null does nothing.
    delete FWidget.data();
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == FParent)
        return;
    if (FParent)
        FParent->RemoveControl(this);
    FParent = parent;
    // Qt hides a widget and moves it to the origin when its parent changes, so geometry and
    // visibility are applied again afterwards. Without a parent it stays hidden, since it would
    // otherwise appear as a window of its own.
    if (FWidget) {
        FWidget->setParent(parent ? parent->Widget() : nullptr);
        FWidget->setGeometry(FBounds.Left, FBounds.Top, FBounds.Width(), FBounds.Height());
        FWidget->setVisible(FVisible && parent != nullptr);
    }
    if (parent) {
        parent->InsertControl(this);
        // FParent must already be set here, because EffectiveColor looks through it when the
        // control follows its parent's colour.
        ColorChanged();
        if (FAlign != alNone)
            parent->AlignControls();
    }
}

void TControl::SetBounds(int left, int top, int width, int height) {
    // Stored before the widget is touched: setGeometry can deliver a resize event at once, and a
    // container then lays out its children from FBounds. Negative sizes become 0.
    FBounds = Rect(left, top, left + std::max(width, 0), top + std::max(height, 0));
    if (FWidget)
        FWidget->setGeometry(left, top, FBounds.Width(), FBounds.Height());
    // A control that asks for other bounds while aligned is put back at once.
    if (FAlign != alNone && FParent)
        FParent->AlignControls();
}

// Going back to alNone keeps the bounds of the last placement, while the siblings share the strip
// it gave up.
void TControl::SetAlign(TAlign align) {
    FAlign = align;
    if (FParent)
        FParent->AlignControls();
}

void TControl::SetColor(TColor color) {
    FColor = color;
    FParentColor = false;
    ColorChanged();
}

TColor TControl::EffectiveColor() const {
    // Climbs until an ancestor has a colour of its own or no parent; FColor is kept but not shown
    // meanwhile.
    if (FParentColor && FParent)
        return FParent->EffectiveColor();
    return FColor;
}

void TControl::SetVisible(bool visible) {
    FVisible = visible;
    // Without a parent the wish is only remembered, and SetParent applies it later.
    if (FWidget && FParent)
        FWidget->setVisible(visible);
}

void TControl::ColorChanged() {
    if (FWidget)
        FWidget->update();
}

namespace {

TAlign AlignFromName(const std::string& name) {
    static const std::pair<const char*, TAlign> names[] = {{"alNone", alNone},     {"alTop", alTop},
                                                           {"alBottom", alBottom}, {"alLeft", alLeft},
                                                           {"alRight", alRight},   {"alClient", alClient}};
    for (auto& [text, value] : names)
        if (name == text)
            return value;
    InvalidPropertyValue(name + " is not an alignment");
}

} // namespace

void TControl::SetProperty(const std::string& name, const TPropertyValue& value) {
    if (name == "Left")
        SetBounds(value.AsInt(), Top(), Width(), Height());
    else if (name == "Top")
        SetBounds(Left(), value.AsInt(), Width(), Height());
    else if (name == "Width")
        SetBounds(Left(), Top(), value.AsInt(), Height());
    else if (name == "Height")
        SetBounds(Left(), Top(), Width(), value.AsInt());
    else if (name == "Align")
        SetAlign(AlignFromName(value.AsIdent()));
    else if (name == "AlignWithMargins") {
        FAlignWithMargins = value.AsBool();
        if (FParent)
            FParent->AlignControls();
    } else if (name == "Margins.Left")
        FMargins.Left = value.AsInt();
    else if (name == "Margins.Top")
        FMargins.Top = value.AsInt();
    else if (name == "Margins.Right")
        FMargins.Right = value.AsInt();
    else if (name == "Margins.Bottom")
        FMargins.Bottom = value.AsInt();
    else if (name == "Color")
        SetColor(ColorFromValue(value));
    else if (name == "ParentColor") {
        FParentColor = value.AsBool();
        ColorChanged();
    } else if (name == "ParentFont") {
        FParentFont = value.AsBool();
        // Drops the control's own attributes; a default QFont sets none, so Qt fills them in from
        // the parent widget.
        if (FParentFont) {
            FFont = TFontSpec{};
            if (FWidget)
                FWidget->setFont(QFont());
            FontChanged();
        }
    } else if (name.starts_with("Font."))
        SetFontProperty(name.substr(5), value);
    else if (name == "Visible")
        SetVisible(value.AsBool());
    else if (name == "TabOrder")
        value.AsInt(); // focus order follows creation order
    else
        TComponent::SetProperty(name, value);
}

// Changes one attribute and keeps those set earlier, then gives the widget the whole font. Sizes
// end up in pixels: Size 8 at 96 dots per inch gives 8 * 96 / 72 = 10.
void TControl::SetFontProperty(const std::string& attribute, const TPropertyValue& value) {
    QFont& font = FFont.Font;
    if (attribute == "Name")
        font.setFamily(ResolveFontFamily(value.AsString()));
    else if (attribute == "Height") {
        // Negative: the character height without internal leading, which is
        // what Qt calls the pixel size; positive: the whole cell, of which
        // the leading is about a fifth.
        int h = value.AsInt();
        // -11 gives 11 pixels and 13 gives 13 * 5 / 6 = 10; the floor of 1 matters because Qt
        // rejects a pixel size of 0.
        font.setPixelSize(std::max(1, h < 0 ? -h : h * 5 / 6));
    } else if (attribute == "Size")
        font.setPixelSize(std::max(1, value.AsInt() * 96 / 72));
    else if (attribute == "Style") {
        if (value.kind != TPropertyValue::Kind::Set)
            InvalidPropertyValue("Font.Style is not a set");
        auto has = [&](const char* s) { return std::ranges::find(value.Items, s) != value.Items.end(); };
        // The set replaces the whole style: with only fsBold in it, italic, underline and
        // strike-out are switched off.
        font.setBold(has("fsBold"));
        font.setItalic(has("fsItalic"));
        font.setUnderline(has("fsUnderline"));
        font.setStrikeOut(has("fsStrikeOut"));
    } else if (attribute == "Color") {
        FFont.HasColor = true;
        FFont.Color = ColorFromValue(value);
    } else if (attribute == "Charset") {
        // Qt text is Unicode; the charset only chose a code page.
    } else {
        UnknownProperty(*this, "Font." + attribute);
    }
    // Any accepted font attribute, even Charset, ends the use of the parent's font.
    FParentFont = false;
    if (FWidget) {
        FWidget->setFont(font);
        if (FFont.HasColor) {
            // Starts from the widget's current palette so that its other roles survive; the two
            // text roles cover labels and buttons alike.
            QPalette p = FWidget->palette();
            p.setColor(QPalette::WindowText, ToQColor(FFont.Color));
            p.setColor(QPalette::ButtonText, ToQColor(FFont.Color));
            FWidget->setPalette(p);
        }
    }
    FontChanged();
}

// Only records the pointer, once even if asked twice; the child's own link is set by SetParent,
// which calls this. List order decides who is placed first among children with the same alignment.
void TWinControl::InsertControl(TControl* control) {
    if (std::ranges::find(FControls, control) == FControls.end())
        FControls.push_back(control);
}

void TWinControl::RemoveControl(TControl* control) {
    std::erase(FControls, control);
}

void TWinControl::InsertChild(TComponent* child) {
    auto* control = dynamic_cast<TControl*>(child);
    // The base version always raises, so the line after it is reached only with a real control.
    if (control == nullptr)
        TComponent::InsertChild(child);
    control->SetParent(this);
}

TRect TWinControl::ClientRect() const {
    return Rect(0, 0, Width(), Height());
}

void TWinControl::AlignControls() {
    // Setting a child's bounds asks for alignment again; one pass is enough.
    if (FAligning)
        return;
    FAligning = true;
    TRect area = ClientRect();
    // Edges first, top and bottom before the sides; the client control takes what is left.
    for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient})
        for (TControl* c : FControls)
            if (c->Align() == pass)
                PlaceAligned(*c, area);
    FAligning = false;
}

// Cuts a strip for the control off the free area, margins included, then places the control inside
// the margins. With a free area of 200 by 100, an alTop control 20 high with margins of 3 takes 26
// rows: it lands at 3, 3 with size 194 by 20, and the area now starts at row 26. The height comes
// out unchanged, so repeated passes do not make it grow or shrink.
void TWinControl::PlaceAligned(TControl& control, TRect& area) {
    TMargins m = control.AlignWithMargins() ? control.Margins() : TMargins{0, 0, 0, 0};
    TRect outer = area;
    int w = control.Width() + m.Left + m.Right;
    int h = control.Height() + m.Top + m.Bottom;
    switch (control.Align()) {
    case alTop:
        outer.Bottom = outer.Top + h;
        area.Top = outer.Bottom;
        break;
    case alBottom:
        outer.Top = outer.Bottom - h;
        area.Bottom = outer.Top;
        break;
    case alLeft:
        outer.Right = outer.Left + w;
        area.Left = outer.Right;
        break;
    case alRight:
        outer.Left = outer.Right - w;
        area.Right = outer.Left;
        break;
    // alClient gets the whole remaining area and leaves it uncut, so several client controls lie
    // on top of each other.
    default:
        break;
    }
    control.SetBounds(outer.Left + m.Left, outer.Top + m.Top, outer.Width() - m.Left - m.Right,
                      outer.Height() - m.Top - m.Bottom);
}

// The call is virtual, so a nested container that follows its parent passes the change on; a child
// with its own colour ends that branch.
void TWinControl::ColorChanged() {
    TControl::ColorChanged();
    for (TControl* c : FControls)
        if (c->ParentColor())
            c->ColorChanged();
}

// The owner may be null, as the constructor's default allows, and then nothing is laid out.
void ContainerWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (FOwner)
        FOwner->AlignControls();
}
