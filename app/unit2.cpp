/*
 * The base's tag constructor reads nothing, so both layouts are read here, before the controls are
 * looked up.
 */
#include "app/unit2.h"

TAboutBox2* AboutBox2 = nullptr;

TAboutBox2::TAboutBox2() : TAboutBox(Derived{}) {
    ReadLayouts({"TABOUTBOX", "TABOUTBOX2"});
    BindFields();
    Image1 = Required<TImage>("Image1");
    Label1 = Required<TLabel>("Label1");
    Label2 = Required<TLabel>("Label2");
    Label3 = Required<TLabel>("Label3");
    Label4 = Required<TLabel>("Label4");
}
