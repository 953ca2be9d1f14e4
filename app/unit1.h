#pragma once
// The main window: one image control under the menu "Abrir".
#include "app/file_read_ahead.h"
#include "app/picture_folder.h"
#include "ui/dialogs.h"
#include "ui/folder_step_input.h"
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
    // `towards` is the way the user moves through the folder, which decides
    // the picture read ahead.
    void OpenPicture(const std::string& fileName, FolderStep towards = FolderStep::Next);
    // Opens the picture a step through the shown picture's folder leads to,
    // along the same road; nothing while no picture is shown or where the
    // step stays. The place in the folder is the name opened last, so after
    // a file that failed the next step goes on past it.
    void StepThroughFolder(FolderStep step);

  private:
    // Once the picture is on screen, reads the next one in the direction of
    // travel into the system's cache.
    void ReadAheadLater(FolderStep towards);

    PictureFolder FFolder;
    FileReadAhead FReadAhead;
    bool FOpening = false;
};

extern TForm1* Form1;
