// The application base driven as the program drives it: its loop on a test
// clock, its window and deferred input fed by pushed SDL events (dummy video
// driver), its services, registry settings, command line and crash text.
#include <gtest/gtest.h>
#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app_folders.h"
#include "app_input.h"
#include "platform/d3d9/d3d9.h"
#include "platform/files/folders.h"
#include "platform/files/registry.h"
#include "platform/files/safe_write.h"
#include "platform/system/system.h"
#include "platform/window/keys.h"
#include "platform/window/msgbox.h"
#include "platform/window/sdl_window.h"
#include "platform/window/window.h"
#include "velk/app/SessionRecording.h"
#include "velk/app/VelkAppBase.h"
#include "velk/common/Common.h"
#include "velk/d3d/D3DInterface.h"
#include "velk/widgets/dialogs/Dialog.h"
#include "velk/widgets/InputProcessorBase.h"
#include "velk/widgets/Widget.h"
#include "velk/widgets/WidgetManager.h"

namespace fs = std::filesystem;

namespace {

// A fresh data, configuration and runtime folder for the process.
struct Folders : AppFolders {
    Folders() : AppFolders("qv_app_") {}
};

// Runs the application on a clock that moves only when a test sets it or the loop sleeps, so
// timing tests take no real time and give the same steps on each run. The steps and sleeps are
// kept for checking.
class TestApp : public Velk::VelkAppBase {
public:
    TestApp() {
        // The process id gives each test program its own product name, so programs running at the
        // same time do not meet under one name.
        mProductName = "AppTest" + std::to_string(::getpid());
        mNoCommandLine = true;
        mWidth = 800;
        mHeight = 600;
    }
    uint32_t TimeNow() override { return now; }
    // Moves the clock by the time asked for; with a clock that stood still, a loop waiting for
    // time to pass would never finish.
    void SleepFor(uint32_t ms) override {
        sleeps.push_back(ms);
        now += ms;
    }
    bool KeepFolderQuery(const std::string&) override { return true; }
    // The step is noted after the base class has run, so steps has one entry for each update, in
    // milliseconds.
    void UpdateFrames() override {
        VelkAppBase::UpdateFrames();
        steps.push_back(mStep);
    }

    uint32_t now = 100000;
    std::vector<uint32_t> sleeps;
    std::vector<int> steps;
};

// Records what reaches the widget manager's input processor.
struct Recorder : Velk::InputProcessorBase {
    std::vector<std::string> calls;
    // Writes a call as text, such as "MouseDown(300,200,-2)", so a whole sequence can be compared
    // with a list of strings. The count n says how many of the numbers are printed; a caller
    // passing two or three must set it, as the default prints only a.
    void add(const char* what, int a, int b = 0, int c = 0, int n = 1) {
        char text[64];
        if (n == 1)
            std::snprintf(text, sizeof text, "%s(%d)", what, a);
        else if (n == 2)
            std::snprintf(text, sizeof text, "%s(%d,%d)", what, a, b);
        else
            std::snprintf(text, sizeof text, "%s(%d,%d,%d)", what, a, b, c);
        calls.emplace_back(text);
    }
    void MouseMove(int x, int y) override { add("MouseMove", x, y, 0, 2); }
    void MouseDown(int x, int y, int code) override { add("MouseDown", x, y, code, 3); }
    void MouseUp(int x, int y, int code) override { add("MouseUp", x, y, code, 3); }
    void MouseWheel(int steps) override { add("MouseWheel", steps); }
    void MouseHover(int x, int y) override { add("MouseHover", x, y, 0, 2); }
    void MouseLeave() override { calls.emplace_back("MouseLeave"); }
    void TouchDown(int, int, int) override {}
    void TouchMove(int, int, int) override {}
    void TouchUp(int, int, int) override {}
    void KeyUp(int key) override { add("KeyUp", key); }
    void KeyDown(int key) override { add("KeyDown", key); }
    void KeyChar(wchar_t c) override { add("KeyChar", int(c)); }
    // The calls other than pointer motion.
    std::vector<std::string> without_moves() const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.rfind("MouseMove", 0) != 0)
                out.push_back(c);
        return out;
    }
};

// ------------------------------------------------------------------ loop

TEST(AppLoop, VariableStepAtSixtyHertzSleepsUntilAPeriodHasGathered) {
    // By the time an update runs, its whole-millisecond step has been taken out of the
    // accumulator. Adding the two gives back the time that had gathered when the update was let
    // through.
    struct Gathering : TestApp {
        void UpdateFrames() override {
            TestApp::UpdateFrames();
            gathered.push_back(mUpdateAccumulator + mStep);
        }
        std::vector<double> gathered;
    };
    // A period is 1000 / 60 = 16.67 ms. At speed 1.0 the first update comes after 17 ms. At 1.3 it
    // comes after 13 ms, as 13 * 1.3 = 16.9 while 12 * 1.3 = 15.6; the step is then 16 and 0.9
    // stays for the next period.
    for (double speed : {1.0, 1.3}) { // scaled time leaves fractions of a millisecond
        SCOPED_TRACE(speed);
        Gathering app;
        app.mRefreshRate = 60;
        app.mSpeed = speed;
        // Starts measuring from now; otherwise the clock's starting value of 100000 would count as
        // elapsed time.
        app.mLastTimerTime = app.now;
        for (int i = 0; i < 100; ++i) {
            app.ProcessUnfixed(true);
            EXPECT_LT(app.mUpdateAccumulator, 1000.0 / 60);
        }
        ASSERT_GT(app.steps.size(), 10u);
        for (int step : app.steps)
            EXPECT_GE(step, 16);
        // Each update comes at the first whole millisecond at which a period
        // has gathered: a millisecond earlier it had not.
        for (std::size_t i = 0; i < app.gathered.size(); ++i) {
            EXPECT_GE(app.gathered[i], 1000.0 / 60);
            // One millisecond on the clock adds speed to the accumulator, so subtracting speed
            // gives the total a millisecond earlier.
            EXPECT_LT(app.gathered[i] - speed, 1000.0 / 60);
        }
        // One wake-up per update, not one per millisecond.
        EXPECT_LE(app.sleeps.size(), app.steps.size() + 1);
        if (speed != 1.0) {
            EXPECT_GT(app.mUpdateAccumulator, 0.0); // the fraction stays
        }
    }
}

TEST(AppLoop, NoUpdateBelowOneMillisecondAndOneSecondAfterAStall) {
    TestApp app;
    app.mLastTimerTime = app.now;
    // The clock has not moved and 0.9 is less than a whole millisecond, so no update may run, and
    // the fraction must be kept rather than dropped.
    app.mUpdateAccumulator = 0.9;
    app.ProcessUnfixed(false);
    EXPECT_TRUE(app.steps.empty());
    EXPECT_DOUBLE_EQ(app.mUpdateAccumulator, 0.9);

    app.now += 5000; // a long load inside one update
    app.ProcessUnfixed(false);
    ASSERT_EQ(app.steps.size(), 1u);
    // About 5000 ms have gathered, but they give a single update of 1000 ms: the rest of the stall
    // is not made up for in further steps.
    EXPECT_EQ(app.steps[0], 1000);
}

// Reports its own destruction through a flag that belongs to the test, so the flag must outlive
// the widget.
struct Doomed : Velk::Widget {
    explicit Doomed(bool* flag) : deleted(flag) {}
    ~Doomed() override { *deleted = true; }
    bool* deleted;
};

// A widget is queued together with the update depth of that moment. A pass at depth 2 deletes the
// inner one and must spare the outer one, which code still running at depth 1 may be using; the
// pass at depth 1 then deletes it.
TEST(AppLoop, WidgetsAreDeletedWhenTheLoopUnwindsToTheirDepth) {
    TestApp app;
    bool outer = false, inner = false;
    app.mUpdateDepth = 1;
    app.QueueWidgetDeletion(new Doomed(&outer));
    app.mUpdateDepth = 2;
    app.QueueWidgetDeletion(new Doomed(&inner));
    app.ProcessSafeDeleteList(); // the end of the nested step
    EXPECT_TRUE(inner);
    EXPECT_FALSE(outer);
    app.mUpdateDepth = 1;
    app.ProcessSafeDeleteList();
    EXPECT_TRUE(outer);
}

// ------------------------------------------------------------------ window and input

class AppWindow : public ::testing::Test {
protected:
    // Init must have made a window before anything can be pumped; a fatal failure here makes the
    // test body be skipped. The recorder takes the place of the real input processor, and the
    // first pump followed by a clear removes what the new window itself caused, so tests see only
    // their own input.
    void SetUp() override {
        app = std::make_unique<TestApp>();
        app->Init();
        ASSERT_FALSE(app->mShutdown);
        ASSERT_NE(app->mMainWindow, nullptr);
        recorder = std::make_shared<Recorder>();
        app->GetWidgetManager()->SetInputProcessor(recorder);
        app->mInLoop = true;
        pump();
        recorder->calls.clear();
    }
    void TearDown() override {
        // The refusal setting is global, so it is reset here even if a test stopped halfway;
        // otherwise the next test would get no device.
        platform::d3d9::testing::refuse_devices(false, false);
        app.reset();
    }
    Uint32 window_id() { return qv_test::main_window_id(*app); }
    // A message pass and the deferred input.
    void pump() { qv_test::message_pass(*app); }
    // Only pushes an event. Nothing reaches the recorder until pump runs, so several keys can be
    // lined up and delivered in one pass.
    void key(SDL_Scancode sc, SDL_Keycode sym, bool down, Uint16 mod = 0) {
        qv_test::push_key(*app, sc, sym, down, mod);
    }
    void button(Uint8 which, Uint8 clicks, bool down, int x, int y) {
        // Zeroes the whole event first, then names the main window, by which the event is matched
        // to the application. A clicks value of 2 is SDL's mark for the second press of a double
        // click.
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = window_id();
        e.button.button = which;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }

    // Declared before app, so the folders are destroyed after it and still exist while the
    // application shuts down.
    Folders folders;
    std::unique_ptr<TestApp> app;
    std::shared_ptr<Recorder> recorder;
};

using Calls = std::vector<std::string>;

// These tests start threads (the mark that runs them under ThreadSanitizer).
using AppWindowThreads = AppWindow;

TEST_F(AppWindowThreads, WindowedAtTheGameSizeCentredInTheWorkArea) {
    RECT client{};
    platform::GetClientRect(app->mMainWindow, &client);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    RECT work{};
    platform::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT r{};
    platform::GetWindowRect(app->mMainWindow, &r);
    // Centred across, but only 0.382 of the spare height goes above the window, which puts it
    // higher than the middle. With a work area of 1024 by 768 at 0,0, left is 224 / 2 = 112 and
    // top is 0.382 * 168, cut to 64.
    EXPECT_EQ(r.left, work.left + (work.right - work.left - 800) / 2);
    EXPECT_EQ(r.top, work.top + int(0.382 * (work.bottom - work.top - 600)));
    EXPECT_TRUE(platform::IsWindowVisible(app->mMainWindow));
}

TEST_F(AppWindowThreads, KeysReachTheWidgetManagerWithTheirCharacters) {
    key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, KMOD_LCTRL);
    key(SDL_SCANCODE_C, SDLK_c, true, KMOD_LCTRL);
    pump();
    // 17 is the Control key and 67 the C key. Control alone makes no character, and with it held
    // the C gives character 3 instead of 99.
    EXPECT_EQ(recorder->calls, (Calls{"KeyDown(17)", "KeyDown(67)", "KeyChar(3)"}));
    key(SDL_SCANCODE_C, SDLK_c, false, KMOD_LCTRL);
    key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false);
    key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, true);
    // The three keys just pushed are still waiting in the SDL queue, so this clears only what the
    // first pump recorded.
    recorder->calls.clear();
    pump();
    EXPECT_EQ(recorder->calls, (Calls{"KeyUp(67)", "KeyUp(17)", "KeyDown(8)", "KeyChar(8)"}));
}

TEST_F(AppWindowThreads, MouseButtonsAndWheelInGameCoordinates) {
    button(SDL_BUTTON_RIGHT, 2, true, 300, 200);
    button(SDL_BUTTON_RIGHT, 2, false, 301, 202);
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = window_id();
    e.wheel.y = -1;
    SDL_PushEvent(&e);
    pump();
    // The code's sign marks the right button and its size the click: -2 for the double press,
    // while the release is a plain -1. The wheel step keeps its sign.
    EXPECT_EQ(recorder->without_moves(),
              (Calls{"MouseDown(300,200,-2)", "MouseUp(301,202,-1)", "MouseWheel(-1)"}));
    // The pointer's position is handed on before the button, so a widget already knows where the
    // press takes place.
    EXPECT_EQ(recorder->calls.front(), "MouseMove(300,200)");
}

// The window procedure's messages as the deferred pass hands them on: the
// system keys (Alt held) as the plain ones, the pointer's hover and leaving
// in game coordinates.
TEST_F(AppWindowThreads, QueuedMessagesReachTheirWidgetManagerCalls) {
    const struct {
        UINT message;
        WPARAM w;
        LPARAM l;
        Calls calls;
    } cases[] = {
        {WM_KEYDOWN, 'X', 0, {"KeyDown(88)"}},
        {WM_KEYUP, 'X', 0, {"KeyUp(88)"}},
        {WM_SYSKEYDOWN, 'X', 0, {"KeyDown(88)"}},
        {WM_SYSKEYUP, 'X', 0, {"KeyUp(88)"}},
        {WM_CHAR, 'x', 0, {"KeyChar(120)"}},
        {WM_MOUSEWHEEL, WPARAM(uint32_t(-240) << 16), 0, {"MouseWheel(-2)"}},
        {WM_MOUSEHOVER, 0, LPARAM(200 << 16 | 300), {"MouseHover(300,200)"}},
        {WM_MOUSELEAVE, 0, 0, {"MouseLeave"}},
    };
    for (const auto& c : cases) {
        recorder->calls.clear();
        // Calls the window procedure directly, without SDL. It only queues the message; the
        // dispatch that follows makes the widget manager call.
        app->WindowProc(app->mMainWindow, c.message, c.w, c.l);
        app->DispatchQueuedInput(false);
        EXPECT_EQ(recorder->without_moves(), c.calls) << std::hex << c.message;
    }
}

TEST_F(AppWindowThreads, QueueKeepsOneTimerAndNothingAfterAClose) {
    HWND w = app->mMainWindow;
    app->mInLoop = false; // timers are then dropped by the deferred pass
    app->WindowProc(w, WM_TIMER, 100, 0);
    app->WindowProc(w, WM_TIMER, 100, 0);
    // A second timer message is not queued while one is waiting, so a slow loop does not pile them
    // up.
    EXPECT_EQ(app->mDeferredMessages.size(), 1u);
    app->WindowProc(w, WM_CLOSE, 0, 0);
    app->WindowProc(w, WM_KEYDOWN, 'A', 0);
    // The timer and the close are queued, and the key after the close is dropped, so no input is
    // handled once closing has been asked for.
    ASSERT_EQ(app->mDeferredMessages.size(), 2u);
    EXPECT_EQ(app->mDeferredMessages.back().message, WM_CLOSE);
    EXPECT_TRUE(platform::IsWindow(w)); // WM_CLOSE does not destroy the window
    // Closing takes effect in the deferred pass: only here are the shutdown and the user's close
    // recorded.
    app->DispatchQueuedInput(false);
    EXPECT_TRUE(app->mShutdown);
    EXPECT_TRUE(app->mUserClosed);
}

TEST_F(AppWindowThreads, CloseRequestFromTheWindowManagerShutsDown) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window_id();
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    pump();
    EXPECT_TRUE(app->mShutdown);
    bool updated;
    EXPECT_FALSE(app->UpdateAppStep(&updated)); // the loop is left
}

TEST_F(AppWindowThreads, AltEnterSwitchesTheModeWithNoKeyLeftDown) {
    // The window is made again in the other mode (its handle may come back
    // at the same address, so its place on the screen tells the two apart).
    RECT before{};
    ASSERT_TRUE(platform::GetWindowRect(app->mMainWindow, &before));
    key(SDL_SCANCODE_LALT, SDLK_LALT, true, KMOD_LALT);
    key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, KMOD_LALT | KMOD_LCTRL);
    pump();
    // Makes sure the keys were really held before the switch; otherwise the checks that they are
    // up afterwards would pass for nothing.
    EXPECT_TRUE(app->GetWidgetManager()->IsKeyDown(VK_MENU));
    key(SDL_SCANCODE_RETURN, SDLK_RETURN, true, KMOD_LALT);
    pump();
    EXPECT_FALSE(app->mWindowed);
    EXPECT_FALSE(app->mIsWindowed);
    RECT after{};
    ASSERT_TRUE(platform::GetWindowRect(app->mMainWindow, &after));
    // RECT has no comparison operator, so its four sides are compared as tuples.
    EXPECT_NE(std::tie(after.left, after.top, after.right, after.bottom),
              std::tie(before.left, before.top, before.right, before.bottom));
    for (int k : {VK_RETURN, VK_CONTROL, VK_MENU})
        EXPECT_FALSE(app->GetWidgetManager()->IsKeyDown(k)) << k;
    EXPECT_FALSE(app->mAltDown);
    // The Return key is used up by the switch and does not reach the recorder. The held keys are
    // let go without KeyUp calls, so only the two presses from before the switch are in the list.
    EXPECT_EQ(recorder->without_moves(), (Calls{"KeyDown(18)", "KeyDown(17)"}));
}

// A switch the display refuses leaves the game in its window, and says so;
// Alt+Enter still switches once full screen can be had.
TEST_F(AppWindowThreads, AltEnterWorksAgainAfterARefusedSwitch) {
    // The second flag refuses full-screen devices and the first is left off, so a windowed device
    // can still be made and the game has something to fall back to.
    platform::d3d9::testing::refuse_devices(false, true);
    key(SDL_SCANCODE_RETURN, SDLK_RETURN, true, KMOD_LALT);
    pump();
    // Released in between, so that the next Return counts as a new press and not as a repeat.
    key(SDL_SCANCODE_RETURN, SDLK_RETURN, false, KMOD_LALT);
    pump();
    EXPECT_TRUE(app->mWindowed);
    EXPECT_TRUE(app->mIsWindowed);
    EXPECT_FALSE(app->mShutdown);
    platform::d3d9::testing::refuse_devices(false, false);
    key(SDL_SCANCODE_RETURN, SDLK_RETURN, true, KMOD_LALT);
    pump();
    EXPECT_FALSE(app->mWindowed);
    EXPECT_FALSE(app->mIsWindowed);
    // Full screen is a mode of the game's size: the client stays 800 x 600
    // whatever the screen.
    RECT client{};
    ASSERT_TRUE(platform::GetClientRect(app->mMainWindow, &client));
    EXPECT_EQ(client.right, app->mWidth);
    EXPECT_EQ(client.bottom, app->mHeight);
}

TEST(App3DThreads, NoDeviceShowsOneBoxAndRunsNoUpdate) {
    Folders folders;
    std::vector<std::string> boxes;
    // Holds boxes by reference, so the hook is removed before the test returns. The check inside
    // asks for the error icon on each box shown.
    platform::set_message_box_hook([&](HWND, const std::string& text, const std::string& caption,
                                       uint32_t flags) {
        boxes.push_back(caption + ": " + text);
        EXPECT_EQ(flags & platform::MB_ICONMASK, platform::MB_ICONHAND);
        return platform::IDOK;
    });
    platform::d3d9::testing::refuse_devices(true, true);
    {
        // The application lives in a block of its own, so it is gone before the boxes are compared
        // and any box from its shutdown would be counted too.
        TestApp app;
        app.mWindowed = false;
        app.Init();
        EXPECT_TRUE(app.mShutdown);
        // Started on purpose after the failed Init: Start must see the shutdown and return without
        // one update.
        app.Start();
        EXPECT_EQ(app.mUpdateCount, 0);
    }
    EXPECT_EQ(boxes, (std::vector<std::string>{
                         "You need 3D Acceleration: This application requires 3D Acceleration to run."}));

    // Only full-screen devices refused: the program goes on windowed, silently.
    boxes.clear();
    platform::d3d9::testing::refuse_devices(false, true);
    {
        TestApp app;
        app.mWindowed = false;
        app.Init();
        EXPECT_FALSE(app.mShutdown);
        // mWindowed was set to ask for full screen, while mIsWindowed tells what was obtained, so
        // the two may differ after a fallback.
        EXPECT_TRUE(app.mIsWindowed);
        EXPECT_NE(app.mD3DInterface->GetD3DDevice(), nullptr);
    }
    EXPECT_TRUE(boxes.empty());
    platform::d3d9::testing::refuse_devices(false, false);
    platform::set_message_box_hook(nullptr);
}

// ------------------------------------------------------------------ services

TEST(AppServices, NestedMutesAndFocus) {
    TestApp app;
    // Mutes are counted: two mutes and one unmute leave one, so the sound stays off. The count
    // stops at zero, otherwise the extra unmute would cancel the next mute.
    app.Mute(true);
    app.Mute(true);
    app.Unmute(true);
    EXPECT_TRUE(app.IsMuted());
    app.Unmute(true);
    app.Unmute(true); // an extra unmute changes nothing
    EXPECT_FALSE(app.IsMuted());
    EXPECT_EQ(app.mMuteCount, 0);

    app.Mute(false); // the user's own mute
    app.mMinimized = true;
    app.UpdateFocus();
    // Losing focus adds a mute of its own to the user's. Getting focus back takes away only that
    // one, so the user's choice survives minimising: the count goes from 1 to 2 and back to 1.
    EXPECT_EQ(app.mMuteCount, 2);
    EXPECT_FALSE(app.mHasFocus);
    app.mMinimized = false;
    app.UpdateFocus();
    EXPECT_EQ(app.mMuteCount, 1);
    EXPECT_TRUE(app.IsMuted());
}

TEST(AppServices, WidthZeroDialogIsPlacedAndButtonsMapToIds) {
    struct Listening : TestApp {
        std::vector<int> pressed;
        void ButtonPress(int id) override { pressed.push_back(id); }
    } app;
    Velk::Dialog* d = app.MakeDialog(7, true, L"H", L"L", L"F", 1);
    app.AddDialog(d);
    // The dialog gets a width of 400 and is centred in the 800 wide game: (800 - 400) / 2 = 200.
    EXPECT_EQ(d->x, 200);
    EXPECT_EQ(d->y, 120);
    EXPECT_EQ(d->width, 400);
    EXPECT_EQ(app.GetDialog(7), d);
    EXPECT_EQ(app.GetWidgetManager()->modalStack.size(), 1u);
    d->mDialogListener->DialogButtonPress(7, 1000);
    d->mDialogListener->DialogButtonPress(7, 1001);
    d->mDialogListener->DialogButtonPress(7, 5);
    // The application gets one number made of button and dialog: button 1000 becomes 2000 + 7 and
    // button 1001 becomes 3000 + 7. Button 5 is neither of them and is not passed on.
    EXPECT_EQ(app.pressed, (std::vector<int>{2007, 3007}));
    EXPECT_TRUE(app.RemoveDialogById(7));
    EXPECT_EQ(app.DialogCount(), 0);
    EXPECT_TRUE(app.GetWidgetManager()->modalStack.empty());
}

TEST(AppServices, CrashInformation) {
    TestApp app;
    app.mProductName = "Quorvanel";
    app.mProductVersion = "1.030";
    app.mTimeLoaded = app.now;
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, so each field of the time is different and
    // a mix-up would show.
    app.now += 3725 * 1000;
    std::string text;
    app.AppendCrashInformation(text);
    char id[16];
    // The thread id differs from run to run, so the expected text is built with the current one,
    // in upper-case hexadecimal.
    std::snprintf(id, sizeof id, "%X", unsigned(platform::GetCurrentThreadId()));
    EXPECT_EQ(text, std::string("Product: Quorvanel\r\nVersion: 1.030\r\nTime Loaded: 01:02:05\r\n"
                                "Fullscreen: No\r\nPrimary ThreadId: ") +
                        id + "\r\n");
}

// ------------------------------------------------------------------ registry

TEST(AppRegistry, SettingsRoundTripAndFailuresAreReported) {
    Folders folders;
    {
        TestApp app;
        app.mRegKey = "Tav\\Reg";
        const std::string text = "50";
        ASSERT_TRUE(app.WriteRegistryText("MusicVolume", text)); // the wrong type
        // The four bytes of a DWORD in little-endian order. Volumes are stored as percentages, so
        // 250 would be 2.5 and is brought down to 1.0.
        const uint8_t big[4] = {250, 0, 0, 0};
        ASSERT_TRUE(app.WriteRegistryValue("SfxVolume", REG_DWORD, big, 4));
        // All bits set reads back as the signed number -1, so a window position left of the
        // screen's origin survives.
        const uint8_t x[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        ASSERT_TRUE(app.WriteRegistryValue("PreferredX", REG_DWORD, x, 4));
        ASSERT_TRUE(app.WriteRegistryText("Test3D\\RuntimeError", "CreateDevice: failed"));
        app.LoadRegistrySettings();
        EXPECT_DOUBLE_EQ(app.mMusicVolume, 0.85); // the REG_SZ value is ignored
        EXPECT_DOUBLE_EQ(app.mSfxVolume, 1.0);    // 250 is clamped
        EXPECT_EQ(app.mPreferredX, -1);
        // 0.857 is stored as 85: the percentage is cut, not rounded. Saving also replaces the text
        // value of the wrong type by a DWORD.
        app.mMusicVolume = 0.857;
        app.SaveRegistrySettings();
        uint32_t type = 0, length = 4;
        uint8_t bytes[4] = {};
        ASSERT_TRUE(app.ReadRegistryValue("MusicVolume", &type, bytes, &length, HKEY_CURRENT_USER));
        EXPECT_EQ(type, REG_DWORD);
        EXPECT_EQ(bytes[0], 85);
        // The length goes in as the buffer's size and comes out as the size of the value, so it
        // has to be set again before each read.
        length = 64;
        char error[64] = {};
        ASSERT_TRUE(app.ReadRegistryValue("Test3D\\RuntimeError", &type,
                                          reinterpret_cast<uint8_t*>(error), &length,
                                          HKEY_CURRENT_USER));
        // The length returned does not count a closing zero; if it did, the string built from it
        // would not match.
        EXPECT_EQ(std::string(error, length), "CreateDevice: failed");

        // Returning true makes that step of the safe write fail, here the flush of the temporary
        // file, and the write must report it. The hook is global and is removed right after.
        platform::set_safe_write_hook([](platform::SafeWriteStep step, const std::string&) {
            return step == platform::SafeWriteStep::sync_temporary;
        });
        EXPECT_FALSE(app.WriteRegistryValue("SfxVolume", REG_DWORD, big, 4));
        platform::set_safe_write_hook(nullptr);

        app.mRegKey.clear(); // no key: nothing is read or written
        EXPECT_FALSE(app.WriteRegistryValue("SfxVolume", REG_DWORD, big, 4));
    }
}

// ------------------------------------------------------------------ command line

TEST(CommandLine, CutsIntoNamesAndValues) {
    using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;
    // Splits a line into arguments and then into pairs. A line that cannot be split gives an empty
    // list, just like one with only the program name.
    auto cut = [](const std::wstring& line) {
        auto args = Velk::CommandLineArguments(line);
        return args ? Velk::CutCommandLineArguments(*args) : Pairs{};
    };
    // The quotes enclose the whole argument, name included, and keep its blank; the two blanks
    // between arguments count as one separator.
    EXPECT_EQ(cut(L"\"/p/quorvanel\" \"-demofile=/d/a b.dmo\"  -play"),
              (Pairs{{L"-demofile", L"/d/a b.dmo"}, {L"-play", L""}}));
    EXPECT_EQ(cut(L"\"/p/quorvanel -play"), Pairs{}); // unmatched quote in the program name
    EXPECT_EQ(cut(L"/p/quorvanel"), Pairs{});
    // The first "=" ends the name; the rest belongs to the value.
    EXPECT_EQ(cut(L"q -a==b \"-c"), (Pairs{{L"-a", L"=b"}, {L"-c", L""}}));
    EXPECT_EQ(cut(L"q -play -demofile=/d/x=y_real.dmo"),
              (Pairs{{L"-play", L""}, {L"-demofile", L"/d/x=y_real.dmo"}}));
    // A lone "=" switches to a value with no name, which nothing ends.
    EXPECT_EQ(cut(L"q = -a"), Pairs{});
    // Far longer than an ordinary path, to show that a long value is not cut to some fixed size.
    std::wstring longArg(10000, L'x');
    EXPECT_EQ(cut(L"q -n=" + longArg), (Pairs{{L"-n", longArg}}));
    EXPECT_EQ(cut(L"q -\xFFFD\x80"), (Pairs{{L"-\xFFFD\x80", L""}}));
}

TEST(CommandLine, EveryArgumentSurvivesTheJoinedCommandLine) {
    // The process's arguments joined into one line (platform) and cut again
    // (the application): each comes back whole, whatever quotes and blanks
    // it holds, and none swallows the ones after it.
    using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;
    // Holds the arguments as the process receives them and the pairs expected back. The cases put
    // quotes beside blanks, doubled, alone and inside the program's own path, where a stray quote
    // could swallow the options that follow.
    const struct {
        std::vector<std::string> argv;
        Pairs cut;
    } cases[] = {
        {{"/p/q", "-demofile=/d/a\"b.dmo", "-play"}, {{L"-demofile", L"/d/a\"b.dmo"}, {L"-play", L""}}},
        {{"/p/q", "-demofile=/d/a b\".dmo", "-play"}, {{L"-demofile", L"/d/a b\".dmo"}, {L"-play", L""}}},
        {{"/p/q", "-demofile=\"/d/x.dmo\"", "-play"}, {{L"-demofile", L"\"/d/x.dmo\""}, {L"-play", L""}}},
        {{"/p/q", "-demofile=/d/x\"\"y  z", "-record"}, {{L"-demofile", L"/d/x\"\"y  z"}, {L"-record", L""}}},
        {{"/p/q", "-demofile=\"", "-play"}, {{L"-demofile", L"\""}, {L"-play", L""}}},
        {{"/p/a\" b/q", "-play"}, {{L"-play", L""}}},
        {{"/p/a\"\" b\"/q", "-demofile=/d/r=s.dmo"}, {{L"-demofile", L"/d/r=s.dmo"}}},
    };
    for (const auto& c : cases) {
        platform::set_command_line(c.argv);
        const std::wstring line = platform::GetCommandLineW();
        auto args = Velk::CommandLineArguments(line);
        ASSERT_TRUE(args) << c.argv[1];
        EXPECT_EQ(Velk::CutCommandLineArguments(*args), c.cut) << c.argv[1];
    }
    // The command line is global to the process, so it is emptied for the tests that come later.
    platform::set_command_line(std::vector<std::string>{});
}

TEST(CommandLine, APlaybackWorksOnACopyOfThePlayersFiles) {
    const struct {
        const wchar_t* line;
        bool plays;
    } lines[] = {{L"q -play", true},           {L"q -playnum=2", true},
                 {L"q -record -play", true},   {L"q -play -record", false},
                 {L"q -playnum -recnum=3", false}, {L"q \"-demofile=/d/-play\"", false},
                 {L"q -Play", false},          {L"q", false}};
    for (const auto& l : lines)
        EXPECT_EQ(Velk::CommandLinePlaysBack(l.line), l.plays) << l.line;

    Folders folders;
    const std::string data = folders.root + "/data";
    const std::string game = data + "/T/Q/";
    auto put = [](const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    };
    // Only part of this belongs in the copy. Screenshots and the files of an earlier playback are
    // left out, the latter because the copy itself lies inside the game's folder and would
    // otherwise be copied into itself. The link back to the game's folder would lead a copy that
    // followed it round in circles.
    put(game + "Pub/profiles/0/adventure.game", "the player's game");
    put(game + "Pub/config/config_user.cfg.xml", "<root/>");
    put(game + "velkapp.dmo", "the last run");
    put(game + "_screenshots/image1.png", "a picture");
    put(game + "playback/T/Q/Pub/profiles/9/adventure.game", "an earlier playback's");
    fs::create_directory_symlink(game, game + "Pub/loop");
    // A named pipe given to -play is not copied (nothing is read from it)
    // but keeps its kind in the copy: told as what it is, not as missing.
    ASSERT_EQ(::mkfifo((game + "pipe.dmo").c_str(), 0600), 0);
    // Fills the copy and also makes its folder the application data path, so files looked up later
    // come from there.
    Velk::UsePlaybackCopy("T/Q");
    const std::string home = data + "/T/Q/playback";
    EXPECT_EQ(platform::app_data_path(), home);
    const std::string copy = home + "/T/Q/";
    std::vector<std::string> copied;
    for (const auto& e : fs::recursive_directory_iterator(copy))
        if (e.is_regular_file())
            copied.push_back(fs::relative(e.path(), copy).generic_string());
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied, (std::vector<std::string>{"Pub/config/config_user.cfg.xml",
                                                "Pub/profiles/0/adventure.game", "velkapp.dmo"}));
    std::string error;
    Velk::SessionRecording recording;
    EXPECT_FALSE(recording.Load(copy + "pipe.dmo", "1.0", &error));
    EXPECT_EQ(error, "Demo file is not a regular file: " + copy + "pipe.dmo");
    // What the playback saves stays in its copy.
    std::ofstream(copy + "Pub/profiles/0/adventure.game", std::ios::binary) << "replayed";
    std::ifstream own(game + "Pub/profiles/0/adventure.game");
    // The original keeps its text after the copy was overwritten, so the copy is a file of its own
    // and not a link to the player's.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(own), {}), "the player's game");
    // An empty path takes the redirection away again; without this, later tests would still work
    // inside the playback folder.
    platform::set_app_data_path("");
    EXPECT_EQ(platform::app_data_path(), data);
}

TEST(CommandLine, UnknownOptionEndsTheProgramWithStatusTwo) {
    platform::set_headless(true);
    TestApp app;
    // The exit happens in a child process, so the test program goes on. The expected text is
    // matched against what the child writes to standard error.
    EXPECT_EXIT(app.HandleCommandLineParam(L"-Play", L""), ::testing::ExitedWithCode(2),
                "Invalid command line parameter: -Play");
    // A recording counted back from the last one by a negative number.
    EXPECT_EXIT(app.HandleCommandLineParam(L"-playnum", L"-5"), ::testing::ExitedWithCode(2),
                "Invalid command line parameter: -playnum=-5");
}

TEST(CommandLine, NumberedRecordingsLiveInTheApplicationDataFolder) {
    Folders folders;
    TestApp app;
    std::string dir = folders.root + "/data/";
    Velk::SetAppDataDir(dir);
    for (int n : {1, 2, 7})
        std::ofstream(dir + "velkapp" + std::to_string(n) + ".dmo") << "x";
    // The new recording gets the highest number plus one, 7 + 1 = 8, and the gap between 2 and 7
    // does not matter. Keeping three means 2, 7 and the new 8, so number 1 is deleted.
    app.HandleCommandLineParam(L"-recnum", L"3");
    EXPECT_FALSE(fs::exists(dir + "velkapp1.dmo"));
    EXPECT_EQ(app.mDemoFile, dir + "velkapp8.dmo");
    EXPECT_TRUE(Velk::session_recording().recording);

    fs::remove(dir + "velkapp2.dmo");
    std::ofstream(dir + "velkapp4.dmo") << "x";
    std::ofstream(dir + "velkapp9.dmo") << "x";
    // Counts back by number, not by the files present: 9 is the first from the end and 8 the
    // second, although no such file was written. Going by files, the second would have been 7.
    app.HandleCommandLineParam(L"-playnum", L"2");
    EXPECT_EQ(app.mDemoFile, dir + "velkapp8.dmo");
    EXPECT_TRUE(Velk::session_recording().playing);
    std::string error;
    // The missing file is reported only when loading; choosing it has already set the name and the
    // playing flag.
    EXPECT_FALSE(app.LoadRecordingFile(&error));
    EXPECT_EQ(error, "Demo file not found: " + dir + "velkapp8.dmo");

    app.HandleCommandLineParam(L"-demofile", L"/abs/x.dmo");
    EXPECT_EQ(app.mDemoFile, "/abs/x.dmo");
}

} // namespace

// A path once found is kept for the whole process, so the first check holds only if nothing run
// earlier in the same process has found one.
TEST(AppDataSubfolder, FoundOnceAnApplicationExistsAndKeptForTheRun) {
    Folders folders;
    const std::string expected = folders.root + "/data/Tavishkorn/Quorvanel/";
    // No application yet: empty, and tried again on the next call.
    Velk::SetAppDataSubfolder("\\Tavishkorn\\Quorvanel\\");
    EXPECT_EQ(Velk::GetAppDataSubfolderPath(), "");
    {
        TestApp app;
        // No sub-folder stored: empty as well.
        Velk::SetAppDataSubfolder("");
        EXPECT_EQ(Velk::GetAppDataSubfolderPath(), "");
        Velk::SetAppDataSubfolder("\\Tavishkorn\\Quorvanel\\");
        // The backslashes become slashes and the leading one is dropped, so the sub-folder joins
        // the data folder with a single separator. The empty results before this were not kept.
        EXPECT_EQ(Velk::GetAppDataSubfolderPath(), expected);
        EXPECT_TRUE(fs::is_directory(folders.root + "/data"));
    }
    // Once found, neither the application's end, another data folder nor
    // another sub-folder changes it.
    ::setenv("XDG_DATA_HOME", (folders.root + "/other").c_str(), 1);
    Velk::SetAppDataSubfolder("Other/");
    EXPECT_EQ(Velk::GetAppDataSubfolderPath(), expected);
    // The user data folder follows the path found first as well, not the changed environment.
    EXPECT_EQ(Velk::GetUserDataFolder(), expected);
}
