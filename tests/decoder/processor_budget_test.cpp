// Each of the decoder's requests may use a picture's processor seconds from
// the time it starts, counting user and system time alike, within the hard
// limit it was started under.
#include <gtest/gtest.h>

#include "sandbox/confinement.h"

namespace {

rusage Used(long userSeconds, long systemSeconds) {
    rusage used{};
    used.ru_utime = {userSeconds, 900000};
    used.ru_stime = {systemSeconds, 100000};
    return used;
}

} // namespace

TEST(ProcessorBudget, EachRequestGetsItsSecondsOnTopOfWhatWasSpent) {
    const struct {
        const char* what;
        rusage used;
        rlimit now;
        unsigned seconds;
        rlim_t soft;
    } cases[] = {
        {"nothing spent", Used(0, 0), {RLIM_INFINITY, RLIM_INFINITY}, 30, 31},
        {"user and system time spent", Used(3, 4), {RLIM_INFINITY, RLIM_INFINITY}, 30, 38},
        {"more system than user time", Used(1, 6), {40, RLIM_INFINITY}, 5, 13},
        {"held to the hard limit", Used(3, 4), {20, 20}, 30, 20},
    };
    for (const auto& c : cases) {
        const rlimit next = ProcessorLimitFromNow(c.used, c.now, c.seconds);
        EXPECT_EQ(next.rlim_cur, c.soft) << c.what;
        EXPECT_EQ(next.rlim_max, c.now.rlim_max) << c.what;
    }
}
