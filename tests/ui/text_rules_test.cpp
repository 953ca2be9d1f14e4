// The texts the user sees: the application title rule, the message taken
// from nested exceptions and the last-resort report of a failed start-up.
#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"
#include "ui/application.h"
#include "ui_test_support.h"

TEST(ApplicationTitle, BaseNameCutAtFirstFullStopRestLowerCased) {
    struct Case {
        const char* path;
        const char* title;
    } cases[] = {
        {"/usr/bin/Pelorim", "Pelorim"},
        {"/opt/x/ABC.Viewer.EXE", "Abc"},
        {"pelorim", "pelorim"},
        {"/a.dir/PICTURE", "Picture"}, // a full stop in a folder does not count
        {"/bin/.hidden", ""},
        {"/bin/ÉCRAN", "Écran"},
        {"/bin/xYZ", "xyz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApplicationTitleFromFileName(c.path), c.title) << c.path;
}

TEST(ApplicationTitle, ComesFromTheRunningExecutable) {
    // The test program is called ui_tests: its first character stays as it is.
    EXPECT_EQ(Application->Title(), "ui_tests");
}

TEST(ExceptionMessage, TakesTheLastNonEmptyMessageOfNestedExceptions) {
    try {
        try {
            throw EReadError("inner");
        } catch (...) {
            // Must be called inside the catch block: it takes the exception being handled as the
            // nested one.
            std::throw_with_nested(EInvalidOperation("outer"));
        }
    } catch (const std::exception& e) {
        EXPECT_EQ(ExceptionMessage(e), "inner");
    }
    try {
        try {
            // The innermost message is empty here, so the outer one has to be kept rather than
            // replaced by nothing.
            throw EAbort("");
        } catch (...) {
            std::throw_with_nested(EInvalidOperation("outer"));
        }
    } catch (const std::exception& e) {
        EXPECT_EQ(ExceptionMessage(e), "outer");
    }
}

TEST(StartupError, NamesClassModuleAddressAndMessage) {
    EReadError e("Resource TFORM1 not found");
    // The address is only printed, never read; its six digits are padded to sixteen.
    std::string text = StartupErrorText(e, "Pelorim", reinterpret_cast<const void*>(0x4a3f10));
    EXPECT_EQ(text,
              "Exception EReadError in module Pelorim at 00000000004A3F10.\nResource TFORM1 not found.");
}

TEST(StartupError, RunApplicationShowsTheLastResortBoxAndFails) {
    std::vector<std::pair<std::string, std::string>> shown;
    TApplication::SetMessageBoxHook(
        [&](const std::string& text, const std::string& caption) { shown.emplace_back(text, caption); });
    int code = RunApplication([] { throw EResNotFound("Resource TABOUTBOX not found"); });
    int ok = RunApplication([] {});
    // Puts the recording hook back, since the one above holds `shown` by reference and would
    // outlive it.
    RecordBoxes();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(ok, 0);
    // Two runs but one box: the run that threw nothing must not show any.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].second, "Application Error");
    EXPECT_TRUE(shown[0].first.starts_with("Exception EResNotFound in module ui_tests at "))
        << shown[0].first;
    EXPECT_TRUE(shown[0].first.ends_with(".\nResource TABOUTBOX not found.")) << shown[0].first;
}
