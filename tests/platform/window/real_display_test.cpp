// The window system's end of a run against a real X server: errors about the
// main window, the main window destroyed by another client, and a quit
// signal while a message box or dialog is up. The test run is headless: these
// run only where an X server is given (tests/smoke/platform_display.sh runs
// them under Xvfb) and are skipped elsewhere.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/system/diagnostic.h"
#include "platform/system/quit_signals.h"
#include "platform/window/cursor.h"
#include "platform/window/dialogs.h"
#include "platform/window/msgbox.h"
#include "platform/window/sdl_window.h"
#include "platform/window/session_end.h"
#include "platform/window/window.h"

// Last: SDL's window-system header brings Xlib's types and macros.
#include <SDL_syswm.h>

namespace {

using Clock = std::chrono::steady_clock;

bool real_display() {
    if (platform::is_headless() || !platform::has_display())
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "x11") == 0;
}

#define REQUIRE_REAL_DISPLAY()                                                                      \
    do {                                                                                            \
        if (!real_display())                                                                        \
            GTEST_SKIP() << "no X server (tests/smoke/platform_display.sh runs these under Xvfb)"; \
    } while (false)

LRESULT plain_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return platform::DefWindowProcW(w, m, wp, lp); }

HWND make_main_window() {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.lpfnWndProc = plain_proc;
        wc.lpszClassName = L"RealDisplayMain";
        return platform::RegisterClassExW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    HWND w = platform::CreateWindowExW(0, L"RealDisplayMain", L"Real display", WS_VISIBLE, 40, 40, 320, 200,
                                       nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(w, nullptr);
    return w;
}

uint64_t x_window_of(HWND w) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(platform::sdl_window_of(w), &info))
        return 0;
    return info.info.x11.window;
}

void pump() {
    MSG m;
    while (platform::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        platform::DispatchMessageW(&m);
}

// Destroys a window as another client would (a window manager, xdotool
// windowclose): from a connection of its own.
void destroy_from_another_client(uint64_t window) {
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY);
    ASSERT_NE(xlib, nullptr);
    auto open = reinterpret_cast<Display* (*)(const char*)>(dlsym(xlib, "XOpenDisplay"));
    auto destroy = reinterpret_cast<int (*)(Display*, Window)>(dlsym(xlib, "XDestroyWindow"));
    auto sync = reinterpret_cast<int (*)(Display*, Bool)>(dlsym(xlib, "XSync"));
    auto close = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XCloseDisplay"));
    Display* other = open(nullptr);
    ASSERT_NE(other, nullptr);
    destroy(other, Window(window));
    sync(other, False);
    close(other);
}

// Sends `signal` to this process once a window titled `title` is on the
// screen (or after 20 s), from a shell of its own: the box holds this thread.
void signal_when_shown(const std::string& title, const char* signal) {
    const std::string command = "(for i in $(seq 200); do xwininfo -root -tree | grep -qF '\"" + title +
                                "\"' && break; sleep 0.1; done; kill -" + signal + " " +
                                std::to_string(::getpid()) + ") >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

bool window_titled_on_screen(const std::string& title) {
    const std::string command = "xwininfo -root -tree | grep -qF '\"" + title + "\"'";
    return std::system(command.c_str()) == 0;
}

class RealDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_REAL_DISPLAY();
        // The tests stand in the main loop: signals are only noted for it.
        platform::install_quit_signals();
        platform::loop_takes_quit_signals();
        platform::set_diagnostic_sink([this](platform::DiagnosticLevel, const std::string& text) { lines.push_back(text); });
    }
    void TearDown() override {
        platform::set_diagnostic_sink({});
        platform::set_display_lost_handler({});
        platform::testing::forget_quit_signals();
    }
    std::vector<std::string> lines;
};

TEST_F(RealDisplay, AnErrorAboutTheLiveMainWindowEndsNothing) {
    HWND w = make_main_window();
    pump();
    const uint64_t id = x_window_of(w);
    ASSERT_NE(id, 0u);
    platform::set_display_lost_handler([] { ADD_FAILURE() << "saved as if the window were gone"; });
    // What Xlib hands over when a drawing of the window races with a window
    // the program replaces: the window itself is still there.
    platform::testing::call_display_error_handler({BadDrawable, 72, 0, id});
    pump();
    pump();
    EXPECT_FALSE(platform::display_lost());
    char expected[120];
    std::snprintf(expected, sizeof expected,
                  "The display reported BadDrawable (9) for request 72.0 on resource 0x%llx; ignored.",
                  static_cast<unsigned long long>(id));
    EXPECT_EQ(lines, std::vector<std::string>{expected});
    EXPECT_TRUE(platform::IsWindow(w));
    platform::DestroyWindow(w);
}

TEST_F(RealDisplay, TheMainWindowDestroyedByAnotherClientSavesAndEndsWithStatus1) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* parents = std::getenv("QV_TEST_REAL_WINDOW_GONE");
    const std::filesystem::path saved =
        parents ? std::filesystem::path(parents)
                : std::filesystem::temp_directory_path() / ("qv_real_window_gone_" + std::to_string(::getpid()));
    if (!parents) {
        ::setenv("QV_TEST_REAL_WINDOW_GONE", saved.c_str(), 1);
        std::filesystem::remove(saved);
    }
    EXPECT_EXIT(
        {
            HWND w = make_main_window();
            pump();
            platform::set_display_lost_handler([&] { std::ofstream(saved) << "saved"; });
            destroy_from_another_client(x_window_of(w));
            // The program goes on drawing and titling its window; the server
            // answers with errors, and the pump finds the window gone.
            const auto end = Clock::now() + std::chrono::seconds(20);
            while (Clock::now() < end) {
                platform::SetWindowTextW(w, L"Real display");
                pump();
                SDL_Delay(10);
            }
            std::fputs("still running 20 s after the window was destroyed", stderr);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(1), "The game's window was destroyed from outside: saving and ending.");
    std::ifstream in(saved);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "saved");
    std::filesystem::remove(saved);
    ::unsetenv("QV_TEST_REAL_WINDOW_GONE");
}

TEST_F(RealDisplay, AQuitSignalClosesAShownBoxWithItsDefaultAnswer) {
    struct Case {
        const char* signal;
        int signo;
        uint32_t flags;
        int answer;
    };
    const std::vector<Case> cases{
        {"TERM", SIGTERM, platform::MB_OK | platform::MB_ICONHAND, platform::IDOK},
        {"INT", SIGINT, platform::MB_YESNO | platform::MB_DEFBUTTON2, platform::IDNO},
        {"HUP", SIGHUP, platform::MB_YESNOCANCEL, platform::IDYES},
    };
    for (const Case& c : cases) {
        const std::string title = std::string("Quorvanel box ") + c.signal;
        signal_when_shown(title, c.signal);
        const auto start = Clock::now();
        const int answer = platform::message_box(nullptr, "Invalid command line parameter: -bogus", title, c.flags);
        const auto took = Clock::now() - start;
        ASSERT_FALSE(lines.empty());
        if (lines.back().find("not shown") != std::string::npos)
            GTEST_SKIP() << "SDL cannot show its box here: " << lines.back();
        EXPECT_EQ(answer, c.answer) << c.signal;
        EXPECT_LT(took, std::chrono::seconds(15)) << c.signal;
        EXPECT_NE(lines.back().find("closed: the program is ending"), std::string::npos) << lines.back();
        // The signal is left to end the program; the box is gone.
        EXPECT_EQ(platform::take_quit_signal(), c.signo);
        EXPECT_FALSE(window_titled_on_screen(title)) << c.signal;
        platform::testing::forget_quit_signals();
    }
    // A box asked for once the loop has taken the signal (a notice of the
    // exit's saves) is not shown: the program is ending.
    ::raise(SIGTERM);
    EXPECT_EQ(platform::take_quit_signal(), SIGTERM);
    const auto start = Clock::now();
    EXPECT_EQ(platform::message_box(nullptr, "The game could not be saved.", "Quorvanel late box",
                                    platform::MB_YESNO),
              platform::IDYES);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_NE(lines.back().find("not shown: the program is ending"), std::string::npos) << lines.back();
}

TEST_F(RealDisplay, AQuitSignalClosesAnOpenDialog) {
    signal_when_shown("Quorvanel recordings", "TERM");
    const auto start = Clock::now();
    EXPECT_EQ(platform::choose_from_list_dialog("Quorvanel recordings", {"one.dmo", "two.dmo"}), std::nullopt);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(platform::take_quit_signal(), SIGTERM);
    platform::testing::forget_quit_signals();
    signal_when_shown("Quorvanel name", "HUP");
    EXPECT_EQ(platform::prompt_text_dialog("Quorvanel name", "Ann", 20), std::nullopt);
    EXPECT_EQ(platform::take_quit_signal(), SIGHUP);
}

// What a farm day does to the display many times over: cursors set, made
// and freed, small windows made and destroyed, message boxes shown and
// closed, full-screen switches and the main window made anew. Each leaves
// requests in flight about windows and cursors that are going away; none
// may end the run (tests/smoke/platform_display.sh loads every core
// meanwhile).
TEST_F(RealDisplay, CursorsBoxesAndScreenModeSwitchesEndNothing) {
    HWND w = make_main_window();
    pump();
    platform::set_display_lost_handler([] { ADD_FAILURE() << "saved as if the window were gone"; });
    const HCURSOR shapes[] = {platform::LoadCursorW(nullptr, IDC_ARROW), platform::LoadCursorW(nullptr, IDC_IBEAM),
                              platform::LoadCursorW(nullptr, IDC_WAIT)};
    std::vector<uint8_t> and_mask(128, 0x0F), xor_mask(128, 0xF0);
    int boxes = 0;
    for (int i = 0; i < 3000; ++i) {
        platform::SetCursor(shapes[i % 3]);
        if (i % 7 == 0) {
            HCURSOR own = platform::CreateCursor(nullptr, 3, 3, 32, 32, and_mask.data(), xor_mask.data());
            platform::SetCursor(own);
            platform::DestroyCursor(own);
        }
        if (i % 50 == 0) {
            HWND popup = platform::CreateWindowExW(0, L"RealDisplayMain", L"Popup", WS_VISIBLE, 60, 60, 120, 80,
                                                   nullptr, nullptr, nullptr, nullptr);
            platform::SetWindowTextW(popup, L"Popup going");
            platform::DestroyWindow(popup);
        }
        if (i % 500 == 250) {
            SDL_Window* sdl = platform::sdl_window_of(w);
            SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
            pump();
            SDL_SetWindowFullscreen(sdl, 0);
        }
        if (i % 1000 == 999) {
            platform::DestroyWindow(w);
            w = make_main_window();
        }
        if (i % 1000 == 500) {
            const std::string title = "Quorvanel stress box " + std::to_string(i);
            signal_when_shown(title, "TERM");
            platform::message_box(nullptr, "A box among the cursors.", title, platform::MB_OK);
            EXPECT_EQ(platform::take_quit_signal(), SIGTERM);
            platform::testing::forget_quit_signals();
            ++boxes;
        }
        pump();
    }
    EXPECT_EQ(boxes, 3);
    EXPECT_FALSE(platform::display_lost());
    EXPECT_TRUE(platform::IsWindow(w));
    platform::DestroyWindow(w);
}

} // namespace
