/*
 * Checks how Format places its arguments in the text and which mismatches it rejects.
 */
#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

TEST(Format, FillsDirectivesInOrderAndByIndex) {
    struct Case {
        const char* format;
        std::string expected;
    };
    // An index counts from zero: %1:s takes the second argument, "bmp", again after the plain
    // directives have used both.
    const Case cases[] = {
        {"%s (*.%s)|*.%1:s", "Bitmaps (*.bmp)|*.bmp"},
        {"%s (%s)|%1:s|", "Bitmaps (bmp)|bmp|"},
        {"100%% %s", "100% Bitmaps"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.format, {"Bitmaps", "bmp"}), c.expected) << c.format;
    EXPECT_EQ(Format("JPEG error #%d", {53}), "JPEG error #53");
    EXPECT_EQ(Format("Code: %d.\r\n%s%s", {-2, "x", ""}), "Code: -2.\r\nx");
}

TEST(Format, MismatchedArgumentIsAConversionError) {
    // Wrong type, too few arguments, then a directive cut short.
    EXPECT_THROW(Format("%d", {"text"}), EConvertError);
    EXPECT_THROW(Format("%s %s", {"one"}), EConvertError);
    EXPECT_THROW(Format("trailing %", {}), EConvertError);
}
