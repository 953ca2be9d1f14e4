#pragma once
// Components as forms build them: named parts owned by a form, and controls,
// which are components with a window on screen inside a parent control.
#include <QFont>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "picture/colors.h"
#include "platform/rtl/persistent.h"
#include "platform/rtl/types.h"
#include "ui/property_value.h"

class TForm;
class TWinControl;

class TComponent : public TPersistent {
  public:
    ~TComponent() override = default;
    const char* ClassName() const override { return "TComponent"; }

    const std::string& Name() const { return FName; }
    void SetName(std::string name) { FName = std::move(name); }
    TForm* Owner() const { return FOwner; }
    void SetOwner(TForm* owner) { FOwner = owner; }

    // Sets one stored property; an unknown name raises EReadError.
    virtual void SetProperty(const std::string& name, const TPropertyValue& value);
    // Takes a component declared inside this one in a form layout.
    virtual void InsertChild(TComponent* child);
    // Runs once the whole form has been read.
    virtual void Loaded() {}

  private:
    std::string FName;
    TForm* FOwner = nullptr;
};

[[noreturn]] void UnknownProperty(const TComponent& component, const std::string& name);

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

struct TMargins {
    int Left = 3;
    int Top = 3;
    int Right = 3;
    int Bottom = 3;
};

// The font attributes a control sets itself; the others come from its parent.
struct TFontSpec {
    QFont Font;
    bool HasColor = false;
    TColor Color = clWindowText;
};

// Chooses an installed family for a requested one, falling back to a sans
// family with similar widths when the requested one is absent: Liberation
// Sans first for the faces the forms were designed in.
QString ResolveFontFamily(const std::string& requested);

class TControl : public TComponent {
  public:
    explicit TControl(QWidget* widget);
    ~TControl() override;
    const char* ClassName() const override { return "TControl"; }

    QWidget* Widget() const { return FWidget; }
    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* parent);

    int Left() const { return FBounds.Left; }
    int Top() const { return FBounds.Top; }
    int Width() const { return FBounds.Width(); }
    int Height() const { return FBounds.Height(); }
    TRect BoundsRect() const { return FBounds; }
    virtual void SetBounds(int left, int top, int width, int height);
    int ClientWidth() const { return Width(); }
    int ClientHeight() const { return Height(); }

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign align);
    bool AlignWithMargins() const { return FAlignWithMargins; }
    const TMargins& Margins() const { return FMargins; }

    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    bool ParentColor() const { return FParentColor; }
    // The colour the control shows: its parent's when ParentColor is on.
    TColor EffectiveColor() const;

    bool ParentFont() const { return FParentFont; }
    const TFontSpec& Font() const { return FFont; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool visible);

    void SetProperty(const std::string& name, const TPropertyValue& value) override;

    // Brings the widget in line with the colour after a change.
    virtual void ColorChanged();

  protected:
    void SetFontProperty(const std::string& attribute, const TPropertyValue& value);
    virtual void FontChanged() {}

  private:
    QPointer<QWidget> FWidget;
    TWinControl* FParent = nullptr;
    TRect FBounds;
    TAlign FAlign = alNone;
    bool FAlignWithMargins = false;
    TMargins FMargins;
    TColor FColor = clBtnFace;
    bool FParentColor = false;
    bool FParentFont = true;
    TFontSpec FFont;
    bool FVisible = true;
};

// A control that holds other controls and lays out the aligned ones.
class TWinControl : public TControl {
  public:
    explicit TWinControl(QWidget* widget) : TControl(widget) {}
    const char* ClassName() const override { return "TWinControl"; }

    const std::vector<TControl*>& Controls() const { return FControls; }
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    void InsertChild(TComponent* child) override;

    // The part of the control that aligned children share.
    virtual TRect ClientRect() const;
    // Places every aligned child again; runs on every resize.
    void AlignControls();

    void ColorChanged() override;

  private:
    void PlaceAligned(TControl& control, TRect& area);
    std::vector<TControl*> FControls;
    bool FAligning = false;
};

// The window of a TWinControl: tells its owner when it was resized.
class ContainerWidget : public QWidget {
  public:
    explicit ContainerWidget(TWinControl* owner = nullptr) : FOwner(owner) {}
    void SetOwner(TWinControl* owner) { FOwner = owner; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    TWinControl* FOwner;
};

// The colour as Qt wants it.
QColor ToQColor(TColor color);
