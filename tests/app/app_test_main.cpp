// Starts the program as main() does, without running its loop: the picture
// kinds, the application object and the main window (the About window waits
// for the menu, as in the program); error boxes are recorded.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/unit1.h"
#include "app/units.h"
#include "ui_test_support.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    int result;
    {
        TApplication application(argc, argv);
        RecordBoxes();
        InitializeUnits();
        Application->Initialize();
        Application->CreateForm(Form1);
        Form1->Show();
        result = RUN_ALL_TESTS();
    }
    FinalizeUnits();
    return result;
}
