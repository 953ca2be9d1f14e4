#include "app/unit1.h"

#include "app/unit2.h"
#include "ui/application.h"
#include "ui/busy_cursor.h"
#include "ui/file_drop.h"

TForm1* Form1 = nullptr;

TForm1::TForm1() {
    RegisterMethod("Imagem1Click", [this](TPersistent* sender) { Imagem1Click(sender); });
    RegisterMethod("Sobreoprograma1Click", [this](TPersistent* sender) { Sobreoprograma1Click(sender); });
    ReadLayouts({"TFORM1"});
    MainMenu1 = Required<TMainMenu>("MainMenu1");
    Abrir1 = Required<TMenuItem>("Abrir1");
    Imagem1 = Required<TMenuItem>("Imagem1");
    Image1 = Required<TImage>("Image1");
    OpenPictureDialog1 = Required<TOpenPictureDialog>("OpenPictureDialog1");
    Sobreoprograma1 = Required<TMenuItem>("Sobreoprograma1");
    // A file dropped from the desktop is opened as if chosen in the dialog.
    AcceptDroppedFiles(*this, [this](const std::string& fileName) { OpenPicture(fileName); });
    AcceptFolderSteps(*this, [this](FolderStep step) { StepThroughFolder(step); });
}

void TForm1::Imagem1Click(TPersistent*) {
    if (OpenPictureDialog1->Execute())
        OpenPicture(OpenPictureDialog1->FileName());
}

void TForm1::OpenPicture(const std::string& fileName, FolderStep towards) {
    // The window repaints while a picture is read; a command that comes
    // meanwhile waits its turn, so that pictures are shown in the order asked.
    if (FOpening) {
        Application->QueueCommand(this, [this, fileName, towards] { OpenPicture(fileName, towards); });
        return;
    }
    // The dialog offers this file, and its folder, the next time it opens.
    OpenPictureDialog1->SetFileName(fileName);
    ReadAheadLater(towards);
    TBusyCursor busy;
    FOpening = true;
    struct Opened {
        bool& opening;
        ~Opened() { opening = false; }
    } opened{FOpening};
    Image1->Picture()->LoadFromFile(fileName);
}

void TForm1::StepThroughFolder(FolderStep step) {
    if (Image1->Picture()->Graphic() == nullptr)
        return;
    std::optional<std::string> target = FFolder.Step(OpenPictureDialog1->FileName(), step);
    if (!target)
        return;
    bool backwards = step == FolderStep::Previous || step == FolderStep::Last;
    OpenPicture(*target, backwards ? FolderStep::Previous : FolderStep::Next);
}

void TForm1::ReadAheadLater(FolderStep towards) {
    // Once the picture is painted: listing a large folder for the first time
    // is not worth a later first sight of the picture. (At start-up the
    // first paint waits for the window system, so the loop's next pass would
    // come before it.)
    Image1->AfterNextPaint([this, towards] {
        if (std::optional<std::string> next = FFolder.Step(OpenPictureDialog1->FileName(), towards))
            FReadAhead.Request(*next);
    });
}

void TForm1::Sobreoprograma1Click(TPersistent*) {
    // Made the first time it is asked for: nothing of it shows before, and
    // its fonts and photograph would hold up the main window's first paint.
    if (!AboutBox2)
        Application->CreateForm(AboutBox2);
    AboutBox2->ShowModal();
}
