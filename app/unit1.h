#pragma once
// The main window: one image control under the menu "Abrir".
#include "ui/dialogs.h"
#include "ui/form.h"
#include "ui/image.h"
#include "ui/menus.h"

class TForm1 : public TForm {
  public:
    TForm1();
    const char* ClassName() const override { return "TForm1"; }

    TMainMenu* MainMenu1;
    TMenuItem* Abrir1;
    TMenuItem* Imagem1;
    TImage* Image1;
    TOpenPictureDialog* OpenPictureDialog1;
    TMenuItem* Sobreoprograma1;

    void Imagem1Click(TPersistent* Sender);
    void Sobreoprograma1Click(TPersistent* Sender);
};

extern TForm1* Form1;
