#include "app/unit1.h"

#include "app/unit2.h"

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
}

void TForm1::Imagem1Click(TPersistent*) {
    if (OpenPictureDialog1->Execute())
        Image1->Picture()->LoadFromFile(OpenPictureDialog1->FileName());
}

void TForm1::Sobreoprograma1Click(TPersistent*) {
    AboutBox2->ShowModal();
}
