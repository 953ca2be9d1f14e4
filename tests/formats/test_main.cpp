/*
 * Runs the tests with the metafile player registered and the picture units initialised once before
 * the first test, and finalises the units after the last one.
 */
#include <gtest/gtest.h>

#include "formats/picture_units.h"
#include "platform/gdi/metafiles/metafile_player.h"

namespace {

class PictureUnitsEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        RegisterEnhMetaFilePlayer();
        InitializePictureUnits();
    }
    void TearDown() override { FinalizePictureUnits(); }
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new PictureUnitsEnvironment);
    return RUN_ALL_TESTS();
}
