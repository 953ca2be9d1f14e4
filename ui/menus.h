#pragma once
// The main menu: a menu bar whose items open drop-downs or run commands.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <memory>
#include <vector>

#include "picture/graphic.h"
#include "ui/controls.h"

class TMainMenu;

class TMenuItem : public TComponent {
  public:
    TMenuItem();
    ~TMenuItem() override;
    const char* ClassName() const override { return "TMenuItem"; }

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& caption);
    bool Checked() const { return FChecked; }
    void SetChecked(bool checked);
    bool AutoCheck() const { return FAutoCheck; }
    void SetAutoCheck(bool value);
    void SetOnClick(TNotifyEvent e) { FOnClick = std::move(e); }

    const std::vector<TMenuItem*>& Items() const { return FItems; }
    void Add(TMenuItem* item);
    // What choosing the item does: an auto-check item toggles its mark first,
    // then the handler runs.
    void Click();

    // The entry that stands for this item in its parent's menu.
    QAction* Action() const { return FAction; }
    QMenu* SubMenu() const { return FMenu.get(); }

    void SetProperty(const std::string& name, const TPropertyValue& value) override;
    void InsertChild(TComponent* child) override;

  private:
    void Triggered();
    void UpdateAction();

    std::string FCaption;
    bool FChecked = false;
    bool FAutoCheck = false;
    TNotifyEvent FOnClick;
    std::vector<TMenuItem*> FItems;
    QPointer<QAction> FAction;
    std::unique_ptr<QMenu> FMenu;
};

class TMainMenu : public TComponent {
  public:
    TMainMenu();
    ~TMainMenu() override;
    const char* ClassName() const override { return "TMainMenu"; }

    QMenuBar* Bar() const { return FBar.get(); }
    const std::vector<TMenuItem*>& Items() const { return FItems; }
    void Add(TMenuItem* item);

    void SetProperty(const std::string& name, const TPropertyValue& value) override;
    void InsertChild(TComponent* child) override;

  private:
    std::unique_ptr<QMenuBar> FBar;
    std::vector<TMenuItem*> FItems;
};
