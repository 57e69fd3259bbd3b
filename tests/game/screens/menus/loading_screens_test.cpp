// The start-up's logo and loading screens and the farm day's bug loading
// screen: logos in order, the eased bar with its crawling bug and percentage,
// the main menu at a full bar, failures, the step-by-step fallback without a
// thread, and the bug screen's fixed length.
#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "game/bugs/bug_fixture.h"
#include "game/bugs/BugAnimationSelecter.h"
#include "game/common/ResourceManager.h"
#include "game/screens/menus/BugsLoadingScreen.h"
#include "game/screens/menus/LoadingScreen.h"
#include "game/screens/menus/MainMenuScreen.h"
#include "game/screens/menus/StartupScreens.h"
#include "game/screens/screens_fixture.h"
#include "game/shell/App.h"
#include "src/resources/GroupResourceManager.h"
#include "support/wait.h"
#include "velk/resources/ResourceHandles.h"
#include "velk/widgets/WidgetManager.h"
#include "wendle/config/PathManager.h"
#include "wendle/Events.h"
#include "wendle/Input.h"
#include "wendle/ResourceManager.h"
#include "wendle/screens/LogoFaderScreen.h"
#include "wendle/screens/WidgetScreenSystem.h"

namespace {

using tavik::quorvanel::LoadingScreen;
using tavik::test::solid_image;
namespace loading_testing = tavik::quorvanel::loading_testing;

// Holds a loading thread in the publish hook until released.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    void wait() {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [this] { return open; });
    }
    void release() {
        {
            std::lock_guard<std::mutex> guard(lock);
            open = true;
        }
        changed.notify_all();
    }
};

// Waits for a loading thread to get somewhere (a loaded machine may start it
// late).
template <class Reached> void wait_for(Reached reached) {
    EXPECT_TRUE(qv_test::wait_until(reached)) << "the loading thread never got there";
}

// The game's application with a skin on its own resource manager: the
// group "Loading" with the bar and a font, "Common" with `common` pictures
// (or a missing file), and the logos the test names.
class StartupTest : public qv_test::ScreenAppTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        make_app("<root><loading bugs=\"snail\" pos_y=\"300\"/></root>",
                 "<root><bugs><snail><anims><move play_time=\"0.5\" anim_cols=\"2\" "
                 "anim_rows=\"0\"/></anims></snail></bugs></root>");
        // The snail's move strip: two frames of 40 x 20.
        write_png("data/bugs/snail/move/right.png", *solid_image(80, 20, 0xFF00FF00u));
        // The bar: one frame of 400 x 24, placed at (100, 500) by the skin.
        write_png("data/loading/progress.png", *solid_image(400, 24, 0xFFFFFFFFu));
    }
    void TearDown() override {
        gate_.release();
        loading_testing::refuse_threads(false);
        loading_testing::set_publish_hook(nullptr);
        if (app_ && app_->screen_system())
            app_->screen_system()->clear();
        tavik::quorvanel::release_logo_screen();
        tavik::quorvanel::release_loading_screen();
        tavik::quorvanel::release_main_menu();
        ScreenAppTest::TearDown();
    }

    // The manifest, skin and texts; `common` pictures of 2 x 2 in "Common",
    // plus one record naming a missing file when asked.
    void make_skin(int common, bool missing_file = false, const std::string& logos = "") {
        std::string manifest = "<ResourceManifest><Resources id=\"Loading\">"
                               "<Font id=\"loading_font\" path=\"!sys:Sans\" size=\"12\"/>"
                               // The main menu that follows asks for a player.
                               "<Font id=\"root/select_user/list_box/font\" path=\"!sys:Sans\" "
                               "size=\"12\"/>"
                               "</Resources><Resources id=\"Common\">";
        if (common > 0)
            write_png("common.png", *solid_image(2, 2, 0xFF0000FFu));
        for (int i = 0; i < common; ++i)
            manifest += "<Image id=\"Pics\\Pic" + std::to_string(i) + "\" path=\"" + dir_ +
                        "/common.png\"/>";
        if (missing_file)
            manifest += "<Image id=\"gone\" path=\"" + dir_ + "/gone.png\"/>";
        manifest += "</Resources></ResourceManifest>";
        ScreenAppTest::make_skin(manifest,
                                 "<root><loading><progress path=\"loading/progress.png\" "
                                 "position=\"100, 500\"/><font id=\"loading_font\"/></loading>"
                                 "<logo>" + logos + "</logo></root>",
                                 "<root><loading text=\"Loading %percent%%\"/></root>");
    }

    // The loading screen on top, or null.
    LoadingScreen* loading() { return dynamic_cast<LoadingScreen*>(stepper_->top().get()); }

    // Released before the screens go, so no loading thread waits on it then.
    Gate gate_;
};

// These tests start threads (the mark that runs them under ThreadSanitizer).
using StartupTestThreads = StartupTest;

TEST_F(StartupTestThreads, AnEmptyGroupEasesForEightSecondsThenOpensTheMenu) {
    make_skin(0);
    ASSERT_EQ(app_->update_step(), 10);
    // The bar follows what the thread publishes: the steps are counted once
    // it has published the end (a loaded machine may start it late).
    std::atomic<bool> published_all{false};
    loading_testing::set_publish_hook([&published_all](float progress) {
        if (progress >= 1.0f)
            published_all = true;
    });
    tavik::quorvanel::show_loading_screen(*session_);
    wait_for([&published_all] { return published_all.load(); });
    stepper_->update();
    const auto held = stepper_->top();
    LoadingScreen* screen = loading();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(app_->mSuspended) << "recording stops from the push";
    stepper_->draw();
    ASSERT_TRUE(screen->bug_spot());
    // The strip's rows count as 1 when the property says 0.
    EXPECT_EQ(screen->bug_spot()->frame_size(), (tavik::math::Point2<int>{40, 20}));
    EXPECT_FALSE(screen->bug_spot()->is_mirrored()) << "the snail faces the way the bar fills";
    EXPECT_EQ(screen->bug_spot()->position(), (tavik::math::Point2<int>{100, 290}))
        << "the snail starts at the bar's left end";
    for (int update = 2; update <= 800; ++update) {
        stepper_->update();
        const float shown = screen->displayed_progress();
        // The pop and the menu are applied in the update that queued them.
        ASSERT_EQ(loading() == nullptr, update == 800) << update << " shows " << shown;
        // The bar spans x 100 to 500; the filled part ends at 100 + filled.
        const int filled = int(shown * 400.0f + 0.5f);
        // The snail's head (40 wide) at the filled part's end, on the bar.
        EXPECT_EQ(screen->bug_spot()->position().x, std::clamp(100 + filled - 40, 100, 460)) << update;
        EXPECT_EQ(screen->bug_spot()->position().y, 290) << update;
        // The label inside the bar, 12 pixels off its round ends, ending
        // where the filled part ends.
        const int width = screen->text_spot().dimensions().width;
        const int height = screen->text_spot().dimensions().height;
        ASSERT_LE(width, 400 - 24);
        const int text_x = std::clamp(100 + filled - width, 112, 488 - width);
        EXPECT_EQ(screen->text_spot().position().x, text_x) << update;
        EXPECT_EQ(screen->text_spot().position().y, 500 + (24 - height) / 2) << update;
        if (update == 400) {
            EXPECT_EQ(screen->text_spot().text(), L"Loading 50%");
        }
        stepper_->draw();
    }
    EXPECT_GT(screen->displayed_progress(), 0.9999f);
    EXPECT_FALSE(app_->mSuspended) << "recording goes on from the pop";
    EXPECT_TRUE(stepper_->top());
}

TEST_F(StartupTestThreads, AClickJumpsTheBarToThePublishedProgress) {
    make_skin(3);
    // The first record published: the thread waits there until TearDown,
    // and publishes again after this body has returned, so its count is
    // not on this body's stack.
    loading_testing::set_publish_hook([this, publishes = std::make_shared<std::atomic<int>>(0)](float) {
        if (++*publishes == 2)
            gate_.wait();
    });
    tavik::quorvanel::show_loading_screen(*session_);
    for (int update = 1; update < 100; ++update)
        stepper_->step();
    LoadingScreen* screen = loading();
    ASSERT_TRUE(screen);
    // A loaded machine may start the thread late.
    wait_for([screen] { return screen->published_progress() > 0.0f; });
    EXPECT_FLOAT_EQ(screen->published_progress(), 1.0f / 3.0f);
    EXPECT_LT(screen->displayed_progress(), 0.13f);
    stepper_->click(400, 300);
    EXPECT_EQ(screen->displayed_progress(), screen->published_progress());
}

TEST_F(StartupTestThreads, AFailedRecordIsRaisedWithTheManagersTextAndNoMenuOpens) {
    make_skin(1, true);
    tavik::quorvanel::show_loading_screen(*session_);
    std::string raised;
    // The step after the thread failed raises it, however late the thread runs.
    wait_for([&] {
        try {
            stepper_->step();
        } catch (const std::runtime_error& e) {
            raised = e.what();
        }
        return !raised.empty();
    });
    const std::string manager_text = app_->resource_manager()->ErrorText();
    ASSERT_FALSE(manager_text.empty());
    EXPECT_NE(raised.find(manager_text), std::string::npos) << raised;
    EXPECT_TRUE(loading()) << "the menu never opens";
    EXPECT_TRUE(stepper_->screens().commands_empty());
}

TEST_F(StartupTest, WithoutAThreadOneRecordLoadsPerStepAndTheMenuFollows) {
    make_skin(3);
    loading_testing::refuse_threads(true);
    tavik::quorvanel::show_loading_screen(*session_);
    const float expected[] = {1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
    for (float published : expected) {
        stepper_->step();
        ASSERT_TRUE(loading());
        EXPECT_FALSE(loading()->has_thread());
        EXPECT_FLOAT_EQ(loading()->published_progress(), published);
    }
    int updates = 0;
    while (loading() && updates++ < 1000)
        stepper_->step();
    EXPECT_FALSE(loading());
    EXPECT_LT(updates, 1000);
}

TEST_F(StartupTest, DestroyedMidLoadTheThreadIsJoinedAndImagesAreCached) {
    make_skin(200);
    // The thread waits after its first picture (the second publish, after
    // the screen's own) until the screen is being destroyed.
    loading_testing::set_publish_hook([this, publishes = std::make_shared<std::atomic<int>>(0)](float) {
        if (++*publishes >= 2)
            gate_.wait();
    });
    tavik::quorvanel::show_loading_screen(*session_);
    for (int update = 0; update < 5; ++update)
        stepper_->update();
    ASSERT_TRUE(loading());
    // Until the thread has published its first picture (a loaded machine may
    // start it late).
    wait_for([this] { return loading()->published_progress() > 0.0f; });
    EXPECT_FLOAT_EQ(loading()->published_progress(), 1.0f / 200.0f);
    const pid_t main_thread = qv_test::current_thread_id();
    std::thread releaser([this, main_thread] {
        qv_test::wait_until_sleeping(main_thread); // in the join
        gate_.release();
    });
    app_->screen_system()->clear();
    tavik::quorvanel::release_loading_screen();
    releaser.join();
    // Loaded pictures are in the skin's cache under their ids, lower-cased
    // with forward slashes.
    EXPECT_TRUE(tavik::wendle::skin()->get_image("pics/pic0"));
}

TEST_F(StartupTestThreads, LogosShowInOrderForSixHundredAndThreeUpdatesEach) {
    const uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    const char* names[] = {"publisher_large", "publisher2_large", "developer_large"};
    std::string logos;
    for (int i = 0; i < 3; ++i) {
        write_png(std::string("data/logo") + std::to_string(i) + ".png",
                  *solid_image(800, 600, colours[i]));
        logos += std::string("<") + names[i] + " path=\"logo" + std::to_string(i) + ".png\"/>";
    }
    make_skin(0, false, logos);
    tavik::quorvanel::show_logo_screen(*session_);
    for (int update = 1; update <= 1809; ++update) {
        stepper_->step();
        if (update == 300 || update == 900 || update == 1500) {
            EXPECT_EQ(stepper_->centre(), colours[(update - 300) / 600]) << update;
        }
        ASSERT_FALSE(loading()) << update;
    }
    stepper_->step();
    EXPECT_TRUE(loading());
}

TEST_F(StartupTestThreads, LogosThatAreMissingAreSkippedAndAKeySkipsThemAll) {
    write_png("data/developer.png", *solid_image(800, 600, 0xFF0000FFu));
    make_skin(0, false,
              "<publisher_large path=\"none.png\"/><developer_large path=\"developer.png\"/>");
    tavik::quorvanel::show_logo_screen(*session_);
    for (int update = 1; update <= 300; ++update)
        stepper_->step();
    EXPECT_EQ(stepper_->centre(), 0xFF0000FFu) << "only the developer's logo shows";
    ASSERT_FALSE(loading());
    tavik::wendle::Input input;
    tavik::wendle::KeyPressEvent key(&input, 32);
    stepper_->screens().dispatch(key);
    stepper_->step();
    EXPECT_TRUE(loading());
}

TEST_F(StartupTestThreads, WithoutLogosTheLoadingScreenFollowsAtOnce) {
    make_skin(0);
    tavik::quorvanel::show_logo_screen(*session_);
    stepper_->step();
    stepper_->step();
    EXPECT_TRUE(loading());
}

// The bug loading screen over a farm of the bug fixture's game.
class BugLoadingTest : public bug_test::BugTest {
protected:
    void SetUp() override {
        BugTest::SetUp();
        stepper_ = std::make_unique<qv_test::Stepper>(app_);
        for (const char* kind : {"A", "B", "ant"})
            add_strips(kind, "stand", 4, 4);
    }
    void TearDown() override {
        loading_testing::refuse_threads(false);
        loading_testing::set_publish_hook(nullptr);
        app_.screen_system()->clear();
        tavik::quorvanel::release_bugs_loading_screen();
        stepper_.reset();
        BugTest::TearDown();
    }
    LoadingScreen* loading() { return dynamic_cast<LoadingScreen*>(stepper_->top().get()); }
    bool stand_cached(const std::string& kind) {
        return game_->bug_animation_selecter("stand").has(kind);
    }

    std::unique_ptr<qv_test::Stepper> stepper_;
    const std::set<std::string> kinds_{"A", "B", "ant"};
};

// These tests start threads (the mark that runs them under ThreadSanitizer).
using BugLoadingTestThreads = BugLoadingTest;

TEST_F(BugLoadingTestThreads, ThreeKindsPublishInOrderAndTheScreenClosesAtStep500) {
    std::mutex lock;
    std::vector<float> published;
    loading_testing::set_publish_hook([&](float p) {
        std::lock_guard<std::mutex> guard(lock);
        published.push_back(p);
    });
    tavik::quorvanel::show_bugs_loading_screen(session_, kinds_, field_.get());
    EXPECT_TRUE(tavik::quorvanel::bug_loading_screen_shown());
    int steps = 0;
    while (tavik::quorvanel::bug_loading_screen_shown() && steps++ < 600)
        stepper_->update();
    EXPECT_EQ(steps, 500);
    EXPECT_FALSE(tavik::quorvanel::bug_loading_screen_shown());
    {
        std::lock_guard<std::mutex> guard(lock);
        ASSERT_EQ(published.size(), 4u);
        EXPECT_FLOAT_EQ(published[0], 0.33f);
        EXPECT_FLOAT_EQ(published[1], 1.0f / 3.0f);
        EXPECT_FLOAT_EQ(published[2], 2.0f / 3.0f);
        EXPECT_EQ(published[3], 1.0f);
    }
    for (const auto& kind : kinds_)
        EXPECT_TRUE(stand_cached(kind)) << kind;
    stepper_->update();
    EXPECT_FALSE(loading());
}

TEST_F(BugLoadingTestThreads, AFailedKindIsLoggedAndTheScreenStillClosesFull) {
    loading_testing::set_publish_hook([](float p) {
        if (p > 0.5f && p < 1.0f)
            throw std::runtime_error("no pictures for B");
    });
    tavik::quorvanel::show_bugs_loading_screen(session_, kinds_, field_.get());
    stepper_->update();
    const auto held = stepper_->top();
    LoadingScreen* screen = loading();
    ASSERT_TRUE(screen);
    int steps = 1;
    while (tavik::quorvanel::bug_loading_screen_shown() && steps++ < 600)
        stepper_->update();
    EXPECT_EQ(steps, 500);
    EXPECT_EQ(screen->published_progress(), 1.0f);
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    const std::string line = "Bug loading failed: no pictures for B";
    const size_t at = text.str().find(line);
    EXPECT_NE(at, std::string::npos) << text.str();
    EXPECT_EQ(text.str().find(line, at + 1), std::string::npos) << "one line";
}

TEST_F(BugLoadingTest, WithoutAThreadOneKindLoadsPerStep) {
    loading_testing::refuse_threads(true);
    tavik::quorvanel::show_bugs_loading_screen(session_, kinds_, field_.get());
    stepper_->update();
    LoadingScreen* screen = loading();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->has_thread());
    EXPECT_FLOAT_EQ(screen->published_progress(), 1.0f / 3.0f);
    stepper_->update();
    EXPECT_FLOAT_EQ(screen->published_progress(), 2.0f / 3.0f);
    int steps = 2;
    while (tavik::quorvanel::bug_loading_screen_shown() && steps++ < 600)
        stepper_->update();
    EXPECT_EQ(steps, 500);
    for (const auto& kind : kinds_)
        EXPECT_TRUE(stand_cached(kind)) << kind;
}

TEST_F(BugLoadingTest, AHeldThreadDoesNotChangeTheLengthAndItsWaitIsNoGameTime) {
    Gate gate;
    std::atomic<bool> held{false};
    loading_testing::set_publish_hook([&](float p) {
        if (p > 0.5f && p < 1.0f) {
            held = true;
            gate.wait();
        }
    });
    tavik::quorvanel::show_bugs_loading_screen(session_, kinds_, field_.get());
    stepper_->update();
    LoadingScreen* screen = loading();
    ASSERT_TRUE(screen);
    for (int step = 2; step < 500; ++step) {
        stepper_->update();
        ASSERT_NEAR(screen->displayed_progress(), 0.002f * float(step), 1e-4f) << step;
    }
    wait_for([&held] { return held.load(); });
    EXPECT_TRUE(held);
    EXPECT_TRUE(tavik::quorvanel::bug_loading_screen_shown());
    std::atomic<uint32_t> released_at{0};
    const pid_t main_thread = qv_test::current_thread_id();
    std::thread releaser([&] {
        qv_test::wait_until_sleeping(main_thread); // waiting for the thread
        released_at = app_.TimeNow();
        gate.release();
    });
    app_.mUpdateAccumulator = 25;
    stepper_->update();
    releaser.join();
    EXPECT_FALSE(tavik::quorvanel::bug_loading_screen_shown()) << "closes at step 500";
    EXPECT_EQ(app_.mUpdateAccumulator, 0);
    EXPECT_GE(app_.mLastTimerTime, released_at.load()) << "the time reference is after the wait";
}

TEST_F(BugLoadingTestThreads, AClickFillsTheBar) {
    tavik::quorvanel::show_bugs_loading_screen(session_, kinds_, field_.get());
    for (int step = 0; step < 10; ++step)
        stepper_->update();
    ASSERT_TRUE(loading());
    stepper_->click(400, 300);
    EXPECT_EQ(loading()->displayed_progress(), 1.0f);
    stepper_->update();
    EXPECT_FALSE(tavik::quorvanel::bug_loading_screen_shown());
}

TEST_F(BugLoadingTest, ThreadFillsTheCachesWhileTheMainThreadDrawsFromThem) {
    std::vector<std::string> many;
    for (int i = 0; i < 20; ++i) {
        many.push_back("kind" + std::to_string(i));
        add_strips(many.back(), "stand", 2, 2);
    }
    const std::set<std::string> kinds(many.begin(), many.end());
    tavik::quorvanel::show_bugs_loading_screen(session_, kinds, field_.get());
    auto& images = tavik::quorvanel::ResourceManager::instance();
    auto& stand = game_->bug_animation_selecter("stand");
    stepper_->update();
    while (loading() && loading()->published_progress() < 1.0f) {
        for (const auto& kind : many)
            if (stand.has(kind))
                stand.images(kind, kind);
        images.get_image("loading", "data/bugs/kind0/stand/right");
        stepper_->update();
    }
    loading_testing::set_publish_hook(nullptr);
    for (const auto& kind : many)
        EXPECT_TRUE(stand.has(kind)) << kind;
}

}  // namespace
