// The wheel's turning added up into whole notches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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
        {"and so does a turn forward", {-100, 30, 90}, {0, 0, 1}},
        // A half notch back after a whole one forward is a new start, and so
        // is three quarters forward after it: only the last whole notch back counts.
        {"back and forth in partial notches", {60, 60, -30, 90, -120}, {0, 1, 0, 0, -1}},
        {"what is left of a large turn carries", {250, 110, -130, 250}, {2, 1, -1, 2}},
        {"no vertical turn", {0, 0}, {0, 0}},
        {"no turn keeps what was left", {100, 0, 20}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        WheelNotches wheel;
        std::vector<int> notches;
        for (int delta : c.deltas)
            notches.push_back(wheel.Add(delta));
        EXPECT_EQ(notches, c.notches) << c.what;
    }
}

// A high-resolution wheel sends steps that do not divide a notch: what is
// left of each notch carries into the next, in either direction.
TEST(WheelNotches, SmallStepsThatDoNotDivideANotchLoseNothing) {
    for (int step : {7, -7, 1, -1}) {
        WheelNotches wheel;
        int notches = 0, largest = 0;
        for (int i = 0; i < 120 * 70 / std::abs(step); ++i) {
            const int n = wheel.Add(step);
            notches += n;
            largest = std::max(largest, std::abs(n));
        }
        EXPECT_EQ(notches, step > 0 ? 70 : -70) << step;
        EXPECT_EQ(largest, 1) << step;
    }
}
