// The layer application's window services on the dummy video driver: the
// window position kept in the company's registry tree, centring, the main
// window's procedure with its developer keys, the data-path localizers and
// the quality test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/log_fixture.h"
#include "game/test_clock.h"
#include "platform/files/registry.h"
#include "platform/text/text.h"
#include "platform/window/keys.h"
#include "platform/window/window.h"
#include "src/resources/GroupResourceManager.h"
#include "src/resources/ResourceManager.h"
#include "support/test_app.h"
#include "support/test_window.h"
#include "tools/ivfenc/IvfEncoder.h"
#include "wendle/App.h"
#include "wendle/config/ConfigAttribute.h"
#include "wendle/config/PathManager.h"
#include "wendle/config/QualityTest.h"
#include "wendle/config/Settings.h"
#include "wendle/config/WindowPlacement.h"
#include "wendle/net/WebStatistics.h"

namespace fs = std::filesystem;
using namespace tavik::wendle;

namespace {

// Puts the application's window code to work on a test window and checks what it leaves behind:
// the window's position, registry values, log lines and files. The fixture makes application and
// window apart; subclass() joins them, and from then on messages sent to the window reach the
// application's procedure. Working folder, environment, key state, clock and configuration belong
// to the whole process, so the fixture or the test that changes one puts it back.
class ClosableApp : public qv_test::LayerApp {
public:
    bool can_close() override { return closable; }
    bool closable = false;
};

// A test folder as the working folder and the registry's home, and an
// 800 x 600 window.
class AppWindowTest : public LogTest {
protected:
    // The base class comes first because it provides dir_, and the registry's home is moved there
    // before the application is built.
    void SetUp() override {
        LogTest::SetUp();
        old_folder_ = fs::current_path();
        fs::current_path(dir_);
        // Copied into a string, since the setenv that follows may overwrite the text getenv points
        // to.
        if (const char* x = std::getenv("XDG_CONFIG_HOME"))
            old_config_ = x;
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        app_ = std::make_unique<ClosableApp>();
        // Set a second time because building the application can change the working folder, and
        // the tests look for their files in dir_.
        fs::current_path(dir_);
        // The size decides the registry key: 800 x 600 is kept under "3x4", 1280 x 720 under
        // "widescreen".
        app_->mWidth = 800;
        app_->mHeight = 600;
        window_ = std::make_unique<qv_test::TestWindow>(800, 600);
    }
    // Undone in an order that matters: Ctrl is released, the application forgets its window, then
    // the window goes while the application its user data points to still exists, and the
    // application last.
    void TearDown() override {
        platform::set_key_down(VK_CONTROL, false);
        app_->mMainWindow = nullptr;
        window_.reset();
        app_.reset();
        // An empty old value is treated as unset; for the XDG folders the two mean the same.
        if (old_config_.empty())
            ::unsetenv("XDG_CONFIG_HOME");
        else
            ::setenv("XDG_CONFIG_HOME", old_config_.c_str(), 1);
        fs::current_path(old_folder_);
        LogTest::TearDown();
    }

    HWND window() const { return window_->handle(); }
    // The upper left corner in screen coordinates.
    POINT position() const {
        RECT r{};
        platform::GetWindowRect(window(), &r);
        return {r.left, r.top};
    }
    // SWP_NOSIZE makes the call ignore the two zeros given as width and height.
    void move_to(int x, int y) { platform::SetWindowPos(window(), nullptr, x, y, 0, 0, SWP_NOSIZE); }

    // The default value of the position key, or "(none)".
    static std::string stored_position() {
        HKEY key = nullptr;
        if (platform::RegOpenKeyExW(HKEY_CURRENT_USER, platform::utf8_to_wide(window_position_key()).c_str(),
                                    0, KEY_READ, &key) != ERROR_SUCCESS)
            return "(none)";
        // The length goes in as the room in the buffer and comes back as the bytes read. The text
        // is taken as plain bytes, without a terminator, just as store_position writes it.
        BYTE bytes[256];
        DWORD length = sizeof bytes;
        const long read = platform::RegQueryValueExW(key, L"", nullptr, nullptr, bytes, &length);
        platform::RegCloseKey(key);
        return read == ERROR_SUCCESS ? std::string(reinterpret_cast<char*>(bytes), length) : "(none)";
    }
    // Returns void because ASSERT_EQ needs that; a failure leaves this helper but not the test
    // that called it.
    static void store_position(const std::string& text) {
        HKEY key = nullptr;
        ASSERT_EQ(platform::RegCreateKeyExW(HKEY_CURRENT_USER,
                                            platform::utf8_to_wide(window_position_key()).c_str(), 0,
                                            L"", 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        platform::RegSetValueExW(key, L"", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                                 DWORD(text.size()));
        platform::RegCloseKey(key);
    }

    // Gives the window to the application as its main window, subclassed.
    void subclass() {
        // The pointer is turned into the base type before it becomes a number: a reader that casts
        // the number back to VelkAppBase needs the address of that very base.
        platform::SetWindowLongPtrW(window(), GWLP_USERDATA,
                                    reinterpret_cast<intptr_t>(static_cast<Velk::VelkAppBase*>(app_.get())));
        // The main window has to be known before subclass_main_window(), which works on it and
        // also centres it.
        app_->mMainWindow = window();
        app_->subclass_main_window();
    }
    // The message carries the key alone, so the state of Ctrl is set first; it stays until the
    // next call or TearDown. SendMessageW returns once the procedure is done, so its effects can
    // be checked at once.
    void key_down(int key, bool ctrl) {
        platform::set_key_down(VK_CONTROL, ctrl);
        platform::SendMessageW(window(), WM_KEYDOWN, WPARAM(key), 0);
    }

    fs::path old_folder_;
    std::string old_config_;
    std::unique_ptr<ClosableApp> app_;
    std::unique_ptr<qv_test::TestWindow> window_;
};

TEST_F(AppWindowTest, PositionIsKeptInTheCompanysTreeAndRestoredWithinLimits) {
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window_position_key(), "Software\\Tavishkorn\\CommonParam\\AppPos\\3x4");
    move_to(100, 50);
    save_window_position(window());
    EXPECT_EQ(stored_position(), "100; 50");
    EXPECT_TRUE(fs::exists(dir_ + "/Tavishkorn/CommonParam/registry.xml"));
    // Moved away first, so that arriving at 100, 50 can only come from the restore.
    move_to(0, 0);
    restore_window_position(window());
    EXPECT_EQ(position().x, 100);
    EXPECT_EQ(position().y, 50);

    // Far off the desktop: not saved.
    for (POINT far : {POINT{5000, 10}, POINT{10, 2500}, POINT{-800, 10}, POINT{10, -600}}) {
        move_to(far.x, far.y);
        save_window_position(window());
        EXPECT_EQ(stored_position(), "100; 50") << far.x << ", " << far.y;
    }

    // Both limits are exclusive: x lies between -800 and 5000, y between -600 and 2500, so 4999
    // and -799 are taken and 5000 and -800 are not. Text without two numbers, or with one too
    // large, leaves the window alone.
    const struct {
        const char* stored;
        POINT expected;
    } cases[] = {
        {"4999; 2499", {4999, 2499}},
        {"-799; -599", {-799, -599}},
        {"-800; 5", {7, 7}},
        {"5000; 5", {7, 7}},
        {"abc", {7, 7}},
        {"1;", {7, 7}},
        {"99999999999; 5", {7, 7}},
        {"", {7, 7}},
    };
    for (const auto& c : cases) {
        // The mark for "not moved": a refused text must leave the window at 7, 7.
        move_to(7, 7);
        store_position(c.stored);
        restore_window_position(window());
        EXPECT_EQ(position().x, c.expected.x) << c.stored;
        EXPECT_EQ(position().y, c.expected.y) << c.stored;
    }

    // A change of size alone switches the key, so each screen shape keeps a position of its own.
    app_->mWidth = 1280;
    app_->mHeight = 720;
    EXPECT_EQ(window_position_key(), "Software\\Tavishkorn\\CommonParam\\AppPos\\widescreen");
}

TEST_F(AppWindowTest, CentringUsesTheWorkArea) {
    ASSERT_NE(window(), nullptr);
    RECT work{};
    ASSERT_TRUE(platform::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    // The expected numbers below are worked out from this desktop, so the test stops if it
    // differs.
    ASSERT_EQ(work.right, 1024) << "the dummy driver's desktop";
    ASSERT_EQ(work.bottom, 768);
    move_to(3, 3);
    // The window is only named, not subclassed, as subclassing would centre it before
    // center_window() is tried.
    app_->mMainWindow = window();
    center_window();
    // Half of what is left over: (1024 - 800) / 2 is 112 and (768 - 600) / 2 is 84.
    EXPECT_EQ(position().x, 112);
    EXPECT_EQ(position().y, 84);
}

TEST_F(AppWindowTest, CloseRequestsWaitForCanClose) {
    ASSERT_NE(window(), nullptr);
    subclass();
    EXPECT_EQ(platform::GetWindowLongPtrW(window(), GWLP_WNDPROC),
              reinterpret_cast<intptr_t>(&app_window_procedure));
    EXPECT_EQ(position().x, 112) << "a windowed application is centred";
    // Sent, not posted, so the answer to the request is already final when the next line looks at
    // the window.
    platform::SendMessageW(window(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(platform::IsWindow(window())) << "swallowed while can_close() is false";
    app_->closable = true;
    platform::SendMessageW(window(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(platform::IsWindow(window())) << "the earlier procedure closed it";
}

TEST_F(AppWindowTest, DeveloperKeys) {
    ASSERT_NE(window(), nullptr);
    subclass();
    app_->SetFrameProfiling(false);
    // The plain key comes first, while no profile.log exists; after Ctrl+P the file would be there
    // anyway and the check would prove nothing.
    key_down('P', false);
    EXPECT_FALSE(fs::exists(dir_ + "/profile.log")) << "P without Ctrl";
    key_down('P', true);
    EXPECT_TRUE(fs::exists(dir_ + "/profile.log"));
    EXPECT_NE(log_text().find("profile.log updated"), std::string::npos) << log_text();

    key_down(VK_ADD, false);
    EXPECT_EQ(app_->mSpeed, 1.0);
    // Each press with Ctrl doubles or halves the speed: 1 to 2, then by two presses to 1 and 0.5.
    // Powers of two are exact in floating point, so plain equality works.
    key_down(VK_ADD, true);
    EXPECT_EQ(app_->mSpeed, 2.0);
    key_down(VK_SUBTRACT, true);
    key_down(VK_SUBTRACT, true);
    EXPECT_EQ(app_->mSpeed, 0.5);
}

TEST_F(AppWindowTest, F9OpensThePropertyWindowAtTheKeptPosition) {
    ASSERT_NE(window(), nullptr);
    ConfigFile& config = application_config_file();
    // Changes the configuration of the whole process; the clear() and init_values() at the end
    // bring the defaults back for later tests.
    config.set_bool("app/@save_window_pos", true);
    config.init_values();
    // Stored before the window is subclassed, so the check for 112 shows that the kept position is
    // not used until F9 is pressed.
    store_position("100; 50");
    subclass();
    EXPECT_EQ(position().x, 112) << "centred: the property window is not open";
    key_down(VK_F9, false);
    EXPECT_EQ(position().x, 100);
    EXPECT_EQ(position().y, 50);
    config.clear();
    config.init_values();
    EXPECT_FALSE(settings::save_window_pos().value());
}

TEST_F(AppWindowTest, GroupManagerKeys) {
    ASSERT_NE(window(), nullptr);
    auto grm = std::make_unique<tavik::resources::GroupResourceManager>();
    // Turned off before init(), so that no loader thread starts and the log and memory numbers
    // stay steady.
    grm->run_threads_for_tests(false);
    grm->init(dir_ + "/grm.dat", "", 0);
    // The application owns the manager from here on and grm is null; the keys below reach it
    // through the application.
    app_->resourceManager = std::move(grm);
    subclass();
    key_down('G', true);
    EXPECT_TRUE(fs::exists(dir_ + "/grm_groups.log"));
    // Nothing has been loaded, so both totals in the log are 0.
    key_down('M', true);
    EXPECT_NE(log_text().find("Total resources memory: 0"), std::string::npos) << log_text();
    EXPECT_NE(log_text().find("Using resources memory: 0"), std::string::npos) << log_text();
}

TEST_F(AppWindowTest, LoadersInstallTheLanguageQualityAndDataReplacers) {
    // Each file exists in one place only, so the path that comes back tells which replacer found
    // it.
    for (const char* file : {"data/en/sounds/a.ogg", "data_high/x.png", "data/y.png"}) {
        fs::create_directories(fs::path(dir_ + "/" + file).parent_path());
        std::ofstream(dir_ + "/" + file) << "x";
    }
    // The language belongs to the whole process. It is needed while the loaders are installed and
    // put back right after, so the path checks below already run under the old one.
    const std::string language = language_id();
    set_language_id("en");
    app_->InitResourceLoaders();
    set_language_id(language);
    EXPECT_EQ(app_->quality(), 0) << "no quality clip: high";
    tavik::resources::ResourceManager& resources = *app_->resourceManager;
    EXPECT_EQ(resources.localize_path("data/sounds/a.ogg"), "data/en/sounds/a.ogg");
    // The plain path leads to data_high because the quality is high; the data_low path has no file
    // of its own and falls back to data.
    EXPECT_EQ(resources.localize_path("data/x.png"), "data_high/x.png");
    EXPECT_EQ(resources.localize_path("data_low/y.png"), "data/y.png");
}

// These tests start threads (the mark that runs them under ThreadSanitizer).
using AppWindowTestThreads = AppWindowTest;

TEST_F(AppWindowTestThreads, QualityTestShowsTheClipThreeTimesAndReportsOnce) {
    // Ten pictures shown three times make the n_frames=30 looked for below.
    std::vector<ivfenc::Picture> pictures(10);
    for (ivfenc::Picture& p : pictures) {
        p.width = 32;
        p.height = 24;
        p.argb.assign(32 * 24, 0xFF336699u);
    }
    const std::string clip = ivfenc::EncodeIvf(pictures, ivfenc::Options{}, false);
    fs::create_directories(dir_ + "/data");
    std::ofstream(dir_ + "/data/quality_test.ivf", std::ios::binary) << clip;

    // Counts the queued events that carry both the quality "high" and these parameters; the time
    // between them is left open.
    auto events = [] {
        int n = 0;
        for (const std::string& line : WebStatistics::instance().queue())
            n += line.find("value=#detect_quality&high&time=") != std::string::npos &&
                 line.find("&max_time=100000&n_frames=30") != std::string::npos;
        return n;
    };
    // A clock that stands still: both runs give the same parameters.
    qv_test::TestClock clock;
    // With time standing still the measured time is 0, so the second run makes the very same event
    // as the first and must not add it to the queue.
    tavik::set_clock_source(&clock);
    EXPECT_TRUE(run_quality_test(kQualityTestClip, 100000));
    EXPECT_NE(log_text().find("Quality result: time=0&max_time=100000&n_frames=30"), std::string::npos)
        << log_text();
    EXPECT_TRUE(run_quality_test(kQualityTestClip, 100000));
    // Back to the real clock before the last run and before the test clock goes out of scope.
    tavik::set_clock_source(nullptr);
    EXPECT_EQ(events(), 1) << "queued once";
    EXPECT_TRUE(run_quality_test(kQualityTestClip, 100000)) << "on the real clock too";
}

} // namespace
