// The layer's application. Starts that write beside the program run in a
// child process whose executable is a copy of this test program in a
// temporary folder, with the user's folders there too; the update step runs
// in this process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "game/test_clock.h"
#include "platform/files/folders.h"
#include "platform/window/window.h"
#include "src/resources/GroupResourceManager.h"
#include "support/child_run.h"
#include "support/test_app.h"
#include "support/xml_shapes.h"
#include "t/SafeWrite.h"
#include "tests/support/build_paths.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/App.h"
#include "wendle/config/ConfigAttribute.h"
#include "wendle/config/PathManager.h"
#include "wendle/files/FileNotices.h"
#include "wendle/gui/BasicScreen.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace fs = std::filesystem;

namespace {

// ---- the child's side: what one start does, chosen by QV_APP_CHILD

class ChildApp : public tavik::wendle::App {
public:
    bool screens_finished() override { return false; }
    std::unique_ptr<tavik::wendle::ScreenSystem> create_screen_system() override {
        // The screen system is built on this application's own widget manager, and the returned
        // pointer gives it to the caller to own.
        return std::make_unique<tavik::wendle::ScreenSystem>(GetWidgetManager(), this);
    }
};

// An unset variable and a text without a leading number both give 0, so a count the parent leaves
// out reads like a count of 0.
int env_int(const char* name) {
    const char* text = std::getenv(name);
    return text ? std::atoi(text) : 0;
}

// Body of the child process: QV_APP_CHILD picks the branch, and a mode with no branch of its own,
// such as "start", runs load_configuration() and nothing more. AppStart::start() names this test
// in its filter, so a new name has to be changed there too.
TEST(AppChildThreads, Start) {
    const char* mode = std::getenv("QV_APP_CHILD");
    // In an ordinary run of the test program the variable is unset; the test leaves here, before
    // an application exists that could write beside the real program.
    if (!mode)
        GTEST_SKIP() << "run by the AppStart tests in a child process";
    // The application moves to its program folder; the child ends where it
    // began, as every test does.
    qv_test::KeptFolder folder_back;
    // Declared after folder_back and so destroyed before it: the working folder goes back once the
    // application is gone.
    ChildApp app;
    if (std::string(mode) == "init") {
        // Set before Init, which sizes the loader pool from it: 8 processors give 6 loaders, 2
        // give 1.
        app.mProcessorCount = unsigned(env_int("QV_APP_PROCESSORS"));
        app.Init();
        ASSERT_NE(app.screen_system(), nullptr);
        EXPECT_EQ(app.update_step(), env_int("QV_APP_STEP_MS"));
        EXPECT_EQ(app.mFrameTime, env_int("QV_APP_STEP_MS"));
        EXPECT_FALSE(app.GetFrameProfiling()) << "\"app/@profile_frames\" is off as shipped";
        // Stops the test here on null, since the next check goes through the pointer.
        ASSERT_NE(app.group_resource_manager(), nullptr);
        EXPECT_EQ(app.group_resource_manager()->loader_thread_count(), env_int("QV_APP_LOADERS"));
        if (app.mMainWindow) { // the window made by Init has the layer's procedure
            EXPECT_EQ(platform::GetWindowLongPtrW(app.mMainWindow, GWLP_WNDPROC),
                      reinterpret_cast<intptr_t>(&tavik::wendle::app_window_procedure));
        }
        // Init has read the configuration itself, so this mode must not reach the
        // load_configuration() below.
        return;
    }
    // The hook has to be in place before the load, because the load itself sets the damaged file
    // aside and then tries to save a new one.
    if (std::string(mode) == "options") {
        // The disk is full when the options are written.
        tavik::set_safe_write_hook([](tavik::SafeWriteStep step, const std::string&) {
            // True makes that one step of a save fail; the other steps go on as usual.
            return step == tavik::SafeWriteStep::sync_temporary;
        });
        app.load_configuration();
        // The hook holds for the whole process, so it is taken out as soon as the load it was
        // meant for is over.
        tavik::set_safe_write_hook(nullptr);
        // The parent must pass this variable: a std::string may not be built from a null pointer.
        const std::string file = std::getenv("QV_APP_USER_CONFIG");
        const std::vector<tavik::wendle::FileNotice> told = tavik::wendle::take_file_notices();
        // The notices come in the order of the events, first the file set aside, then the failed
        // save. The count is asserted because both are indexed below.
        ASSERT_EQ(told.size(), 2u);
        EXPECT_EQ(told[0].kind, tavik::wendle::FileNoticeKind::set_aside);
        EXPECT_EQ(told[0].file, file);
        EXPECT_EQ(told[0].kept, file + ".bad");
        EXPECT_EQ(told[1].kind, tavik::wendle::FileNoticeKind::not_saved);
        EXPECT_EQ(told[1].file, file);
        // A bad number takes its default; a file refused whole gets the
        // shipped value.
        EXPECT_EQ(tavik::wendle::user_config_file().get_int("options/@music_volume", 60),
                  env_int("QV_APP_VOLUME"));
        return;
    }
    // Shared by the modes "start", "config" and "bad"; "start" ends with it and leaves the checks
    // to the parent, which reads the files written.
    app.load_configuration();
    if (std::string(mode) == "config") {
        // The player is told of an application file set aside, once.
        const std::string file = app.application_config_path();
        // Gathers the notices of the application file alone; the options file may have notices of
        // its own, which do not count here.
        std::vector<std::string> kept;
        for (const tavik::wendle::FileNotice& n : tavik::wendle::take_file_notices())
            if (n.file == file && n.kind == tavik::wendle::FileNoticeKind::set_aside)
                kept.push_back(n.kept);
        // Without the variable no notice is expected. Comparing whole lists also catches a file
        // told of twice: one path against two equal ones fails.
        const char* set_aside = std::getenv("QV_APP_SET_ASIDE");
        EXPECT_EQ(kept, set_aside ? std::vector<std::string>{set_aside} : std::vector<std::string>{});
    }
    // The parent has cut publisher/app.xml inside its language value, so neither the language nor
    // the publisher's folder can be known.
    if (std::string(mode) == "bad") {
        EXPECT_EQ(tavik::wendle::language_id(), "");
        EXPECT_EQ(app.publisher_folder(), "");
    }
}

// ---- the parent's side

class AppStart : public ::testing::Test {
protected:
    // The process id keeps test programs that run side by side out of each other's folders;
    // remove_all clears what an earlier process of the same id may have left.
    void SetUp() override {
        root_ = platform::temp_folder() + "qv_app_" + std::to_string(::getpid());
        fs::remove_all(root_);
        fs::create_directories(root_ + "/prog");
        fs::create_directories(root_ + "/run");
        // A runtime folder must belong to its user alone, mode 0700; create_directories leaves the
        // mode to the umask, so it is set outright.
        fs::permissions(root_ + "/run", fs::perms::owner_all, fs::perm_options::replace);
        // The child finds its program folder from its own executable, so the test program has to
        // lie in prog. A hard link does that without copying, and unlike a symbolic link it does
        // not lead /proc/self/exe back to the build folder.
        program_ = root_ + "/prog/app_test_program";
        // With an error code the call reports failure instead of throwing, as when the temporary
        // folder is on another file system; the program is then copied.
        std::error_code linked;
        fs::create_hard_link(fs::read_symlink("/proc/self/exe"), program_, linked);
        if (linked)
            fs::copy_file(fs::read_symlink("/proc/self/exe"), program_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Runs one start of the program in a child and returns its exit status, 0 when the child's
    // checks held. The list is taken by value because the mode and the user's folders, all inside
    // root_, are added to the caller's NAME=value entries.
    int start(const std::string& mode, std::vector<std::string> extra = {}) {
        extra.push_back("QV_APP_CHILD=" + mode);
        extra.push_back("XDG_DATA_HOME=" + root_ + "/data");
        extra.push_back("XDG_CONFIG_HOME=" + root_ + "/config");
        extra.push_back("XDG_RUNTIME_DIR=" + root_ + "/run");
        return qv_test::run_program_in_child(program_, "AppChildThreads.Start",
                                             {"QV_APP_", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"},
                                             extra);
    }
    std::string prog(const std::string& name) const { return root_ + "/prog/" + name; }
    // Must match the path the application makes below XDG_DATA_HOME, which start() sets to
    // root_/data.
    std::string user_config() const {
        return root_ + "/data/Tavishkorn/Product/tavishkorn/config/config_user.cfg.xml";
    }
    // Bytes come back unchanged, for exact comparison. A file that cannot be opened reads as an
    // empty string, so callers that must tell the two apart also ask fs::exists or look for a text
    // inside.
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Makes missing parent folders and replaces an old file. The stream is a temporary, so the
    // bytes are flushed and the file closed before the next statement can start a child.
    static void write(const std::string& path, const std::string& bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    std::string root_, program_;
};

TEST_F(AppStart, AnEmptyProgramFolderGetsItsPublisherAndConfigurationFiles) {
    // At this first start the program folder holds the executable and nothing else.
    ASSERT_EQ(start("start"), 0);
    tavik::wendle::ConfigAttributeMap publisher;
    ASSERT_TRUE(publisher.load(prog("publisher/app.xml")));
    const std::string app_xml = read(prog("publisher/app.xml"));
    EXPECT_NE(app_xml.find("<app language=\"en\" publisher=\"tavishkorn\""), std::string::npos) << app_xml;

    // Every registered key with its default: loading it adds nothing.
    const std::string config = read(prog("config/config.cfg.xml"));
    // This is the parent's own instance, which the child's start has not touched, so the file
    // written by the child is loaded into it. init_values() returns true when it had to add a key;
    // false shows the file was complete.
    tavik::wendle::ConfigFile& file = tavik::wendle::application_config_file();
    ASSERT_TRUE(file.load(prog("config/config.cfg.xml")));
    EXPECT_FALSE(file.init_values());
    EXPECT_NE(config.find("dt_fixed=\"false\""), std::string::npos) << config;
    EXPECT_TRUE(fs::exists(user_config()));

    // Without a user file, the one beside the program is loaded and saved
    // to the user folder; the application file stays byte-identical.
    fs::remove(user_config());
    // The value 7 marks this file: finding it in the user folder after the start shows where the
    // options came from.
    write(prog("config/config_user.cfg.xml"), "<root><options music_volume=\"7\"/></root>");
    ASSERT_EQ(start("start"), 0);
    EXPECT_EQ(read(prog("config/config.cfg.xml")), config);
    EXPECT_NE(read(user_config()).find("music_volume=\"7\""), std::string::npos) << read(user_config());
    EXPECT_EQ(read(prog("publisher/app.xml")), app_xml);
}

// The application file beside the program, missing, empty or cut, is
// written again with the values the game ships; a damaged one is set aside
// and the player told.
TEST_F(AppStart, AMissingEmptyOrCutApplicationFileIsWrittenAgainWithTheShippedValues) {
    const std::string shipped = read(std::string(QV_SOURCE_DIR) + "/content/program/config/config.cfg.xml");
    // The cuts below rest on this text: with npos, substr would keep the whole file and the case
    // would hold no damage.
    ASSERT_NE(shipped.find("<game"), std::string::npos);
    // No bytes means no file at all, while an empty string means a file of length 0; neither is
    // set aside. In the cut inside a value, "profile_frames=" has 15 characters, so 17 keeps the
    // opening quote and the first letter of the value.
    const struct {
        const char* name;
        std::optional<std::string> bytes; // none: no file
        bool set_aside;
    } cases[] = {
        {"missing", std::nullopt, false},
        {"empty", std::string(), false},
        {"cut before its game element", shipped.substr(0, shipped.find("<game")), true},
        {"cut inside a value", shipped.substr(0, shipped.find("profile_frames=") + 17), true},
        {"nested too deeply", qv_test::nested_xml("root", 75000), true},
        {"too many elements", qv_test::wide_xml("root", 60000), true},
    };
    const std::string file = prog("config/config.cfg.xml");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left, its rewritten file and the one set aside; removing a
        // file that is not there is no error.
        fs::remove(file);
        fs::remove(file + ".bad");
        if (c.bytes)
            write(file, *c.bytes);
        // The child expects a notice exactly when it gets this path, so the list stays empty for
        // the missing and the empty file.
        std::vector<std::string> env;
        if (c.set_aside)
            env.push_back("QV_APP_SET_ASIDE=" + file + ".bad");
        ASSERT_EQ(start("config", env), 0);
        tavik::wendle::ConfigFile written;
        ASSERT_TRUE(written.load(file));
        // The fallback is the opposite of the shipped value: a key missing from the written file
        // would read true and fail. The check of show_load_progress turns this round.
        for (const char* key : {"app/@profile_frames", "game/@use_patches", "game/@use_auto_patches_updates",
                                "debug/@cheats_enabled"})
            EXPECT_FALSE(written.get_bool(key, true)) << key;
        EXPECT_TRUE(written.get_bool("debug/@show_load_progress", false));
        if (c.set_aside)
            EXPECT_EQ(read(file + ".bad"), *c.bytes);
        else
            EXPECT_FALSE(fs::exists(file + ".bad"));
    }
}

TEST_F(AppStart, DamagedFilesAreLeftOrSetAsideAndStartUpGoesOn) {
    // The two files are treated differently: the publisher's stays as it is, while the
    // configuration is moved to ".bad" and written anew.
    write(prog("publisher/app.xml"), "<app language=");
    write(prog("config/config.cfg.xml"), "<root><app dt=");
    ASSERT_EQ(start("bad"), 0);
    EXPECT_EQ(read(prog("publisher/app.xml")), "<app language=");
    EXPECT_EQ(read(prog("config/config.cfg.xml.bad")), "<root><app dt=");
    EXPECT_NE(read(prog("config/config.cfg.xml")).find("dt_fixed=\"false\""), std::string::npos);
}

// A damaged options file is set aside and the player told where; a save that
// fails (a full disk) is told too.
TEST_F(AppStart, ADamagedOptionsFileAndAFailedSaveAreTold) {
    const std::string shipped =
        read(std::string(QV_SOURCE_DIR) + "/content/program/config/config_user.cfg.xml");
    // The searched text has 14 characters, so this is the first one of the value; the case below
    // takes everything up to the closing quote, 25 out of music_volume="25".
    const std::size_t at = shipped.find("music_volume=\"") + 14;
    // The first file breaks off after its options element, so "abc" is still read and gives way to
    // 60. The second is nested too deeply and refused whole.
    const std::pair<std::string, std::string> cases[] = {
        {"<root><options music_volume=\"abc\"/><a", "60"},
        {qv_test::nested_xml("root", 75000), shipped.substr(at, shipped.find('"', at) - at)},
    };
    for (const auto& [damaged, volume] : cases) {
        // The nested text is huge; its first 40 characters are enough to name the case.
        SCOPED_TRACE(damaged.substr(0, 40));
        fs::remove(user_config() + ".bad");
        write(user_config(), damaged);
        ASSERT_EQ(start("options",
                        {"QV_APP_USER_CONFIG=" + user_config(), "QV_APP_VOLUME=" + volume}),
                  0);
        // The player's bytes survive under ".bad" although the save that followed failed.
        EXPECT_EQ(read(user_config() + ".bad"), damaged);
    }
}

// An options file of one element with 100,000 attributes, within the size
// limit, is read and saved again at the start, with the shipped options it
// lacked: nothing set aside, nothing told.
TEST_F(AppStart, AnOptionsFileOfAHundredThousandAttributesIsSavedAgain) {
    std::string bytes = "<root><options music_volume=\"33\"/><wide";
    for (int i = 0; i < 100000; ++i) { // names of 1 to 4 letters, a few spare
        std::string name;
        // Writes i in base 26, lowest digit first: 0 gives "a", 25 "z", 26 "ab". The empty() test
        // lets 0 have its one letter. Different numbers give different names, which matters
        // because XML allows no attribute twice in an element.
        for (int n = i; name.empty() || n != 0; n /= 26)
            name += char('a' + n % 26);
        bytes += " " + name + "=\"1\"";
    }
    bytes += "/></root>\n";
    // Over the limit the file would fail for its size and the test would say nothing about the
    // number of attributes.
    ASSERT_LE(bytes.size(), tavik::wendle::kConfigFileSizeLimit);
    write(user_config(), bytes);
    ASSERT_EQ(start("start"), 0);
    tavik::wendle::ConfigFile written;
    ASSERT_TRUE(written.load(user_config()));
    EXPECT_EQ(written.get_int("options/@music_volume", 0), 33);
    EXPECT_TRUE(written.has_value("options/@full_screen")) << "the shipped options were added";
    // Asserted first, since at() throws for an element that is not there.
    ASSERT_EQ(written.elements().count("wide"), 1u);
    // The exact count shows that no attribute was lost or merged on the way through load and save.
    EXPECT_EQ(written.elements().at("wide").size(), 100000u);
    EXPECT_FALSE(fs::exists(user_config() + ".bad"));
}

// An options file that holds nothing or is damaged is written again with the
// options the game ships beside the program, its window among them, as if
// there had been none; a damaged one is set aside.
TEST_F(AppStart, AnEmptyOrDamagedOptionsFileIsWrittenAgainWithTheShippedOptions) {
    const std::string shipped = read(std::string(QV_SOURCE_DIR) + "/content/program/config/config_user.cfg.xml");
    ASSERT_NE(shipped.find("full_screen=\"false\""), std::string::npos);
    write(prog("config/config_user.cfg.xml"), shipped);
    // The parent's own reading of the shipped options, the yardstick for each rewritten file
    // below.
    tavik::wendle::ConfigFile options;
    ASSERT_TRUE(options.load(prog("config/config_user.cfg.xml")));
    // The garbage is given its length, 14, because it holds zero bytes that would otherwise end it
    // early. "full_screen=" has 12 characters, so 14 cuts after the first letter of the value; the
    // cut after the options leaves "</r".
    const struct {
        const char* name;
        std::string bytes;
        bool set_aside;
    } cases[] = {
        {"empty", "", false},
        {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0<<&\xff", 14), true},
        {"cut inside the options", shipped.substr(0, shipped.find("full_screen=") + 14), true},
        {"cut after the options", shipped.substr(0, shipped.find("</root>") + 3), true},
        {"nested too deeply", qv_test::nested_xml("root", 75000), true},
        {"too many elements", qv_test::wide_xml("root", 60000), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(user_config() + ".bad");
        write(user_config(), c.bytes);
        ASSERT_EQ(start("start"), 0);
        tavik::wendle::ConfigFile written;
        ASSERT_TRUE(written.load(user_config()));
        EXPECT_FALSE(written.get_bool("options/@full_screen", true)) << read(user_config());
        // Each shipped attribute must be there with the same text; attributes the written file has
        // beyond these are accepted.
        for (const auto& [element, attributes] : options.elements())
            for (const auto& [name, value] : attributes) {
                const tavik::wendle::ConfigAttribute* found = written.find_attribute(element + "/@" + name);
                ASSERT_NE(found, nullptr) << name;
                EXPECT_EQ(found->text(), value.text()) << name;
            }
        if (c.set_aside)
            EXPECT_EQ(read(user_config() + ".bad"), c.bytes);
        else
            EXPECT_FALSE(fs::exists(user_config() + ".bad"));
    }
}

TEST_F(AppStart, InitTakesTheFrameTimeAndTheLoaderCountFromTheMachine) {
    // The step is dt in milliseconds, rounded and held to 1 to 1000: 0.0166 gives 16.6 and so 17,
    // 0.0004 rounds to 0 and is raised to 1, 1e30 is cut to 1000. The loader counts fit two fewer
    // than the processors and at least one: 8 gives 6, 3 gives 1, 0 gives 1.
    const struct {
        const char* dt;
        int processors;
        int ms;
        int loaders;
    } cases[] = {
        {"0.032", 8, 32, 6},
        {"0.0166", 2, 17, 1},
        {"0.0004", 0, 1, 1},
        {"-1", 3, 1, 1},
        {"nan", 1, 1, 1},
        {"1e30", 4, 1000, 2},
        {"99999999999", 4, 1000, 2},
    };
    for (const auto& c : cases) {
        // Replaces the file the start before may have left; the keys not given here take their
        // defaults.
        write(prog("config/config.cfg.xml"),
              std::string("<root><app dt=\"") + c.dt + "\" dt_fixed=\"true\"/></root>");
        EXPECT_EQ(start("init", {"QV_APP_PROCESSORS=" + std::to_string(c.processors),
                                 "QV_APP_STEP_MS=" + std::to_string(c.ms),
                                 "QV_APP_LOADERS=" + std::to_string(c.loaders)}),
                  0)
            << c.dt;
    }
}

// ---- the update step, in this process

TEST(AppUpdate, EveryUpdateRunsOneCalculateAndAnEmptyStackShutsDown) {
    {
        // No screen is ever put on this application's stack, so a single update is enough to ask
        // for the shutdown.
        qv_test::LayerApp app;
        app.mStep = 250;
        app.GetWidgetManager()->UpdateWidgets();
        EXPECT_EQ(app.update_step(), 250);
        EXPECT_FLOAT_EQ(app.update_step_seconds(), 0.25f);
        EXPECT_TRUE(app.mShutdown);
    }
    {
        qv_test::LayerApp app;
        // The switch is only asked for here; the stack is looked at after the update.
        app.screen_system()->switch_to(std::make_shared<tavik::wendle::BasicScreen>());
        // Written straight into the field, past the bounds that hold for a configured step. Taken
        // as an unsigned 32-bit number, -5 ms would become about 4,294,967 seconds.
        app.mStep = -5;
        app.GetWidgetManager()->UpdateWidgets();
        EXPECT_EQ(app.screen_system()->screens().size(), 1u) << "the update applied the switch";
        EXPECT_FLOAT_EQ(app.update_step_seconds(), -0.005f) << "a negative step never wraps";
        EXPECT_FALSE(app.mShutdown);
    }
}

// Counts the sleeps of the loop; the loop itself is left at once.
class SleepCountingApp : public qv_test::LayerApp {
public:
    // Counts the 10 ms sleeps and returns at once, so the test spends no real time; sleeps of
    // another length are not counted.
    void SleepFor(uint32_t ms) override { sleeps += ms == 10 ? 1 : 0; }
    int sleeps = 0;
};

TEST(AppUpdate, AnInactiveApplicationSleepsOnceItHasBeenInactiveFiveSeconds) {
    qv_test::TestClock clock;
    // Installed before the application is built and removed after the inner block has destroyed
    // it, while the clock object still exists.
    tavik::set_clock_source(&clock);
    {
        SleepCountingApp app;
        // With this set each UpdateApp() returns, so the test can move the clock between two
        // passes.
        app.mLeaveLoop = true;
        app.UpdateApp(); // active: the inactivity clock stops
        app.mActive = false;
        app.UpdateApp(); // starts it at 0
        clock.ms += 5000;
        app.UpdateApp();
        EXPECT_EQ(app.sleeps, 0) << "5000 ms exactly is not more";
        // Now 5001 ms inactive: from here each update sleeps once, so the two calls give 2.
        clock.ms += 1;
        app.UpdateApp();
        app.UpdateApp();
        EXPECT_EQ(app.sleeps, 2);
        app.mActive = true;
        // This update has to run while the application is active, as it ends the old phase.
        // Without it the next check would stand at 5101 ms and sleep again.
        app.UpdateApp();
        app.mActive = false;
        clock.ms += 100;
        app.UpdateApp();
        EXPECT_EQ(app.sleeps, 2) << "a new inactive phase starts from 0";
    }
    tavik::set_clock_source(nullptr);
}

// Fixed texts, compared by content: a new version, build or revision number has to be entered here
// as well.
TEST(AppUpdate, VersionTexts) {
    EXPECT_STREQ(tavik::wendle::version_text(), "1.030");
    EXPECT_STREQ(tavik::wendle::build_text(), "1125");
    EXPECT_STREQ(tavik::wendle::revision_text(), "32309");
}

} // namespace
