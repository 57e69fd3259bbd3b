// The handler of the errors the X server reports: which end the run (one of
// the program's windows destroyed under it) and which are only logged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/system/diagnostic.h"
#include "platform/window/session_end.h"

namespace {

using platform::DisplayError;
using platform::DisplayErrorOutcome;

constexpr uint64_t kOwnWindow = 0x20000a;
constexpr uint64_t kOtherWindow = 0x1e00003;
constexpr int kBadValue = 2, kBadWindow = 3, kBadMatch = 8, kBadDrawable = 9, kBadAccess = 10;
constexpr int kGetWindowAttributes = 3, kPutImage = 72, kInputExtension = 131;

struct Case {
    const char* what;
    DisplayError error;
    DisplayErrorOutcome outcome;
};

class DisplayErrors : public ::testing::Test {
protected:
    void SetUp() override { platform::testing::note_window_id(kOwnWindow); }
    void TearDown() override {
        platform::testing::forget_window_id(kOwnWindow);
        platform::set_diagnostic_sink({});
        platform::set_display_lost_handler({});
    }
};

TEST_F(DisplayErrors, OnlyTheProgramsOwnWindowGoneEndsTheRun) {
    const std::vector<Case> cases{
        {"own window, attributes asked", {kBadWindow, kGetWindowAttributes, 0, kOwnWindow}, DisplayErrorOutcome::ends_run},
        {"own window, input selected", {kBadWindow, kInputExtension, 55, kOwnWindow}, DisplayErrorOutcome::ends_run},
        {"own window, picture drawn", {kBadDrawable, kPutImage, 0, kOwnWindow}, DisplayErrorOutcome::ends_run},
        {"another client's window", {kBadWindow, kGetWindowAttributes, 0, kOtherWindow}, DisplayErrorOutcome::logged},
        {"another client's drawable", {kBadDrawable, kPutImage, 0, kOtherWindow}, DisplayErrorOutcome::logged},
        {"no window named", {kBadWindow, kGetWindowAttributes, 0, 0}, DisplayErrorOutcome::logged},
        {"own window, wrong match", {kBadMatch, 42, 0, kOwnWindow}, DisplayErrorOutcome::logged},
        {"own window, access refused", {kBadAccess, 2, 0, kOwnWindow}, DisplayErrorOutcome::logged},
        {"own window, bad value", {kBadValue, 12, 0, kOwnWindow}, DisplayErrorOutcome::logged},
        {"extension's error", {170, kInputExtension, 1, kOwnWindow}, DisplayErrorOutcome::logged},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::display_error_outcome(c.error), c.outcome) << c.what;
}

TEST_F(DisplayErrors, AWindowTheProgramDestroyedItselfIsHarmless) {
    const DisplayError gone{kBadWindow, kGetWindowAttributes, 0, kOwnWindow};
    platform::testing::forget_window_id(kOwnWindow);
    EXPECT_EQ(platform::display_error_outcome(gone), DisplayErrorOutcome::logged);
    // Noted again (the window system reuses numbers), it counts again.
    platform::testing::note_window_id(kOwnWindow);
    EXPECT_EQ(platform::display_error_outcome(gone), DisplayErrorOutcome::ends_run);
}

TEST_F(DisplayErrors, AHarmlessErrorIsLoggedAndTheProgramGoesOn) {
    std::vector<std::string> lines;
    platform::set_diagnostic_sink(
        [&](platform::DiagnosticLevel, const std::string& text) { lines.push_back(text); });
    bool saved = false;
    platform::set_display_lost_handler([&] { saved = true; });
    EXPECT_EQ(platform::testing::call_display_error_handler({kBadMatch, 42, 0, kOwnWindow}), 0);
    EXPECT_EQ(platform::testing::call_display_error_handler({kBadWindow, kGetWindowAttributes, 0, kOtherWindow}), 0);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(platform::display_lost());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "The display reported BadMatch (8) for request 42.0 on resource 0x20000a; ignored.");
    EXPECT_EQ(lines[1], "The display reported BadWindow (3) for request 3.0 on resource 0x1e00003; ignored.");
}

TEST_F(DisplayErrors, TheProgramsWindowGoneSavesAndEndsWithStatus1) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this body again: it takes the parent's file name.
    const char* parents = std::getenv("QV_TEST_WINDOW_GONE_FILE");
    const std::filesystem::path saved =
        parents ? std::filesystem::path(parents)
                : std::filesystem::temp_directory_path() / ("qv_window_gone_" + std::to_string(::getpid()));
    if (!parents) {
        ::setenv("QV_TEST_WINDOW_GONE_FILE", saved.c_str(), 1);
        std::filesystem::remove(saved);
    }
    EXPECT_EXIT(
        {
            platform::set_display_lost_handler([&] { std::ofstream(saved) << "saved"; });
            platform::testing::call_display_error_handler({kBadWindow, kGetWindowAttributes, 0, kOwnWindow});
        },
        ::testing::ExitedWithCode(1), "A window of the program was destroyed from outside: saving and ending.");
    std::ifstream in(saved);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "saved");
    std::filesystem::remove(saved);
    ::unsetenv("QV_TEST_WINDOW_GONE_FILE");
}

} // namespace
