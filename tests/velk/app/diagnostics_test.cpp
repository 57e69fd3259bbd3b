// The developer tools of the application base, driven as a developer drives
// them: pushed SDL keys (Ctrl+Alt+D, then the debug keys) on the dummy video
// driver, a test clock behind both the loop and the stopwatches, and the
// files they leave in the application-data folder.
#include <gtest/gtest.h>
#include <SDL.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app_folders.h"
#include "app_input.h"
#include "game/test_clock.h"
#include "platform/system/system.h"
#include "platform/window/keys.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"
#include "support/null_player.h"
#include "t/Clock.h"
#include "velk/app/Buffer.h"
#include "velk/app/FrameProfile.h"
#include "velk/app/FrameRateOverlay.h"
#include "velk/app/SessionRecording.h"
#include "velk/app/VelkAppBase.h"
#include "velk/common/Common.h"
#include "velk/d3d/D3DInterface.h"
#include "velk/d3d/TextureData.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "velk/images/ImageLib.h"
#include "velk/text/Font.h"
#include "velk/widgets/InputProcessorBase.h"
#include "velk/widgets/Widget.h"
#include "velk/widgets/WidgetManager.h"

namespace fs = std::filesystem;

namespace {

// One clock for the loop (TimeNow) and the stopwatches (the counter).
using qv_test::TestClock;

// An application whose time is the test clock. It notes each sleep and the step length of each
// update, so that tests can check timing exactly without waiting in real time.
class DiagApp : public Velk::VelkAppBase {
public:
    explicit DiagApp(TestClock& c) : clock(c) {
        // The process id keeps the product name apart from that of a test process running at the
        // same time.
        mProductName = "DiagTest" + std::to_string(::getpid());
        mNoCommandLine = true;
        mWidth = 800;
        mHeight = 600;
    }
    uint32_t TimeNow() override { return uint32_t(clock.ms); }
    // A sleep only moves the clock forward, so a loop that retries until a time limit still
    // reaches its end, and at once.
    void SleepFor(uint32_t ms) override {
        sleeps.push_back(ms);
        clock.ms += ms;
    }
    bool KeepFolderQuery(const std::string&) override { return true; }
    void UpdateFrames() override {
        // mStep is read after the base class has run, so the entry is the step this update left
        // behind, and the number of entries is the number of updates.
        VelkAppBase::UpdateFrames();
        steps.push_back(mStep);
    }
    void TakeScreenshot() override {
        // The cost is added before the base class runs. The base class then sets the loop's last
        // time to the current time, which is what keeps this cost out of the next step.
        clock.ms += screenshotCost; // writing takes time
        VelkAppBase::TakeScreenshot();
    }
    TestClock& clock;
    int screenshotCost = 0;
    std::vector<uint32_t> sleeps;
    std::vector<int> steps;
};

// Stands in for the widgets' input handling and logs key downs and key ups as text. A key that the
// debug keys use up leaves no KeyDown entry here, which is how the tests tell the two cases apart.
struct Keys : Velk::InputProcessorBase {
    std::vector<std::string> calls;
    void MouseMove(int, int) override {}
    void MouseDown(int, int, int) override {}
    void MouseUp(int, int, int) override {}
    void MouseWheel(int) override {}
    void MouseHover(int, int) override {}
    void MouseLeave() override {}
    void TouchDown(int, int, int) override {}
    void TouchMove(int, int, int) override {}
    void TouchUp(int, int, int) override {}
    void KeyUp(int key) override { calls.push_back("KeyUp(" + std::to_string(key) + ")"); }
    void KeyDown(int key) override { calls.push_back("KeyDown(" + std::to_string(key) + ")"); }
    void KeyChar(wchar_t) override {}
    bool has(const std::string& call) const {
        // The whole text must match, number included: "KeyDown(12)" is not found in
        // "KeyDown(122)".
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
};

// A widget that fills itself with two colours and counts its draws.
struct Painted : Velk::Widget {
    int draws = 0;
    void Draw(Velk::Graphics& g) override {
        ++draws;
        g.SetColor(Velk::Color(0xFF3060A0u));
        g.FillRect(0, 0, width, height);
        g.SetColor(Velk::Color(0xFFE0C020u));
        // Covers x 20 to 119 and y 30 to 79, so a test can pick a point of known colour inside it,
        // such as (30, 40), and one outside it.
        g.FillRect(20, 30, 100, 50);
    }
};

// A font of fixed metrics that logs what it is asked to draw.
struct LoggingFont : Velk::Font {
    struct Call {
        int x, y;
        std::string text;
    };
    std::vector<Call> calls;
    // With a height of 10 and six pixels for each character, the size of the overlay's box and the
    // width of its lines can be worked out by hand.
    LoggingFont() {
        height = 10;
        ascent = 8;
    }
    int StringWidth(const std::wstring& text) override { return int(text.size()) * 6; }
    void DrawString(Velk::Graphics&, int x, int y, const std::wstring& text, const Velk::Color&,
                    const Velk::Rect&) override {
        // Only the call is logged and no pixel is drawn, so a box written with this font stays
        // plain black.
        calls.push_back({x, y, Velk::WStringToString(text)});
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Call& c : calls)
            out.push_back(c.text);
        return out;
    }
};

// Packs the colour as 0xAARRGGBB, the same layout as the colour constants in the tests.
uint32_t pixel(Velk::Image& image, int x, int y) {
    Velk::Color c = image.GetPixel(x, y);
    return uint32_t(c.alpha) << 24 | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 |
           uint32_t(c.blue);
}

// A file that cannot be opened gives an empty string, so a check that the text is not empty also
// shows that the file was written. Binary mode keeps line ends as they are on disk.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An application made and shown on the dummy driver, with its keys logged.
class Diag : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock source is set before the application is made, so stopwatches started during
        // construction and Init already run on test time.
        tavik::set_clock_source(&clock);
        app = std::make_unique<DiagApp>(clock);
        if (recordFromStart)
            app->GetRecording().recording = true;
        app->Init();
        ASSERT_FALSE(app->mShutdown);
        keys = std::make_shared<Keys>();
        // From here on key events end up in the log instead of in the manager's former input
        // processor.
        app->GetWidgetManager()->SetInputProcessor(keys);
        app->mInLoop = true;
        pump();
        // Drops what the first message pass may have logged, so each test starts with an empty
        // list.
        keys->calls.clear();
        // The tests append names such as "_screenshots" directly to this path, so it has to end
        // with a slash.
        data = Velk::GetAppDataDir();
    }
    void TearDown() override {
        // The hook goes first, because it may hold references to local variables of the test that
        // has just ended. The widgets leave the manager while it still exists, and the clock
        // source is taken away last, so the application is destroyed on test time.
        platform::set_message_box_hook(nullptr);
        for (auto& w : widgets)
            app->GetWidgetManager()->RemoveWidget(w.get());
        app.reset();
        tavik::set_clock_source(nullptr);
    }
    void pump() { qv_test::message_pass(*app); }
    void key(SDL_Scancode sc, SDL_Keycode sym, bool down, Uint16 mod = 0) {
        qv_test::push_key(*app, sc, sym, down, mod);
    }
    void tap(SDL_Scancode sc, SDL_Keycode sym, Uint16 mod = 0) {
        key(sc, sym, true, mod);
        // Both events carry the same modifier state. The message pass that follows lets a test
        // check the effect as soon as the tap returns.
        key(sc, sym, false, mod);
        pump();
    }
    // Ctrl+Alt+D, then both modifiers released.
    void chord() {
        // Each event carries the modifiers that are held once it has happened: the release of Alt
        // still has Ctrl, and the release of Ctrl has none. A wrong state here would leave a
        // modifier held for the keys that follow.
        key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, KMOD_LCTRL);
        key(SDL_SCANCODE_LALT, SDLK_LALT, true, KMOD_LCTRL | KMOD_LALT);
        key(SDL_SCANCODE_D, SDLK_d, true, KMOD_LCTRL | KMOD_LALT);
        key(SDL_SCANCODE_D, SDLK_d, false, KMOD_LCTRL | KMOD_LALT);
        key(SDL_SCANCODE_LALT, SDLK_LALT, false, KMOD_LCTRL);
        key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, false);
        pump();
    }
    // With `mod` held (its key down and up around the tap).
    void tap_with(SDL_Scancode modSc, SDL_Keycode modSym, Uint16 mod, SDL_Scancode sc,
                  SDL_Keycode sym) {
        key(modSc, modSym, true, mod);
        key(sc, sym, true, mod);
        key(sc, sym, false, mod);
        // The release carries no modifier, so a plain tap after this one is not taken for a
        // combination.
        key(modSc, modSym, false);
        pump();
    }

    // A painted widget over (0, 0, w, h), removed again at the end.
    Painted* paint(int w, int h) {
        // The fixture owns the widget and the manager gets only its plain pointer. Since the list
        // holds pointers, adding more widgets does not move the earlier ones, and the returned
        // pointer stays good until the fixture is gone.
        widgets.push_back(std::make_unique<Painted>());
        widgets.back()->Resize(0, 0, w, h);
        app->GetWidgetManager()->AddWidget(widgets.back().get());
        return widgets.back().get();
    }

    // SetUp reads this before Init, so a derived fixture has to set it before it calls
    // Diag::SetUp; setting it in a test body has no effect.
    bool recordFromStart = false;
    std::vector<std::unique_ptr<Painted>> widgets;
    AppFolders folders{"qv_diag_"};
    // Declared before the application, which holds a reference to it, so that it is destroyed
    // after it.
    TestClock clock;
    std::unique_ptr<DiagApp> app;
    std::shared_ptr<Keys> keys;
    std::string data;
};

// ------------------------------------------------------------------ keys and screenshots

// These tests start threads (the mark that runs them under ThreadSanitizer).
using DiagThreads = Diag;

TEST_F(DiagThreads, WithDebugKeysOffF11ReachesTheWidgets) {
    // 122 is the code the widgets see for F11. Without the chord the key down reaches them and no
    // screenshot folder appears.
    tap(SDL_SCANCODE_F11, SDLK_F11);
    EXPECT_TRUE(keys->has("KeyDown(122)"));
    EXPECT_FALSE(fs::exists(data + "_screenshots"));
}

TEST_F(DiagThreads, AfterTheChordF11WritesTheScreenAsDrawnAndTheStepIsNormal) {
    paint(800, 600);
    chord();
    EXPECT_TRUE(app->mDebugKeysEnabled);
    EXPECT_FALSE(keys->has("KeyDown(68)")); // the chord's D is the shell's

    app->screenshotCost = 700;
    // Starts the time count from now, so that the step measured at the end holds nothing but the
    // screenshot and the 12 ms after it.
    app->mLastTimerTime = app->TimeNow();
    keys->calls.clear();
    tap(SDL_SCANCODE_F11, SDLK_F11);
    // Only the key down is used up. The key up still goes to the widgets.
    EXPECT_FALSE(keys->has("KeyDown(122)"));
    EXPECT_TRUE(keys->has("KeyUp(122)"));

    auto shot = ImageLib::GetPNGImage(data + "_screenshots/image1.png");
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->GetWidth(), 800);
    ASSERT_EQ(shot->GetHeight(), 600);
    Velk::MemoryImage expected;
    expected.Create(800, 600);
    Velk::Graphics g(&expected);
    // Draws the same widgets a second time into an image of its own, which the file must match in
    // each of the 480,000 pixels. PNG loses nothing, so no tolerance is needed.
    app->GetWidgetManager()->DrawWidgetsTo(g);
    const uint32_t* want = expected.GetBits();
    int differing = 0;
    for (int i = 0; i < 800 * 600; ++i)
        differing += shot->GetBits()[i] != want[i];
    EXPECT_EQ(differing, 0);
    // The point (30, 40) lies in the inner rectangle of the painted widget. This guards against
    // two pictures that agree only because both are blank.
    EXPECT_EQ(shot->GetBits()[40 * 800 + 30], 0xFFE0C020u);

    // The 700 ms of writing are no game time: the next step is 12 ms.
    clock.ms += 12;
    app->ProcessUnfixed(false);
    ASSERT_FALSE(app->steps.empty());
    // If the writing time counted, this step would have to account for 712 ms.
    EXPECT_EQ(app->steps.back(), 12);
}

TEST_F(DiagThreads, ScreenshotNumbersComeFromWellFormedNamesOnly) {
    struct Case {
        const char* what;
        std::vector<std::string> files, folders;
        const char* next;
    };
    // Each case lists what is in the folder beforehand and the name the next shot must get. Gaps
    // are not filled: 1 and 7 lead to 8. The number 2147483647 is passed over, because one more
    // would not fit a signed 32-bit integer, while 2147483646 still counts and leads to that last
    // number.
    const std::vector<Case> cases = {
        {"none yet", {}, {}, "image1.png"},
        {"largest plus one", {"image1.png", "image7.png"}, {}, "image8.png"},
        {"odd names are ignored",
         {"image.png", "imagex.png", "image-5.png", "image99999999999.png", "IMAGE9.PNG",
          "image2147483647.png", "image0.png"},
         {},
         "image1.png"},
        {"a folder's name counts", {"image2.png"}, {"image5.png"}, "image6.png"},
        {"the largest number left", {"image2147483646.png"}, {}, "image2147483647.png"},
    };
    const std::string folder = data + "_screenshots";
    for (const Case& c : cases) {
        // Each case starts from an empty folder, or the files of the case before would shift the
        // numbers.
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const auto& f : c.files)
            std::ofstream(folder + "/" + f) << "old";
        for (const auto& d : c.folders)
            fs::create_directories(folder + "/" + d);
        app->TakeScreenshot();
        EXPECT_TRUE(fs::is_regular_file(folder + "/" + c.next)) << c.what;
        for (const auto& f : c.files)
            EXPECT_EQ(read_text(folder + "/" + f), "old") << c.what << ": " << f;
        // Together with the unchanged contents checked above, the count shows that one file was
        // added and that nothing was replaced or removed.
        size_t entries = 0;
        for (auto it = fs::directory_iterator(folder); it != fs::directory_iterator(); ++it)
            ++entries;
        EXPECT_EQ(entries, c.files.size() + c.folders.size() + 1) << c.what;
    }
}

TEST_F(DiagThreads, AScreenshotsFileInTheWayGivesNoShotAndStillResetsTheTime) {
    std::ofstream(data + "_screenshots") << "in the way";
    // Stale values that the call has to replace even though no picture can be written. Otherwise
    // the next update would take the time since 1 as game time.
    app->mUpdateAccumulator = 300;
    app->mLastTimerTime = 1;
    app->TakeScreenshot();
    EXPECT_EQ(read_text(data + "_screenshots"), "in the way");
    EXPECT_EQ(app->mLastTimerTime, app->TimeNow());
    EXPECT_EQ(app->mUpdateAccumulator, 0.0);
}

class DiagRecording : public Diag {
protected:
    void SetUp() override {
        // Has to come before the base SetUp, which switches the recording on ahead of Init so that
        // the start of the session is in it.
        recordFromStart = true;
        Diag::SetUp();
    }
};

// These tests start threads (the mark that runs them under ThreadSanitizer).
using DiagRecordingThreads = DiagRecording;

TEST_F(DiagRecordingThreads, TheChordSavesTheRecordingEndingWithAFiller) {
    const std::string file = app->mDemoFile;
    EXPECT_FALSE(fs::exists(file));
    // The chord is pressed without its releases. Key ups are recorded too, so they would add
    // records after the save, and the file on disk would no longer equal the bytes taken from the
    // recorder below.
    key(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, KMOD_LCTRL);
    key(SDL_SCANCODE_LALT, SDLK_LALT, true, KMOD_LCTRL | KMOD_LALT);
    key(SDL_SCANCODE_D, SDLK_d, true, KMOD_LCTRL | KMOD_LALT);
    pump();
    EXPECT_TRUE(app->mDebugKeysEnabled);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::path(file).filename(), "velkapp.dmo");
    // Nothing was recorded after the save, and the stream's last record is
    // a filler: a gap of 0, the command bit 0 and command 31.
    Velk::SessionRecording& rec = app->GetRecording();
    const std::vector<uint8_t> saved = rec.FileBytes(app->mProductVersion);
    const std::string onDisk = read_text(file);
    EXPECT_EQ(std::vector<uint8_t>(onDisk.begin(), onDisk.end()), saved);
    Velk::Buffer& bits = rec.buffer;
    // The filler record is 4 + 1 + 5 = 10 bits long, so reading starts ten bits before the write
    // position. This moves only the read position and leaves the recorded data as it was.
    bits.readBitPos = bits.writeBitPos - 10;
    EXPECT_EQ(bits.ReadBits(4), 0u);
    EXPECT_EQ(bits.ReadBits(1), 0u);
    EXPECT_EQ(bits.ReadBits(5), uint32_t(Velk::RECORD_FILLER));
}

TEST_F(DiagRecordingThreads, AKeyTheDebugKeysUseUpIsNotRecordedButItsKeyUpIs) {
    chord();
    // The recording goes on after the chord has saved it once, so the keys below are added to the
    // same stream and the file is saved again.
    Velk::SessionRecording& rec = app->GetRecording();
    // Ctrl+F10 is used up; F3 goes on to the widgets.
    tap_with(SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL, SDL_SCANCODE_F10, SDLK_F10);
    EXPECT_EQ(app->mSpeed, 0.25);
    tap(SDL_SCANCODE_F3, SDLK_F3);
    ASSERT_TRUE(app->SaveRecordingFile());

    // Collects the replayed keys in order and leaves the other kinds of input to the empty base
    // player.
    struct Player : qv_test::NullPlayer {
        std::vector<std::string> keys;
        void ReplayKeyDown(int k) override { keys.push_back("down " + std::to_string(k)); }
        void ReplayKeyUp(int k) override { keys.push_back("up " + std::to_string(k)); }
    } player;
    std::vector<uint8_t> bytes = rec.FileBytes(app->mProductVersion);
    Velk::SessionRecording replay;
    replay.playing = true;
    std::string error;
    // The bytes go into a second recording set to play, so the check covers what a later replay
    // would do and not just what the recorder holds in memory.
    ASSERT_TRUE(replay.LoadBytes(bytes.data(), bytes.size(), app->mProductVersion, "x.dmo", &error))
        << error;
    for (int i = 0; i < 400 && !replay.StreamEnded(); ++i) {
        // Replays the records that are due. The update count moves on only when the next record is
        // not due yet, so records of the same update are played together. The limit of 400 rounds
        // ends the loop if the stream never does.
        replay.ReplayRecordedInput(player);
        if (!replay.IsNextRecordDue())
            ++replay.UpdateCount();
    }
    auto has = [&](const std::string& k) {
        return std::find(player.keys.begin(), player.keys.end(), k) != player.keys.end();
    };
    // 121 is F10, 114 is F3 and 17 is Ctrl. The modifier itself is recorded although the F10
    // pressed with it is not.
    EXPECT_FALSE(has("down 121"));
    EXPECT_TRUE(has("up 121"));
    EXPECT_TRUE(has("down 114")); // F3 is not used up
    EXPECT_TRUE(has("down 17"));
}

// ------------------------------------------------------------------ speed and stepping

TEST_F(DiagThreads, SpeedStepsAndTheWireframeSwitch) {
    chord();
    tap_with(SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL, SDL_SCANCODE_F10, SDLK_F10);
    EXPECT_EQ(app->mSpeed, 0.25);
    // The same keys switch back: the speed goes from 1 to 0.25 and then to 1 again.
    tap_with(SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL, SDL_SCANCODE_F10, SDLK_F10);
    EXPECT_EQ(app->mSpeed, 1.0);

    // F10: one update, then the loop holds; each F10 is one more.
    app->steps.clear();
    tap(SDL_SCANCODE_F10, SDLK_F10);
    for (int i = 0; i < 5; ++i) {
        // Time passes in each of the five rounds, yet only one update may come out of them,
        // because the loop holds after the step that was asked for.
        clock.ms += 20;
        bool updated;
        app->UpdateAppStep(&updated);
    }
    EXPECT_EQ(app->steps.size(), 1u);
    tap(SDL_SCANCODE_F10, SDLK_F10);
    for (int i = 0; i < 5; ++i) {
        bool updated;
        // The clock stands still here and one update still happens, so a single step depends on
        // the key and not on time gone by.
        app->UpdateAppStep(&updated);
    }
    EXPECT_EQ(app->steps.size(), 2u);

    // Shift+F10 runs freely again from now: the held time is not a step.
    clock.ms += 5000;
    tap_with(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, SDL_SCANCODE_F10, SDLK_F10);
    EXPECT_EQ(app->mStepMode, Velk::StepMode::kRun);
    clock.ms += 15;
    // The step is 15 and not 5015, so leaving the stepping mode must have set the last time to the
    // moment of the key press.
    app->ProcessUnfixed(false);
    EXPECT_EQ(app->steps.back(), 15);

    Painted* w = paint(10, 10);
    tap(SDL_SCANCODE_F5, SDLK_F5);
    EXPECT_TRUE(app->mTriangleWireframe);
    EXPECT_TRUE(keys->has("KeyDown(116)")); // not used up
    // The message pass in the tap may already have drawn the widget, so the count starts again
    // just before the one draw that is measured.
    w->draws = 0;
    app->DrawDirtyStuff();
    // With the wireframe on, one call draws the widgets in two passes. The flag checked next must
    // still be set after them, or the following frame would be drawn without it.
    EXPECT_EQ(w->draws, 2);
    EXPECT_TRUE(app->mTriangleWireframe);
}

// ------------------------------------------------------------------ overlay

TEST_F(DiagThreads, TheOverlayShowsItsFiguresAfterTheFirstSecond) {
    auto font = std::make_shared<LoggingFont>();
    // The font is put in before the overlay is switched on, so the box is laid out with the fixed
    // metrics.
    app->GetFrameRateOverlay().SetFont(font);
    chord();
    tap(SDL_SCANCODE_F3, SDLK_F3);
    ASSERT_TRUE(app->mShowFPS);
    EXPECT_EQ(app->mShowFPSMode, 1);

    const int64_t start = clock.ms;
    // Each frame's time is worked out from the start and not added to the one before, so the
    // rounding of 1000 / 60 does not pile up and frame 60 falls exactly 1000 ms after the start.
    clock.ms = start + 1000 / 60;
    app->DrawDirtyStuff();
    Velk::MemoryImage* box = app->GetFrameRateOverlay().GetImage();
    ASSERT_EQ(box->GetWidth(), 150);
    // Nine lines of height 10 and 36 pixels of spacing make 126.
    ASSERT_EQ(box->GetHeight(), 9 * 10 + 36);
    EXPECT_TRUE(font->calls.empty());
    EXPECT_EQ(pixel(*box, 75, 60), 0xFF000000u);
    Velk::MemoryImage screen;
    screen.Create(800, 600);
    {
        Velk::Graphics g(&screen);
        // A grey ground makes the edges of the black box visible. The box is 150 by 126 and keeps
        // 10 pixels from the right and bottom edges: it starts at 800 - 150 - 10 = 640 and 600 -
        // 126 - 10 = 464, and ends at 789 and 589.
        g.SetColor(Velk::Color(0xFF808080u));
        g.FillRect(0, 0, 800, 600);
        std::deque<uint32_t> none;
        app->GetFrameRateOverlay().DrawOnScreen(g, 800, 600, 0, none);
    }
    EXPECT_EQ(pixel(screen, 640, 464), 0xFF000000u);
    EXPECT_EQ(pixel(screen, 789, 589), 0xFF000000u);
    EXPECT_EQ(pixel(screen, 639, 464), 0xFF808080u);
    EXPECT_EQ(pixel(screen, 790, 589), 0xFF808080u);

    for (int frame = 2; frame <= 60; ++frame) {
        clock.ms = start + frame * 1000 / 60;
        app->DrawDirtyStuff();
    }
    // Nine calls for sixty frames: the text was written once, when the second was full, and not on
    // each frame.
    ASSERT_EQ(font->calls.size(), 9u);
    const std::vector<std::string> patterns = {
        "FPS: 60", "Triangles: \\d+", "RenderStates: \\d+", "n_dp: \\d+",
        "c\\(a, p, f\\): \\d+, \\d+, \\d+", "snds: \\d+/ 512", "memory \\(MB\\): \\d+ / peak: \\d+",
        "mem free \\(MB\\): \\d+", "desktop size: 1024x768"};
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_TRUE(std::regex_match(font->calls[i].text, std::regex(patterns[i])))
            << font->calls[i].text;
        // The lines share a left margin of 2 and run downwards. Their y is the baseline, so the
        // ascent is subtracted below to find the top of the first line.
        EXPECT_EQ(font->calls[i].x, 2);
        if (i > 0) {
            EXPECT_GT(font->calls[i].y, font->calls[i - 1].y);
        }
    }
    EXPECT_GE(font->calls[0].y - font->GetAscent(), 0);
    EXPECT_LE(font->calls[8].y, 126);
    // The box holds every line whole, the memory line's peak too.
    box = app->GetFrameRateOverlay().GetImage();
    for (const LoggingFont::Call& call : font->calls)
        EXPECT_LE(call.x + font->StringWidth(Velk::StringToWString(call.text)), box->GetWidth() - 2) << call.text;

    // Shift+F3 steps the mode and keeps the display on; mode 2 shows the
    // last mouse position.
    tap_with(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, SDL_SCANCODE_F3, SDLK_F3);
    EXPECT_EQ(app->mShowFPSMode, 2);
    EXPECT_TRUE(app->mShowFPS);
    // The position is set directly, without a mouse event. The clock does not move before the
    // draw, so mode 2 is shown at once and does not wait for a second to pass.
    app->GetWidgetManager()->lastMouseX = 412;
    app->GetWidgetManager()->lastMouseY = 300;
    font->calls.clear();
    app->DrawDirtyStuff();
    EXPECT_EQ(font->texts(), std::vector<std::string>{"412,300"});
    tap_with(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, SDL_SCANCODE_F3, SDLK_F3);
    // The mode runs from 1 to 2 and then to 0. Mode 0 is not the same as off: only F3 without
    // Shift clears mShowFPS.
    EXPECT_EQ(app->mShowFPSMode, 0);
    EXPECT_TRUE(app->mShowFPS);
    tap(SDL_SCANCODE_F3, SDLK_F3);
    EXPECT_FALSE(app->mShowFPS);
}

TEST_F(DiagThreads, TheSystemFontWritesTheFiguresInWhiteOnBlack) {
    app->mShowFPS = true;
    // The first draw starts the measured second and the one after 1000 ms fills in the figures, as
    // the box holds no text before that.
    app->DrawDirtyStuff();
    clock.ms += 1000;
    app->DrawDirtyStuff();
    Velk::MemoryImage* box = app->GetFrameRateOverlay().GetImage();
    const int lineHeight = app->GetFrameRateOverlay().GetFont()->GetHeight();
    ASSERT_GT(lineHeight, 0);
    EXPECT_EQ(box->GetHeight(), 9 * lineHeight + 36);
    // The glyphs of a real font are not known beforehand, so the test counts kinds of pixels:
    // nearly white ones prove that there is text, and coloured or see-through ones must not occur.
    int white = 0, coloured = 0, seeThrough = 0;
    for (int y = 0; y < box->GetHeight(); ++y)
        for (int x = 0; x < box->GetWidth(); ++x) {
            const uint32_t p = pixel(*box, x, y);
            const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // Only channels from 0xF0 up count as white, so the grey edges of smoothed letters are
            // left out.
            white += r >= 0xF0 && g >= 0xF0 && b >= 0xF0;
            // White on black gives greys only (channels may round apart by one).
            coloured += std::max({r, g, b}) - std::min({r, g, b}) > 2;
            seeThrough += (p >> 24) != 0xFF;
        }
    EXPECT_GT(white, 50); // the text
    EXPECT_EQ(coloured, 0);
    EXPECT_EQ(seeThrough, 0);
    EXPECT_EQ(pixel(*box, 0, box->GetHeight() - 1), 0xFF000000u);
}

// The overlay alone over a bare application.
class DiagOverlay : public ::testing::Test {
protected:
    void SetUp() override {
        tavik::set_clock_source(&clock);
        // Init is not called here. The overlay's methods are called directly, without a window or
        // a message loop.
        app = std::make_unique<DiagApp>(clock);
        font = std::make_shared<LoggingFont>();
        overlay().SetFont(font);
        // Starts the counting from the test clock's present time, after the clock source and the
        // font are in place.
        overlay().ResetCounters();
    }
    void TearDown() override {
        platform::testing::set_proc_folder("");
        app.reset();
        tavik::set_clock_source(nullptr);
    }
    Velk::FrameRateOverlay& overlay() { return app->GetFrameRateOverlay(); }
    // One drawn frame a second later, so the box is redrawn.
    std::vector<std::string> redrawn() {
        font->calls.clear();
        // The figures are renewed once a second, so the clock has to move by a full one. The log
        // is cleared first, and the result then holds just the lines of this box, in order from
        // the top: index 1 is the triangles, 6 the memory and 7 the free memory.
        clock.ms += 1000;
        overlay().Update(0);
        return font->texts();
    }
    TestClock clock;
    std::unique_ptr<DiagApp> app;
    std::shared_ptr<LoggingFont> font;
};

TEST_F(DiagOverlay, PeaksFallBackWithinAHundredFrames) {
    for (int i = 0; i < 10; ++i)
        overlay().CollectPeaks(100, 7, 3);
    // One frame far above the ten before it. The line shows the peak of 5000, not an average.
    overlay().CollectPeaks(5000, 9, 4);
    EXPECT_EQ(redrawn()[1], "Triangles: 5000");
    int frames = 0;
    // The limit of 200 lets a peak that never falls fail the check below instead of looping for
    // ever.
    while (overlay().GetPeakTriangles() != 100 && frames < 200) {
        overlay().CollectPeaks(100, 7, 3);
        ++frames;
    }
    EXPECT_LE(frames, 100);
    std::vector<std::string> lines = redrawn();
    EXPECT_EQ(lines[1], "Triangles: 100");
    EXPECT_EQ(lines[2], "RenderStates: 7");
    EXPECT_EQ(lines[3], "n_dp: 3");
}

TEST_F(DiagOverlay, SystemFiguresFromTheProcFilesAndZeroWhenUnreadable) {
    const std::string dir = ::testing::TempDir() + "qv_diag_proc_" + std::to_string(::getpid());
    fs::create_directories(dir);
    // The figures are in kB and are shown divided by 1024: 204800 gives 200, 307200 gives 300 and
    // 2048000 gives 2000. The peak stands before the current size in this file, so the lines have
    // to be found by name and not by place.
    std::ofstream(dir + "/status") << "Name:\tx\nVmHWM:\t  307200 kB\nVmRSS:\t  204800 kB\n";
    std::ofstream(dir + "/meminfo") << "MemTotal: 8000000 kB\nMemAvailable:    2048000 kB\n";
    platform::testing::set_proc_folder(dir);
    std::vector<std::string> lines = redrawn();
    EXPECT_EQ(lines[6], "memory (MB): 200 / peak: 300");
    EXPECT_EQ(lines[7], "mem free (MB): 2000");

    // Three ways of being unreadable: a word in place of the number, a negative number and a file
    // that is gone. Each gives 0, and the earlier good figures must not stay on display.
    std::ofstream(dir + "/status") << "VmRSS: lots\nVmHWM: -5 kB\n";
    fs::remove(dir + "/meminfo");
    lines = redrawn();
    EXPECT_EQ(lines[6], "memory (MB): 0 / peak: 0");
    EXPECT_EQ(lines[7], "mem free (MB): 0");
    fs::remove_all(dir);
}

TEST_F(DiagOverlay, ModeOneDrawsFrameBarsAndGraphs) {
    Velk::MemoryImage screen;
    screen.Create(800, 600);
    const uint32_t ground = 0xFF204060u;
    Velk::Graphics g(&screen);
    g.SetColor(Velk::Color(ground));
    g.FillRect(0, 0, 800, 600);
    // Each value takes two columns, beginning at x = 10, and rises from the row above the base
    // line at y = 560. The value 10 therefore fills rows 550 to 559 in columns 10 and 11.
    Velk::FrameRateOverlay::DrawFrameBars(g, 600, {10, 50, 150});
    // Bar 0: 10 high, green.
    for (int x : {10, 11}) {
        EXPECT_EQ(pixel(screen, x, 550), 0xFF00FF00u) << x;
        EXPECT_EQ(pixel(screen, x, 559), 0xFF00FF00u);
        EXPECT_EQ(pixel(screen, x, 549), ground);
    }
    // Bar 1: 50 high, half-transparent red over the ground.
    const uint32_t blended = pixel(screen, 12, 510);
    // Each channel (c * 128 + ground * 127) / 255, rounded to the nearest.
    EXPECT_EQ(blended, 0xFF000000u | ((255u * 128 + 0x20 * 127 + 127) / 255) << 16 |
                           ((0x40u * 127 + 127) / 255) << 8 | ((0x60u * 127 + 127) / 255));
    EXPECT_EQ(pixel(screen, 13, 559), blended);
    EXPECT_EQ(pixel(screen, 12, 509), ground);
    // Bar 2: clamped to 100.
    EXPECT_NE(pixel(screen, 14, 460), ground);
    // The value 150 would reach row 410. Cut to 100 it ends at row 460, so row 459 must still show
    // the ground.
    EXPECT_EQ(pixel(screen, 15, 459), ground);
    // The base line.
    for (int x : {10, 300, 609})
        EXPECT_EQ(pixel(screen, x, 560), 0xFF000000u) << x;
    // The base line covers the 600 columns from 10 to 609, and the pixels just outside it are
    // untouched.
    EXPECT_EQ(pixel(screen, 9, 560), ground);
    EXPECT_EQ(pixel(screen, 610, 560), ground);

    // Without samples only the graphs' own base line at y = 400 appears.
    overlay().DrawGraphs(g, 600);
    for (int x : {10, 300, 609})
        EXPECT_EQ(pixel(screen, x, 400), 0xFF000000u) << x;
    EXPECT_EQ(pixel(screen, 610, 400), ground);

    // 100 MiB of working set: 50 pixels above the line, in green; the
    // other graphs draw their own colours.
    overlay().AddGraphSamples({100.0 * 1048576, 200.0 * 1048576, 0, 0, 10, 20});
    overlay().DrawGraphs(g, 600);
    EXPECT_EQ(pixel(screen, 10, 350), 0xFF00FF00u);
    // The second sample, 200 MiB, uses the same scale of half a pixel for each MiB: 100 pixels
    // above the line at 400 is row 300.
    EXPECT_EQ(pixel(screen, 10, 300), 0xFF00FFFFu);
    EXPECT_EQ(pixel(screen, 10, 395), 0xFF0000FFu);
    EXPECT_EQ(pixel(screen, 10, 380), 0xFFFF00FFu);
    // A value beyond the top stays at row 0.
    overlay().AddGraphSamples({0, 1e12, 0, 0, 0, 0});
    overlay().DrawGraphs(g, 600);
    // The second set of samples is drawn one column further right, at x = 11. Its huge value has
    // to be limited before it is used as a row, or it would fall far outside the image.
    EXPECT_EQ(pixel(screen, 11, 0), 0xFF00FFFFu);
}

// ------------------------------------------------------------------ video statistics

TEST_F(DiagThreads, F8ShowsTheVideoStatisticsAndIsUsedUp) {
    std::vector<std::unique_ptr<Velk::MemoryImage>> images;
    for (auto [format, bytes] : {std::pair{1, 262144}, {1, 262144}, {4, 131072}}) {
        auto image = std::make_unique<Velk::MemoryImage>(app.get());
        image->Create(16, 16);
        image->textureData = new Velk::TextureData;
        // The two images of format 1 appear in the report as A8R8G8B8 with 2 * 262144 bytes = 512
        // KB, and the one of format 4 as R5G6B5 with 128 KB, 640 KB together.
        image->textureData->pixelFormat = format;
        image->textureData->byteTotal = bytes;
        images.push_back(std::move(image));
    }
    app->mWaitForVSync = false;
    std::vector<std::string> boxes;
    // Takes the place of the message box: it keeps the caption and the text and answers OK at
    // once, as nobody is there to press a button. It refers to a local variable, which is why
    // TearDown removes it.
    platform::set_message_box_hook(
        [&](HWND, const std::string& text, const std::string& caption, uint32_t) {
            boxes.push_back(caption + "|" + text);
            return platform::IDOK;
        });
    chord();
    keys->calls.clear();
    tap(SDL_SCANCODE_F8, SDLK_F8);
    EXPECT_FALSE(keys->has("KeyDown(119)"));
    // Exactly one box must have appeared, and the check stops the test here because the text is
    // read from the first entry next.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              "Video Stats|3D-Mode is On (3D is Recommended on this system)\r\nVSyncUpdates is "
              "Off\r\n\r\nNum Images: 3\r\nNum Sounds: 0\r\nTexture Memory: 640 KB\r\nUsage "
              "memmory:\nA8R8G8B8: 2 - 512 KB\r\nA4R4G4B4: 0 - 0 KB\r\nR5G6B5: 1 - 128 "
              "KB\r\nPalette8: 0 - 0 KB\r\nTexture Packed Memory: 0 KB\r\nTexture UnPacked "
              "Memory: 640 KB\r\n");
}

// ------------------------------------------------------------------ image memory page

TEST_F(DiagThreads, TheImageListRanksImagesByMemoryAndSavesThemWithThumbnails) {
    auto a = std::make_unique<Velk::MemoryImage>(app.get());
    a->Create(100, 100);
    // The colour is red but the alpha is 0, so red showing up in the thumbnail would mean that the
    // alpha was ignored.
    std::fill(a->GetBits(), a->GetBits() + 100 * 100, 0x00FF0000u); // fully transparent
    auto b = std::make_unique<Velk::MemoryImage>(app.get());
    b->Create(200, 200);
    for (int i = 0; i < 200 * 200; ++i)
        b->GetBits()[i] = 0xFF000000u | uint32_t(i % 200) << 16 | uint32_t(i / 200);
    // The texture's bytes count on top of the pixels: 200 * 200 * 4 + 262144 = 422144, which puts
    // this image first in the list.
    b->textureData = new Velk::TextureData;
    b->textureData->pixelFormat = 1;
    b->textureData->byteTotal = 262144;
    auto c = std::make_unique<Velk::MemoryImage>(app.get());
    // Has a size but no pixels of its own, so it counts 0 bytes and still gets a row and a
    // picture.
    c->width = c->height = 200;
    auto empty = std::make_unique<Velk::MemoryImage>(app.get());
    empty->width = 0;
    empty->height = 40;
    for (Velk::MemoryImage* image : {a.get(), b.get(), c.get(), empty.get()}) {
        // Sets the flags and the name alike on all four images, so their rows differ only by size
        // and memory.
        image->hasTransparency = image->hasTranslucency = false;
        image->name = "";
    }
    const std::string dump = data + "_dump";
    fs::create_directories(dump);
    // The dump has to start from an empty folder, so this file must be gone afterwards.
    std::ofstream(dump + "/left_over.txt") << "old";

    chord();
    tap_with(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, SDL_SCANCODE_F11, SDLK_F11);
    EXPECT_FALSE(keys->has("KeyDown(122)"));
    const std::string page = read_text(dump + "/imagelist.html");
    ASSERT_FALSE(page.empty());
    EXPECT_FALSE(fs::exists(dump + "/left_over.txt"));

    // The date is that of the run, so only its form is checked. It is the form of ctime(), whose
    // text ends with a line break, hence the break before the closing tag.
    EXPECT_TRUE(std::regex_search(
        page, std::regex("^<HTML><BODY BGCOLOR=EEEEFF><CENTER><FONT SIZE=\\+2><B>"
                         "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n"
                         "</B></FONT><BR>")));
    // The two images with memory add up to 422,144 + 40,000 bytes.
    EXPECT_NE(page.find("Total Image Allocation: 462,144 bytes<BR>"), std::string::npos);
    const size_t rowB = page.find("<TD ALIGN=RIGHT>200 x 200<BR>422,144 bytes</TD>");
    const size_t rowA = page.find("<TD ALIGN=RIGHT>100 x 100<BR>40,000 bytes</TD>");
    const size_t rowC = page.find("<TD ALIGN=RIGHT>200 x 200<BR>0 bytes</TD>");
    const size_t rowEmpty = page.find("<TD ALIGN=RIGHT>0 x 40<BR>0 bytes</TD>");
    ASSERT_NE(rowB, std::string::npos);
    EXPECT_LT(rowB, rowA);
    EXPECT_LT(rowA, rowC);
    EXPECT_LT(rowA, rowEmpty); // C and the empty one: equal totals, set order
    // The last two images tie at 0 bytes and may come in either order. Their file numbers are 2
    // and 3, so if C has one of them, the empty image has 5 minus it.
    const int rowOfC = rowC < rowEmpty ? 2 : 3;
    // The row's rank gives the number in the file names, so the largest image is 0000. Its pixels
    // are 200 * 200 * 4 = 160,000 bytes.
    EXPECT_NE(page.find("<TR><TD><A HREF=img0000.png><IMG SRC=thumb0000.jpg WIDTH=64 HEIGHT=64>"
                        "</A></TD><TD ALIGN=RIGHT>200 x 200<BR>422,144 bytes</TD><TD>mBits<BR>"
                        "160,000</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>Texture<BR>"
                        "262,144 A8R8G8B8</TD>"),
              std::string::npos);
    EXPECT_NE(page.find("<TR><TD>&nbsp;</TD><TD ALIGN=RIGHT>0 x 40<BR>"), std::string::npos);
    // The totals add up column by column: the pixels are 160,000 + 40,000, and the texture bytes
    // come from the one image that has a texture.
    EXPECT_NE(page.find("<TR><TD>Totals</TD><TD ALIGN=RIGHT>462,144 bytes</TD><TD>mBits<BR>"
                        "200,000</TD><TD>PackedMemory<BR>0</TD><TD>OpacityMap<BR>0</TD>"
                        "<TD>Palletized<BR>0</TD><TD>Texture<BR>262,144</TD><TD>&nbsp;</TD>"
                        "<TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>NativeAlpha<BR>0</TD>"
                        "<TD>RLAlpha<BR>0</TD><TD>RLAdditive<BR>0</TD><TD>&nbsp;</TD></TR>"),
              std::string::npos);
    // The closing tags are 31 characters long, and nothing may follow them.
    EXPECT_EQ(page.substr(page.size() - 31), "</TABLE></CENTER></BODY></HTML>");

    auto img = ImageLib::GetPNGImage(dump + "/img0000.png");
    ASSERT_TRUE(img);
    EXPECT_EQ(img->GetWidth(), 200);
    EXPECT_EQ(img->GetHeight(), 200);
    // PNG keeps the pixels exactly, so they are compared one by one. For the JPEG thumbnail only
    // the size is checked.
    EXPECT_TRUE(std::equal(img->GetBits(), img->GetBits() + 200 * 200, b->GetBits()));
    auto thumbB = ImageLib::GetJPEGImage(dump + "/thumb0000.jpg");
    ASSERT_TRUE(thumbB);
    EXPECT_EQ(thumbB->GetWidth(), 64);
    EXPECT_EQ(thumbB->GetHeight(), 64);
    // The image of 40,000 bytes ranks second, so its thumbnail has the number 0001.
    auto thumbA = ImageLib::GetJPEGImage(dump + "/thumb0001.jpg");
    ASSERT_TRUE(thumbA);
    int brightest = 0;
    for (int i = 0; i < 64 * 64; ++i) {
        uint32_t p = thumbA->GetBits()[i];
        brightest = std::max({brightest, int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)});
    }
    EXPECT_LE(brightest, 4); // black, give or take the JPEG rounding
    const std::string c_file = "/img000" + std::to_string(rowOfC) + ".png";
    const std::string empty_file = "/img000" + std::to_string(5 - rowOfC);
    EXPECT_TRUE(fs::exists(dump + c_file)); // C: black, but written
    EXPECT_FALSE(fs::exists(dump + empty_file + ".png")); // no pixels, no files
    EXPECT_FALSE(fs::exists(dump + "/thumb000" + std::to_string(5 - rowOfC) + ".jpg"));
    // The report took nothing from the images.
    EXPECT_FALSE(c->HasBits());
    // Writing C's picture must not leave pixels behind in the image, neither plain nor compressed,
    // or taking the report would change the memory use it reports.
    EXPECT_FALSE(c->HasCompressedBits());
}

TEST_F(DiagThreads, AnEmptyImageSetGivesOnlyTheTotals) {
    // No image was made in this test, so the table has to go straight from its opening tag to the
    // row of totals.
    app->DumpProgramInfo();
    const std::string page = read_text(data + "_dump/imagelist.html");
    EXPECT_NE(page.find("Total Image Allocation: 0 bytes<BR>"
                        "<TABLE BORDER=1 CELLSPACING=0 CELLPADDING=4><TR><TD>Totals</TD>"),
              std::string::npos)
        << page;
}

TEST_F(DiagThreads, WhateverIsNamedDumpMakesWayButALinkedFolderIsKept) {
    const std::string dump = data + "_dump";
    // A file.
    std::ofstream(dump) << "file";
    app->DumpProgramInfo();
    EXPECT_TRUE(fs::is_regular_file(dump + "/imagelist.html"));
    // A link to a folder of the user's.
    fs::remove_all(dump);
    const std::string mine = folders.root + "/mine";
    fs::create_directories(mine);
    std::ofstream(mine + "/keep.txt") << "keep";
    // Only the link may be replaced. If clearing followed it, keep.txt would be deleted, and if
    // the page were written through it, imagelist.html would turn up in the linked folder.
    fs::create_directory_symlink(mine, dump);
    app->DumpProgramInfo();
    EXPECT_FALSE(fs::is_symlink(dump));
    EXPECT_TRUE(fs::is_regular_file(dump + "/imagelist.html"));
    EXPECT_EQ(read_text(mine + "/keep.txt"), "keep");
    EXPECT_FALSE(fs::exists(mine + "/imagelist.html"));
}

TEST_F(DiagThreads, ADumpFolderThatCannotBeMadeIsGivenUpAfterFiveSeconds) {
    const std::string blocker = folders.root + "/not_a_folder";
    std::ofstream(blocker) << "x";
    // The data folder now lies beneath a plain file, so no folder can be created in it however
    // often it is tried.
    Velk::SetAppDataDir(blocker + "/");
    app->sleeps.clear();
    const int64_t before = clock.ms;
    app->DumpProgramInfo();
    // The 49 sleeps add up to 4900 ms on the test clock, 100 ms each on average. There is no sleep
    // after the last try.
    EXPECT_EQ(app->sleeps.size(), 49u);
    EXPECT_EQ(clock.ms - before, 4900);
    EXPECT_EQ(read_text(blocker), "x");
}

// ------------------------------------------------------------------ frame profile

class DiagFrameProfile : public ::testing::Test {
protected:
    void SetUp() override {
        tavik::set_clock_source(&clock);
        // The report goes to a relative path, so each test works in a folder of its own. The
        // former one is remembered before the change.
        old = fs::current_path();
        dir = ::testing::TempDir() + "qv_diag_profile_" + std::to_string(::getpid());
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
    }
    void TearDown() override {
        // The working folder is left before it is deleted, so the process is not standing in a
        // folder that no longer exists.
        fs::current_path(old);
        fs::remove_all(dir);
        tavik::set_clock_source(nullptr);
    }
    void frame(Velk::FrameProfile& p, int ms) {
        p.begin_frame();
        // Time moves only between begin and end, so the frame lasts exactly the given number of
        // milliseconds.
        clock.ms += ms;
        p.end_frame();
    }
    TestClock clock;
    fs::path old;
    std::string dir;
};

TEST_F(DiagFrameProfile, CaptureOffStoresAndWritesNothing) {
    Velk::FrameProfile p;
    for (int t = 1; t <= 60; ++t)
        frame(p, t);
    EXPECT_TRUE(p.slowest().empty());
    // The history of frame times is kept even without capture. Only the slowest frames and the
    // report depend on it.
    EXPECT_EQ(p.history().size(), 60u);
    p.write_report();
    EXPECT_FALSE(fs::exists("frames_profile"));
}

TEST_F(DiagFrameProfile, TheFiftySlowestFramesAreKeptAndWritten) {
    Velk::FrameProfile p;
    p.set_capture(true);
    for (int t = 1; t <= 60; ++t)
        frame(p, t);
    ASSERT_EQ(p.slowest().size(), 50u);
    // The entries are sorted by duration, shortest first. Of the frames of 1 to 60 ms the first
    // ten have been pushed out, so 11 is the smallest left.
    EXPECT_EQ(p.slowest().begin()->first, 11u);
    EXPECT_EQ(p.slowest().rbegin()->first, 60u);
    frame(p, 11); // equal to the smallest kept: not added
    EXPECT_EQ(p.slowest().size(), 50u);
    // Frames are numbered from 0, so the one that took 11 ms is number 10. Finding it still there
    // shows that the later frame of equal length did not take its place.
    EXPECT_EQ(p.slowest().begin()->second.first, 10);

    p.write_report();
    std::ifstream index("frames_profile/profile.htm");
    std::vector<std::string> lines;
    for (std::string line; std::getline(index, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 50u);
    // The index runs from the slowest frame down, the reverse of the stored order, and the file
    // number is the place in this list and not the frame's number.
    EXPECT_EQ(lines[0], "<a href='frame0.txt'>Frame 59: 60</a><br/>");
    EXPECT_EQ(lines[49], "<a href='frame49.txt'>Frame 10: 11</a><br/>");
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(fs::exists("frames_profile/frame" + std::to_string(i) + ".txt")) << i;
    EXPECT_EQ(read_text("frames_profile/frame0.txt"), p.slowest().rbegin()->second.second);

    for (int i = 0; i < 300; ++i)
        frame(p, 1);
    // 361 frames have run by now and the history keeps the last 300, so the 61 longer or earlier
    // ones have dropped out and the first entry is 1.
    EXPECT_EQ(p.history().size(), 300u);
    EXPECT_EQ(p.history().front(), 1u);
}

TEST_F(DiagFrameProfile, AFolderThatCannotBeMadeWritesNothing) {
    Velk::FrameProfile p;
    p.set_capture(true);
    frame(p, 5);
    // A plain file has the folder's name, so the report cannot be written, and the file must come
    // through unchanged.
    std::ofstream("frames_profile") << "a file";
    p.write_report();
    EXPECT_EQ(read_text("frames_profile"), "a file");
}

} // namespace

// ------------------------------------------------------------------ frames

TEST_F(DiagThreads, OnlyFramesThatMayShowSomethingNewAreDrawnAndPresented) {
    struct StillPainted : Painted {
        // Tells the manager that the widget looks the same until something changes. The plain
        // Painted widget does not do so and is drawn again after each update.
        bool StillWhenShown() override { return true; }
    };
    widgets.push_back(std::make_unique<StillPainted>());
    Painted* still = widgets.back().get();
    still->Resize(0, 0, 800, 600);
    app->GetWidgetManager()->AddWidget(still);
    // One update and one draw pass; the frames presented by it.
    const auto frame = [&] {
        clock.ms += 16;
        // Counts by difference, so frames presented while the application started do not matter.
        const int before = app->mPresentCount;
        app->UpdateFrames();
        app->DrawDirtyStuff();
        return app->mPresentCount - before;
    };
    EXPECT_EQ(frame(), 1) << "a widget came";
    EXPECT_EQ(frame(), 0) << "nothing changed";
    EXPECT_EQ(still->draws, 1);
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    // Declared ahead of the table because one entry refers to it. It is filled in only when the
    // loop reaches that entry.
    Painted* moving = nullptr;
    const Change changes[] = {
        {"marked dirty", [&] { still->MarkDirty(); }},
        {"marked dirty, then drawn for a screenshot", [&] {
             still->MarkDirty();
             // The screenshot draws the widget as well, but not on the screen, so it must not use
             // up the dirty mark: the next frame still has to be presented.
             app->TakeScreenshot();
         }},
        {"input", [&] { app->GetWidgetManager()->MouseMove(5, 5); }},
        {"a second went by", [&] { clock.ms += 1000; }},
        {"the cursor moved", [&] { app->mD3DInterface->SetCursorPos(7, 9); }},
        {"its flags changed", [&] { still->flagsMod = Velk::FlagChange(0, Velk::WidgetFlag::Clip); }},
        {"a widget left", [&] { app->GetWidgetManager()->RemoveWidget(moving); }},
    };
    for (const Change& c : changes) {
        if (std::string(c.what) == "a widget left") {
            // The widget has to be on the screen before it can leave. While it is there each frame
            // is presented, and once it is gone one more frame shows the screen without it before
            // drawing stops again.
            moving = paint(10, 10); // not still: drawn again after every update
            EXPECT_EQ(frame(), 1);
            EXPECT_EQ(frame(), 1);
            EXPECT_EQ(frame(), 1);
        }
        c.make();
        EXPECT_EQ(frame(), 1) << c.what;
        // The second frame proves that each change is used up by one presented frame and does not
        // keep the drawing going.
        EXPECT_EQ(frame(), 0) << c.what << ": and then nothing";
    }
    EXPECT_EQ(still->draws, 12) << "ten frames and the screenshot";
}
