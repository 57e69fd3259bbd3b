// A recorded run and its replay, end to end: an application on the framework
// base with one widget over the game area that plays a farm day (clicks go to
// the farm, every update steps it, and it draws its field objects and a
// marker per bug, plant and lying product). Run 1 plays 400 updates on the
// real clock with scripted input and then closes; run 2 is the same program
// with "-play". Each run writes its step lengths, the frame presented after
// every update (zlib-compressed) and the farm record at shutdown; the replay
// must match byte for byte, and a different seed must not.
#include <gtest/gtest.h>
#include <SDL.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/bugs/FarmBugs.h"
#include "game/common/CommonParam.h"
#include "game/farm/crops/Ridge.h"
#include "game/farm/Farm.h"
#include "game/farm/rich_game.h"
#include "game/farm/visuals/VisualObject.h"
#include "game/session/Game.h"
#include "game/shell/Factories.h"
#include "game/test_clock.h"
#include "platform/d3d9/d3d9.h"
#include "platform/files/folders.h"
#include "platform/system/system.h"
#include "platform/window/sdl_window.h"
#include "support/child_run.h"
#include "support/skin_files.h"
#include "support/test_app.h"
#include "t/Clock.h"
#include "t/Stream.h"
#include "tests/support/build_paths.h"
#include "velk/app/SessionRecording.h"
#include "velk/app/VelkAppBase.h"
#include "velk/d3d/D3DInterface.h"
#include "velk/graphics/Graphics.h"
#include "velk/widgets/Widget.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/config/PathManager.h"

namespace {

namespace fs = std::filesystem;
using tavik::quorvanel::Farm;
using tavik::quorvanel::FarmBugs;

constexpr int kUpdates = 400;

// Stopwatch time: advanced only by the recorded steps.
using StepClock = qv_test::TestClock;

// The widget over the game area.
class FieldWidget : public Velk::Widget {
public:
    FieldWidget(Velk::VelkAppBase& app, Farm& farm, StepClock& clock)
        : app_(app), farm_(farm), clock_(clock) {}
    void Update() override {
        Velk::Widget::Update();
        const int step = app_.GetUpdateStepMs();
        clock_.ms += step;
        if (!farm_.is_day_over())
            farm_.update(float(step) / 1000.0f);
        MarkDirty();
    }
    void MouseDown(int x, int y, int clickCode) override {
        if (clickCode > 0)
            farm_.on_select_press({x, y});
        else
            farm_.on_context_press({x, y});
    }
    void Draw(Velk::Graphics& g) override {
        g.SetColor(Velk::Color(30, 60, 20));
        g.FillRect(0, 0, width, height);
        tavik::quorvanel::VisualObjectList objects;
        farm_.gather_field_objects(objects);
        tavik::quorvanel::sort_by_draw_order(objects);
        for (tavik::quorvanel::VisualObject* object : objects) {
            // A picture the harness's skin lacks leaves its object undrawn.
            try {
                object->draw(&g);
            } catch (const std::exception&) {
            }
        }
        auto marker = [&](int x, int y, const Velk::Color& c) {
            g.SetColor(c);
            g.FillRect(x - 2, y - 2, 4, 4);
        };
        for (const auto& bug : FarmBugs::of(farm_)->bugs())
            marker(int(bug->position().x), int(bug->position().y), Velk::Color(255, 0, 0));
        for (const auto& ridge : farm_.ridges())
            if (ridge->vegetation())
                marker(ridge->position().x, ridge->position().y, Velk::Color(0, 255, 0));
        for (const auto& lying : farm_.flying_products())
            marker(int(lying.position().x), int(lying.position().y), Velk::Color(255, 255, 0));
    }

private:
    Velk::VelkAppBase& app_;
    Farm& farm_;
    StepClock& clock_;
};

class HarnessApp : public Velk::VelkAppBase {
public:
    HarnessApp() {
        mProductName = "QvReplay";
        mWidth = 800;
        mHeight = 600;
    }
    bool KeepFolderQuery(const std::string&) override { return true; }
    void UpdateFrames() override {
        if (mUpdateCount > 0)
            capture();
        VelkAppBase::UpdateFrames();
        steps.push_back(mStep);
        if (!GetRecording().playing)
            script();
    }
    // The frame last presented, compressed.
    void capture() {
        platform::d3d9::testing::Frame f =
            platform::d3d9::testing::presented_frame(mD3DInterface->GetD3DDevice());
        uLongf size = compressBound(uLong(f.pixels.size()));
        std::string packed(size, '\0');
        compress2(reinterpret_cast<Bytef*>(packed.data()), &size, f.pixels.data(),
                  uLong(f.pixels.size()), 1);
        packed.resize(size);
        frames.push_back(std::to_string(f.width) + "x" + std::to_string(f.height) + ":" + packed);
    }

    std::vector<int> steps;
    std::vector<std::string> frames;

private:
    // Run 1's input, by update: moves, clicks on the field and on the
    // plants, wheel notches, characters, and the close after the last.
    void script() {
        const Uint32 window = SDL_GetWindowID(platform::sdl_window_of(mMainWindow));
        const int u = mUpdateCount;
        SDL_Event e{};
        auto button = [&](Uint8 which, bool down, int x, int y) {
            e = {};
            e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.windowID = window;
            e.button.button = which;
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = y;
            SDL_PushEvent(&e);
        };
        if (u % 7 == 0) {
            e = {};
            e.type = SDL_MOUSEMOTION;
            e.motion.windowID = window;
            e.motion.x = 100 + (u * 13) % 600;
            e.motion.y = 200 + (u * 7) % 300;
            SDL_PushEvent(&e);
        }
        if (u % 25 == 3) {
            const int x = (u / 25) % 3 == 0 ? 100 : (u / 25) % 3 == 1 ? 250 : 400;
            button(SDL_BUTTON_LEFT, true, x, 300);
            button(SDL_BUTTON_LEFT, false, x, 300);
        }
        if (u % 40 == 17) {
            button(SDL_BUTTON_LEFT, true, 700, 250);
            button(SDL_BUTTON_LEFT, false, 700, 250);
            button(SDL_BUTTON_RIGHT, true, 300, 400);
            button(SDL_BUTTON_RIGHT, false, 300, 400);
        }
        if (u % 60 == 30) {
            e = {};
            e.type = SDL_MOUSEWHEEL;
            e.wheel.windowID = window;
            e.wheel.y = (u / 60) % 2 ? 1 : -1;
            SDL_PushEvent(&e);
            e = {};
            e.type = SDL_TEXTINPUT;
            e.text.windowID = window;
            std::snprintf(e.text.text, sizeof e.text.text, "%s", "ab");
            SDL_PushEvent(&e);
        }
        if (u == kUpdates) {
            e = {};
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = window;
            e.window.event = SDL_WINDOWEVENT_CLOSE;
            SDL_PushEvent(&e);
        }
    }
};

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a harness run in a child: args are the program's options. The child
// keeps its single-instance lock in its own home, so a run of the suite in
// another checkout on the machine does not make it quit at start.
int run_child(const std::string& out, const std::string& home, const std::string& args) {
    return qv_test::run_test_in_child(
        "ReplayHarnessThreads.Run", {"QV_REPLAY_", "XDG_DATA_HOME=", "XDG_RUNTIME_DIR="},
        {"QV_REPLAY_OUT=" + out, "QV_REPLAY_ARGS=" + args, "XDG_DATA_HOME=" + home,
         "XDG_RUNTIME_DIR=" + home});
}

} // namespace

// One run of the harness application; started by the test below.
TEST(ReplayHarnessThreads, Run) {
    const char* out_env = std::getenv("QV_REPLAY_OUT");
    if (!out_env)
        GTEST_SKIP() << "started by ReplayHarness.RecordAndReplay";
    // The run moves into its own work folder; the child ends where it
    // began, as every test does.
    qv_test::KeptFolder folder_back;
    const std::string out = out_env;
    std::vector<std::string> args = {fs::read_symlink("/proc/self/exe").string()};
    std::istringstream options(std::getenv("QV_REPLAY_ARGS") ? std::getenv("QV_REPLAY_ARGS") : "");
    for (std::string option; options >> option;)
        args.push_back(option);
    platform::set_command_line(args);
    platform::d3d9::testing::keep_presented_frames(true);

    // The game's data folder seen from a folder of the run's own: the
    // placeholder sounds the game asks for are written there, never into
    // the sources.
    const std::string work = out + "/work";
    fs::create_directories(work);
    fs::create_directory_symlink(std::string(QV_TEST_DATA) + "/game/xml", work + "/xml");
    ASSERT_EQ(::chdir(work.c_str()), 0);
    tavik::quorvanel::register_game_factories();
    tavik::wendle::set_language_id("en");
    StepClock clock;
    tavik::set_clock_source(&clock);
    fs::create_directories(out + "/properties");
    {
        HarnessApp app;
        app.Init();
        ASSERT_FALSE(app.mShutdown);
        // The game comes after the seed: both runs draw the same numbers.
        auto skin_files = std::make_unique<tavik::test::SkinFiles>(out + "/skin");
        rich_game::add_pictures(*skin_files);
        for (const char* path : {"root/vegetations/bush", "root/vegetations/rose",
                                 "root/vegetations/tulip", "root/quest_items/bell", "root/waterpot"})
            skin_files->add_image(path, rich_game::picture(12, 16));
        rich_game::make_properties([&](const std::string& name, const std::string& text) {
            const std::string path = out + "/properties/" + name;
            write_file(path, text);
            return path;
        });
        tavik::quorvanel::CommonParam::instance().rebind();
        auto game =
            std::make_unique<tavik::quorvanel::Game>("adventure", tavik::quorvanel::game_makers());
        std::shared_ptr<Farm> farm = rich_game::start_day(*game);
        FieldWidget field(app, *farm, clock);
        field.Resize(0, 0, 800, 600);
        app.GetWidgetManager()->AddWidget(&field);
        app.Start();
        app.capture();
        app.GetWidgetManager()->RemoveWidget(&field);

        std::stringbuf record(std::ios::out | std::ios::binary);
        tavik::io::OStream stream;
        stream.attach(&record);
        stream.write_header();
        farm->save(stream);
        write_file(out + "/farm_record", record.str());
        std::string steps;
        for (int s : app.steps)
            steps += std::to_string(s) + "\n";
        write_file(out + "/steps", steps);
        std::ofstream frames(out + "/frames", std::ios::binary);
        for (const std::string& f : app.frames) {
            const uint32_t n = uint32_t(f.size());
            frames.write(reinterpret_cast<const char*>(&n), 4);
            frames << f;
        }
        // The game's pictures go before the application.
        farm.reset();
        game.reset();
        skin_files.reset();
        tavik::quorvanel::CommonParam::instance().release_binding();
        tavik::wendle::set_property_manager_selecter(nullptr);
    }
    tavik::set_clock_source(nullptr);
}

namespace {

// The frames of a run, uncompressed.
std::vector<std::string> frames_of(const std::string& path) {
    const std::string bytes = read_file(path);
    std::vector<std::string> out;
    for (std::size_t at = 0; at + 4 <= bytes.size();) {
        uint32_t n = 0;
        std::memcpy(&n, bytes.data() + at, 4);
        at += 4;
        const std::string f = bytes.substr(at, n);
        at += n;
        const std::size_t colon = f.find(':');
        int w = 0, h = 0;
        std::sscanf(f.c_str(), "%dx%d", &w, &h);
        std::string pixels(std::size_t(w) * std::size_t(h) * 4, '\0');
        uLongf size = uLongf(pixels.size());
        uncompress(reinterpret_cast<Bytef*>(pixels.data()), &size,
                   reinterpret_cast<const Bytef*>(f.data() + colon + 1), uLong(f.size() - colon - 1));
        pixels.resize(size);
        out.push_back(std::to_string(w) + "x" + std::to_string(h) + ":" + pixels);
    }
    return out;
}

} // namespace

TEST(ReplayHarness, RecordAndReplay) {
    if (std::getenv("QV_REPLAY_OUT"))
        GTEST_SKIP();
    const std::string base = platform::temp_folder() + "qv_replay_" + std::to_string(::getpid());
    fs::remove_all(base);
    for (const char* d : {"home", "run1", "run2", "run3"})
        fs::create_directories(base + "/" + d);
    const std::string demo = base + "/home/QvReplay/velkapp.dmo";

    ASSERT_EQ(run_child(base + "/run1", base + "/home", ""), 0);
    const std::string recorded = read_file(demo);
    ASSERT_GT(recorded.size(), 62u);
    ASSERT_EQ(run_child(base + "/run2", base + "/home", "-play"), 0);

    EXPECT_EQ(read_file(demo), recorded); // the replay writes no recording
    EXPECT_FALSE(fs::exists(base + "/home/QvReplay/prev_velkapp.dmo"));
    const std::string record1 = read_file(base + "/run1/farm_record");
    ASSERT_FALSE(record1.empty());
    EXPECT_EQ(read_file(base + "/run2/farm_record"), record1);
    const std::string steps1 = read_file(base + "/run1/steps");
    EXPECT_EQ(std::count(steps1.begin(), steps1.end(), '\n'), kUpdates);
    EXPECT_EQ(read_file(base + "/run2/steps"), steps1);
    const std::vector<std::string> frames1 = frames_of(base + "/run1/frames");
    const std::vector<std::string> frames2 = frames_of(base + "/run2/frames");
    ASSERT_EQ(frames1.size(), std::size_t(kUpdates));
    ASSERT_EQ(frames2.size(), frames1.size());
    for (std::size_t i = 0; i < frames1.size(); ++i)
        ASSERT_TRUE(frames1[i] == frames2[i]) << "frame after update " << i + 1;

    // Another seed: another course.
    std::string seeded = recorded;
    seeded[29] = 2;
    const std::string other = base + "/home/seed2.dmo";
    write_file(other, seeded);
    ASSERT_EQ(run_child(base + "/run3", base + "/home", "-demofile=" + other + " -play"), 0);
    EXPECT_NE(read_file(base + "/run3/farm_record"), record1);
    fs::remove_all(base);
}
