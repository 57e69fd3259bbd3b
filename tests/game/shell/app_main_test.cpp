// The program's whole life in a test process under the dummy video driver:
// start-up, the loop ended by the quit event SDL makes of SIGTERM, and the
// shutdown sequence, observed through what it leaves behind.
#include <gtest/gtest.h>
#include <SDL.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/session/profile_env.h"
#include "game/session/profiles/HighScores.h"
#include "game/session/profiles/ProfilePaths.h"
#include "game/shell/App.h"
#include "game/shell/AppMain.h"
#include "game/shell/FarmScreenSystem.h"
#include "paklib/PakInterface.h"
#include "platform/d3d9/d3d9.h"
#include "platform/files/folders.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"
#include "support/test_app.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/image_helpers.h"
#include "velk/graphics/Matrix3.h"
#include "wendle/config/PathManager.h"
#include "wendle/gui/Control.h"
#include "wendle/gui/statics/StaticText.h"

namespace fs = std::filesystem;

namespace {

class AppMain : public ::testing::Test {
protected:
    void SetUp() override {
        // The program moves to its own folder and from then on finds loose
        // files through the list of that folder; the tests after these read
        // their fixtures from the folder the test program started in.
        start_folder = platform::current_folder();
        // The start stores the language its program folder names.
        start_language = tavik::wendle::language_id();
        root = platform::temp_folder() + "qv_app_main_" + std::to_string(::getpid());
        fs::remove_all(root);
        fs::create_directories(root + "/run");
        ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        user_config = qv_test::data_home() + "/Tavishkorn/Quorvanel/config/config_user.cfg.xml";
        fs::create_directories(fs::path(user_config).parent_path());
        ASSERT_TRUE(platform::has_display());
    }
    void TearDown() override {
        platform::d3d9::testing::refuse_devices(false, false);
        platform::set_message_box_hook(nullptr);
        platform::set_current_folder(start_folder);
        paklib::ClearFolderFiles();
        tavik::wendle::set_language_id(start_language);
        fs::remove_all(root);
    }
    void write_options(bool full_screen) {
        std::ofstream(user_config) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><options full_screen=\""
                                   << (full_screen ? "true" : "false") << "\"/></root>\n";
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string root, user_config, start_folder, start_language;
};

// These tests start threads (the mark that runs them under ThreadSanitizer).
using AppMainThreads = AppMain;

TEST_F(AppMainThreads, RunsUntilQuitAndShutsDownInOrder) {
    write_options(false);
    // A table loaded during the run is written once more at shutdown.
    tavik::quorvanel::high_score_table("adventure");
    const std::string scores = tavik::quorvanel::high_score_file_path("adventure");
    fs::remove(scores);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(tavik::quorvanel::app_main(nullptr), 0);

    EXPECT_TRUE(tavik::wendle::Control::use_property_layout())
        << "static texts follow the edits of their property nodes";
    tavik::wendle::set_static_text_property_binding(false);
    EXPECT_TRUE(fs::exists(scores));
    EXPECT_NE(read(user_config).find("full_screen=\"0\""), std::string::npos) << read(user_config);
    const std::string registry = read(root + "/config/Tavishkorn/Quorvanel/registry.xml");
    EXPECT_NE(registry.find("name=\"MusicVolume\" type=\"4\" bytes=\"32000000\""), std::string::npos);
    EXPECT_NE(registry.find("name=\"SfxVolume\" type=\"4\" bytes=\"64000000\""), std::string::npos);
    EXPECT_NE(registry.find("name=\"InProgress\" type=\"4\" bytes=\"00000000\""), std::string::npos);

    // Start-up built the software triangle table: a textured draw shows.
    auto src = velk_test::MakeFilled(100, 50, 0xFFFF0000u);
    auto dest = velk_test::MakeFilled(100, 50, 0xFF000000u);
    Velk::Graphics g(dest.get());
    g.SetLinearFilter(false);
    g.DrawImageMatrix(src.get(), Velk::Matrix3(), Velk::Rect(0, 0, 100, 50), 50.0f, 25.0f);
    EXPECT_EQ(velk_test::At(*dest, 10, 10), 0xFFFF0000u);
}

TEST_F(AppMainThreads, WithoutAnyDeviceOneBoxAndStatusOne) {
    write_options(true);
    int boxes = 0;
    platform::set_message_box_hook([&](HWND, const std::string& text, const std::string&, uint32_t) {
        EXPECT_EQ(text, "This application requires 3D Acceleration to run.");
        ++boxes;
        return platform::IDOK;
    });
    platform::d3d9::testing::refuse_devices(true, true);
    EXPECT_EQ(tavik::quorvanel::app_main(nullptr), 1);
    EXPECT_EQ(boxes, 1);
    // The game never showed in any mode: the player's choice of full screen
    // stays for the next start, which may find its display.
    const std::string options = read(user_config);
    EXPECT_EQ(options.find("full_screen=\"0\""), std::string::npos) << options;
    EXPECT_TRUE(options.find("full_screen=\"1\"") != std::string::npos ||
                options.find("full_screen=\"true\"") != std::string::npos)
        << options;
}

} // namespace

namespace {

TEST(GameApp, EmptyShutdownHookIsSkippedAndTheRestRun) {
    qv_test::InFolder<tavik::quorvanel::App> app;
    std::vector<int> ran;
    app.add_shutdown_hook([&] { ran.push_back(0); });
    app.add_shutdown_hook({});
    const int removed = app.add_shutdown_hook([&] { ran.push_back(2); });
    app.add_shutdown_hook([&] { ran.push_back(3); });
    app.remove_shutdown_hook(removed);
    app.Shutdown();
    EXPECT_EQ(ran, (std::vector<int>{0, 3}));
    EXPECT_TRUE(app.mShutdown);
    app.OnFocusLost();
    EXPECT_TRUE(app.pause_request());
}

TEST(GameApp, FarmScreensAndTheEndOfTheStack) {
    qv_test::InFolder<tavik::quorvanel::App> app;
    EXPECT_NE(dynamic_cast<tavik::quorvanel::FarmScreenSystem*>(app.screen_system()), nullptr);
    EXPECT_TRUE(app.screens_finished());
    auto screen = std::make_shared<tavik::screens::Screen>();
    app.screen_system()->switch_to(screen);
    EXPECT_FALSE(app.screens_finished()) << "a queued command is still to come";
    app.screen_system()->calculate();
    EXPECT_FALSE(app.screens_finished());
    app.screen_system()->pop(screen.get());
    app.screen_system()->calculate();
    EXPECT_TRUE(app.screens_finished());
}

} // namespace
