// Pelorim: a picture viewer.
#include "app/unit1.h"
#include "app/unit2.h"
#include "app/units.h"
#include "ui/application.h"

int main(int argc, char** argv) {
    int exitCode;
    {
        TApplication application(argc, argv);
        exitCode = RunApplication([] {
            InitializeUnits();
            Application->Initialize();
            Application->CreateForm(Form1);
            Application->CreateForm(AboutBox2);
            Application->Run();
        });
    }
    // The windows and their pictures are gone before the picture kinds go.
    FinalizeUnits();
    return exitCode;
}
