/*
 * Calls the rounding multiply-divide, the last-error functions and the message lookup directly and
 * compares what they return. The cases share no fixture, so each sets the error state it needs.
 */
#include "gdi_test_support.h"

#include <climits>
#include <cstring>
#include <string>
#include <thread>

namespace {

struct MulDivCase {
    int a, b, c, expected;
};

// A failed call answers -1, so no row has -1 as its true quotient: such a row could not tell
// success from failure.
TEST(MulDiv, RoundsHalvesAwayFromZeroAndReportsOverflow) {
    const MulDivCase cases[] = {
        {10, 3, 4, 8},   // 7.5 -> 8
        {-10, 3, 4, -8}, // -7.5 -> -8
        {10, -3, 4, -8},
        {10, 3, -4, -8},
        {-10, -3, -4, -8},
        {5, 1, 4, 1}, // 1.25 -> 1
        {7, 1, 4, 2}, // 1.75 -> 2
        {1, 1, 3, 0},
        {2, 1, 3, 1},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, // needs the 64-bit product
        {INT_MAX, 2, 1, -1},                  // overflow
        {INT_MIN, 1, 1, INT_MIN},
        {INT_MIN, -1, 1, -1}, // 2^31 does not fit
        {100, 200, 0, -1},    // zero divisor
        {200, 255, 255, 200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(LastError, IsPerThread) {
    SetLastError(ERROR_INVALID_DATA);
    // Starts as neither error code, so the check below also fails if the thread stores nothing.
    DWORD seenByOther = 12345;
    // The join orders the thread's write before the read below.
    std::thread([&] { seenByOther = GetLastError(); }).join();
    EXPECT_EQ(seenByOther, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

TEST(FormatMessage, GivesTheTextWithLineEndAndItsLength) {
    char buffer[256];
    DWORD length = FormatMessage(ERROR_NOT_ENOUGH_MEMORY, buffer, sizeof buffer);
    std::string text(buffer);
    EXPECT_EQ(length, text.size());
    EXPECT_EQ(text, "Not enough memory resources are available to process this command.\r\n");
    // More than 3 characters means there is text besides the two of the line end.
    for (DWORD code :
         {ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER, ERROR_INVALID_DATA, ERROR_INVALID_BITMAP})
        EXPECT_GT(FormatMessage(code, buffer, sizeof buffer), 3u) << code;
}

TEST(FormatMessage, FailsForUnknownCodesAndSmallBuffers) {
    char buffer[8];
    EXPECT_EQ(FormatMessage(99999, buffer, sizeof buffer), 0u);
    EXPECT_EQ(FormatMessage(ERROR_INVALID_HANDLE, buffer, sizeof buffer), 0u);
    char exact[25]; // "The handle is invalid.\r\n" is 24 characters plus the terminator
    // One byte short gives 0 rather than a cut text.
    EXPECT_EQ(FormatMessage(ERROR_INVALID_HANDLE, exact, 24), 0u);
    EXPECT_EQ(FormatMessage(ERROR_INVALID_HANDLE, exact, 25), 24u);
}

} // namespace
