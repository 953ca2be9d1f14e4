// Playback tests draw text, which needs QtGui's font engine: one
// QGuiApplication (off-screen unless a platform is chosen) for the run.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gdi/metafiles/metafile_player.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    RegisterEnhMetaFilePlayer();
    return RUN_ALL_TESTS();
}
