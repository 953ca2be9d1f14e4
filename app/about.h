#pragma once
// A generic About box: a panel with the program's icon and four labels, and an OK button.
#include "ui/form.h"
#include "ui/image.h"
#include "ui/std_controls.h"

class TAboutBox : public TForm {
  public:
    TAboutBox();
    const char* ClassName() const override { return "TAboutBox"; }

    TPanel* Panel1;
    TImage* ProgramIcon;
    TLabel* ProductName;
    TLabel* Version;
    TLabel* Copyright;
    TLabel* Comments;
    TButton* OKButton;

  protected:
    // For a derived form, which reads this layout and its own itself.
    struct Derived {};
    explicit TAboutBox(Derived) {}
    void BindFields();
};
