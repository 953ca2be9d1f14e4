/*
 * Runs the bitmap tests between one initialisation and one finalisation of the bitmap unit,
 * through a global environment that googletest owns and deletes.
 */
#include <gtest/gtest.h>

#include "bitmap/bitmap.h"

namespace {

class BitmapUnitEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { InitializeBitmapUnit(); }
    void TearDown() override { FinalizeBitmapUnit(); }
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new BitmapUnitEnvironment);
    return RUN_ALL_TESTS();
}
