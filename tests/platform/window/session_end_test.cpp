// How the program ends from outside: the errors the X server reports (only
// the main window really gone ends the run; every other error is logged and
// forgotten) and the quit signals that come before the main loop pumps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/safe_write.h"
#include "platform/system/diagnostic.h"
#include "platform/system/quit_signals.h"
#include "platform/window/session_end.h"

namespace {

using platform::DisplayError;
using platform::DisplayErrorOutcome;

constexpr uint64_t kMainWindow = 0x20000a;
constexpr uint64_t kRetiredWindow = 0x200003; // the main window before a screen-mode switch
constexpr uint64_t kOtherWindow = 0x1e00003;  // SDL's helper window, or another client's
constexpr int kBadValue = 2, kBadWindow = 3, kBadCursor = 6, kBadMatch = 8, kBadDrawable = 9, kBadAccess = 10;
constexpr int kGetWindowAttributes = 3, kChangeWindowAttributes = 2, kPutImage = 72, kInputExtension = 131;

// A file a death test's child writes and its parent reads: the child runs
// the test's body again and takes the parent's name from the environment.
std::filesystem::path shared_file(const char* variable, const char* stem) {
    if (const char* parents = std::getenv(variable))
        return parents;
    const auto path = std::filesystem::temp_directory_path() / (stem + std::to_string(::getpid()));
    ::setenv(variable, path.c_str(), 1);
    std::filesystem::remove(path);
    return path;
}

// What the child wrote, read by the parent, which then removes the file and
// its variable.
std::string take_shared_file(const char* variable, const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string text(std::istreambuf_iterator<char>(in), {});
    in.close();
    std::filesystem::remove(path);
    ::unsetenv(variable);
    return text;
}

class DisplayErrors : public ::testing::Test {
protected:
    void SetUp() override {
        platform::testing::set_main_window_id(kMainWindow);
        platform::set_diagnostic_sink(
            [this](platform::DiagnosticLevel, const std::string& text) { lines.push_back(text); });
    }
    void TearDown() override {
        platform::testing::check_main_window_with([](uint64_t) { return true; });
        platform::testing::set_main_window_id(0);
        platform::set_diagnostic_sink({});
        platform::set_display_lost_handler({});
    }
    std::vector<std::string> lines;
};

TEST_F(DisplayErrors, OnlyTheMainWindowGoneEndsTheRun) {
    struct Case {
        const char* what;
        DisplayError error;
        bool window_exists; // the server's answer, were it asked
        bool asked;
        DisplayErrorOutcome outcome;
    };
    const std::vector<Case> cases{
        {"main window gone, attributes asked", {kBadWindow, kGetWindowAttributes, 0, kMainWindow}, false, true, DisplayErrorOutcome::ends_run},
        {"main window gone, picture drawn", {kBadDrawable, kPutImage, 0, kMainWindow}, false, true, DisplayErrorOutcome::ends_run},
        {"main window gone, input selected", {kBadWindow, kInputExtension, 55, kMainWindow}, false, true, DisplayErrorOutcome::ends_run},
        {"main window still there", {kBadWindow, kChangeWindowAttributes, 0, kMainWindow}, true, true, DisplayErrorOutcome::logged},
        {"main window still there, picture drawn", {kBadDrawable, kPutImage, 0, kMainWindow}, true, true, DisplayErrorOutcome::logged},
        {"a window the program retired", {kBadWindow, kChangeWindowAttributes, 0, kRetiredWindow}, false, false, DisplayErrorOutcome::logged},
        {"a helper window of SDL's", {kBadDrawable, kPutImage, 0, kOtherWindow}, false, false, DisplayErrorOutcome::logged},
        {"no resource named", {kBadWindow, kGetWindowAttributes, 0, 0}, false, false, DisplayErrorOutcome::logged},
        {"main window, wrong match", {kBadMatch, 42, 0, kMainWindow}, false, false, DisplayErrorOutcome::logged},
        {"main window, access refused", {kBadAccess, 2, 0, kMainWindow}, false, false, DisplayErrorOutcome::logged},
        {"main window, bad value", {kBadValue, 12, 0, kMainWindow}, false, false, DisplayErrorOutcome::logged},
        {"the cursor gone", {kBadCursor, kChangeWindowAttributes, 0, kMainWindow}, false, false, DisplayErrorOutcome::logged},
        {"extension's error", {170, kInputExtension, 1, kMainWindow}, false, false, DisplayErrorOutcome::logged},
    };
    for (const Case& c : cases) {
        bool asked = false;
        const auto outcome = platform::display_error_outcome(c.error, kMainWindow, [&] {
            asked = true;
            return c.window_exists;
        });
        EXPECT_EQ(outcome, c.outcome) << c.what;
        EXPECT_EQ(asked, c.asked) << c.what;
    }
}

TEST_F(DisplayErrors, AnErrorAboutTheMainWindowIsCheckedByThePumpAndLoggedWhenItIsThere) {
    bool saved = false;
    platform::set_display_lost_handler([&] { saved = true; });
    // Inside Xlib's callback nothing is asked of the server, nothing logged.
    EXPECT_EQ(platform::testing::call_display_error_handler({kBadDrawable, kPutImage, 0, kMainWindow}), 0);
    EXPECT_TRUE(lines.empty());
    std::vector<uint64_t> asked;
    EXPECT_TRUE(platform::testing::check_main_window_with([&](uint64_t window) {
        asked.push_back(window);
        return true;
    }));
    EXPECT_EQ(asked, std::vector<uint64_t>{kMainWindow});
    // The doubt is cleared: the next pump asks nothing.
    EXPECT_FALSE(platform::testing::check_main_window_with([&](uint64_t) { return false; }));
    EXPECT_FALSE(saved);
    EXPECT_FALSE(platform::display_lost());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "The display reported BadDrawable (9) for request 72.0 on resource 0x20000a; ignored.");
}

TEST_F(DisplayErrors, ErrorsAboutOtherWindowsAreLoggedAtOnceAndNeverChecked) {
    platform::set_display_lost_handler([] { ADD_FAILURE() << "saved"; });
    EXPECT_EQ(platform::testing::call_display_error_handler({kBadMatch, 42, 0, kMainWindow}), 0);
    EXPECT_EQ(platform::testing::call_display_error_handler({kBadWindow, kGetWindowAttributes, 0, kOtherWindow}), 0);
    // The main window made anew at a screen-mode switch: the old one's
    // late errors are harmless.
    platform::testing::set_main_window_id(kMainWindow + 1);
    EXPECT_EQ(platform::testing::call_display_error_handler({kBadDrawable, kPutImage, 0, kMainWindow}), 0);
    EXPECT_FALSE(platform::testing::check_main_window_with([](uint64_t) { return false; }));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "The display reported BadMatch (8) for request 42.0 on resource 0x20000a; ignored.");
    EXPECT_EQ(lines[1], "The display reported BadWindow (3) for request 3.0 on resource 0x1e00003; ignored.");
    EXPECT_EQ(lines[2], "The display reported BadDrawable (9) for request 72.0 on resource 0x20000a; ignored.");
}

TEST_F(DisplayErrors, TheMainWindowGoneSavesAndEndsWithStatus1) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto saved = shared_file("QV_TEST_WINDOW_GONE_FILE", "qv_window_gone_");
    EXPECT_EXIT(
        {
            platform::set_display_lost_handler([&] { std::ofstream(saved) << "saved"; });
            platform::testing::call_display_error_handler({kBadWindow, kGetWindowAttributes, 0, kMainWindow});
            platform::testing::check_main_window_with([](uint64_t) { return false; });
        },
        ::testing::ExitedWithCode(1), "The game's window was destroyed from outside: saving and ending.");
    EXPECT_EQ(take_shared_file("QV_TEST_WINDOW_GONE_FILE", saved), "saved");
}

// Xlib reports an error on the thread whose request failed (the cursor's,
// the audio's): the doubt it leaves is read by the main thread's pump, which
// saves and ends while the other threads go on.
TEST_F(DisplayErrors, TheMainWindowGoneWhileOtherThreadsReportErrorsSavesAndEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto saved = shared_file("QV_TEST_WINDOW_GONE_THREADS_FILE", "qv_window_gone_threads_");
    EXPECT_EXIT(
        {
            platform::set_diagnostic_sink([](platform::DiagnosticLevel, const std::string&) {});
            std::atomic<bool> stop{false};
            std::vector<std::thread> reporters;
            for (int t = 0; t < 3; ++t)
                reporters.emplace_back([&stop, t] {
                    while (!stop.load()) {
                        platform::testing::call_display_error_handler({kBadDrawable, kPutImage, 0, kMainWindow});
                        platform::testing::call_display_error_handler({kBadWindow, kChangeWindowAttributes, 0, kOtherWindow + uint64_t(t)});
                    }
                });
            // As the program's save does: the threads are told to stop and
            // detached, never waited for.
            platform::set_display_lost_handler([&] {
                std::ofstream(saved) << "saved";
                stop = true;
                for (std::thread& reporter : reporters)
                    reporter.detach();
            });
            int checks = 0;
            while (checks < 200)
                checks += platform::testing::check_main_window_with([](uint64_t) { return true; }) ? 1 : 0;
            while (!platform::testing::check_main_window_with([](uint64_t) { return false; })) {
            }
            std::fputs("the run went on", stderr);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(1), "The game's window was destroyed from outside: saving and ending.");
    EXPECT_EQ(take_shared_file("QV_TEST_WINDOW_GONE_THREADS_FILE", saved), "saved");
}

// A quit signal before the main loop pumps ends the start whatever it is
// doing; a section that defers it (a file being written) finishes first.
TEST(QuitSignals, BeforeTheLoopPumpsASignalEndsTheStartAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::install_quit_signals();
            ::raise(SIGTERM);
            // A read of a huge file, which never pumps.
            std::ifstream zeros("/dev/zero", std::ios::binary);
            std::vector<char> block(1 << 20);
            for (int i = 0; i < 20000; ++i)
                zeros.read(block.data(), std::streamsize(block.size()));
            std::fputs("the start went on", stderr);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "A quit signal came before the game had started: ending.");
}

TEST(QuitSignals, ADeferringSectionFinishesBeforeTheStartEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto written = shared_file("QV_TEST_DEFERRED_FILE", "qv_deferred_");
    EXPECT_EXIT(
        {
            platform::install_quit_signals();
            {
                platform::QuitDeferral writing;
                ::raise(SIGHUP);
                std::ofstream(written) << "whole";
            }
            std::fputs("the start went on", stderr);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "A quit signal came before the game had started: ending.");
    EXPECT_EQ(take_shared_file("QV_TEST_DEFERRED_FILE", written), "whole");
}

TEST(QuitSignals, AStartBoundToEndWithItsOwnStatusKeepsIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::install_quit_signals();
            // A start refused at the command line, its box up.
            platform::quit_ends_start_with(2);
            {
                platform::QuitDeferral box;
                ::raise(SIGTERM);
            }
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(2), "A quit signal came before the game had started: ending.");
}

TEST(QuitSignals, ASafeWriteTheSignalComesInFinishesBeforeTheStartEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto target = shared_file("QV_TEST_SAFE_WRITE_FILE", "qv_quit_write_");
    EXPECT_EXIT(
        {
            platform::install_quit_signals();
            // The signal comes as the temporary file is begun; the hook
            // fails no step.
            platform::set_safe_write_hook([](platform::SafeWriteStep step, const std::string&) {
                if (step == platform::SafeWriteStep::write_temporary)
                    ::raise(SIGTERM);
                return false;
            });
            platform::write_file_safely(target.string(), std::string_view("whole options"));
            std::fputs("the start went on", stderr);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "A quit signal came before the game had started: ending.");
    EXPECT_FALSE(std::filesystem::exists(target.string() + ".tmp"));
    EXPECT_EQ(take_shared_file("QV_TEST_SAFE_WRITE_FILE", target), "whole options");
}

TEST(QuitSignals, OnceTheLoopPumpsASignalIsOnlyNotedForIt) {
    platform::install_quit_signals();
    platform::loop_takes_quit_signals();
    ::raise(SIGINT);
    EXPECT_EQ(platform::pending_quit_signal(), SIGINT);
    EXPECT_EQ(platform::take_quit_signal(), SIGINT);
    EXPECT_EQ(platform::pending_quit_signal(), 0);
    // Taken, it still tells the boxes the program is ending.
    EXPECT_TRUE(platform::quit_requested());
    platform::testing::forget_quit_signals();
    EXPECT_FALSE(platform::quit_requested());
}

} // namespace
