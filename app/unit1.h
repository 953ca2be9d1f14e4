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

    // The road of a name confirmed in the picture dialog: the name is kept for
    // the dialog and the picture is read into Image1. Failures are raised.
    void OpenPicture(const std::string& fileName);
};

extern TForm1* Form1;
