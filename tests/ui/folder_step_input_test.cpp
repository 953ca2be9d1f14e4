// The wheel's turning added up into whole notches.
#include <gtest/gtest.h>

#include <vector>

#include "ui/folder_step_input.h"

TEST(WheelNotches, OneStepPerNotchHoweverFinelyTheTurnIsCut) {
    struct Case {
        const char* what;
        std::vector<int> deltas;
        std::vector<int> notches;
    } cases[] = {
        {"a notch either way", {120, -120}, {1, -1}},
        {"two notches at once", {-240}, {-2}},
        {"eighths of a notch", {15, 15, 15, 15, 15, 15, 15, 15}, {0, 0, 0, 0, 0, 0, 0, 1}},
        {"what is left carries over", {100, 100, 40}, {0, 1, 1}},
        {"a turn back starts afresh", {100, -30, -90}, {0, 0, -1}},
        {"no vertical turn", {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        WheelNotches wheel;
        std::vector<int> notches;
        for (int delta : c.deltas)
            notches.push_back(wheel.Add(delta));
        EXPECT_EQ(notches, c.notches) << c.what;
    }
}
