// Runs the user-interface tests inside one application object on Qt's
// off-screen platform; error boxes are recorded instead of shown.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>

#include "ui_test_support.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt's file dialog keeps its column widths and folders in the user's
    // settings: the tests start from none and leave the user's alone.
    QTemporaryDir settings;
    setenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit().constData(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    TApplication application(argc, argv);
    application.Initialize();
    RecordBoxes();
    int result = RUN_ALL_TESTS();
    return result;
}
