/*
 * Fills the About box from its layout, then looks up each control by name, so the layout has to be
 * read first.
 */
#include "app/about.h"

TAboutBox::TAboutBox() {
    ReadLayouts({"TABOUTBOX"});
    BindFields();
}

void TAboutBox::BindFields() {
    Panel1 = Required<TPanel>("Panel1");
    ProgramIcon = Required<TImage>("ProgramIcon");
    ProductName = Required<TLabel>("ProductName");
    Version = Required<TLabel>("Version");
    Copyright = Required<TLabel>("Copyright");
    Comments = Required<TLabel>("Comments");
    OKButton = Required<TButton>("OKButton");
}
