// The application base recording a run and playing it back: the same widget
// calls at the same updates with the same step lengths, the file written at
// exit, the refusal of bad files, and the generators after a suspended phase.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/random.h"
#include "platform/sdl_window.h"
#include "platform/window.h"
#include "velk/Common.h"
#include "velk/InputProcessorBase.h"
#include "velk/SessionRecording.h"
#include "velk/VelkAppBase.h"
#include "velk/WidgetManager.h"
#include "app_folders.h"

namespace fs = std::filesystem;

namespace {

struct Folders : AppFolders {
    Folders() : AppFolders("qv_apprec_") {}
};

// An application on a test clock that records (or plays) from the start.
class RecApp : public Velk::VelkAppBase {
public:
    // One of the two recording flags is set and the other cleared before Init is called, so the
    // mode is already settled when Init runs.
    explicit RecApp(bool play) {
        // The process id keeps test processes that run at the same time in different data folders.
        // The replay test builds the same name again to find velkapp.dmo, so the two must stay
        // alike.
        mProductName = "RecTest" + std::to_string(::getpid());
        mNoCommandLine = true;
        mWidth = 320;
        mHeight = 240;
        GetRecording().recording = !play;
        GetRecording().playing = play;
    }
    uint32_t TimeNow() override { return now; }
    // Sleeping moves the test clock on instead of waiting, so step lengths do not depend on the
    // speed of the machine.
    void SleepFor(uint32_t ms) override { now += ms; }
    bool KeepFolderQuery(const std::string&) override { return true; }
    // The base update runs first, then its step length and one number from the platform generator
    // are logged. steps and draws therefore grow together, and drive uses the size of steps as its
    // count of finished updates.
    void UpdateFrames() override {
        VelkAppBase::UpdateFrames();
        steps.push_back(mStep);
        draws.push_back(platform::rand());
    }
    uint32_t now = 5000;
    std::vector<int> steps;
    std::vector<int> draws;
};

// Logs widget calls as text with the update count in front, for example "5:down 100,50 1", so that
// comparing two logs compares the timing as well as the arguments. Hover, leave and touch calls
// are not logged.
struct Calls : Velk::InputProcessorBase {
    std::vector<std::string> calls;
    // Not owned. It must be set before the first logged call, because add reads the update count
    // through it.
    Velk::VelkAppBase* app = nullptr;
    void add(const std::string& s) { calls.push_back(std::to_string(app->mUpdateCount) + ":" + s); }
    void MouseMove(int x, int y) override { add("move " + std::to_string(x) + "," + std::to_string(y)); }
    void MouseDown(int x, int y, int c) override {
        add("down " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(c));
    }
    void MouseUp(int x, int y, int c) override {
        add("up " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(c));
    }
    void MouseWheel(int steps) override { add("wheel " + std::to_string(steps)); }
    void MouseHover(int, int) override {}
    void MouseLeave() override {}
    void TouchDown(int, int, int) override {}
    void TouchMove(int, int, int) override {}
    void TouchUp(int, int, int) override {}
    void KeyUp(int key) override { add("keyup " + std::to_string(key)); }
    void KeyDown(int key) override { add("keydown " + std::to_string(key)); }
    void KeyChar(wchar_t c) override { add("char " + std::to_string(int(c))); }
};

// Holds copies of the logs, because the application they came from is destroyed when drive
// returns.
struct RunResult {
    std::vector<std::string> calls;
    std::vector<int> steps;
    std::vector<int> draws;
    std::string pasted;
};

// Drives `updates` updates; run 1 injects input at a few of them and pastes
// at update 20.
RunResult drive(bool play, int updates) {
    RecApp app(play);
    app.Init();
    EXPECT_FALSE(app.mShutdown);
    auto calls = std::make_shared<Calls>();
    calls->app = &app;
    app.GetWidgetManager()->SetInputProcessor(calls);
    app.mInLoop = true;
    // SDL events name their window by id, so the made-up events must carry the id of the main
    // window.
    const Uint32 window = SDL_GetWindowID(platform::sdl_window_of(app.mMainWindow));
    auto push_button = [&](bool down, int x, int y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = window;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    };
    RunResult run;
    // A pass of the loop need not finish an update, so passes are counted too. With 40 updates the
    // loop gives up after 399 passes instead of hanging when the application stalls.
    int guard = 0;
    // The update number for which input was last considered. Several passes can see the same
    // number, and without this the same event would be pushed again on each of them. It starts at
    // -1 so that update 0 counts as new.
    int injected = -1;
    while (int(app.steps.size()) < updates && ++guard < updates * 10 && !app.mShutdown) {
        const int u = int(app.steps.size());
        if (!play && u != injected) {
            injected = u;
            if (u == 5)
                push_button(true, 100, 50);
            if (u == 6)
                push_button(false, 140, 90);
            if (u == 9) {
                SDL_Event e{};
                e.type = SDL_MOUSEWHEEL;
                e.wheel.windowID = window;
                e.wheel.y = 2;
                SDL_PushEvent(&e);
            }
            if (u == 12) {
                SDL_Event e{};
                e.type = SDL_TEXTINPUT;
                e.text.windowID = window;
                std::snprintf(e.text.text, sizeof e.text.text, "%s", "q");
                SDL_PushEvent(&e);
            }
        }
        app.mUpdateState = Velk::UPDATESTATE_MESSAGES;
        bool updated;
        app.UpdateAppStep(&updated);
        // The empty check makes this happen once even if several passes see update 20. The two
        // modes set different texts, so the text read back shows whether it came from the
        // clipboard or from the recording.
        if (u == 20 && run.pasted.empty()) {
            if (!play) {
                app.SetClipboardText("recorded paste");
            } else {
                app.SetClipboardText("ignored while playing");
            }
            run.pasted = app.GetClipboardText();
        }
        // The clock moves 7 ms when u is 0, 11 ms when u is 4 and 7 ms again when u is 5, so
        // replayed steps of one fixed length would not match.
        app.now += 7 + uint32_t(u % 5); // uneven steps
        app.ProcessUnfixed(false);
    }
    run.calls = calls->calls;
    run.steps = app.steps;
    run.draws = app.draws;
    return run;
}

// A file that cannot be opened gives an empty vector, which the size check in the replay test then
// catches.
std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(AppRecording, ARecordedRunReplaysToTheSameCallsStepsAndDraws) {
    Folders folders;
    // The recording run must come first and its application must be gone before the file is read,
    // since the file is written at exit. The folders object outlives both runs, so the second
    // finds what the first left.
    RunResult first = drive(false, 40);
    const std::string file =
        folders.root + "/data/RecTest" + std::to_string(::getpid()) + "/velkapp.dmo";
    std::vector<uint8_t> written = read_file(file);
    // Stops the test here if the file is too short, because the next line reads 33 bytes from its
    // start.
    ASSERT_GT(written.size(), 33u);
    const std::string start(written.begin(), written.begin() + 33);
    // The 33 bytes are 17 characters of text and four 4-byte numbers, low byte first. The length
    // is passed explicitly because the literal contains zero bytes, at the first of which it would
    // otherwise end.
    EXPECT_EQ(start, std::string("tavik::io::Stream\x02\0\0\0\x78\xEF\xBE\x42\x03\0\0\0\x01\0\0\0", 33));
    EXPECT_EQ(first.pasted, "recorded paste");
    // Searches inside the entries because each starts with an update number, which is not fixed
    // here.
    auto has = [&](const std::string& what) {
        for (const auto& c : first.calls)
            if (c.find(what) != std::string::npos)
                return true;
        return false;
    };
    for (const char* what : {"down 100,50 1", "up 140,90 1", "wheel 2", "char 113"})
        EXPECT_TRUE(has(what)) << what;

    // No input is injected while playing, so calls equal to those of the first run must have come
    // from the file.
    RunResult second = drive(true, 40);
    EXPECT_EQ(second.calls, first.calls);
    EXPECT_EQ(second.steps, first.steps);
    EXPECT_EQ(second.draws, first.draws);
    EXPECT_EQ(second.pasted, "recorded paste");
    EXPECT_EQ(read_file(file), written); // playing writes no recording
    EXPECT_FALSE(fs::exists(folders.root + "/data/RecTest" + std::to_string(::getpid()) +
                            "/prev_velkapp.dmo"));
}

TEST(AppRecording, UnreadableRecordingsEndTheProgramWithStatusOne) {
    Folders folders;
    const std::string dir = folders.root + "/data/";
    std::vector<uint8_t> good;
    {
        // Gives the bytes of a well-formed recording without running an application. The cases
        // below each damage a copy of it.
        RecApp probe(false);
        good = probe.GetRecording().FileBytes(probe.mProductVersion);
        probe.GetRecording().recording = false;
    }
    // Overwrites four bytes of a copy, low byte first: with(25, 4) turns 03 00 00 00 into 04 00 00
    // 00. The offset must leave four bytes before the end.
    auto with = [&](std::size_t offset, uint32_t v) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < 4; ++i)
            b[offset + size_t(i)] = uint8_t(v >> (8 * i));
        return b;
    };
    // Empty bytes mean that no file is written, which makes the "not found" case. The message is a
    // regular expression, hence the escaped dots.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"missing.dmo", {}, "Demo file not found: " + dir + "missing.dmo"},
        {"magic.dmo", with(21, 7), "Invalid demo file\\."},
        {"version.dmo", with(25, 4), "Invalid demo file version\\."},
        {"product.dmo", with(33, 2), "This demo file appears to be for '1\\.'"},
    };
    for (const Case& c : cases) {
        if (!c.bytes.empty()) {
            std::ofstream out(dir + c.name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        }
        // The block runs in a child process, so the exit ends that child and not the test program.
        // The message is matched against what the child wrote to standard error.
        EXPECT_EXIT(
            {
                RecApp app(true);
                app.mDemoFile = dir + c.name;
                app.Init();
            },
            ::testing::ExitedWithCode(1), c.message)
            << c.name;
    }
}

TEST(AppRecording, ASuspendedPhaseLeavesNoTraceInEitherGenerator) {
    RecApp app(false);
    // Takes ten numbers from the seeded generator and ten from the platform one, so a change in
    // the state of either shows in the result.
    auto ten = [] {
        std::vector<int64_t> out;
        Velk::SeededRandomScope(false);
        for (int i = 0; i < 10; ++i)
            out.push_back(Velk::Rand());
        Velk::SeededRandomScope(true);
        for (int i = 0; i < 10; ++i)
            out.push_back(platform::rand());
        return out;
    };
    std::vector<int64_t> expected;
    // Phase 0 suspends and resumes with nothing in between and must come first, because it sets
    // the expected numbers. Phase 37 draws 37 times from both generators and raises the update
    // count from 12 to 49, all of which resuming must undo.
    for (int phase : {0, 37}) {
        Velk::SeedRand(3);
        platform::srand(3);
        app.mUpdateCount = 12;
        app.SetSuspended(true);
        for (int i = 0; i < phase; ++i) {
            platform::rand();
            Velk::SeededRandomScope(false);
            Velk::Rand();
            Velk::SeededRandomScope(true);
            ++app.mUpdateCount;
        }
        app.SetSuspended(false);
        EXPECT_EQ(app.mUpdateCount, 12) << phase;
        if (phase == 0)
            expected = ten();
        else
            EXPECT_EQ(ten(), expected);
    }
}
