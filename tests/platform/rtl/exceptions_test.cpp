// The error box's text rule, shared by the viewer's box and the command-line
// renderer's report.
#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"

TEST(ExceptionBoxText, AddsAFullStopOnlyAfterCharactersAboveIt) {
    struct Case {
        const char* message;
        const char* shown;
    } cases[] = {
        {"", ""},
        {"Bitmap image is not valid", "Bitmap image is not valid."},
        {"Unknown picture file extension (.PNG)", "Unknown picture file extension (.PNG)"},
        {"Already ends.", "Already ends."},
        {"Ends in a digit 5", "Ends in a digit 5."},
        {"Ends in a hyphen -", "Ends in a hyphen -"}, // '-' is below '.'
        {"Ends in a comma,", "Ends in a comma,"},
        {"Ends in a slash/", "Ends in a slash/."}, // '/' is just above '.'
        {"Ends in a blank ", "Ends in a blank "},
        {"Ends in ação", "Ends in ação."}, // non-ASCII ranks above '.'
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExceptionBoxText(c.message), c.shown) << c.message;
}
