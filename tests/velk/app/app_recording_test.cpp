// The application base recording a run and playing it back: the same widget
// calls at the same updates with the same step lengths, the file written at
// exit, the refusal of bad files, and the generators after a suspended phase.
#include <gtest/gtest.h>
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_folders.h"
#include "platform/files/registry.h"
#include "platform/system/random.h"
#include "platform/system/system.h"
#include "platform/window/dialogs.h"
#include "platform/window/sdl_window.h"
#include "platform/window/window.h"
#include "support/named_pipe.h"
#include "t/Log.h"
#include "velk/app/SessionRecording.h"
#include "velk/app/VelkAppBase.h"
#include "velk/common/Common.h"
#include "velk/widgets/InputProcessorBase.h"
#include "velk/widgets/WidgetManager.h"

namespace fs = std::filesystem;

namespace {

// Tests declare this ahead of their applications: the folder variables are then set before an
// application looks for its data, and the folders are removed after it has gone and saved its
// recording.
struct Folders : AppFolders {
    Folders() : AppFolders("qv_apprec_") {}
};

// An application on a test clock that records (or plays) from the start.
class RecApp : public Velk::VelkAppBase {
public:
    // One of the two flags is set here, before Init, so that Init starts out in that mode. The
    // default product name carries the process id, and the data folder follows the name. A death
    // test's child has another id, so a test whose child must find the parent's files passes the
    // name in. With mNoCommandLine set the command line is left out; tests of parameters clear it
    // before Init.
    explicit RecApp(bool play, const std::string& product = "") {
        mProductName = product.empty() ? "RecTest" + std::to_string(::getpid()) : product;
        mNoCommandLine = true;
        mWidth = 320;
        mHeight = 240;
        GetRecording().recording = !play;
        GetRecording().playing = play;
    }
    // Time moves through SleepFor or by a test adding to now, so step lengths do not depend on how
    // fast the machine is.
    uint32_t TimeNow() override { return now; }
    void SleepFor(uint32_t ms) override { now += ms; }
    bool KeepFolderQuery(const std::string&) override { return true; }
    // The base runs the update first, then one entry goes into each list, so the same index in
    // steps, times and draws means the same update. Drawing a number here also advances the
    // generator once per update: a replay that draws once too often or too seldom differs from
    // there on.
    void UpdateFrames() override {
        VelkAppBase::UpdateFrames();
        steps.push_back(mStep);
        times.push_back(now);
        draws.push_back(platform::rand());
    }
    uint32_t now = 5000;
    std::vector<int> steps;
    std::vector<uint32_t> times;
    std::vector<int> draws;
};

// Writes down the input that reaches the widgets as text with the update count in front, in the
// form "5:down 100,50 1". Comparing two such lists therefore compares the calls, their order and
// the updates they came at. Hover, leave and touch calls are not noted.
struct Calls : Velk::InputProcessorBase {
    std::vector<std::string> calls;
    Velk::VelkAppBase* app = nullptr;
    // Reads the count through app, which must be set before the first call arrives; drive sets it
    // before it installs the processor.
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
    // The character is written as its number, so a typed "q" gives "char 113".
    void KeyChar(wchar_t c) override { add("char " + std::to_string(int(c))); }
};

// What is left of a run once its application is gone. stillPlaying and live are filled in by a
// playing run and keep their defaults in a recording one.
struct RunResult {
    std::vector<std::string> calls;
    std::vector<int> steps;
    std::vector<int> draws;
    std::string pasted;
    bool stillPlaying = false;
    std::vector<std::string> live;
};

// Drives `updates` updates; run 1 injects input at a few of them and pastes
// at update 20.
RunResult drive(bool play, int updates) {
    // The application lives as long as this function. Its end writes the recording, so the file is
    // there for the caller once drive has returned.
    RecApp app(play);
    app.Init();
    EXPECT_FALSE(app.mShutdown);
    // Shared with the widget manager; the copy held here lets the calls be read after the loop.
    auto calls = std::make_shared<Calls>();
    calls->app = &app;
    app.GetWidgetManager()->SetInputProcessor(calls);
    // Set by hand, because the passes below are made one by one instead of by the program's own
    // loop.
    app.mInLoop = true;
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
    // A pass need not bring an update, so the loop counts updates but also limits the passes: for
    // 40 updates it gives up after 399, and a stuck run fails the test instead of hanging it.
    int guard = 0;
    // The last update count that input was pushed for. When a pass brings no update, the next one
    // sees the same u, and without this the same press would be pushed twice.
    int injected = -1;
    while (int(app.steps.size()) < updates && ++guard < updates * 10 && !app.mShutdown) {
        const int u = int(app.steps.size());
        // A playing run pushes nothing, so whatever calls it collects in this loop must come from
        // the recording.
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
        // The message pass comes before the processing below, so events pushed above are taken in
        // ahead of the next update.
        app.mUpdateState = Velk::UPDATESTATE_MESSAGES;
        bool updated;
        app.UpdateAppStep(&updated);
        // The check for an empty paste keeps this to one paste if several passes see update 20.
        // The playing run puts another text on the clipboard, so getting "recorded paste" back
        // shows that the text came from the recording.
        if (u == 20 && run.pasted.empty()) {
            if (!play) {
                app.SetClipboardText("recorded paste");
            } else {
                app.SetClipboardText("ignored while playing");
            }
            run.pasted = app.GetClipboardText();
        }
        // The clock moves on by 7, 8, 9, 10, 11 and then 7 again, following the update count.
        app.now += 7 + uint32_t(u % 5); // uneven steps
        app.ProcessUnfixed(false);
    }
    if (play) {
        // The stream is over: playback ends at the next pass, and live input
        // reaches the widgets again.
        app.mUpdateState = Velk::UPDATESTATE_MESSAGES;
        bool updated;
        app.UpdateAppStep(&updated);
        // Read after the extra pass that ends playback and before the live press is pushed.
        run.stillPlaying = app.GetRecording().playing;
        // Marks where the replayed calls end; what is added after this point came from the live
        // press.
        const std::size_t before = calls->calls.size();
        push_button(true, 10, 10);
        app.mUpdateState = Velk::UPDATESTATE_MESSAGES;
        app.UpdateAppStep(&updated);
        run.live = std::vector<std::string>(calls->calls.begin() + std::ptrdiff_t(before),
                                            calls->calls.end());
    }
    // In a playing run this list also holds the live calls at its end, and the caller must take
    // them off before comparing.
    run.calls = calls->calls;
    run.steps = app.steps;
    run.draws = app.draws;
    return run;
}

// A file that cannot be opened gives an empty list, the same as an empty file. Tests for which
// that matters check the size or the file's existence as well.
std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(AppRecordingThreads, ARecordedRunReplaysToTheSameCallsStepsAndDraws) {
    Folders folders;
    RunResult first = drive(false, 40);
    const std::string file =
        folders.root + "/data/RecTest" + std::to_string(::getpid()) + "/velkapp.dmo";
    std::vector<uint8_t> written = read_file(file);
    // Stops the test here on a short file, since the next line takes 33 bytes without looking at
    // the size.
    ASSERT_GT(written.size(), 33u);
    const std::string start(written.begin(), written.begin() + 33);
    // The text is 17 letters and four values of 4 bytes, 17 + 16 = 33. The length is given because
    // the text holds zero bytes and would otherwise end at the first of them.
    EXPECT_EQ(start, std::string("tavik::io::Stream\x02\0\0\0\x78\xEF\xBE\x42\x03\0\0\0\x01\0\0\0", 33));
    EXPECT_EQ(first.pasted, "recorded paste");
    // Looks for a part of the entry, so the update count in front does not matter.
    auto has = [&](const std::string& what) {
        for (const auto& c : first.calls)
            if (c.find(what) != std::string::npos)
                return true;
        return false;
    };
    for (const char* what : {"down 100,50 1", "up 140,90 1", "wheel 2", "char 113"})
        EXPECT_TRUE(has(what)) << what;

    // The second run uses the same folders and product name, and so reads the file that the end of
    // the first one wrote.
    RunResult second = drive(true, 40);
    EXPECT_FALSE(second.stillPlaying);
    // The one live press arrives as two calls, the second being the button itself. The size must
    // hold before live[1] is read.
    ASSERT_EQ(second.live.size(), 2u);
    // Cuts off the update count, which for a live press is not part of what is tested.
    EXPECT_EQ(second.live[1].substr(second.live[1].find(':')), ":down 10,10 1");
    // Takes the two live calls off the end, leaving the replayed ones to compare with the recorded
    // run.
    second.calls.resize(second.calls.size() - 2);
    EXPECT_EQ(second.calls, first.calls);
    EXPECT_EQ(second.steps, first.steps);
    EXPECT_EQ(second.draws, first.draws);
    EXPECT_EQ(second.pasted, "recorded paste");
    EXPECT_EQ(read_file(file), written); // playing writes no recording
    // A start that records moves the existing file to this name, so its absence shows that playing
    // did not do so.
    EXPECT_FALSE(fs::exists(folders.root + "/data/RecTest" + std::to_string(::getpid()) +
                            "/prev_velkapp.dmo"));
}

TEST(AppRecording, UnreadableRecordingsEndTheProgramWithStatusOne) {
    Folders folders;
    const std::string dir = folders.root + "/data/";
    std::vector<uint8_t> good;
    {
        // The probe is never started; it serves to get the bytes of a whole, empty recording.
        // Recording is switched off before it ends, so there is nothing for it to save.
        RecApp probe(false);
        good = probe.GetRecording().FileBytes(probe.mProductVersion);
        probe.GetRecording().recording = false;
    }
    // Returns a copy of the good file with four bytes replaced, lowest byte first: with(25, 4)
    // puts 04 00 00 00 at offset 25, where the good file has 03 00 00 00. One field is wrong at a
    // time, so each message can be tied to its own check.
    auto with = [&](std::size_t offset, uint32_t v) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < 4; ++i)
            b[offset + size_t(i)] = uint8_t(v >> (8 * i));
        return b;
    };
    // The message is a regular expression, hence the escaped dots. Empty bytes mean that no file
    // is written for the case.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"missing.dmo", {}, "Demo file not found: " + dir + "missing.dmo"},
        {"pipe.dmo", {}, "Demo file is not a regular file: " + dir + "pipe\\.dmo"},
        {"magic.dmo", with(21, 7), "Invalid demo file\\."},
        {"version.dmo", with(25, 4), "Invalid demo file version\\."},
        {"product.dmo", with(33, 2), "This demo file appears to be for '1\\.'"},
    };
    // Opening a named pipe would wait for a writer for ever.
    qv_test::NamedPipe pipe(dir + "pipe.dmo");
    ASSERT_TRUE(pipe.made());
    for (const Case& c : cases) {
        // Skips the missing file, which must stay missing, and the pipe, where opening for writing
        // would wait for a reader.
        if (!c.bytes.empty()) {
            std::ofstream out(dir + c.name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        }
        // The start runs in a child process, because it ends the program. If Init came back
        // instead, the child would not exit with 1 and the case would fail. The message is looked
        // for in the child's error output.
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

TEST(AppRecording, ANamedDemoFileThatCannotTakeTheRecordingStopsTheStartUntouched) {
    Folders folders;
    const std::string product = "RecTest" + std::to_string(::getpid());
    const std::string dir = folders.root + "/data/" + product + "/";
    // The folder gets a file two levels down, so that moving, emptying or replacing it would show
    // at the end.
    fs::create_directories(dir + "runs/old");
    std::ofstream(dir + "runs/old/keep.txt") << "kept";
    std::ofstream(dir + "notes.txt") << "my notes";
    std::vector<uint8_t> good;
    {
        RecApp probe(false, product);
        good = probe.GetRecording().FileBytes(probe.mProductVersion);
        probe.GetRecording().recording = false;
    }
    // A real recording with a "=" in its name: the parameter must be split at its first "=" and
    // keep the second as part of the path.
    std::ofstream(dir + "x=y_real.dmo", std::ios::binary)
        .write(reinterpret_cast<const char*>(good.data()), std::streamsize(good.size()));
    struct Case {
        std::vector<std::string> args;
        std::string message; // "" when the start goes on and plays
    };
    // The application is built as a recording one, so the first two cases would write to the named
    // path, while -play turns the other two into playing. A folder is refused both ways. The first
    // case gives a bare name, which is looked up in the data folder.
    const std::vector<Case> cases = {
        {{"-demofile=notes.txt"}, "Not a demo file, left as it is: .*/notes\\.txt"},
        {{"-demofile=" + dir + "runs"}, "Demo file is a folder: .*/runs"},
        {{"-play", "-demofile=" + dir + "runs"}, "Demo file is a folder: .*/runs"},
        {{"-play", "-demofile=" + dir + "x=y_real.dmo"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> line = {"program"};
        line.insert(line.end(), c.args.begin(), c.args.end());
        // Set in the parent before the child is made, which then sees the same line. It holds for
        // the whole process and so is cleared after the loop.
        platform::set_command_line(line);
        SCOPED_TRACE(line.back());
        // A start that goes on ends its child with 0 when it plays the file.
        EXPECT_EXIT(
            {
                RecApp app(false, product);
                app.mNoCommandLine = false;
                app.Init();
                std::fflush(nullptr);
                std::_Exit(app.GetRecording().playing && app.mDemoFile == dir + "x=y_real.dmo" ? 0 : 3);
            },
            ::testing::ExitedWithCode(c.message.empty() ? 0 : 1), c.message);
    }
    platform::set_command_line(std::vector<std::string>{});
    // The sizes are those of "my notes", 8 letters, and "kept", 4 letters.
    EXPECT_EQ(read_file(dir + "notes.txt").size(), 8u);
    EXPECT_EQ(read_file(dir + "runs/old/keep.txt").size(), 4u);
    // Names that setting the old file aside, or a save through a temporary file, could have left
    // behind.
    for (const char* gone : {"prev_notes.txt", "prev_runs", "notes.txt.tmp", "runs.tmp"})
        EXPECT_FALSE(fs::exists(dir + gone)) << gone;
}

TEST(AppRecordingThreads, ADamagedDefaultRecordingIsSetAsideAndTheRunStillRecorded) {
    Folders folders;
    const std::string product = "RecTest" + std::to_string(::getpid());
    const std::string dir = folders.root + "/data/" + product + "/";
    fs::create_directories(dir);
    std::vector<uint8_t> good;
    {
        RecApp probe(false, product);
        good = probe.GetRecording().FileBytes(probe.mProductVersion);
        probe.GetRecording().recording = false;
    }
    const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'r', 'u', 'n'};
    // A whole header, and a body that does not hold: cut, or the length of
    // its stream (its last field) past the bytes there.
    const std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    std::vector<uint8_t> damaged = good;
    // All four bytes are the same, so the length reads as 0x7F7F7F7F, over two thousand million,
    // in either byte order.
    std::fill(damaged.end() - 4, damaged.end(), 0x7F);
    // current goes to velkapp.dmo and previous to prev_velkapp.dmo before the start; the two flags
    // say which of them must end up with .bad added to its name.
    struct Case {
        const char* what;
        std::vector<uint8_t> current, previous; // empty previous: none there
        bool currentDamaged, previousDamaged;
    };
    const std::vector<Case> cases = {
        {"empty", {}, {}, true, false},
        {"cut inside the header", std::vector<uint8_t>(good.begin(), good.begin() + 12), {}, true, false},
        {"another file", text, {}, true, false},
        {"a damaged previous recording", good, text, false, true},
        {"both damaged", {}, text, true, true},
        {"cut after its header", cut, {}, true, false},
        {"its stream's length damaged", damaged, {}, true, false},
        {"a cut previous recording", good, cut, false, true},
    };
    // Lies outside the data folder, which is emptied for each case.
    const std::string log = folders.root + "/rec.log";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left, so a .bad or previous file found below comes from this
        // case.
        for (const auto& entry : fs::directory_iterator(dir))
            fs::remove_all(entry.path());
        std::ofstream(dir + "velkapp.dmo", std::ios::binary)
            .write(reinterpret_cast<const char*>(c.current.data()), std::streamsize(c.current.size()));
        if (!c.previous.empty())
            std::ofstream(dir + "prev_velkapp.dmo", std::ios::binary)
                .write(reinterpret_cast<const char*>(c.previous.data()),
                       std::streamsize(c.previous.size()));
        tavik::reset_log_state_for_tests(log);
        // As the game's start leaves its log: every channel closed.
        tavik::set_log_threshold(tavik::kLogAllKinds, std::numeric_limits<int32_t>::min());
        {
            // The inner block matters: the new recording is written when the application ends, and
            // the files are read after that.
            RecApp app(false, product);
            app.Init();
            ASSERT_FALSE(app.mShutdown);
        } // the recording is saved at exit
        tavik::reset_log_state_for_tests("");
        const std::vector<uint8_t> saved = read_file(dir + "velkapp.dmo");
        ASSERT_GT(saved.size(), 33u);
        // Compares up to offset 25, the opening text and the two values after it, which is enough
        // to tell a recording from the damaged bytes that were there.
        EXPECT_EQ(std::string(saved.begin(), saved.begin() + 25),
                  std::string("tavik::io::Stream\x02\0\0\0\x78\xEF\xBE\x42", 25));
        // Each damaged file keeps its bytes beside, and the log names it.
        const std::string logged(std::istreambuf_iterator<char>(std::ifstream(log).rdbuf()), {});
        if (c.currentDamaged) {
            EXPECT_EQ(read_file(dir + "velkapp.dmo.bad"), c.current);
            EXPECT_NE(logged.find("Not a recording, set aside as " + dir + "velkapp.dmo.bad"),
                      std::string::npos)
                << logged;
        } else {
            // A sound recording is moved to the previous one's name, its bytes unchanged.
            EXPECT_EQ(read_file(dir + "prev_velkapp.dmo"), c.current);
        }
        if (c.previousDamaged) {
            EXPECT_EQ(read_file(dir + "prev_velkapp.dmo.bad"), c.previous);
            EXPECT_NE(logged.find("Not a recording, set aside as " + dir + "prev_velkapp.dmo.bad"),
                      std::string::npos)
                << logged;
        }
        // The previous name is taken exactly when the current file was sound. With a good current
        // and a damaged previous file, the damaged one goes to .bad and the good one takes its
        // place; with both damaged, nothing is left under the name.
        EXPECT_EQ(fs::exists(dir + "prev_velkapp.dmo"), !c.currentDamaged);
    }
    fs::remove(log);
}

// Something that is no file in the default recording's place is not the
// program's to move: it stays, the run goes unrecorded, and the log says
// so, naming it, also with every channel closed as the game's start closes
// them.
TEST(AppRecordingThreads, AFolderPipeOrDeviceInTheRecordingsPlaceIsLeftAndLogged) {
    Folders folders;
    const std::string product = "RecTest" + std::to_string(::getpid());
    const std::string dir = folders.root + "/data/" + product + "/";
    const std::string file = dir + "velkapp.dmo";
    const std::string log = folders.root + "/rec.log";
    for (const char* what : {"a folder", "a named pipe", "a device"}) {
        SCOPED_TRACE(what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Made anew for each kind and kept until the end of the turn, because the pipe is asked
        // below whether it is still there.
        std::optional<qv_test::NamedPipe> pipe;
        // Comparing with a std::string compares the letters; two plain pointers would compare
        // addresses. The folder gets something inside, so that an empty folder put in its place
        // would be noticed.
        if (what == std::string("a folder"))
            fs::create_directories(file + "/inside");
        else if (what == std::string("a named pipe"))
            ASSERT_TRUE(pipe.emplace(file).made());
        else
            fs::create_symlink("/dev/null", file);
        tavik::reset_log_state_for_tests(log);
        tavik::set_log_threshold(tavik::kLogAllKinds, std::numeric_limits<int32_t>::min());
        {
            RecApp app(false, product);
            app.Init();
            ASSERT_FALSE(app.mShutdown);
        } // the recording would be saved at exit
        tavik::reset_log_state_for_tests("");
        const std::string logged(std::istreambuf_iterator<char>(std::ifstream(log).rdbuf()), {});
        // The message and the path are looked for separately, so the test does not fix the words
        // between them.
        EXPECT_NE(logged.find("Recording not saved: "), std::string::npos) << logged;
        EXPECT_NE(logged.find(file), std::string::npos) << logged;
        // The pipe is not opened to check it, as that could wait. The device is a link to
        // /dev/null, and is_character_file follows the link.
        if (pipe)
            EXPECT_TRUE(pipe->still_there());
        else
            EXPECT_TRUE(fs::is_directory(file + "/inside") || fs::is_character_file(file));
        EXPECT_FALSE(fs::exists(dir + "prev_velkapp.dmo"));
        EXPECT_FALSE(fs::exists(file + ".bad"));
    }
    fs::remove(log);
}

TEST(AppRecording, ASuspendedPhaseLeavesNoTraceInEitherGenerator) {
    RecApp app(false);
    // Takes ten numbers from Velk::Rand and then ten from platform::rand into one list of 20, so
    // one comparison covers both generators.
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
    // The first round suspends and resumes with nothing in between and gives the expected numbers.
    // The second starts from the same seeds and draws 37 times from both generators while
    // suspended.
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
        // The phase counted up to 12 + 37 = 49; resuming must put the count back to 12.
        EXPECT_EQ(app.mUpdateCount, 12) << phase;
        if (phase == 0)
            expected = ten();
        else
            EXPECT_EQ(ten(), expected);
    }
}

TEST(AppRecordingThreads, NumberedRecordingsRecordAndPlayForReal) {
    Folders folders;
    // The death test's child has a pid of its own: the name stays the parent's.
    const std::string product = "RecTest" + std::to_string(::getpid());
    const std::string dir = folders.root + "/data/" + product + "/";
    fs::create_directories(dir);
    // The highest number is 7, so the new recording becomes 8. With -recnum=3 three files may
    // stay, and 1, the oldest, goes.
    for (int n : {1, 2, 7})
        std::ofstream(dir + "velkapp" + std::to_string(n) + ".dmo") << "x";
    platform::set_command_line({"program", "-recnum=3"});
    {
        RecApp app(false, product);
        app.mNoCommandLine = false;
        app.Init();
        EXPECT_EQ(app.mDemoFile, dir + "velkapp8.dmo");
    }
    EXPECT_FALSE(fs::exists(dir + "velkapp1.dmo"));
    ASSERT_TRUE(fs::exists(dir + "velkapp8.dmo"));
    EXPECT_EQ(read_file(dir + "velkapp8.dmo").size() > 62, true);

    // Leaves recordings 4 and 9, with a gap between them; 9 is the real one made above.
    for (int n : {2, 7})
        fs::remove(dir + "velkapp" + std::to_string(n) + ".dmo");
    fs::rename(dir + "velkapp8.dmo", dir + "velkapp9.dmo");
    std::ofstream(dir + "velkapp4.dmo") << "x";
    platform::set_command_line({"program", "-playnum=2"});
    // -playnum counts back from the highest number: 1 is 9 and 2 is 8. Since 8 is not there the
    // start is refused; it does not fall back to 4, the next file that exists.
    EXPECT_EXIT(
        {
            RecApp app(true, product);
            app.mNoCommandLine = false;
            app.Init();
        },
        ::testing::ExitedWithCode(1), "Demo file not found: .*velkapp8\\.dmo");
    platform::set_command_line({"program", "-playnum=1"});
    {
        RecApp app(true, product);
        app.mNoCommandLine = false;
        app.Init();
        EXPECT_EQ(app.mDemoFile, dir + "velkapp9.dmo");
        EXPECT_TRUE(app.GetRecording().playing);
        EXPECT_GT(app.GetRecording().buffer.maxBitPos, 0);
    }
    platform::set_command_line(std::vector<std::string>{});
}

// The player's registry file, byte for byte, after a start refused at the
// command line and after a playback that changed a setting and shut down.
TEST(AppRecordingThreads, ARefusedStartAndAPlaybackLeaveTheRegistryFileAsItWas) {
    Folders folders;
    // Turns the bytes into text, so that a failed comparison prints the registry file in readable
    // form.
    const auto text = [](const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };
    const std::string product = "RecTest" + std::to_string(::getpid());
    const std::string key = "Tav\\" + product;
    const std::string registry = folders.root + "/config/Tav/" + product + "/registry.xml";
    { // a recorded run that ends cleanly: the file to keep, and the recording
        RecApp app(false, product);
        app.mRegKey = key;
        app.Init();
        app.Shutdown();
    }
    const std::vector<uint8_t> kept = read_file(registry);
    // Without this, a file that was never written would read as empty each time and the
    // comparisons below would pass.
    ASSERT_FALSE(kept.empty());

    // A wrong parameter ends the program with status 2, where a refused recording ends it with 1.
    platform::set_command_line({"program", "-volume=3"});
    EXPECT_EXIT(
        {
            RecApp app(false, product);
            app.mRegKey = key;
            app.mNoCommandLine = false;
            app.Init();
        },
        ::testing::ExitedWithCode(2), "Invalid command line parameter: -volume");
    platform::set_command_line(std::vector<std::string>{});
    EXPECT_EQ(text(read_file(registry)), text(kept));

    {
        RecApp app(true, product);
        app.mRegKey = key;
        app.Init();
        // The check at the end says something about playback only if the recording from the first
        // block was really being played.
        ASSERT_TRUE(app.GetRecording().playing);
        // A setting that differs from the kept file, so that saving it at shutdown would change
        // the bytes.
        app.mMusicVolume = 0.25;
        app.Shutdown();
    }
    EXPECT_EQ(text(read_file(registry)), text(kept));
}

TEST(AppRecording, JumpToTimeAndMarkerListDialogs) {
    Folders folders;
    RecApp app(true);
    app.mRegKey = "RecTest\\Dialogs";
    // Ten milliseconds an update make 100 updates a second, which the numbers below rest on.
    app.mFrameTime = 10;
    Velk::SessionRecording& rec = app.GetRecording();
    rec.recordedUpdates = 100000;
    rec.markers = {{"start", 0}, {"boss", 96400}};
    std::vector<std::string> offered;
    // Answers "1:30" the first time and "45" the second, and notes the title and the text that the
    // dialog opened with.
    platform::set_prompt_dialog_hook([&](const std::string& title, const std::string& initial) {
        offered.push_back(title + "|" + initial);
        return std::optional<std::string>(offered.size() == 1 ? "1:30" : offered.size() == 2 ? "45" : "");
    });
    EXPECT_TRUE(app.HandlePlaybackKey(L'j'));
    // The typed time counts back from the end of the recording, with one second more: 1:30 is 9000
    // updates, and 100000 - 9000 - 100 = 90900. In the same way 45 gives 100000 - 4500 - 100 =
    // 95400.
    EXPECT_EQ(rec.jumpTarget, 90900);
    uint8_t stored[16] = {0};
    // length goes in as the room in the buffer and comes back as the size of the value: 5, the
    // four characters and the closing zero.
    uint32_t type = 0, length = sizeof stored;
    ASSERT_TRUE(app.RegistryReadUnrecorded("DemoJumpTime", &type, stored, &length, HKEY_CURRENT_USER));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(stored), length), std::string("1:30", 5));
    EXPECT_TRUE(app.HandlePlaybackKey(L'J'));
    EXPECT_EQ(rec.jumpTarget, 95400);
    // The second dialog opens with the time typed into the first.
    EXPECT_EQ(offered, (std::vector<std::string>{"Jump To Time|", "Jump To Time|1:30"}));
    platform::set_prompt_dialog_hook([](const std::string&, const std::string&) {
        return std::optional<std::string>(); // cancelled
    });
    EXPECT_TRUE(app.HandlePlaybackKey(L'j'));
    EXPECT_EQ(rec.jumpTarget, 95400);

    std::vector<std::string> listed;
    platform::set_list_dialog_hook([&](const std::string& title, const std::vector<std::string>& entries) {
        listed = entries;
        listed.insert(listed.begin(), title);
        return std::optional<int>(0);
    });
    // At update 10 the marker at 0 is already past and is not listed. The answer 0 therefore means
    // the first listed entry, "boss", and not the first of rec.markers. Its time is what remains
    // to the end: 100000 - 96400 = 3600 updates, 36 seconds.
    app.mUpdateCount = 10;
    EXPECT_TRUE(app.HandlePlaybackKey(L'l'));
    EXPECT_EQ(listed, (std::vector<std::string>{"Marker List", "boss (00:00:36)"}));
    EXPECT_EQ(rec.jumpTarget, 96400);
    // The hooks belong to the process and the list hook refers to a local of this test, so both
    // are removed before the test ends.
    platform::set_prompt_dialog_hook({});
    platform::set_list_dialog_hook({});
    rec.playing = false;
}

TEST(AppRecording, FixedStepJumpsRunGatedUpdatesWithoutDrawing) {
    // Builds a recording of 100 updates without an application, with a single key press at update
    // 70.
    Velk::SessionRecording recorder;
    recorder.recording = true;
    for (int u = 0; u < 100; ++u) {
        recorder.UpdateCount() = u;
        if (u == 70)
            recorder.RecordKeyDown(65);
        recorder.RecordUpdateMark();
    }
    // The count is moved past the last update, 99, before the bytes are taken.
    recorder.UpdateCount() = 100;
    RecApp app(true);
    app.mUnfixedLoop = false;
    const std::vector<uint8_t> file = recorder.FileBytes(app.mProductVersion);
    std::string error;
    ASSERT_TRUE(app.GetRecording().LoadBytes(file.data(), file.size(), app.mProductVersion, "x",
                                             &error))
        << error;
    app.mFrameTime = 10;
    app.mLastDrawStart = app.mLastDrawEnd = app.now; // the clock of a process that ran for seconds is past "now"
    Velk::SessionRecording::KeyEffects effects;
    ASSERT_TRUE(app.GetRecording().HandlePlaybackKey(L'9', 10, &effects));
    // The jump goes 500 updates back from the end, which in a recording of 100 gives -400: the
    // target is not held at 0. The test then sets a target of its own.
    EXPECT_EQ(app.GetRecording().jumpTarget, 100 - 500);
    app.GetRecording().jumpTarget = 80;

    // One turn of the fixed-step loop. The recorded input goes first, so that it is in place for
    // the update that follows.
    auto pass = [&] {
        app.ReplayRecordedInput();
        app.mUpdateState = Velk::UPDATESTATE_PROCESS_1;
        app.Process(false);
    };
    // Ends at the target or after 400 turns, so a jump that stands still fails below instead of
    // running on.
    for (int i = 0; i < 400 && app.mUpdateCount < 80; ++i) {
        pass();
        EXPECT_TRUE(app.IsMuted());
    }
    EXPECT_EQ(app.mUpdateCount, 80);
    EXPECT_EQ(app.mDrawCount.load(), 1); // one frame, at the target
    EXPECT_TRUE(app.GetWidgetManager()->IsKeyDown(65)); // the key of update 70 was replayed
    pass(); // the target is reached: sounds come back
    EXPECT_FALSE(app.IsMuted());

    // A single step draws after its one update.
    ASSERT_TRUE(app.HandlePlaybackKey(L'n'));
    const int before = app.mUpdateCount;
    // An update may take more than one turn to come; four are allowed, and the count must still
    // rise by exactly one.
    for (int i = 0; i < 4 && app.mUpdateCount == before; ++i)
        pass();
    EXPECT_EQ(app.mUpdateCount, before + 1);
    EXPECT_EQ(app.mDrawCount.load(), 2);
    app.GetRecording().playing = false;
}

TEST(AppRecordingThreads, ReplayedUpdatesComeAtTheRecordedPaceWhateverTheRefreshRate) {
    // Refresh periods of about 16 ms (62 Hz) and 7 ms (143 Hz). A damaged
    // step reaches the game as the nearest step a live run could take.
    const struct {
        // recorded is the step length in the file, rate the refresh rate, and step what the game
        // must get. Steps are held between 1 and 1000: 0 gives 1, 0xFFFFFFF9, which is -7 as a
        // signed number, also gives 1, and 0x7FFFFFFF gives 1000.
        uint32_t recorded;
        int rate, step;
    } cases[] = {{32, 62, 32},         {32, 143, 32}, {10, 62, 10},
                 {10, 143, 10},        {0, 62, 1},    {0xFFFFFFF9, 143, 1},
                 {0x7FFFFFFF, 62, 1000}};
    constexpr int kUpdates = 40;
    for (const auto& c : cases) {
        Velk::SessionRecording recorder;
        recorder.recording = true;
        recorder.UpdateCount() = 0;
        Velk::RecordedScreenState screen; // a recording begins with its window
        screen.width = 320;
        screen.height = 240;
        recorder.RecordScreenState(screen);
        // One update more than the test watches: the run goes on after them.
        for (int u = 0; u <= kUpdates; ++u) {
            recorder.UpdateCount() = u;
            recorder.RecordStep(c.recorded);
            recorder.RecordUpdateMark();
        }
        recorder.UpdateCount() = kUpdates + 1;
        // Fresh folders for each case, made before the application so that it finds this case's
        // recording and no other.
        Folders folders;
        const std::string dir = folders.root + "/data/RecTest" + std::to_string(::getpid());
        fs::create_directories(dir);
        RecApp app(true);
        const std::vector<uint8_t> file = recorder.FileBytes(app.mProductVersion);
        std::ofstream(dir + "/velkapp.dmo", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        app.Init(); // reads the recording from its file
        ASSERT_FALSE(app.mShutdown);
        // The program's loop as it runs: message and processing turns that
        // sleep a millisecond at a time on the test clock.
        ASSERT_TRUE(app.mUnfixedLoop);
        ASSERT_TRUE(app.mAllowSleep);
        bool updated = false;
        // The longest case needs 40 updates of 1000 ms, about 40000 turns of a millisecond, well
        // below the limit.
        for (int turn = 0; turn < 100000 && int(app.steps.size()) < kUpdates; ++turn) {
            // Set again before each turn, so that the whole run sees the rate of the case and not
            // that of the machine.
            app.mRefreshRate = c.rate;
            app.UpdateAppStep(&updated);
        }
        ASSERT_EQ(app.steps.size(), size_t(kUpdates)) << c.recorded << " ms at " << c.rate << " Hz";
        for (size_t i = 0; i < app.steps.size(); ++i)
            EXPECT_EQ(app.steps[i], c.step) << "update " << i;
        // The time between updates on the test clock. 40 updates have 39 gaps, and each must equal
        // the step: the game is told the recorded length and also waits that long, at either
        // refresh rate.
        std::vector<uint32_t> gaps;
        for (size_t i = 1; i < app.times.size(); ++i)
            gaps.push_back(app.times[i] - app.times[i - 1]);
        EXPECT_EQ(gaps, std::vector<uint32_t>(kUpdates - 1, uint32_t(c.step)))
            << c.recorded << " ms at " << c.rate << " Hz";
        app.GetRecording().playing = false;
    }
}
