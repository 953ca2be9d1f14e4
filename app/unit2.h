#pragma once
// The program's About window: the template with the program's own texts and a photograph.
#include "app/about.h"

class TAboutBox2 : public TAboutBox {
  public:
    TAboutBox2();
    const char* ClassName() const override { return "TAboutBox2"; }

    TImage* Image1;
    TLabel* Label1;
    TLabel* Label2;
    TLabel* Label3;
    TLabel* Label4;
};

// Null until the menu first shows the window; kept from then to the end.
extern TAboutBox2* AboutBox2;
