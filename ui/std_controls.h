/*
 * Declares controls that pair a form component with the Qt widget that shows it. The component
 * holds the property values; its widget is created in the constructor and reached through
 * Widget(). A panel's widget also points back at its panel to paint it, and that link has to be
 * cut before the panel dies.
 */
#pragma once
// Panels, labels and push buttons.
#include <QLabel>
#include <QPushButton>

#include "picture/graphic.h"
#include "ui/controls.h"

// bvSpace reserves the bevel's width without drawing; bvNone takes no room.
enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel;

class PanelWidget : public ContainerWidget {
  public:
    explicit PanelWidget(TPanel* panel);
    // Called from the panel's destructor. Both back pointers go, this class's own and the one the
    // container base holds.
    void Detach() {
        FPanel = nullptr;
        SetOwner(nullptr);
    }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Not owned; null after Detach, so test it before use.
    TPanel* FPanel;
};

class TPanel : public TWinControl {
  public:
    TPanel();
    ~TPanel() override;
    const char* ClassName() const override { return "TPanel"; }

    TBevelCut BevelInner() const { return FBevelInner; }
    TBevelCut BevelOuter() const { return FBevelOuter; }
    int BevelWidth() const { return FBevelWidth; }
    const std::string& Caption() const { return FCaption; }
    TRect ClientRect() const override;
    void SetProperty(const std::string& name, const TPropertyValue& value) override;

  private:
    TBevelCut FBevelInner = bvNone;
    TBevelCut FBevelOuter = bvRaised;
    // Applies to each bevel separately: two bevels of width 3 inset the client area by 6.
    int FBevelWidth = 1;
    std::string FCaption;
};

// Draws a bevel frame of the given width around rect and shrinks rect by it.
void DrawBevel(class QPainter& painter, TRect& rect, TBevelCut cut, int width);

class TLabel : public TControl {
  public:
    TLabel();
    const char* ClassName() const override { return "TLabel"; }

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& caption);
    bool AutoSize() const { return FAutoSize; }
    bool WordWrap() const { return FWordWrap; }
    void SetProperty(const std::string& name, const TPropertyValue& value) override;
    void SetParent(TWinControl* parent) override;

  protected:
    // The text's size depends on the font, so a new font means measuring again.
    void FontChanged() override { AdjustBounds(); }

  private:
    // Valid because the constructor gives the base a QLabel.
    QLabel* Label() const { return static_cast<QLabel*>(Widget()); }
    // With AutoSize the label takes the size of its text in its font.
    void AdjustBounds();

    std::string FCaption;
    // While true, a stored size gives way to the measured one.
    bool FAutoSize = true;
    bool FWordWrap = false;
    // The constructor turns background filling off to match this default; change both together.
    bool FTransparent = true;
};

class TButton : public TControl {
  public:
    TButton();
    const char* ClassName() const override { return "TButton"; }

    const std::string& Caption() const { return FCaption; }
    bool Default() const { return FDefault; }
    bool Cancel() const { return FCancel; }
    int ModalResult() const { return FModalResult; }
    void SetOnClick(TNotifyEvent e) { FOnClick = std::move(e); }
    // Sets the form's modal result, then runs OnClick.
    void Click();
    void SetProperty(const std::string& name, const TPropertyValue& value) override;

  private:
    // Valid because the constructor gives the base a QPushButton.
    QPushButton* Button() const { return static_cast<QPushButton*>(Widget()); }

    std::string FCaption;
    bool FDefault = false;
    bool FCancel = false;
    // 0 means that a click sets no modal result.
    int FModalResult = 0;
    TNotifyEvent FOnClick;
};
