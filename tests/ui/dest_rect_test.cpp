// Where the image control puts its picture.
#include <gtest/gtest.h>

#include "ui/image.h"

TEST(ImageDestRect, FollowsStretchProportionalAndCenter) {
    struct Case {
        int w, h, cw, ch;
        bool stretch, proportional, center;
        TRect expected;
    } cases[] = {
        // Stretch alone fills the control whatever the picture.
        {10, 10, 781, 456, true, false, false, {0, 0, 781, 456}},
        {4000, 100, 781, 456, true, false, false, {0, 0, 781, 456}},
        {0, 0, 781, 456, true, false, false, {0, 0, 781, 456}},
        // Nothing on: natural size at the top-left, even when larger (clipped).
        {960, 540, 768, 543, false, false, false, {0, 0, 960, 540}},
        {32, 32, 65, 57, false, false, false, {0, 0, 32, 32}},
        // Centred at natural size; a larger picture gets negative offsets.
        {32, 32, 65, 57, false, false, true, {16, 12, 48, 44}},
        {960, 540, 768, 543, false, false, true, {-96, 1, 864, 541}},
        // Proportional only shrinks pictures larger than the control.
        {50, 20, 200, 100, false, true, false, {0, 0, 50, 20}},
        {400, 100, 200, 100, false, true, false, {0, 0, 200, 50}},
        {100, 400, 200, 100, false, true, false, {0, 0, 25, 100}},
        // Wide picture in a tall control, tall picture in a wide one: the second clamp.
        {300, 200, 90, 40, false, true, false, {0, 0, 60, 40}},
        {200, 300, 40, 90, false, true, false, {0, 0, 40, 60}},
        // Stretch with Proportional also enlarges, keeping the ratio (truncated).
        {3, 2, 100, 100, true, true, false, {0, 0, 100, 66}},
        {3, 2, 100, 100, true, true, true, {0, 17, 100, 83}},
        {1, 1, 10, 20, true, true, true, {0, 5, 10, 15}},
        // Proportional with an empty picture falls back to the whole control.
        {0, 0, 50, 60, true, true, false, {0, 0, 50, 60}},
    };
    for (const Case& c : cases) {
        TRect r = ImageDestRect(c.w, c.h, c.cw, c.ch, c.stretch, c.proportional, c.center);
        EXPECT_EQ(r, c.expected) << c.w << "x" << c.h << " in " << c.cw << "x" << c.ch << " s" << c.stretch
                                 << " p" << c.proportional << " c" << c.center << " gave " << r.Left << ","
                                 << r.Top << "," << r.Right << "," << r.Bottom;
    }
}
