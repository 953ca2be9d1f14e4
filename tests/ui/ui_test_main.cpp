// Runs the user-interface tests inside one application object on Qt's
// off-screen platform; error boxes are recorded instead of shown.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ui_test_support.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    TApplication application(argc, argv);
    application.Initialize();
    RecordBoxes();
    int result = RUN_ALL_TESTS();
    return result;
}
