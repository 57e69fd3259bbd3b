/*
 * Checks the small system calls of the platform layer against the real process: its folders,
 * clocks, error texts, message boxes, quit message and shared libraries. The tests change state
 * the whole process shares, such as environment variables, the last error and the message box
 * hook. The hook and the variables are cleared again before their test ends.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/files/folders.h"
#include "platform/system/clock.h"
#include "platform/system/dynlib.h"
#include "platform/system/syserror.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"

TEST(Folders, ExecutableAppDataAndTemp) {
    const std::string exe = platform::executable_path();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.substr(0, platform::executable_folder().size()), platform::executable_folder());

    const std::string base = ::testing::TempDir() + "qv_xdg_test_" + std::to_string(::getpid());
    // A folder left over from a run with the same pid would hide whether the call creates it.
    std::filesystem::remove_all(base);
    ::setenv("XDG_DATA_HOME", base.c_str(), 1);
    EXPECT_EQ(platform::app_data_folder(), base);
    EXPECT_TRUE(std::filesystem::is_directory(base)); // created when missing
    ::unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(base);

    ::setenv("TMPDIR", "/var/tmp", 1);
    // The slash is added when the variable lacks one, so callers can append a file name directly.
    EXPECT_EQ(platform::temp_folder(), "/var/tmp/");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(platform::temp_folder(), "/tmp/");
}

TEST(Clock, CountersAdvance) {
    const auto c0 = platform::performance_counter();
    const auto t0 = platform::tick_count();
    platform::sleep_ms(15);
    // The counter runs in nanoseconds, so this is 10 ms; the slack below the 15 slept allows for
    // coarse clocks.
    EXPECT_GE(platform::performance_counter() - c0, 10 * 1000000);
    EXPECT_GE(platform::tick_count() - t0, 10u);
    EXPECT_EQ(platform::performance_frequency(), 1000000000);
}

TEST(SystemError, LastErrorAndText) {
    platform::set_last_error(ENOENT);
    EXPECT_EQ(platform::last_error(), static_cast<uint32_t>(ENOENT));
    EXPECT_EQ(platform::system_error_text(ENOENT), "No such file or directory");
    // An unknown code gives an empty text, not a made-up one.
    EXPECT_EQ(platform::system_error_text(987654), "");
}

TEST(MessageBox, HeadlessAnswersTheDefaultButton) {
    platform::set_headless(true);
    using namespace platform;
    EXPECT_EQ(message_box(nullptr, "t", "c", MB_OK), IDOK);
    EXPECT_EQ(message_box(nullptr, "t", "c", MB_ABORTRETRYIGNORE | MB_DEFBUTTON2), IDRETRY);
    EXPECT_EQ(message_box(nullptr, "t", "c", MB_YESNO | MB_DEFBUTTON2), IDNO);
    // The box has two buttons, so asking for a third falls back to the first.
    EXPECT_EQ(message_box(nullptr, "t", "c", MB_RETRYCANCEL | MB_DEFBUTTON3), IDRETRY);
}

TEST(MessageBox, HookSeesEveryBoxAndAnswers) {
    std::string seen;
    platform::set_message_box_hook(
        [&](HWND, const std::string& text, const std::string& caption, uint32_t flags) {
            // The flags arrive unmasked: 0x40012 is 262144 + 18 = 262162.
            seen = caption + "|" + text + "|" + std::to_string(flags);
            return platform::IDIGNORE;
        });
    EXPECT_EQ(platform::message_box(nullptr, "body", "Title", 0x40012), platform::IDIGNORE);
    EXPECT_EQ(seen, "Title|body|262162");
    // The hook refers to the local string, so it must go before the test returns.
    platform::set_message_box_hook(nullptr);
}

TEST(QuitMessage, TakenOnceWithItsCode) {
    int code = 0;
    EXPECT_FALSE(platform::take_quit_message(&code));
    platform::post_quit_message(7);
    EXPECT_TRUE(platform::take_quit_message(&code));
    EXPECT_EQ(code, 7);
    EXPECT_FALSE(platform::take_quit_message(&code));
}

TEST(DynamicLibrary, MissingIsAnOrdinaryResult) {
    EXPECT_EQ(platform::load_library("libdoes-not-exist-qv.so"), nullptr);
    auto lib = platform::load_library("libm.so.6");
    ASSERT_NE(lib, nullptr);
    EXPECT_NE(platform::library_symbol(lib, "cos"), nullptr);
    EXPECT_EQ(platform::library_symbol(lib, "no_such_symbol_qv"), nullptr);
    platform::free_library(lib);
}
