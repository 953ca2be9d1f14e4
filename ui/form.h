#pragma once
// A top-level window built from form layouts: its client area holds the
// controls, an optional main menu sits above it, and it can run modally.
#include <QEventLoop>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "picture/graphic.h"
#include "ui/controls.h"

class TMainMenu;
class TButton;
class TForm;

enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2 };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poMainFormCenter
};

// The top-level window of a form.
class FormWindow : public QWidget {
  public:
    explicit FormWindow(TForm* form);
    void Detach() { FForm = nullptr; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    TForm* FForm;
};

[[noreturn]] void MissingComponent(const std::string& name);

class TForm : public TWinControl {
  public:
    TForm();
    ~TForm() override;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;
    const char* ClassName() const override { return "TForm"; }

    QWidget* Window() const { return FWindow.get(); }

    // Reads the layouts in order, each applied on top of the ones before it
    // (a derived form names its template's layout first).
    void ReadLayouts(std::initializer_list<const char*> resourceNames);
    // Reads one layout given as text (tests, and the loader itself).
    void ReadLayoutText(const std::string& text);

    // Components, owned by the form.
    TComponent* FindComponent(const std::string& name) const;
    template <class T> T* Component(const std::string& name) const;
    // A published field: the component must exist and be of the class.
    template <class T> T* Required(const std::string& name) const;
    TComponent* AddComponent(std::unique_ptr<TComponent> component);
    const std::vector<std::unique_ptr<TComponent>>& Components() const { return FComponents; }

    // Event handlers that layouts name, as published methods.
    void RegisterMethod(const std::string& name, TNotifyEvent handler);
    TNotifyEvent FindMethod(const std::string& name) const;

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& caption);
    void SetClientSize(int width, int height);
    int ClientWidth() const;
    int ClientHeight() const;
    TRect ClientRect() const override;
    TMainMenu* Menu() const { return FMenu; }
    void SetMenu(TMainMenu* menu);
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }

    void Show();
    void Hide();
    void Close();
    bool Showing() const;
    // Shows the form and waits until it closes; the other windows are disabled meanwhile.
    int ShowModal();
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int result);
    bool Modal() const { return FModalLoop != nullptr; }

    // Enter: the focused button, else the default button; Esc: the cancel button.
    bool HandleDialogKey(int key);
    void WindowClosed();
    void ClientResized();

    void SetBounds(int left, int top, int width, int height) override;
    void SetProperty(const std::string& name, const TPropertyValue& value) override;
    void InsertChild(TComponent* child) override;
    void Loaded() override;
    void ColorChanged() override;

  private:
    void ApplyWindowFlags();
    void LayoutWindow();
    void PlaceForFirstShow();
    void FocusFirstControl();
    TButton* FindButton(bool defaultButton) const;

    std::unique_ptr<FormWindow> FWindow;
    std::vector<std::unique_ptr<TComponent>> FComponents;
    std::map<std::string, TNotifyEvent> FMethods;
    std::string FCaption;
    std::string FPendingMenu;
    TMainMenu* FMenu = nullptr;
    TFormBorderStyle FBorderStyle = bsSizeable;
    TPosition FPosition = poDefaultPosOnly;
    int FModalResult = mrNone;
    QEventLoop* FModalLoop = nullptr;
    bool FShownOnce = false;
    int FClientWidth = 0;
    int FClientHeight = 0;
};

template <class T> T* TForm::Component(const std::string& name) const {
    return dynamic_cast<T*>(FindComponent(name));
}

template <class T> T* TForm::Required(const std::string& name) const {
    if (T* c = Component<T>(name))
        return c;
    MissingComponent(name);
}
